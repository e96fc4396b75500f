#pragma once
// The menu commands: one table of every command with its right, log line,
// condition dialog and window. Each library registers the windows of its
// commands by the command's name at start-up.

#include "platform/ui.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct MenuCommand {
    QString name;                    // the menu item's caption
    int right = 0;                   // 0: none; kAdminOnly: administrators only
    QString logLine;                 // empty: no log line
    bool needsOpenBooks = false;     // refused while the books are not opened
    QString adminRefusal;            // refusal text of an administrators-only command
    std::function<bool()> condition; // condition dialog; true to go on
    std::function<void()> open;      // the window or action; empty: nothing yet
    QString billType;                // the bill type a bill command opens
};

constexpr int kAdminOnly = -1;

class CommandTable {
public:
    // The table with every command of the menus.
    static CommandTable& instance();

    MenuCommand* find(const QString& name);
    // Sets the action (and condition dialog) of a command. An unknown name
    // throws std::invalid_argument.
    void registerCommand(const QString& name, std::function<void()> open, std::function<bool()> condition = {});
    // Forgets every registered action (tests).
    void reset();
    // Runs the command: books check, right, log line, condition, window.
    // Errors of the condition or the window are shown and end there.
    // Returns false when it was refused or is unknown.
    bool run(const QString& name);
    const std::vector<MenuCommand>& all() const { return commands_; }

private:
    CommandTable();
    std::vector<MenuCommand> commands_;
};

// A command whose condition dialog answers a value that its window takes:
// the answer of the last confirmed dialog goes to open.
template <class T>
void RegisterConditionCommand(const QString& name, std::function<std::optional<T>()> condition,
                              std::function<void(const T&)> open)
{
    auto answer = std::make_shared<T>();
    CommandTable::instance().registerCommand(
        name, [answer, open = std::move(open)] { open(*answer); },
        [answer, condition = std::move(condition)] {
            std::optional<T> got = condition();
            if (got) *answer = std::move(*got);
            return got.has_value();
        });
}

inline bool RunCommand(const QString& name)
{
    return CommandTable::instance().run(name);
}

// The window of a command: a dialog of class Dlg, shown modally over parent.
template <class Dlg> void ShowModal(QWidget* parent)
{
    Dlg dlg(parent);
    plat::ui::execModal(&dlg);
}
