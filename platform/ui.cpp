#include "ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace plat::ui {

namespace {
TestHooks* g_hooks = nullptr;
std::vector<std::function<void()>>& endWork()
{
    static std::vector<std::function<void()>> v;
    return v;
}

QMessageBox::StandardButton toQt(int b)
{
    switch (b) {
    case Ok:
        return QMessageBox::Ok;
    case Cancel:
        return QMessageBox::Cancel;
    case Yes:
        return QMessageBox::Yes;
    case No:
        return QMessageBox::No;
    case Abort:
        return QMessageBox::Abort;
    case Retry:
        return QMessageBox::Retry;
    case Ignore:
        return QMessageBox::Ignore;
    default:
        return QMessageBox::NoButton;
    }
}

int fromQt(int b)
{
    for (int x : {Ok, Cancel, Yes, No, Abort, Retry, Ignore})
        if (toQt(x) == b) return x;
    return Cancel;
}

int escapeAnswer(int buttons)
{
    if (buttons & Cancel) return Cancel;
    if (buttons & No) return No;
    if (buttons & Ok) return Ok;
    return Cancel;
}
} // namespace

bool TestHooks::shown(const QString& text) const
{
    for (const auto& m : messages)
        if (m.text == text) return true;
    return false;
}

void setTestHooks(TestHooks* hooks)
{
    g_hooks = hooks;
}
TestHooks* testHooks()
{
    return g_hooks;
}

int message(QWidget* parent, const QString& caption, const QString& text, Icon icon, int buttons, int defaultButton)
{
    if (g_hooks) {
        g_hooks->messages.push_back({caption, text, icon, buttons});
        if (!g_hooks->answers.empty()) {
            int a = g_hooks->answers.front();
            g_hooks->answers.pop_front();
            return a;
        }
        if (defaultButton) return defaultButton;
        if (buttons & Yes) return Yes;
        return buttons & Ok ? Ok : escapeAnswer(buttons);
    }
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::None:
        break;
    }
    QMessageBox::StandardButtons sb;
    for (int x : {Ok, Cancel, Yes, No, Abort, Retry, Ignore})
        if (buttons & x) sb |= toQt(x);
    box.setStandardButtons(sb);
    const QStringList names = {QStringLiteral("确定"), QStringLiteral("取消"), QStringLiteral("是(&Y)"),
                               QStringLiteral("否(&N)")};
    const int order[] = {Ok, Cancel, Yes, No};
    for (int i = 0; i < 4; ++i)
        if (auto* b = box.button(toQt(order[i]))) b->setText(names[i]);
    if (defaultButton) box.setDefaultButton(toQt(defaultButton));
    return fromQt(box.exec());
}

void info(const QString& caption, const QString& text)
{
    message(nullptr, caption, text, Icon::Information, Ok);
}
void warn(const QString& caption, const QString& text)
{
    message(nullptr, caption, text, Icon::Warning, Ok);
}
void fail(const QString& caption, const QString& text)
{
    message(nullptr, caption, text, Icon::Critical, Ok);
}
bool confirm(const QString& caption, const QString& text)
{
    return message(nullptr, caption, text, Icon::Question, Yes | No) == Yes;
}

bool input(QWidget* parent, const QString& caption, const QString& prompt, QString& value)
{
    if (g_hooks) {
        g_hooks->messages.push_back({caption, prompt, Icon::None, Ok | Cancel});
        if (g_hooks->inputs.empty()) return false;
        auto a = g_hooks->inputs.front();
        g_hooks->inputs.pop_front();
        if (!a) return false;
        value = *a;
        return true;
    }
    bool ok = false;
    QString r = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok) value = r;
    return ok;
}

static QString nextFile()
{
    if (g_hooks->files.empty()) return QString();
    QString f = g_hooks->files.front();
    g_hooks->files.pop_front();
    return f;
}

QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (g_hooks) return nextFile();
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& file, const QString& filter)
{
    if (g_hooks) return nextFile();
    return QFileDialog::getSaveFileName(parent, caption, file, filter);
}

int execModal(QDialog* dlg)
{
    if (g_hooks) {
        g_hooks->modalsShown.push_back(dlg->objectName());
        if (g_hooks->onModal) return g_hooks->onModal(dlg);
        return QDialog::Rejected;
    }
    return dlg->exec();
}

void beep()
{
    if (g_hooks) {
        ++g_hooks->beeps;
        return;
    }
    QApplication::beep();
}

void atEnd(std::function<void()> fn)
{
    endWork().push_back(std::move(fn));
}

void endProgram(int code)
{
    if (g_hooks) {
        ++g_hooks->ended;
        g_hooks->exitCode = code;
        return;
    }
    for (auto& fn : endWork())
        fn();
    std::fflush(nullptr);
    std::_Exit(code);
}

bool openWithDesktop(const QString& fileOrUrl)
{
    if (g_hooks) {
        g_hooks->opened.push_back(fileOrUrl);
        return true;
    }
    QUrl u = QFileInfo::exists(fileOrUrl) ? QUrl::fromLocalFile(fileOrUrl) : QUrl(fileOrUrl);
    return QDesktopServices::openUrl(u);
}

bool startInstalledProgram(const QStringList& names)
{
    for (const QString& n : names) {
        if (g_hooks) {
            if (g_hooks->installedPrograms.contains(n)) {
                g_hooks->started.push_back({n});
                return true;
            }
            continue;
        }
        const QString path = QStandardPaths::findExecutable(n);
        if (!path.isEmpty() && QProcess::startDetached(path, {})) return true;
    }
    return false;
}

} // namespace plat::ui
