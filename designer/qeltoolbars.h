#pragma once
// The designer's tool bars (Qt tool bars in a main window: they dock on the
// edges in rows, float and dock again by dragging) and the saved places and
// sizes of windows under "Form\<class name>".

#include <QToolBar>

class QMainWindow;

class TQelToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit TQelToolBar(const QString& title, QWidget* parent = nullptr);
    // Off: the bar stays docked.
    bool CanFloat() const { return isFloatable(); }
    void SetCanFloat(bool on);
    // Shows or hides the bar, floating or not.
    void SetBarVisible(bool visible) { setVisible(visible); }
};

// The names of the window's four docks as "DockName" holds them.
QString QelDockName(Qt::ToolBarArea area);
Qt::ToolBarArea QelDockArea(const QString& name);

// The key of a window class's saved values: "Form\<class name>".
QString QelFormKey(const QMetaObject& meta);

void SaveFormPlacement(QWidget* form);
void RestoreFormPlacement(QWidget* form);

// Every tool bar of the window is hidden, docked again from "ToolBar\<name>"
// ("DockName", default its current dock) and shown by "isVisible" (default
// true). Nothing writes these values.
void RestoreToolBars(QMainWindow* window);
