#pragma once
// The bill fixture with helpers for the money bill windows: open a window of
// a money type, pick header fields and accounts, type amounts and
// allocations, and seed posted bills to settle.

#include "billfixture.h"
#include "bills/money/moneybill.h"
#include "platform/stringgrid.h"

// Accounts of the delivered database.
inline const QString kCash = QStringLiteral("0000100003");
inline const QString kBank = QStringLiteral("000010000400001");
inline const QString kDiscount = QStringLiteral("000040000300001"); // 优惠
inline const QString kAdjLoss = QStringLiteral("000040000300003");  // 调账亏损
inline const QString kInterest = QStringLiteral("000030000300001"); // 利息收入

class MoneyFixture : public BillFixture {
protected:
    std::unique_ptr<TMoneyBillFrm> openMoney(const QString& type, TBillFormMode mode = bfmNew,
                                             const QString& billId = QString())
    {
        const MoneyBillDesc* d = FindMoneyBillDesc(type);
        std::unique_ptr<TMoneyBillFrm> w;
        if (d->settles)
            w = std::make_unique<TSettleBillFrm>(*d);
        else
            w = std::make_unique<TMoneyBillFrm>(*d);
        w->BillMode = mode;
        w->BillId = billId;
        w->FormShow();
        return w;
    }
    std::unique_ptr<TSettleBillFrm> openSettle(const QString& type, TBillFormMode mode = bfmNew,
                                               const QString& billId = QString())
    {
        return std::unique_ptr<TSettleBillFrm>(static_cast<TSettleBillFrm*>(openMoney(type, mode, billId).release()));
    }
    void pickField(TMoneyBillFrm* w, QLineEdit* field, std::optional<QString> typeId)
    {
        answerPicker(std::move(typeId));
        w->OpenPicker(field);
    }
    // Partner (when the type has one) and employee.
    void head(TMoneyBillFrm* w, const QString& b = "00001")
    {
        if (w->EdtBtype) pickField(w, w->EdtBtype, b);
        pickField(w, w->EdtEtype, QStringLiteral("00001"));
    }
    bool typeCell(plat::StringGrid* g, int col, int row, const QString& text) { return typeInGrid(g, col, row, text); }
    void line(TMoneyBillFrm* w, int row, std::optional<QString> account, const QString& amount)
    {
        w->sg->setCurrentCell(moneycol::Code, row);
        answerPicker(account);
        w->PickAccount();
        if (!amount.isNull()) typeCell(w->sg, moneycol::Amount, row, amount);
    }
    // A posted bill of the partner, not reversed.
    void postedBill(int id, const char* type, const char* date, double total, const char* b = "00001", int redword = 0)
    {
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ifcheck, redword, total, "
                  "summary) values(?, ?, ?, ?, ?, 1, ?, ?, ?)",
                  {id, QString("B-%1").arg(id), type, date, b, redword, total, QString("单%1").arg(id)});
    }
    // A settlement row of a bill (posted or a draft as its billindex row says).
    void settled(int billId, int oldBillId, double total, int direction = 1, const char* b = "00001")
    {
        db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?, ?, ?, ?, ?, 1)",
                  {billId, oldBillId, b, total, direction});
    }
    QStringList column(plat::StringGrid* g, int col)
    {
        QStringList out;
        for (int r = 1; r < g->rowCount(); ++r)
            out << g->cell(col, r);
        return out;
    }
};
