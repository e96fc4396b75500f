#pragma once
// The main window: menus, tool bar, the home page's five panels, the status
// bar, the logged-in set-up and the shutdown.

#include "common/mainstate.h"

#include <QLabel>
#include <QMainWindow>
#include <QMap>

class QAction;
class QFrame;
class QMenu;
class QToolBar;
class QToolButton;

// A picture or text that runs a command when clicked.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class TMainFrm : public QMainWindow, public TMainFrmState {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);
    ~TMainFrm() override;

    // The show handler: the purchase panel, then, when logged in, the set-up.
    void FormShow();
    // Shows home panel 1 to 5; any other number changes nothing.
    void ShowHomePanel(int panel);
    int CurrentHomePanel() const { return panel_; }
    void AutoBackup();
    // The exit question and, on Yes, the exit backup; true when the program ends.
    bool FormCloseQuery();
    // Opens a bill in the window of its type and mode (common/billwindows.h).
    void OpenBill(const QString& billId, const QString& billType, int mode);

    QAction* MenuAction(const QString& name) const { return actions_.value(name); }
    QMenu* pm = nullptr;
    QToolBar* tbMainTop = nullptr;
    QLabel* StatusPanel(int i) const { return stbPanels_[i]; }
    QFrame* Panel(int i) const { return panels_[i - 1]; }

    static constexpr int kMinWidth = 800;
    static constexpr int kMinHeight = 600;

protected:
    void StateShown() override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildHome();
    void BuildStatusBar();
    QFrame* BuildPanel(const char* name, const std::vector<std::vector<const char*>>& rows,
                       const std::vector<std::pair<const char*, const char*>>& links);

    QMap<QString, QAction*> actions_;
    QLabel* stbPanels_[3] = {};
    QFrame* panels_[5] = {};
    ClickLabel* tabPlain_[5] = {};
    ClickLabel* tabLit_[5] = {};
    int panel_ = 0;
    bool closing_ = false;
};

// Registers the commands whose windows belong to the shell.
void RegisterShellCommands(TMainFrm* main);
