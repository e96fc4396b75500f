#pragma once
// The windows of the opening balances: opening stock, opening receivables
// and payables, opening account amounts, the opening balance sheet and the
// window that opens the books and undoes the opening.

#include <QDialog>
#include <QString>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plat {
class StringGrid;
}

// Opening stock per goods item and warehouse ("期初库存状况").
class TIniPtypeListFrm : public QDialog {
    Q_OBJECT

public:
    explicit TIniPtypeListFrm(QWidget* parent = nullptr);

    QString CurParId = QStringLiteral("00000");
    int CurSonsum = 0;
    int CurSoncount = 0;
    QString KtypeFilter = QStringLiteral("0"); // "0": every warehouse

    QLabel* LblPath = nullptr;
    QLabel* LabKtype = nullptr;
    QComboBox* CbSortType = nullptr;
    plat::StringGrid* sg = nullptr;
    QLabel* stb[3] = {};
    QPushButton* BtnModify = nullptr; // "修改期初(&D)"
    QPushButton* BtnKtype = nullptr;  // "选择仓库&S"
    QPushButton* BtnAllot = nullptr;  // "库存分布&F"
    QPushButton* BtnQuery = nullptr;  // hidden
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnUp = nullptr;
    QPushButton* BtnDown = nullptr;
    QPushButton* BtnClose = nullptr;

    void FormShow();
    void ListFolder(const QString& folder);
    void Modify();      // "修改期初(&D)"
    void ChooseKtype(); // "选择仓库&S"
    void ShowAllot();   // "库存分布&F"
    void LevelUp();     // "上层&U"
    void LevelDown();   // "下层&O"
    void DoubleClick(); // and Enter
    void EscapePressed();
    int CurrentRow() const;
    void SelectRow(int row);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;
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
class TIniBtypeListFrm : public QDialog {
    Q_OBJECT

public:
    explicit TIniBtypeListFrm(QWidget* parent = nullptr);

    QString CurParId = QStringLiteral("00000");
    QLabel* LblPath = nullptr;
    QComboBox* CbSortType = nullptr;
    plat::StringGrid* sg = nullptr;
    QLabel* stb[3] = {};
    QPushButton* BtnModify = nullptr; // "修改&D"
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnUp = nullptr;
    QPushButton* BtnDown = nullptr;
    QPushButton* BtnClose = nullptr;

    void FormShow();
    void ListFolder(const QString& folder);
    void Modify();
    void LevelUp();
    void LevelDown();
    void DoubleClick();
    int CurrentRow() const;
    void SelectRow(int row);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;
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
class TIniAtypeListFrm : public QDialog {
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
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;
};

// The opening balance sheet, read-only ("期初资产负债表(树形表)").
class TIniBalanceFrm : public QDialog {
    Q_OBJECT

public:
    explicit TIniBalanceFrm(QWidget* parent = nullptr);

    plat::StringGrid* sg = nullptr;
    QPushButton* BtnClose = nullptr;

    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
};

// Opening the books and undoing it ("开账").
class TIniBeginFrm : public QDialog {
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

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setButtons();
};
