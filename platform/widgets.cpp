#include "platform/widgets.h"

#include "platform/dates.h"
#include "platform/stringgrid.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTranslator>

#include <algorithm>
#include <vector>

namespace plat {

QPushButton* addButton(QWidget* owner, QBoxLayout* bar, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
}

QPushButton* addButton(QWidget* owner, QBoxLayout* bar, const char* name, const char* caption)
{
    return addButton(owner, bar, name, QString::fromUtf8(caption));
}

// ---- the date field

DateEdit::DateEdit(QWidget* parent) : DateEdit(QDate::currentDate(), parent)
{
}

DateEdit::DateEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    setDisplayFormat(kDateFormat);
    setCalendarPopup(true);
    lineEdit()->installEventFilter(this);
}

namespace {

// The mouse press that gave a field the focus (the focus comes first) and
// its release are swallowed, so the caret does not land inside the text.
// `state`: 0 idle, 1 focused by a click, 2 its press swallowed.
bool focusingClick(QEvent* e, int& state)
{
    switch (e->type()) {
    case QEvent::FocusIn:
        state = static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason ? 1 : 0;
        return false;
    case QEvent::MouseButtonPress:
        if (state != 1) return false;
        state = 2;
        return true;
    case QEvent::MouseButtonRelease:
        if (state != 2) return false;
        state = 0;
        return true;
    default:
        return false;
    }
}

class FocusClickSelects : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const bool press = e->type() == QEvent::MouseButtonPress;
        if (!focusingClick(e, state_)) return false;
        if (press) static_cast<QLineEdit*>(o)->selectAll();
        return true;
    }

private:
    int state_ = 0;
};

bool isSeparatorKey(const QKeyEvent* e)
{
    const QString t = e->text();
    return t == QLatin1String("-") || t == QLatin1String("/") || t == QLatin1String(".");
}

} // namespace

void DateEdit::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    if (isSeparatorKey(e)) {
        // The section before was full and the field moved on already.
        const bool swallow = movedOn_;
        movedOn_ = false;
        if (swallow) {
            e->accept();
            return;
        }
        QDateEdit::keyPressEvent(e);
        return;
    }
    const bool digit = t.size() == 1 && t.at(0).isDigit();
    const int before = currentSectionIndex();
    QDateEdit::keyPressEvent(e);
    movedOn_ = digit && currentSectionIndex() != before;
}

void DateEdit::focusInEvent(QFocusEvent* e)
{
    movedOn_ = false;
    focusingClick(e, clickState_);
    QDateEdit::focusInEvent(e);
    if (e->reason() != Qt::MouseFocusReason && e->reason() != Qt::PopupFocusReason) selectYear();
}

void DateEdit::mousePressEvent(QMouseEvent* e)
{
    // A click on the arrows or the calendar button places no caret.
    clickState_ = 0;
    QDateEdit::mousePressEvent(e);
}

void DateEdit::selectYear()
{
    setCurrentSectionIndex(0);
    setSelectedSection(sectionAt(0));
}

bool DateEdit::eventFilter(QObject* o, QEvent* e)
{
    if (o == lineEdit() && e->type() != QEvent::FocusIn) {
        const bool press = e->type() == QEvent::MouseButtonPress;
        if (focusingClick(e, clickState_)) {
            if (press) selectYear();
            return true;
        }
    }
    return QDateEdit::eventFilter(o, e);
}

void selectAllOnFocusClick(QLineEdit* edit)
{
    edit->installEventFilter(new FocusClickSelects(edit));
}

bool DateEdit::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

// ---- keyboard conventions

namespace {

bool isButton(const QWidget* w)
{
    return qobject_cast<const QPushButton*>(w);
}

const char* const kEnterInWindow = "platEnterInWindow";

// Alt held with a key that would type a character: the key of a command
// (a button's "&S", a menu's letter) takes it before any widget sees it, so
// one that reaches a widget names no command.
bool altTypes(const QObject* o, const QKeyEvent* k)
{
    const auto m = k->modifiers();
    if (!(m & Qt::AltModifier) || (m & Qt::ControlModifier)) return false;
    if (qobject_cast<const QMenu*>(o) || qobject_cast<const QMenuBar*>(o)) return false;
    const int key = k->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return true;
    const QString t = k->text();
    return !t.isEmpty() && t.at(0).isPrint();
}

// A widget inside a compound one (a date's text part, an open cell editor):
// it moves with its owner.
bool insideCompound(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QComboBox*>(p))
            return true;
        const QWidget* proxy = p->focusProxy();
        if (proxy && p->isAncestorOf(proxy)) return true;
    }
    return false;
}

} // namespace

void putFieldsBeforeButtons(QWidget* window)
{
    const auto tabStops = [window] {
        std::vector<QWidget*> stops;
        for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
            if (!w->isWindow() && w->window() == window && (w->focusPolicy() & Qt::TabFocus) &&
                !insideCompound(w, window))
                stops.push_back(w);
        return stops;
    };
    std::vector<QWidget*> stops = tabStops();
    std::vector<QWidget*> fields, buttons;
    for (QWidget* w : stops)
        (isButton(w) ? buttons : fields).push_back(w);
    // Tab goes round: the order holds when the buttons stand in one run.
    int runs = 0;
    for (size_t i = 0; i < stops.size(); ++i)
        if (isButton(stops[i]) && !isButton(stops[(i + 1) % stops.size()])) ++runs;
    if (runs > 1) {
        std::vector<QWidget*> chain = fields;
        chain.insert(chain.end(), buttons.begin(), buttons.end());
        for (size_t i = 1; i < chain.size(); ++i)
            QWidget::setTabOrder(chain[i - 1], chain[i]);
        stops = tabStops();
    }
    // The round starts where the window's own children began: a window that
    // gives the focus to none and would open on a button opens on its first
    // field instead.
    if (window->focusWidget()) return;
    const auto open = [window](QWidget* w) { return w->isVisibleTo(window) && w->isEnabled(); };
    const auto first = std::find_if(stops.begin(), stops.end(), open);
    if (first == stops.end() || !isButton(*first)) return;
    const auto field = std::find_if(fields.begin(), fields.end(), open);
    if (field != fields.end()) (*field)->setFocus(Qt::OtherFocusReason);
}

namespace {

class KeyboardConventions : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow() && qobject_cast<QDialog*>(w)) {
                putFieldsBeforeButtons(w);
                // A text that cannot be edited takes no Tab as text: Tab goes on.
                for (auto* t : w->findChildren<QPlainTextEdit*>())
                    if (t->isReadOnly()) t->setTabChangesFocus(true);
                for (auto* t : w->findChildren<QTextEdit*>())
                    if (t->isReadOnly()) t->setTabChangesFocus(true);
            }
        } else if (e->type() == QEvent::FocusIn) {
            // The focus is drawn wherever it went, by Tab, by an Enter chain
            // or by the program: the window shows it as after Tab.
            if (o->isWidgetType()) {
                QWidget* window = static_cast<QWidget*>(o)->window();
                if (!window->testAttribute(Qt::WA_KeyboardFocusChange))
                    window->setAttribute(Qt::WA_KeyboardFocusChange);
            }
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            auto* edit = qobject_cast<QLineEdit*>(o);
            if (edit && (reason == Qt::OtherFocusReason || reason == Qt::ActiveWindowFocusReason) && ownField(edit))
                edit->selectAll();
        } else if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (altTypes(o, k)) return true;
            if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && (k->modifiers() & Qt::ControlModifier)) {
                const bool next = k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier);
                if (auto* g = gridOf(o)) {
                    g->leaveGrid(next);
                    return true;
                }
                if (auto* t = textBoxOf(o)) {
                    leave(t, next);
                    return true;
                }
            }
            auto* b = qobject_cast<QPushButton*>(o);
            if (b && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && b->hasFocus() && b->isEnabled() &&
                !b->autoDefault() && !(k->modifiers() & ~Qt::KeypadModifier) &&
                !b->window()->property(kEnterInWindow).toBool()) {
                b->click();
                return true;
            }
        }
        return false;
    }

private:
    // The grid a key goes to: the grid itself or one of its cell editors.
    static StringGrid* gridOf(QObject* o)
    {
        for (QObject* p = o; p; p = p->parent()) {
            if (auto* g = qobject_cast<StringGrid*>(p)) return g;
            if (p->isWidgetType() && static_cast<QWidget*>(p)->isWindow()) break;
        }
        return nullptr;
    }
    // A text box that takes Tab as text, which Ctrl+Tab leaves.
    static QWidget* textBoxOf(QObject* o)
    {
        for (QObject* p = o; p; p = p->parent()) {
            if (qobject_cast<QPlainTextEdit*>(p) || qobject_cast<QTextEdit*>(p)) return static_cast<QWidget*>(p);
            if (p->isWidgetType() && static_cast<QWidget*>(p)->isWindow()) break;
        }
        return nullptr;
    }
    // The focus to the field after (before) `from` in its window's Tab chain.
    static void leave(QWidget* from, bool next)
    {
        QWidget* window = from->window();
        for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if (w->isWindow() || w->window() != window || from->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) ||
                !w->isVisible() || !w->isEnabled() || insideCompound(w, window))
                continue;
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
    // A field of its own, not the text part of a spin box or a cell editor.
    static bool ownField(const QLineEdit* e)
    {
        for (const QObject* p = e->parent(); p; p = p->parent()) {
            if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QAbstractItemView*>(p)) return false;
            if (p->isWidgetType() && static_cast<const QWidget*>(p)->isWindow()) break;
        }
        return true;
    }
};

} // namespace

void takeEnterInWindow(QWidget* window)
{
    window->setProperty(kEnterInWindow, true);
}

void installKeyboardConventions(QApplication* app)
{
    static KeyboardConventions* filter = nullptr;
    if (filter) return;
    filter = new KeyboardConventions(app);
    app->installEventFilter(filter);
}

namespace {

// Every label shows its text as text: one that holds a name or content from
// a file, the database or another user draws no tag in it.
class PlainTextLabels : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Polish)
            if (auto* l = qobject_cast<QLabel*>(o)) l->setTextFormat(Qt::PlainText);
        return false;
    }
};

} // namespace

void installPlainTextLabels(QApplication* app)
{
    static PlainTextLabels* filter = nullptr;
    if (filter) return;
    filter = new PlainTextLabels(app);
    app->installEventFilter(filter);
}

namespace {

// What Qt's own Chinese catalogue leaves in English (the file dialog's
// file types); installed after it, so it is asked first.
class OwnChineseCatalogue : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        static const struct {
            const char *context, *source, *text;
        } table[] = {
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "Unknown", "未知"},
            {"QAbstractFileIconProvider", "Alias", "替身"},
            {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
        };
        if (!context || !source) return QString();
        for (const auto& t : table)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(source, t.source) == 0) return QString::fromUtf8(t.text);
        return QString();
    }
};

} // namespace

bool installChineseQt(QApplication* app)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* qt = new QTranslator(app);
    const bool loaded = qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    QCoreApplication::installTranslator(new OwnChineseCatalogue(app));
    return loaded;
}

} // namespace plat
