#pragma once
// Tool windows that float above the window they belong to.

class QWidget;

namespace plat {

// Shows `tool` transient for `owner` and keeps it above the owner in the
// window manager's stacking order while both are shown. Some window
// managers raise a modal window together with the windows it was opened
// from and stack the tool windows of that family under every modal one, so
// the tool is raised again whenever the window manager stacks its owner
// over it.
void showToolWindow(QWidget* tool, QWidget* owner);

} // namespace plat
