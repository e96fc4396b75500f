#pragma once
// The settings dialogs of the report styles, the style chooser "报表样式设置"
// that hosts them, and the range picker "选择单元格" behind their start-row
// fields.

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QToolButton;
class TQELFloatEdit;
class TQELListEdit;
class TQelReport;
class TQelReportCtrl;
class TQelStyle;
struct TQelClass;
struct TQelStyleField;

// Gives the registered styles their settings dialogs.
void QelRegisterStyleEditors();

// Up and down arrows stepping the number of an edit.
class TQelUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TQelUpDown(TQELFloatEdit* associate, QWidget* parent = nullptr);
    int Min = 0, Max = 100;
    int Position() const;
    void SetPosition(int value);
    QToolButton *UpBtn, *DownBtn;

private:
    TQELFloatEdit* m_edit;
};

// The base of the settings dialogs. Its controls live on PanelSet, which the
// chooser moves into its own window.
class TDlgQELStyleEditorBase : public QDialog {
    Q_OBJECT
public:
    explicit TDlgQELStyleEditorBase(QWidget* parent = nullptr);

    QWidget* PanelSet;
    const TQelClass* StyleClass = nullptr;
    TQelStyle* Style = nullptr; // the working style

    // Keeps the class and style and fills the "DataList" combos with the
    // report's dataset names; descendants then show the style's settings.
    virtual void InitEditor(const TQelClass& styleClass, TQelStyle* style);
    // Writes the dialog into the working style: here its bands.
    virtual bool ApplySettings();
    // ApplySettings, then the working style's bands again.
    bool ApplyAndRebuild();

    struct Band {
        QCheckBox* Check;
        TQELListEdit* Edit;
    };
    // One per band of the style's field table, in its order.
    std::vector<Band> Bands;

protected:
    // A band box and its start-row field per band of the table, each in the
    // next row of the grid; a start row above 0 typed into the field ticks
    // the box. The first band's field is read-only.
    void addBands(QGridLayout* grid, const std::vector<TQelStyleField>& fields);
    // Ticked for a start row from 0; the row shown from 1, 0 when absent.
    static void showBand(const Band& band, qint32 start);
    // The start row from the field (the first band always row 0); -1 when
    // not ticked.
    static qint32 bandStart(const Band& band, bool first = false);
    static QLabel* label(const QString& text, QWidget* parent);
    // The display labels of the fields of the named dataset.
    QStringList fieldNames(const QString& dataSet) const;
    // The report of the working style.
    TQelReport* report() const;
};

// "清单式报表".
class TDlgQELStyleListEd : public TDlgQELStyleEditorBase {
    Q_OBJECT
public:
    explicit TDlgQELStyleListEd(QWidget* parent = nullptr);
    QComboBox* DataListDt;
    QCheckBox *AutoFillEmptyCbx, *DisableFootAtLastCBX;
    TQELFloatEdit* DtCountEd;
    TQelUpDown* DtCountUD;

    void InitEditor(const TQelClass& styleClass, TQelStyle* style) override;
    bool ApplySettings() override;
};

// "主细表报表样式设置".
class TDlgQELStyleMdEd : public TDlgQELStyleEditorBase {
    Q_OBJECT
public:
    explicit TDlgQELStyleMdEd(QWidget* parent = nullptr);
    QTabWidget* Pages;
    QComboBox *DataListMaster, *DataListDt, *MasterKeyComb, *DetailKeyComb;

    void InitEditor(const TQelClass& styleClass, TQelStyle* style) override;
    bool ApplySettings() override;
};

// "交叉表报表".
class TDlgQELStyleCrossEd : public TDlgQELStyleEditorBase {
    Q_OBJECT
public:
    explicit TDlgQELStyleCrossEd(QWidget* parent = nullptr);
    QComboBox *DataListCol, *DataListRow;
    TQELListEdit* CrossAreaEd;

    void InitEditor(const TQelClass& styleClass, TQelStyle* style) override;
    bool ApplySettings() override;
};

// "分组报表".
class TDlgQELStyleGroupEd : public TDlgQELStyleEditorBase {
    Q_OBJECT
public:
    explicit TDlgQELStyleGroupEd(QWidget* parent = nullptr);
    QComboBox *DataListDt, *GroupFieldComb;
    QRadioButton *RB1, *RB2;
    QPlainTextEdit* GroupExprMemo;
    QPushButton* BGetExpr;
    QCheckBox *GroupHeadOnNewPageCbx, *GroupStartNewPageCBX;

    void InitEditor(const TQelClass& styleClass, TQelStyle* style) override;
    bool ApplySettings() override;

private:
    void modeChanged();
    void getExpr();
};

// The label style has nothing to set.
class TDlgQELStyleLabelEd : public TDlgQELStyleEditorBase {
    Q_OBJECT
public:
    explicit TDlgQELStyleLabelEd(QWidget* parent = nullptr);
};

// "报表样式设置": the registered styles and, beside them, the settings
// dialog of the chosen one. OK gives the page a style of that class with
// the settings; Cancel leaves the page as it was.
class TDglStylerManager : public QDialog {
    Q_OBJECT
public:
    explicit TDglStylerManager(QWidget* parent = nullptr);
    ~TDglStylerManager() override;

    QListWidget* ClassListBox;
    QWidget* PanelStyle;
    QPushButton *OkCmd, *CancelCmd;
    TDlgQELStyleEditorBase* Editor = nullptr;
    TQelReport* Report = nullptr;
    int CurIndex = -1;

    // A working style of every registered class for the page, then the
    // dialog of the page's style.
    void LoadReport(TQelReport* report);
    // The dialog of the class; a source other than the class's working
    // style is copied into it first.
    void ShowEditor(TQelReport* report, const TQelClass& styleClass, TQelStyle* source);
    // The range picker for a start-row or area field.
    void PickCell(TQELListEdit* edit);

    void done(int result) override;

private:
    void classClicked(int row);
    void ok();
    void releaseEditor();
    void freeWorkingStyles();
};

// "选择单元格": a read-only copy of the page on which a click picks a cell
// and a drag a range.
class TQELEdSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELEdSelectForm(QWidget* parent = nullptr);
    ~TQELEdSelectForm() override;

    QScrollArea* ScrollBox;
    TQelReportCtrl* FReportCtrl;
    QStatusBar* stBar;
    QLabel* Panels[3];
    QLabel* LabHint;
    QLineEdit* Ed1;
    QPushButton *OkBtn, *CancelBtn;
    int Mode = 0; // above 1: a range

    // The picked "row:cell" or "row:cell,row:cell" (numbered from 1); false
    // and an empty result on Cancel.
    bool Execute(TQelReport& report, int mode, QString& result, const QString& hint);

private:
    void selectionChanged();
    void okClicked();
    std::unique_ptr<TQelReport> m_page;
};
