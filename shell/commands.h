#pragma once
// The main window's commands: one table of every command with its right,
// log line, condition dialog and window. Later parts of the program
// register their windows by the command's name.

#include <QString>
#include <functional>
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

inline bool RunCommand(const QString& name)
{
    return CommandTable::instance().run(name);
}

// The main menu's layout: a menu or submenu holds items by command name,
// nested submenus and separators.
struct MenuNode {
    QString caption;             // command name, or submenu caption
    std::vector<MenuNode> items; // non-empty: a submenu
    bool separator = false;
};
const std::vector<MenuNode>& MainMenuLayout();
