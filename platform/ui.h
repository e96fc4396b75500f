#pragma once
// Every message box, input box, file dialog, modal window, beep and the end
// of the program goes through here, so tests can watch and answer them.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;
class QDialog;
class QFileDialog;

namespace plat::ui {

enum class Icon { None, Information, Warning, Critical, Question };

enum Button : int {
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
};

struct Message {
    QString caption;
    QString text;
    Icon icon = Icon::None;
    int buttons = Ok;
};

// Shows a message box; returns the button pressed (the default button, or
// Cancel/No when the box is closed).
int message(QWidget* parent, const QString& caption, const QString& text, Icon icon = Icon::Information,
            int buttons = Ok, int defaultButton = 0);

// Shorthands with the program's usual icons.
void info(const QString& caption, const QString& text);
void warn(const QString& caption, const QString& text);
void fail(const QString& caption, const QString& text);    // error icon
[[nodiscard]] bool confirm(const QString& caption, const QString& text); // Yes/No, true on Yes

// Input box: true and the text on OK.
[[nodiscard]] bool input(QWidget* parent, const QString& caption, const QString& prompt, QString& value);

// The open and save dialogs: Qt's own file dialog, made Chinese.
QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
// `selectedFilter`, when given, receives the filter line the user chose.
QString saveFileName(QWidget* parent, const QString& caption, const QString& file, const QString& filter,
                     QString* selectedFilter = nullptr);
// Shows the dates and sizes of a file dialog in the Chinese form, whatever
// the system's locale (Qt's dialog takes them from it).
void useChineseFileList(QFileDialog* dialog);

// Shows a window modally and returns its result. While shown it is a child
// of the window it was opened from (the active window), which is active
// again once it closes.
int execModal(QDialog* dlg);

// How many message boxes, input boxes, file dialogs and modal windows were
// shown so far (scripted ones too): two counts differ when one was shown
// in between.
int shownCount();

void beep();

// Ends the program. Callers return at once afterwards.
void endProgram(int code = 0);
// Work to do just before the program ends (closing the database).
void atEnd(std::function<void()> fn);

// Opens a local file or web address with the desktop's program.
bool openWithDesktop(const QString& fileOrUrl);
// Starts an installed program found by name on the search path, without a
// shell. False when none of the names is installed.
bool startInstalledProgram(const QStringList& names);

// Test hooks: when installed, nothing is shown or ended; everything is
// recorded. Questions, input boxes and file dialogs are answered from an
// ordered script of expected dialogs; one the script does not expect is a
// test failure and gets the refusing answer (No, or Cancel when offered).
// Notices (message boxes with only Ok) may be scripted too, but an
// unexpected notice is only recorded unless strictNotices is set.
enum class DialogKind { Notice, Question, Input, File };

struct Expect {
    DialogKind kind = DialogKind::Notice;
    QString part;                 // part of the text or caption; empty matches any
    int answer = Ok;              // button pressed (notices and questions)
    std::optional<QString> value; // input text or file name; nullopt = Cancel
    QString filter;               // the filter line a save dialog chose; empty = its first

    static Expect notice(const QString& part) { return {DialogKind::Notice, part, Ok, std::nullopt, {}}; }
    static Expect question(const QString& part, int answer) { return {DialogKind::Question, part, answer, {}, {}}; }
    // An input box answered with `value`, or cancelled with std::nullopt.
    static Expect input(const QString& part, std::optional<QString> value)
    {
        return {DialogKind::Input, part, Ok, std::move(value), {}};
    }
    // An open or save dialog answered with `file`, the save dialog's filter
    // line `filter` chosen; an empty name cancels.
    static Expect file(const QString& part, const QString& file, const QString& filter = QString())
    {
        return {DialogKind::File, part, Ok, file.isEmpty() ? std::nullopt : std::optional<QString>(file), filter};
    }
    QString describe() const;
};

struct TestHooks {
    // The script.
    TestHooks& expect(Expect e);
    // Works each modal window with this object name; returns its result.
    TestHooks& onWindow(const QString& objectName, std::function<int(QDialog*)> handler);
    // Reports every expected dialog not shown and clears the script; true
    // when the script was used up.
    bool verify();

    std::deque<Expect> script;
    std::map<QString, std::function<int(QDialog*)>> windows;
    // Works every modal window that has no handler of its own; without it
    // such a window is Rejected unshown.
    std::function<int(QDialog*)> anyWindow;
    bool strictNotices = false; // unexpected notices fail too

    std::vector<Message> messages;    // message boxes and input boxes, in order
    QStringList unexpected;           // dialogs that failed the script
    std::vector<QString> modalsShown; // object names of modal windows; those without a handler are Rejected
    std::vector<QString> progress;    // steps shown in windows of long work (RunLongWork)
    std::vector<QString> opened;      // files and addresses opened
    std::vector<QStringList> started; // programs started
    QStringList installedPrograms;    // what startInstalledProgram finds
    int beeps = 0;
    int ended = 0;
    int exitCode = 0;

    const Message* last() const { return messages.empty() ? nullptr : &messages.back(); }
    bool shown(const QString& text) const;
};

void setTestHooks(TestHooks* hooks);
TestHooks* testHooks();

// Called with a description of each script failure (tests turn it into a
// test failure); without one, failures go to the warning log.
void setTestFailureReporter(std::function<void(const QString&)> report);

} // namespace plat::ui
