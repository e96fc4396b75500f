// The stock ledger's opening after purchases of tenths: the books hold the
// quantity and value exactly, and the ledger from the purchases' date opens
// at 0, never at the float residue of a binary sum.
#include "../statistics/settlefixture.h"

#include "common/pub.h"
#include "common/querywindows.h"
#include "platform/stringgrid.h"
#include "stock/goodsstockdetailfrm.h"

#include <QLabel>

namespace {

class ExactStockLedger : public SettleFixture {
};

TEST_F(ExactStockLedger, PurchasesOfTenthsOpenTheLedgerAtZero)
{
    hooks.strictNotices = true;
    db().exec("delete from goodsstocks where ptypeid='0000100003'");
    for (double q : {0.1, 0.2, 0.3})
        goodsBill("11", {{"3", q, 1}});
    const plat::Row s =
        db().query("select decsum(qty) as q, decsum(total) as t from goodsstocks where ptypeid='0000100003'").first();
    EXPECT_EQ(s.num("q"), 0.6);
    EXPECT_EQ(s.num("t"), 0.6);
    QString opening;
    double openingTotal = -1;
    QStringList balances;
    hooks.onWindow("TGoodsStockDetailFrm", [&](QDialog* d) {
        auto* f = static_cast<TGoodsStockDetailFrm*>(d);
        opening = f->labQty->text();
        openingTotal = f->OpeningTotal;
        for (int r = 1; r <= 3; ++r)
            balances << f->sg->cell(14, r) + "|" + f->sg->cell(15, r);
        return int(QDialog::Rejected);
    });
    StockLedgerRequest req;
    req.ktypeId = "0000100001";
    req.ptypeId = "0000100003";
    req.beginDate = "2024-03-05";
    req.endDate = "2024-03-31";
    ShowStockLedger(nullptr, req);
    EXPECT_EQ(opening, "0");
    EXPECT_EQ(openingTotal, 0.0);
    EXPECT_EQ(balances.last(), FormatPrice(QString("0.6")) + "|" + FormatAmount(QString("0.6")));
}

} // namespace
