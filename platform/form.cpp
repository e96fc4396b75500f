/*
 * Runs a dialog's show step and key actions through one process-wide boundary, and saves grid
 * column widths as the dialog finishes. The boundary and the width store are shared by all forms,
 * while rules, key maps and the grid belong to each form. A key press tries the mapped keys in
 * order, then the default button, then QDialog.
 */
#include "platform/form.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <utility>

namespace plat {

namespace {

Form::Guard& formGuard()
{
    static Form::Guard guard;
    return guard;
}

Form::WidthStore& widthStore()
{
    static Form::WidthStore store;
    return store;
}

} // namespace

Form::Guard Form::setGuard(Guard guard)
{
    return std::exchange(formGuard(), std::move(guard));
}

bool Form::runGuarded(const std::function<void()>& step)
{
    if (const Guard& g = formGuard()) return g(step);
    step();
    return true;
}

Form::WidthStore Form::setWidthStore(WidthStore store)
{
    return std::exchange(widthStore(), std::move(store));
}

Form::Form(QWidget* parent) : QDialog(parent)
{
}

void Form::setShowRule(ShowRule rule, bool guarded, bool rejectOnFailure)
{
    showRule_ = rule;
    showGuarded_ = guarded;
    rejectOnFailure_ = rejectOnFailure;
}

void Form::mapKey(int key, QAbstractButton* button, bool noModifiers)
{
    keys_.push_back({key, noModifiers, button, {}});
}

void Form::mapKey(int key, std::function<void()> step, bool noModifiers)
{
    keys_.push_back({key, noModifiers, nullptr, std::move(step)});
}

void Form::mapEnter(std::function<void()> step)
{
    mapKey(Qt::Key_Return, step);
    mapKey(Qt::Key_Enter, std::move(step));
}

void Form::setDefaultButton(QPushButton* button)
{
    defaultButton_ = button;
    button->setDefault(true);
}

void Form::setWidthKey(StringGrid* grid, QString key)
{
    widthGrid_ = grid;
    widthKey_ = std::move(key);
}

void Form::loadWidths()
{
    if (widthGrid_ && widthStore().load) widthStore().load(widthGrid_, widthKey_);
}

void Form::done(int r)
{
    // Saved before QDialog::done() hides the window; the result is ignored, so a failed save still
    // lets it close.
    if (widthGrid_ && widthStore().save) runGuarded([this] { widthStore().save(widthGrid_, widthKey_); });
    QDialog::done(r);
}

void Form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (showRule_ == ShowRule::Manual) return;
    if (showRule_ == ShowRule::Requested && e->spontaneous()) return;
    if (showRule_ == ShowRule::Once && shown_) return;
    // Set before the step runs, so under Once a step that fails is not tried again on the next
    // show.
    shown_ = true;
    if (!showGuarded_) {
        FormShow();
        return;
    }
    if (!runGuarded([this] { FormShow(); }) && rejectOnFailure_) reject();
}

void Form::keyPressEvent(QKeyEvent* e)
{
    for (const KeyMap& k : keys_) {
        // The first match wins. Keypad Enter carries KeypadModifier, so a noModifiers entry for
        // Key_Enter skips it.
        if (k.key != e->key() || (k.noModifiers && e->modifiers() != Qt::NoModifier)) continue;
        if (k.button) {
            if (k.button->isEnabled()) k.button->click();
        } else if (k.step) {
            runGuarded(k.step);
        }
        return;
    }
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Keypad Enter passes this mask, but Ctrl+Enter goes on to QDialog.
    if (enter && defaultButton_ && !(e->modifiers() & ~Qt::KeypadModifier)) {
        if (defaultButton_->isEnabled() && defaultButton_->isVisible()) defaultButton_->click();
        // Consumed even when the button is disabled or hidden, so QDialog presses no other button
        // instead.
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace plat
