#pragma once
// The designer's small dialogs: a new table, a cell split, row heights and
// cell widths, renaming and adding pages, the window hosting a dialog page
// and the About box. Each is made by its command for one use.

#include <QDialog>
#include <QList>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TQelReport;

class TfrmQELNewTable : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQELNewTable(QWidget* parent = nullptr);
    // "行：" and "列：", each with its up-down.
    QSpinBox *RowsEd, *ColsEd;
    QPushButton *OkBtn, *CancelBtn;
    int Rows() const;
    int Cols() const;
};

class TQelVSplitForm : public QDialog {
    Q_OBJECT
public:
    explicit TQelVSplitForm(QWidget* parent = nullptr);
    QSpinBox* SlitCount; // 1 to 20
    QPushButton *OkBtn, *CancelBtn;
};

// Row heights (vertical) and cell widths in pixels or 0.1 mm.
class TQELSetLinesHForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELSetLinesHForm(QWidget* parent = nullptr);
    // Caption, label, the size in pixels and the direction.
    void Setup(const QString& caption, const QString& label, int value, bool vertical);
    // The size in pixels; 50 for a size of none or above the screen width
    // / 1.5.
    int GetPixels() const;

    QLabel* Label1;
    QSpinBox* LineHUD;
    QRadioButton *RBPixels, *RBMM;
    QButtonGroup* RG1;
    QPushButton *OkBtn, *CancelBtn;
    bool Vertical = true;

private:
    void unitChanged(int unit);
    int m_unit = 0;
};

class TDlgPgRename : public QDialog {
    Q_OBJECT
public:
    explicit TDlgPgRename(QWidget* parent = nullptr);
    QLineEdit* Ed;
    QPushButton *OkBtn, *CancelBtn;
    // A blank name is refused.
    void accept() override;
};

class TDlgPgNew : public QDialog {
    Q_OBJECT
public:
    explicit TDlgPgNew(QWidget* parent = nullptr);
    // Offers the report pages of the list as parents, proposes a name; on OK
    // a new page with that name goes under the chosen parent and onto the
    // end of the list, and the name is returned. False for Cancel.
    bool Execute(QList<TQelReport*>& pages, int currentIndex, QString& name);

    QLineEdit* Ed;
    QListWidget* LBPgs;
    QPushButton *OkBtn, *CancelBtn;
    void accept() override;

private:
    QList<TQelReport*>* m_pages = nullptr;
};

// Hosts the design surface while a dialog page is edited; floats over its
// owner, the designer window. The designer sets its handlers.
class TQelPageForm : public QWidget {
    Q_OBJECT
public:
    explicit TQelPageForm(QWidget* owner);
    ~TQelPageForm() override;
    // Also after every move.
    std::function<void()> OnResize;
    // Sees the keys of the window before its controls; true takes the key.
    std::function<bool(QKeyEvent*)> OnKeyDown;
    // False keeps the window open.
    std::function<bool()> OnClose;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

class Tfrm_About : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_About(QWidget* parent = nullptr);
    QPushButton* OkBtn;
};
