#pragma once
// The main menu's layout over the command table.

#include "common/commands.h"

#include <QString>
#include <vector>

// The main menu's layout: a menu or submenu holds items by command name,
// nested submenus and separators.
struct MenuNode {
    QString caption;             // command name, or submenu caption
    std::vector<MenuNode> items; // non-empty: a submenu
    bool separator = false;
};
const std::vector<MenuNode>& MainMenuLayout();
