#pragma once
// The base of the program's windows: the step a window runs when it shows
// and the keys it maps to buttons and steps, stated in its constructor
// instead of in event overrides of its own.

#include <QDialog>
#include <functional>
#include <vector>

class QAbstractButton;
class QPushButton;

namespace plat {

class StringGrid;

class Form : public QDialog {
    Q_OBJECT

public:
    // The boundary the steps of every form run in (the program's error
    // boundary, installed once at start-up); false when the step failed.
    // Without one the steps run as they are.
    using Guard = std::function<bool(const std::function<void()>&)>;
    // Installs a boundary; returns the one it replaces.
    static Guard setGuard(Guard guard);
    // Runs a step inside the installed boundary.
    static bool runGuarded(const std::function<void()>& step);

    // Where grids keep their column widths under a key (installed once at
    // start-up, with the boundary); without one nothing is kept.
    struct WidthStore {
        std::function<void(StringGrid*, const QString&)> load;
        std::function<void(StringGrid*, const QString&)> save;
    };
    static WidthStore setWidthStore(WidthStore store);

    // When the show step runs.
    enum class ShowRule {
        Every,     // on every show event, the window system's too
        Requested, // on the shows the program asks for, not the window system's
        Once,      // on the first show only
        Manual,    // never: the window runs its step itself
    };

    // Whether the show step has run.
    bool shown() const { return shown_; }

protected:
    explicit Form(QWidget* parent = nullptr);

    // The window's show step; nothing by default.
    virtual void FormShow() { }
    // The rule and whether the step runs inside the boundary (the default)
    // or as it is; with rejectOnFailure a step that failed closes the
    // window.
    void setShowRule(ShowRule rule, bool guarded = true, bool rejectOnFailure = false);
    // The show step has run, whoever ran it (a Once step runs no more).
    void markShown() { shown_ = true; }

    // A key that clicks a button (when it is enabled) or runs a step inside
    // the boundary; an empty step swallows the key. With noModifiers only
    // the bare key counts.
    void mapKey(int key, QAbstractButton* button, bool noModifiers = false);
    void mapKey(int key, std::function<void()> step, bool noModifiers = false);
    // Return and Enter run the step; with none they press no default button.
    void mapEnter(std::function<void()> step = {});
    // The window's default button: Return or Enter that reaches the window
    // presses it (when it is enabled), from a field that takes no Enter of
    // its own, a date, a check box. A key map or a field's own Enter chain
    // comes first, and Enter on another focused button presses that one.
    void setDefaultButton(QPushButton* button);

    // The grid whose column widths are kept under the key: loadWidths()
    // reads them (the show step calls it where its titles are written),
    // closing the window saves them inside the boundary.
    void setWidthKey(StringGrid* grid, QString key);
    void loadWidths();

    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

private:
    struct KeyMap {
        int key;
        bool noModifiers;
        QAbstractButton* button;
        std::function<void()> step;
    };
    std::vector<KeyMap> keys_;
    QPushButton* defaultButton_ = nullptr;
    StringGrid* widthGrid_ = nullptr;
    QString widthKey_;
    ShowRule showRule_ = ShowRule::Every;
    bool showGuarded_ = true;
    bool rejectOnFailure_ = false;
    bool shown_ = false;
};

} // namespace plat
