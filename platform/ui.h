#pragma once
// Every message box, input box, file dialog, modal window, beep and the end
// of the program goes through here, so tests can watch and answer them.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QWidget;
class QDialog;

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
bool confirm(const QString& caption, const QString& text); // Yes/No, true on Yes

// Input box: true and the text on OK.
bool input(QWidget* parent, const QString& caption, const QString& prompt, QString& value);

QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString saveFileName(QWidget* parent, const QString& caption, const QString& file, const QString& filter);

// Shows a window modally and returns its result.
int execModal(QDialog* dlg);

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

// Test hooks: when installed, nothing is shown or ended; everything is recorded.
struct TestHooks {
    std::vector<Message> messages;
    std::deque<int> answers;                   // buttons for message boxes, in order
    std::deque<std::optional<QString>> inputs; // nullopt = Cancel
    std::deque<QString> files;                 // file dialog answers ("" = Cancel)
    std::function<int(QDialog*)> onModal;      // gets each modal window
    std::vector<QString> modalsShown;          // object names of modal windows
    std::vector<QString> opened;               // files and addresses opened
    std::vector<QStringList> started;          // programs started
    QStringList installedPrograms;             // what startInstalledProgram finds
    int beeps = 0;
    int ended = 0;
    int exitCode = 0;

    const Message* last() const { return messages.empty() ? nullptr : &messages.back(); }
    bool shown(const QString& text) const;
};

void setTestHooks(TestHooks* hooks);
TestHooks* testHooks();

} // namespace plat::ui
