/*
 * Runs the program's dialogs, and its beep, desktop opening, program starts and exit, behind
 * functions that first look at the test hooks. With hooks set, message, input and file dialogs are
 * not drawn: the call is recorded and answered from the front of a script, while modal windows go
 * to handlers found by object name. Without hooks the Qt dialog runs. The hooks, the count of
 * dialogs and the work for the program's end are process-wide and unlocked, so calls belong to the
 * GUI thread.
 */
#include "ui.h"

#include "errortext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace plat::ui {

namespace {
// Null in an ordinary run. Only the pointer is kept, so the hooks object must outlive its use here
// or be unset first.
TestHooks* g_hooks = nullptr;
int g_shown = 0; // see shownCount
std::vector<std::function<void()>>& endWork()
{
    static std::vector<std::function<void()>> v;
    return v;
}
std::function<void(const QString&)>& failureReporter()
{
    static std::function<void(const QString&)> f;
    return f;
}

// Takes a single button, not a set: two flags joined match no case and give NoButton.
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

// Searches toQt's mapping backwards, so the two cannot disagree. A value with no counterpart
// counts as Cancel.
int fromQt(int b)
{
    for (int x : {Ok, Cancel, Yes, No, Abort, Retry, Ignore})
        if (toQt(x) == b) return x;
    return Cancel;
}

// The answer when the script gives no usable one, the most cautious button first: Yes|No gives No,
// Ok|Cancel gives Cancel. A set with none of the three gives Cancel too.
int escapeAnswer(int buttons)
{
    if (buttons & Cancel) return Cancel;
    if (buttons & No) return No;
    if (buttons & Ok) return Ok;
    return Cancel;
}

QString buttonName(int b)
{
    switch (b) {
    case Ok:
        return QStringLiteral("Ok");
    case Cancel:
        return QStringLiteral("Cancel");
    case Yes:
        return QStringLiteral("Yes");
    case No:
        return QStringLiteral("No");
    case Abort:
        return QStringLiteral("Abort");
    case Retry:
        return QStringLiteral("Retry");
    case Ignore:
        return QStringLiteral("Ignore");
    default:
        return QString::number(b);
    }
}

QString kindName(DialogKind k)
{
    switch (k) {
    case DialogKind::Notice:
        return QStringLiteral("notice");
    case DialogKind::Question:
        return QStringLiteral("question");
    case DialogKind::Input:
        return QStringLiteral("input box");
    case DialogKind::File:
        return QStringLiteral("file dialog");
    }
    return QString();
}

void reportFailure(const QString& what)
{
    if (failureReporter())
        failureReporter()(what);
    else
        qWarning("%s", qUtf8Printable(what));
}

// The three values go in with one arg call, so a "%1" inside a caption or text is not taken for a
// placeholder.
QString shownText(DialogKind kind, const QString& caption, const QString& text)
{
    return QStringLiteral("%1 [%2] %3").arg(kindName(kind), caption, text);
}

// Takes the scripted entry for a dialog being shown off the script. A dialog
// the script does not expect is reported (notices only when strict).
bool take(DialogKind kind, const QString& caption, const QString& text, Expect& out)
{
    // The hooks must be set: callers check g_hooks first.
    auto& script = g_hooks->script;
    if (!script.empty()) {
        // Only the front entry is compared, so dialogs must come in the script's order. One that
        // does not match stays at the front for a later dialog. An empty part matches any dialog
        // of the kind.
        const Expect& e = script.front();
        if (e.kind == kind && (e.part.isEmpty() || text.contains(e.part) || caption.contains(e.part))) {
            out = std::move(script.front());
            script.pop_front();
            return true;
        }
    }
    if (kind == DialogKind::Notice && !g_hooks->strictNotices) return false;
    const QString what = QStringLiteral("unexpected %1; next in the script: %2")
                             .arg(shownText(kind, caption, text),
                                  script.empty() ? QStringLiteral("nothing") : script.front().describe());
    g_hooks->unexpected << what;
    reportFailure(what);
    return false;
}
} // namespace

// Used in failure reports, for example: question "Delete" answered Yes. For input and file dialogs
// a missing value means cancelled, which differs from an empty answer.
QString Expect::describe() const
{
    QString s = QStringLiteral("%1 \"%2\"").arg(kindName(kind), part);
    if (kind == DialogKind::Question) s += QStringLiteral(" answered %1").arg(buttonName(answer));
    if (kind == DialogKind::Input || kind == DialogKind::File)
        s += value ? QStringLiteral(" answered \"%1\"").arg(*value) : QStringLiteral(" cancelled");
    return s;
}

TestHooks& TestHooks::expect(Expect e)
{
    script.push_back(std::move(e));
    return *this;
}

// A second handler for the same name replaces the first.
TestHooks& TestHooks::onWindow(const QString& objectName, std::function<int(QDialog*)> handler)
{
    windows[objectName] = std::move(handler);
    return *this;
}

// Entries still in the script are dialogs that never came: each is reported and then dropped, so a
// later check does not report it again. Unexpected dialogs were reported when they came and do not
// change this result.
bool TestHooks::verify()
{
    const bool ok = script.empty();
    for (const Expect& e : script)
        reportFailure(QStringLiteral("expected %1 was not shown").arg(e.describe()));
    script.clear();
    return ok;
}

// Compares the whole text, as it was after VisibleText, not a part of it.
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

// An empty function brings back the warning output.
void setTestFailureReporter(std::function<void(const QString&)> report)
{
    failureReporter() = std::move(report);
}

int message(QWidget* parent, const QString& rawCaption, const QString& rawText, Icon icon, int buttons,
            int defaultButton)
{
    // A quoted value's control characters neither cut nor blank the text.
    const QString caption = VisibleText(rawCaption);
    const QString text = VisibleText(rawText);
    ++g_shown;
    if (g_hooks) {
        g_hooks->messages.push_back({caption, text, icon, buttons});
        // With Ok as the only button there is nothing to choose: the dialog is a notice, and the
        // result is Ok whether or not the script expected it. Any other set is a question and
        // needs an entry.
        if (buttons == Ok) {
            Expect e;
            take(DialogKind::Notice, caption, text, e);
            return Ok;
        }
        Expect e;
        if (!take(DialogKind::Question, caption, text, e)) return escapeAnswer(buttons);
        // A scripted Abort for a Yes|No box is a mistake in the script: it is reported, and the
        // answer is No as from escapeAnswer, so the caller never gets that button.
        if (!(buttons & e.answer)) {
            const QString what = QStringLiteral("scripted answer %1 not offered by %2")
                                     .arg(buttonName(e.answer), shownText(DialogKind::Question, caption, text));
            g_hooks->unexpected << what;
            reportFailure(what);
            return escapeAnswer(buttons);
        }
        return e.answer;
    }
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(caption);
    // Names and contents from files, the database and other users are
    // text: no tag in them draws anything.
    box.setTextFormat(Qt::PlainText);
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
    // In step with names above: the same index gives the button and its label. Abort, Retry and
    // Ignore keep Qt's own labels.
    const int order[] = {Ok, Cancel, Yes, No};
    for (int i = 0; i < 4; ++i)
        if (auto* b = box.button(toQt(order[i]))) b->setText(names[i]);
    // Zero leaves the choice of default button to Qt.
    if (defaultButton) box.setDefaultButton(toQt(defaultButton));
    // The box sizes itself by its text, and leaves its caption a little
    // room: a short text cut the caption in the title bar. A row across the
    // box's grid keeps it as wide as the caption, in the title bar's bold
    // font, with room for the window icon and buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QFont title = QApplication::font("QMdiSubWindowTitleBar");
        title.setBold(true);
        const int bar = std::max(box.style()->pixelMetric(QStyle::PM_TitleBarHeight), 20);
        // A caption 200 pixels wide with a bar of 20 needs 200 + 5 * 20 = 300.
        const int need = QFontMetrics(title).horizontalAdvance(caption) + 5 * bar;
        const QMargins m = grid->contentsMargins();
        // The grid adds its margins itself, so they are taken off: with 10 on each side, 300
        // becomes a spacer of 280. It has no height and spans every column in a new last row.
        grid->addItem(new QSpacerItem(need - m.left() - m.right(), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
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
    // Only Yes counts as consent; any other way of closing the box is a refusal.
    return message(nullptr, caption, text, Icon::Question, Yes | No) == Yes;
}

// The value is both the text first offered and the result; it is left unchanged when the dialog is
// cancelled, or when the script has no answer for it.
bool input(QWidget* parent, const QString& rawCaption, const QString& rawPrompt, QString& value)
{
    const QString caption = VisibleText(rawCaption);
    const QString prompt = VisibleText(rawPrompt);
    ++g_shown;
    if (g_hooks) {
        g_hooks->messages.push_back({caption, prompt, Icon::None, Ok | Cancel});
        Expect e;
        if (!take(DialogKind::Input, caption, prompt, e) || !e.value) return false;
        value = *e.value;
        return true;
    }
    QInputDialog box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(value);
    box.setInputMode(QInputDialog::TextInput);
    // The prompt's label is reached through the box's children, so that tags in the prompt show as
    // plain characters.
    for (QLabel* l : box.findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);
    if (box.exec() != QDialog::Accepted) return false;
    value = box.textValue();
    return true;
}

// A file dialog has no text, so a script entry can match by its caption only. An empty result
// means cancelled, as with the real dialog.
static QString nextFile(const QString& caption, QString* chosenFilter = nullptr)
{
    Expect e;
    const bool taken = take(DialogKind::File, caption, QString(), e);
    if (chosenFilter) *chosenFilter = e.filter;
    return taken && e.value ? *e.value : QString();
}

namespace {

// The file list's date and size columns in the Chinese locale's form.
class ChineseFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Column 1 of Qt's file model is the size and column 3 the date. Other columns and roles,
        // icons among them, pass through unchanged.
        if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        // The file model understands only its own indexes, not those of this proxy.
        const QModelIndex source = mapToSource(index);
        const QLocale zh(QLocale::Chinese, QLocale::China);
        if (index.column() == 3) return zh.toString(files->lastModified(source), QLocale::ShortFormat);
        // A folder has no size to show, so its cell stays empty.
        if (files->isDir(source)) return QString();
        return zh.formattedDataSize(files->size(source));
    }
};

QString runFileDialog(QWidget* parent, const QString& caption, const QString& path, const QString& filter, bool save,
                      QString* selectedFilter = nullptr)
{
    QFileDialog d(parent ? parent : QApplication::activeWindow(), caption, path, filter);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a file that does not exist yet; opening requires one that does.
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    useChineseFileList(&d);
    if (d.exec() != QDialog::Accepted) return QString();
    // Reached only after acceptance: a cancelled dialog leaves the caller's filter as it was.
    if (selectedFilter) *selectedFilter = d.selectedNameFilter();
    return d.selectedFiles().value(0);
}

} // namespace

void useChineseFileList(QFileDialog* dialog)
{
    // The proxy model works only in Qt's own dialog, so the platform's is turned off. The proxy is
    // a child of the dialog and is deleted with it.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setProxyModel(new ChineseFileList(dialog));
}

QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    ++g_shown;
    if (g_hooks) return nextFile(caption);
    return runFileDialog(parent, caption, dir, filter, false);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& file, const QString& filter,
                     QString* selectedFilter)
{
    ++g_shown;
    if (g_hooks) {
        QString chosen;
        const QString name = nextFile(caption, &chosen);
        // When the script names no filter, the first of the list stands in, as a dialog would
        // start with it: "A (*.a);;B (*.b)" gives "A (*.a)".
        if (selectedFilter) *selectedFilter = chosen.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : chosen;
        return name;
    }
    return runFileDialog(parent, caption, file, filter, true, selectedFilter);
}

namespace {

// The window a dialog is opened from: the active one, else the modal one on
// top; null when there is none.
QWidget* openerOf(const QWidget* dlg)
{
    for (QWidget* w : {QApplication::activeWindow(), QApplication::activeModalWidget()}) {
        if (w) w = w->window();
        if (w && w != dlg && w->isVisible() && !dlg->isAncestorOf(w)) return w;
    }
    return nullptr;
}

// Under hooks the handler for the object name comes first, then the one for any window; with
// neither, the dialog counts as rejected. The handler's result is returned as the dialog's own,
// and exec is not called here.
int runModal(QDialog* dlg)
{
    ++g_shown;
    if (g_hooks) {
        g_hooks->modalsShown.push_back(dlg->objectName());
        const auto it = g_hooks->windows.find(dlg->objectName());
        if (it == g_hooks->windows.end()) {
            if (!g_hooks->anyWindow) return QDialog::Rejected;
            const auto handler = g_hooks->anyWindow;
            return handler(dlg);
        }
        const auto handler = it->second; // the handler may replace itself
        return handler(dlg);
    }
    return dlg->exec();
}

} // namespace

int execModal(QDialog* dlg)
{
    // Shown as a child of the window it was opened from, so that the window
    // manager keeps it above that window; its own parent again afterwards (a
    // window kept for reuse outlives its openers). Once closed, the opener
    // is the active window again.
    const QPointer<QDialog> alive(dlg);
    const QPointer<QWidget> owner(dlg->parentWidget());
    const QPointer<QWidget> opener(openerOf(dlg));
    // Nothing is lent when the dialog's parent already lies in the opener's window.
    const bool lend = opener && (!owner || owner->window() != opener);
    // The flags must be passed along: setParent without them would make the dialog an embedded
    // part of the opener instead of a window.
    if (lend) dlg->setParent(opener, dlg->windowFlags());
    const int result = runModal(dlg);
    // The dialog may be gone by now: its handler can delete it, and an opener destroyed meanwhile
    // takes the lent dialog with it. A null owner makes it a window without parent again.
    if (lend && alive) dlg->setParent(owner, dlg->windowFlags());
    // The test of alive comes first, so that a deleted dialog is not asked whether it is visible.
    // One still visible keeps the focus.
    if (opener && opener->isVisible() && (!alive || !dlg->isVisible())) opener->activateWindow();
    return result;
}

int shownCount()
{
    return g_shown;
}

void beep()
{
    if (g_hooks) {
        ++g_hooks->beeps;
        return;
    }
    QApplication::beep();
}

// The work runs in the order it was added, and only through endProgram.
void atEnd(std::function<void()> fn)
{
    endWork().push_back(std::move(fn));
}

// Does not return in an ordinary run, but does under hooks, where the exit is only recorded and
// the end work is not run; code after a call must allow for that.
void endProgram(int code)
{
    if (g_hooks) {
        ++g_hooks->ended;
        g_hooks->exitCode = code;
        return;
    }
    // A function run here must not call atEnd, since growing the list would invalidate this loop.
    for (auto& fn : endWork())
        fn();
    // _Exit runs no static destructors or atexit functions and need not write out buffered output,
    // so the streams are flushed first.
    std::fflush(nullptr);
    std::_Exit(code);
}

bool openWithDesktop(const QString& fileOrUrl)
{
    if (g_hooks) {
        g_hooks->opened.push_back(fileOrUrl);
        return true;
    }
    // An existing file wins over a reading as a URL, so a file name with a colon or a percent sign
    // still opens as a file.
    QUrl u = QFileInfo::exists(fileOrUrl) ? QUrl::fromLocalFile(fileOrUrl) : QUrl(fileOrUrl);
    return QDesktopServices::openUrl(u);
}

// Tries the names in order and stops at the first that starts. One found but failing to start lets
// the next have its turn; under hooks a name counts as startable when it is listed as installed.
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
