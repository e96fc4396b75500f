#pragma once
// Stock limits: the goods tree with each item's upper and lower limit per
// warehouse (or for all warehouses, "00000"), the dialog that edits one
// pair, and the warning list of the goods above or below their limits with
// the purchase draft that fills them up.

#include "platform/form.h"
#include "query/treelevel.h"

class QLineEdit;

class TGoodsWarnSetFrm : public TTreeLevelFrm {
    Q_OBJECT

public:
    explicit TGoodsWarnSetFrm(QWidget* parent = nullptr);

    // The warehouse prefix of the stock rows; "0" stands for every warehouse.
    QString KtypeId = QStringLiteral("0");
    // The warehouse the limits are read and written under.
    QString WarnKtypeId = QStringLiteral("00000");

    QLabel* LabKtype = nullptr;         // "全部仓库      "
    QPushButton* btnmodify = nullptr;   // "报警设置&M"
    QPushButton* btnSelKtype = nullptr; // "选择仓库&S"

    void FormShow() override;
    void ChooseKtype(); // "选择仓库&S"
    void EditLimits();  // "报警设置&M": a leaf row's pair of limits

protected:
    void LeafAction() override { EditLimits(); }
    void LevelLoaded() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;

private:
    static TreeLevelDesc description(TGoodsWarnSetFrm* self);
};

class TGoodsWarnSetEditFrm : public QDialog {
    Q_OBJECT

public:
    explicit TGoodsWarnSetEditFrm(QWidget* parent = nullptr);

    QString PtypeId;
    QString KtypeId;

    QLabel* labBtypename = nullptr;
    QLineEdit* EdtWarnUp = nullptr;
    QLineEdit* EdtWarnDown = nullptr;
    QPushButton* BtnSave = nullptr; // "保存&S"
    QPushButton* BtnExit = nullptr; // "退出&X"

    // Checks the pair and writes it; true when written (the dialog closes).
    bool Save();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

class TGoodsWarnQryFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TGoodsWarnQryFrm(QWidget* parent = nullptr);

    // "up" or "down"; anything but "up" behaves as "down".
    QString WarnMode = QStringLiteral("down");
    // The limit warehouse; "00000" for all warehouses together.
    QString KtypeId = QStringLiteral("00000");

    plat::StringGrid* sg = nullptr;
    QLabel* LabKtype = nullptr;         // "全部仓库      "
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"
    QPushButton* btnmodify = nullptr;   // "自动调整&M"
    QPushButton* btnSelKtype = nullptr; // "选择仓库&S"
    QPushButton* btnCreate = nullptr;   // "生成进货单&A"

    // Runs when the window shows: titles by mode, all warehouses, the list.
    void FormShow();
    void LoadWarnings();
    void AutoAdjust();  // "自动调整&M"
    void ChooseKtype(); // "选择仓库&S"
    void CreateBill();  // "生成进货单&A"
    void Print();       // "打印&P"

private:
    bool up() const { return WarnMode == QLatin1String("up"); }
    void cellEdited(int col, int row);
};
