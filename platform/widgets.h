#pragma once
// Small builders the windows share.

#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace plat {

// A push button named `name` at the end of `bar`; Enter in the window does
// not press it.
QPushButton* addButton(QWidget* owner, QBoxLayout* bar, const char* name, const QString& caption);
// The caption as UTF-8 text.
QPushButton* addButton(QWidget* owner, QBoxLayout* bar, const char* name, const char* caption);

} // namespace plat
