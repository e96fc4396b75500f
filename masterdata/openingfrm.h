#pragma once
// The windows of the opening balances: opening stock, opening receivables
// and payables, opening account amounts, the opening balance sheet and the
// window that opens the books and undoes the opening.

#include "common/treenav.h"
#include "platform/form.h"

#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plat {
class StringGrid;
}

// The mould of the two opening lists that browse a master tree level by
// level: Enter opens a folder or modifies a record, F1 shows the help topic,
// a right click goes up a level, and the grid widths are kept under widthKey.
class TIniTreeListFrm : public plat::Form {
    Q_OBJECT

public:
    QString CurParId = QStringLiteral("00000");

    QLabel* LblPath = nullptr;
    QComboBox* CbSortType = nullptr;
    plat::StringGrid* sg = nullptr;
    QLabel* stb[3] = {};
    QPushButton* BtnModify = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnUp = nullptr;
    QPushButton* BtnDown = nullptr;
    QPushButton* BtnClose = nullptr;

    virtual void FormShow() = 0;
    virtual void ListFolder(const QString& folder) = 0;
    virtual void Modify() = 0;
    virtual void LevelUp() = 0; // "上层&U"
    void LevelDown();           // "下层&O"
    void DoubleClick();         // and Enter
    // Esc: one level up; at the top the window closes.
    virtual void EscapePressed() { LevelUp(); }
    int CurrentRow() const;
    void SelectRow(int row);

protected:
    TIniTreeListFrm(QWidget* parent, const QString& widthKey, const QString& helpTopic);
    // The tree walked, up, down, close, double-click and the sort box, once
    // the widgets exist.
    void connectNavigation(const QString& table, const QString& kindLetter);
    bool eventFilter(QObject* o, QEvent* e) override;

    const QString widthKey_; // the grid widths in colconfig
    const QString helpTopic_;
    std::optional<TreeNavigator> nav_;
};

// Opening stock per goods item and warehouse ("期初库存状况").
class TIniPtypeListFrm : public TIniTreeListFrm {
    Q_OBJECT

public:
    explicit TIniPtypeListFrm(QWidget* parent = nullptr);

    int CurSonsum = 0;
    int CurSoncount = 0;
    QString KtypeFilter = QStringLiteral("0"); // "0": every warehouse

    QLabel* LabKtype = nullptr;
    QPushButton* BtnKtype = nullptr; // "选择仓库&S"
    QPushButton* BtnAllot = nullptr; // "库存分布&F"
    QPushButton* BtnQuery = nullptr; // hidden

    void FormShow() override;
    void ListFolder(const QString& folder) override;
    void Modify() override; // "修改期初(&D)"
    void ChooseKtype();     // "选择仓库&S"
    void ShowAllot();       // "库存分布&F"
    void LevelUp() override;
    void EscapePressed() override;
};

// One goods item in one warehouse ("期初商品库存输入").
class TIniPtypeEditFrm : public QDialog {
    Q_OBJECT

public:
    explicit TIniPtypeEditFrm(QWidget* parent = nullptr);

    QString PtypeId;
    QString KtypeId;
    QLabel* labPtypename = nullptr;
    QLineEdit* EdtQty = nullptr;
    QLineEdit* EdtPrice = nullptr;
    QLineEdit* EdtTotal = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnExit = nullptr;

    // Leaving each field.
    void QtyExit();
    void PriceExit();
    void TotalExit();
    void Save(); // "保存&S"

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

// Opening receivables and payables per partner ("期初应收应付款").
class TIniBtypeListFrm : public TIniTreeListFrm {
    Q_OBJECT

public:
    explicit TIniBtypeListFrm(QWidget* parent = nullptr);

    void FormShow() override;
    void ListFolder(const QString& folder) override;
    void Modify() override;  // "修改&D"
    void LevelUp() override; // closes the window at the top
};

// One partner's opening receivable or payable ("修改期初应收应付").
class TIniBtypeEditFrm : public QDialog {
    Q_OBJECT

public:
    explicit TIniBtypeEditFrm(QWidget* parent = nullptr);

    QString BtypeId;
    QLabel* labBtypename = nullptr;
    QLineEdit* EdtARtotal = nullptr;
    QLineEdit* EdtAPtotal = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnExit = nullptr;

    void Save(); // "保存&S"

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

// Opening account amounts: "qichu" lists assets and liabilities, any other
// mode cash and the bank accounts.
class TIniAtypeListFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TIniAtypeListFrm(QWidget* parent = nullptr);

    QString ListMode = QStringLiteral("xianjin");
    plat::StringGrid* sg = nullptr;
    QPushButton* BtnModify = nullptr; // "修改&M"
    QPushButton* BtnClose = nullptr;

    void FormShow();
    void List();
    void Modify();
    int CurrentRow() const;
    void SelectRow(int row);

protected:
};

// The opening balance sheet, read-only ("期初资产负债表(树形表)").
class TIniBalanceFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TIniBalanceFrm(QWidget* parent = nullptr);

    plat::StringGrid* sg = nullptr;
    QPushButton* BtnClose = nullptr;

    void FormShow();

protected:
};

// Opening the books and undoing it ("开账").
class TIniBeginFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TIniBeginFrm(QWidget* parent = nullptr);

    QDateEdit* DtpBeginDate = nullptr;
    QPushButton* BtnBegin = nullptr; // "开账&K"
    QPushButton* BtnBack = nullptr;  // "反开账&F"
    QPushButton* BtnExit = nullptr;  // "退出&X"

    void FormShow();
    void Begin();
    void Back();

private:
    void setButtons();
};
