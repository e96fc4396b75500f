#pragma once
// Stocktaking: the start window that finds or starts the open stocktake of a
// warehouse, the sheet of its lines where counts are typed, the count-entry
// form that picks goods one by one, the processing window that turns the
// differences into a loss and an overflow draft, and the history of
// processed stocktakes.

#include "platform/form.h"
#include "platform/stringgrid.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QStatusBar;
class QToolButton;

// A grid whose open cell editor can be committed at once, so a key that
// acts on the cell sees what was typed.
class TCheckBeginFrm : public QDialog {
    Q_OBJECT

public:
    explicit TCheckBeginFrm(QWidget* parent = nullptr);

    QString KtypeId; // the picked warehouse
    QString CheckId; // its open stocktake, or the one just started

    QLineEdit* EdtKtype = nullptr;
    QToolButton* SbBtype = nullptr;
    QLabel* LabDate = nullptr;
    QDateEdit* CheckDate = nullptr;
    QPushButton* BtnReCheck = nullptr; // "删除盘点"
    QPushButton* BtnOk = nullptr;      // "盘点"
    QPushButton* BBtnClose = nullptr;  // "关闭"

    void PickKtype(); // SbBtype
    void Start();     // "盘点"
    void ReCheck();   // "删除盘点"

private:
    void showOpen(bool open, const QString& date);
    QString dateText() const;
    QString storedDate_; // the open stocktake's date as stored
    QString ktypeName_;  // the picked warehouse's name
};

class TCheckListFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TCheckListFrm(QWidget* parent = nullptr);

    QString CheckId;
    QString KtypeId;
    QString CheckDateText;
    bool Modified = false;
    bool InputSaved = false;
    bool Processed = false;

    QLabel* LabKtype = nullptr;
    QComboBox* cbbCbSortType = nullptr; // "全部显示", "未盘点", "已盘点"
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"
    QPushButton* btnBtnInput = nullptr; // "表单录入&B"
    QPushButton* btnBtnChange = nullptr; // "未盘转已盘"
    QPushButton* btnSave = nullptr;     // "保存数据&S"
    QPushButton* btnManage = nullptr;   // "盘点处理&A"
    plat::StringGrid* sg = nullptr;
    QStatusBar* StatusBar = nullptr;

    // Runs when the window shows.
    void FormShow();
    void LoadLines();
    void ChangeToCounted(); // "未盘转已盘"
    // "保存数据&S"; false when a count is not a number (nothing written).
    bool SaveData();
    void InputForm(); // "表单录入&B"
    void Manage();    // "盘点处理&A"
    void Print();     // "打印&P"

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    void countEdited(int col, int row);
    void markCounted(int row);
    void paintRow(int row);
    // Asks about counts not saved yet and saves them on Yes; false when the
    // save was refused: the counts stay, the cursor on the row at fault.
    bool askSave(const QString& question);
    void filterChanged();
    bool closing_ = false;
    int filter_ = 0; // the filter the shown rows were loaded under
};

class TCheckInputFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TCheckInputFrm(QWidget* parent = nullptr);

    QString CheckId;
    QString KtypeId;
    bool Saved = false; // the counts were written

    QLabel* lblLabKtype = nullptr;
    QPushButton* btnSave = nullptr;  // "保 存&S"
    QPushButton* btnClose = nullptr; // "关 闭&X"
    plat::StringGrid* sg = nullptr;
    QAction* N1 = nullptr; // "删除此行"

    void FormShow();
    void PickGoods(); // into the current row
    void DeleteRow(); // "删除此行"
    // "保 存&S"; false when a count is not a number (nothing written).
    bool Save();

    static constexpr int kRowLimit = 500;

    // Esc, the close box and "关 闭&X": counts not saved are asked about
    // first; the form stays open when they are to be saved and could not be.
    void reject() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool keyDown(int key);
    bool rowHasGoods(int row) const;
    bool holdsEntries() const;
    bool addRow();
    void cellEdited(int col, int row);
    void setDiff(int row);
};

class TCheckManageFrm : public QDialog {
    Q_OBJECT

public:
    explicit TCheckManageFrm(QWidget* parent = nullptr);

    QString CheckId;
    QString KtypeId;
    bool Processed = false;

    QLabel* lblLabKtype = nullptr;
    QLabel* lblcheckdate = nullptr;
    QComboBox* cbbCheck = nullptr; // "全部盘点", "部分盘点"
    QPushButton* BtnOk = nullptr;     // "确定"
    QPushButton* XPButton2 = nullptr; // "关闭"

    void Process(); // "确定"
};

class TCheckHisFrm : public QDialog {
    Q_OBJECT

public:
    explicit TCheckHisFrm(QWidget* parent = nullptr);

    plat::StringGrid* sg = nullptr;
    QPushButton* btnCheckDetail = nullptr; // "盘点明细"
    QPushButton* btnClose = nullptr;       // "关闭&X"

    void LoadList();
    void CheckDetail(); // "盘点明细" and a double-click
};

class TCheckQueryHisFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TCheckQueryHisFrm(QWidget* parent = nullptr);

    QString CheckId;

    QComboBox* cbbCbSortType = nullptr;
    QLabel* lblKtype = nullptr;
    QLabel* lblcheckdate = nullptr;
    QPushButton* btnPrint = nullptr; // "打印&P"
    QPushButton* btnClose = nullptr; // "关闭&X"
    plat::StringGrid* sg = nullptr;
    QStatusBar* StatusBar = nullptr;

    void LoadLines();
    void Print();

protected:
    void FormShow() override; // the lines, once
};
