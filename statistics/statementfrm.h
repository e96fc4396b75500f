#pragma once
// The balance sheet "资产负债表（树形）" and the profit statement "利润表":
// the account tree of one period, the current one or a closed one picked
// with "历史查询&S"; the account ledger opens from a row.

#include "platform/form.h"

class QLabel;
class QPushButton;

namespace plat {
class StringGrid;
}

struct StatementRow;

// What both statements share: the period label, the grid, the buttons,
// printing and the column widths kept under the key.
class TStatementFrm : public plat::Form {
    Q_OBJECT
public:
    TStatementFrm(QWidget* parent, const QString& widthKey, const QString& printKey, const QString& printName);

    QLabel* LblMonthname = nullptr;
    QPushButton* btnSelKtype = nullptr; // "历史查询&S"
    QPushButton* btnDetail = nullptr;   // "明细账本&M"
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"
    plat::StringGrid* sg = nullptr;

    // Public so tests can drive the window without an event loop.
    virtual void FormShow() = 0;
    // Shows a period under its label ("本期" for the current one).
    virtual void LoadPeriod(const QString& period, const QString& label) = 0;
    void History();
    void Detail();
    void Print();

protected:
    // The notice for an account without a ledger; empty when it has one.
    virtual QString noLedgerNotice(const QString& typeId) const = 0;
    // Clears the grid and sizes it for the rows; writes the common cells.
    void beginRows(int count);
    void fillCommon(int row, const StatementRow& r);

    QString printKey_;
    QString printName_;
};

class TBalanceTreeFrm : public TStatementFrm {
    Q_OBJECT
public:
    explicit TBalanceTreeFrm(QWidget* parent = nullptr);
    void FormShow() override;
    void LoadPeriod(const QString& period, const QString& label) override;

protected:
    QString noLedgerNotice(const QString& typeId) const override;
};

class TGainBillFrm : public TStatementFrm {
    Q_OBJECT
public:
    explicit TGainBillFrm(QWidget* parent = nullptr);
    void FormShow() override;
    void LoadPeriod(const QString& period, const QString& label) override;

protected:
    QString noLedgerNotice(const QString& typeId) const override;
};
