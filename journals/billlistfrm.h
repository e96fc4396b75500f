#pragma once
// The posted-bill journal "经营历程" and the draft list "业务草稿": one
// bill per grid row; bills open in their bill windows from here.

#include "platform/sqlfrag.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace plat {
class StringGrid;
}

// What both lists share: the grid of BillGrid, sorting by a title click,
// Enter and double-click, F1, Esc and the column widths kept under the key.
class TBillListBase : public QDialog {
    Q_OBJECT
public:
    TBillListBase(QWidget* parent, const QString& widthKey, const QString& helpTopic, bool posted);

    QLabel* LabDate = nullptr;
    plat::StringGrid* sg = nullptr;

    // The selected row's bill id and type; empty outside the bill rows.
    QString currentCell(int col) const;
    // The bill rows listed now (without the journal's totals row).
    int billRows() const { return billRows_; }
    void selectRow(int row);
    // Saves the column widths; runs when the window closes in any way.
    void FormClose();

protected:
    // Enter and double-click.
    virtual void OpenCurrent() = 0;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;
    void sortBy(int col);

    QString widthKey_;
    QString helpTopic_;
    bool posted_;
    int billRows_ = 0;
    int sortCol_ = -1;
    bool sortAscending_ = true;
};

class TBillListFrm : public TBillListBase {
    Q_OBJECT
public:
    explicit TBillListFrm(QWidget* parent = nullptr);

    QComboBox* CbSearchType = nullptr; // "全部显示", "不显示红冲单据"
    QPushButton* btnShowBill = nullptr;
    QPushButton* BtnCopy = nullptr;
    QPushButton* btnRed = nullptr;
    QPushButton* BtnSearch = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* pm1 = nullptr;

    // The bill copy and the red reversal (bill id, bill type) → success. The
    // buttons stay disabled while they are not set.
    std::function<bool(const QString&, const QString&)> CopyBill;
    std::function<bool(const QString&, const QString&)> RedReverseBill;
    void setBillActions(std::function<bool(const QString&, const QString&)> copy,
                        std::function<bool(const QString&, const QString&)> red);

    // Public so tests can drive the window without an event loop.
    void FormShow();
    void LoadBills();
    void ShowBill();
    void CopyClick();
    void RedClick();
    void SearchClick();
    void PrintClick();
    void FirstRow();
    void LastRow();

protected:
    void showEvent(QShowEvent* e) override;
    void OpenCurrent() override { ShowBill(); }
};

class TBillDrfListFrm : public TBillListBase {
    Q_OBJECT
public:
    explicit TBillDrfListFrm(QWidget* parent = nullptr);

    QPushButton* BtnSearch = nullptr;   // "时间范围&S"
    QPushButton* btnModify = nullptr;   // "查看修改&W"
    QPushButton* BtnAuditing = nullptr; // "单据过账&A"
    QPushButton* btnDelbill = nullptr;  // "删除草稿&D"
    QPushButton* XPButton2 = nullptr;   // "打印&P"
    QPushButton* XPButton3 = nullptr;   // "关闭&X"

    // Public so tests can drive the window without an event loop.
    void FormShow();
    void LoadDrafts();
    void ModifyClick();
    void PostClick();
    void DeleteClick();
    void SearchClick();
    void PrintClick();

protected:
    void showEvent(QShowEvent* e) override;
    void OpenCurrent() override { ModifyClick(); }
};

// The windows of the menu commands, shown after their dialogs were confirmed.
void ShowBillJournal(QWidget* parent);
void ShowDraftList(QWidget* parent);
