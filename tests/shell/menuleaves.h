#pragma once
// The command names of the main menu's items, submenus walked through.

#include "shell/commands.h"

#include <QStringList>

inline void menuLeaves(const std::vector<MenuNode>& nodes, QStringList& out)
{
    for (const MenuNode& n : nodes) {
        if (n.separator) continue;
        if (n.items.empty())
            out << n.caption;
        else
            menuLeaves(n.items, out);
    }
}
