// The posters of purchases, sales, their returns, payments and receipts.
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/env.h"
#include "posting/postbill.h"
#include "posting/postframe.h"

using namespace posting;

namespace {

// The header check of the purchase posters.
Header checkedHeader(PostRun& run, long long id)
{
    const Header h = readHeader(id);
    // run.refuse does not return, so a header handed back by this function was found and was not
    // yet posted when read.
    if (!h.found) run.refuse(plainMessage(QStringLiteral("系统没有找见所有过账的单据，可能已经被删掉！")));
    if (h.ifcheck == 1) run.refuse(plainMessage(QStringLiteral("该单据已经过账了！")));
    return h;
}

// The stock sufficiency check of a line holding `stock` against its quantity.
void sufficiency(PostRun& run, const GoodsLine& l, const Decimal& stock)
{
    // A refusal for negative stock comes before the question, so the user is asked only about a
    // shortage that negativeStockRefusal lets through. The test below is strict: stock 3 against
    // quantity 5 asks, stock 5 against 5 does not.
    if (const auto m = negativeStockRefusal(l.fullname, stock, l.qty)) run.refuse(*m);
    if (stock < l.qty) {
        const QString text = QStringLiteral("第") + QString::number(l.n) + QStringLiteral("行商品【") + l.fullname +
            QStringLiteral("】库存不足，是否继续过账？");
        if (!run.ask(QStringLiteral("short_stock"), l.n, QStringLiteral("提示"), text, l.ptypeid)) run.stop();
    }
}

// Payments and receipts: one journal row per line on the line's own account, signed by `sign`,
// then one row of minus the header total on the partner account. A payment of 100 books -100 on
// the paying account and -100 on payable; a receipt of 100 books +100 and -100 on receivable.
bool postMoney(const QString& billId, const PostLog& log, const QString& table, int sign,
               const QString& partnerAccount)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = readHeader(id);
        const plat::Rows rows = AppDb().query(
            QStringLiteral("select atypeid, total from %1 where billid=? order by rowid").arg(table), {id});
        // Unlike the account bills, a payment or receipt without lines is refused and does not
        // post its header row alone.
        if (rows.empty()) run.refuse(plainMessage(QStringLiteral("该单据的明细不存在")));
        int n = 0;
        for (const plat::Row r : rows) {
            const Decimal amount = lineNumber(r, "total", ++n);
            accountJournal(h, r.str("atypeid"), sign < 0 ? neg(amount) : amount);
        }
        const Header h2 = readHeader(id);
        accountJournal(h2, partnerAccount, neg(h2.total));
    });
}

} // namespace

// Goods come in at the purchase price, so cost and bill price are the same in each stock row. The
// account rows follow the header: for a total of 100 with 30 paid at once, stock gets +100, the
// money account -30 and payable +70.
bool PostBuyBill(const QString& billId, const PostLog& log)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = checkedHeader(run, id);
        const bool follow = MainFrm && MainFrm->SysPriceFollow;
        // Taken once before the loop, so all lines of the bill carry the same time in lastPrice.
        const QString now = plat::env::nowText();
        for (const GoodsLine& l : linesOrRefuse(run, detailTableOf(btBuyBill), id, h.ktypeid)) {
            stockJournal(h, l, l.qty, l.price, l.total, l.price, l.total);
            if (follow) lastPrice(h.btypeid, l.ptypeid, l.price, true, now);
            stockReceipt(run, h.ktypeid, l.ptypeid, l.qty, l.price, l.total, l.n);
        }
        const Header h2 = readHeader(id);
        accountJournal(h2, AtypeStock, h2.total);
        const Decimal s = h2.outtotal;
        if (!s.isZero()) settleAtOnceRow(h2, s, 1);
        settleAtOnceRows(h2, s, -1, AtypePayable);
    });
}

// Goods go back to the supplier at the warehouse's cost, not at the bill's price; the difference
// between the two is booked as a gain or loss. The lines come from the same detail table as
// purchases.
bool PostBuybackBill(const QString& billId, const PostLog& log)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = checkedHeader(run, id);
        Decimal C;
        for (const GoodsLine& l : linesOrRefuse(run, detailTableOf(btBuyBill), id, h.ktypeid)) {
            sufficiency(run, l, l.nowqty);
            // At the price the lines before left.
            const StockRow s = readStock(h.ktypeid, l.ptypeid);
            Decimal c = s.found ? s.price : Decimal();
            // A missing stock row and a row with price 0 both end here, since neither gives a cost
            // to issue at.
            if (c.isZero()) c = costPrompt(run, l, QStringLiteral("请输入成本价"));
            // Taking the row's whole quantity costs its whole value: 3 units worth 10.00 at a rate
            // of 3.33 leave at 10.00, not 9.99, so no value stays on an empty row.
            const Decimal cost = lineCost(s, l.qty, c);
            C += cost;
            stockJournal(h, l, neg(l.qty), c, neg(cost), l.price, neg(l.total));
            stockIssue(run, h.ktypeid, l.ptypeid, l.qty, c, cost, l.n, s);
        }
        const Header h2 = readHeader(id);
        const Decimal T = h2.total;
        const Decimal r = h2.intotal;
        // Rounded before it is used, so the stock row and the gain row rest on the same figure.
        // With a total of 100 and a cost of 90, stock gets -90 and the gain +10; a cost of 110
        // gives a gain of -10.
        C = C.rounded();
        accountJournal(h2, AtypeStock, neg(C));
        if (T != C) accountJournal(h2, AtypeBuybackGain, T - C);
        settleAtOnceRows(h2, r, 1, AtypeReceivable);
        if (!r.isZero()) settleAtOnceRow(h2, r, 1);
    });
}

bool PostPayBill(const QString& billId, const PostLog& log)
{
    return postMoney(billId, log, detailTableOf(btPayBill), -1, AtypePayable);
}

bool PostGatheringBill(const QString& billId, const PostLog& log)
{
    return postMoney(billId, log, detailTableOf(btGatheringBill), 1, AtypeReceivable);
}

// Each line fixes its cost first, then passes the below-cost tests, and only then writes its
// journal row and moves the stock. The header rows come last, from the summed cost and the
// header's totals.
bool PostSaleBill(const QString& billId, const PostLog& log)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = readHeader(id);
        // Without a main form these switches are all false, which leaves the below-cost refusal in
        // force and turns the notice and the price following off.
        const bool underCostAudi = MainFrm && MainFrm->SysUnderCostAudi;
        const bool underCost = MainFrm && MainFrm->SysUnderCost;
        const bool follow = MainFrm && MainFrm->SysPriceFollow;
        const QString now = plat::env::nowText();
        const QString tail = Spaces(10);
        Decimal C;
        for (const GoodsLine& l : linesOrRefuse(run, detailTableOf(btSaleBill), id, h.ktypeid)) {
            const StockRow s = readStock(h.ktypeid, l.ptypeid);
            // The row's average if positive, else its last price if positive, else the user's
            // answer: average 0 and last price 4.5 give 4.5. Called only after the shortage check,
            // so a refused line asks for no cost.
            auto costOfRow = [&] {
                if (s.price.sign() > 0) return s.price;
                if (s.lastprice.sign() > 0) return s.lastprice;
                return costPrompt(run, l, QStringLiteral("成本价输入"), tail);
            };
            Decimal c;
            if (!s.found) {
                // No stock row counts as stock 0, and there is no average or last price to fall
                // back on, so the cost must be asked for.
                sufficiency(run, l, Decimal());
                c = costPrompt(run, l, QStringLiteral("成本价输入"), tail);
            } else if (s.qty >= l.qty) {
                c = costOfRow();
            } else {
                sufficiency(run, l, s.qty);
                c = costOfRow();
            }
            auto below = [&l] {
                return QStringLiteral("第") + QString::number(l.n) + QStringLiteral("行商品【") + l.fullname +
                    QStringLiteral("】的售价低于成本价！");
            };
            // This test uses the cost carried by the line and ends the posting; the next one uses
            // the stock row's average and only informs. Equality meets both: cost 5 against price
            // 5 is enough.
            if (l.costprice >= l.price && !underCostAudi) {
                PostPrompt m = message(QStringLiteral("警告"), below() + QStringLiteral("\n系统设置低于成本价不许过账！"),
                                       plat::ui::Icon::Warning);
                m.line = l.n;
                run.refuse(m);
            }
            // Without a stock row the average counts as 0, so the notice appears only for a price
            // of 0 or less.
            if ((s.found ? s.price : Decimal()) >= l.price && underCost) {
                PostPrompt m = message(QStringLiteral("提示"), below(), plat::ui::Icon::Information);
                m.line = l.n;
                run.notice(m);
            }
            const Decimal cost = lineCost(s, l.qty, c);
            stockJournal(h, l, neg(l.qty), c, neg(cost), l.price, neg(l.total));
            C += cost;
            stockIssue(run, h.ktypeid, l.ptypeid, l.qty, c, cost, l.n, s);
            if (follow) lastPrice(h.btypeid, l.ptypeid, l.price, false, now);
        }
        const Header h2 = readHeader(id);
        const Decimal r = h2.intotal;
        C = C.rounded();
        // For a total of 100, a cost of 70 and 40 received at once: stock -70, sales cost +70,
        // sales income +100, money account +40 and receivable +60.
        accountJournal(h2, AtypeStock, neg(C));
        accountJournal(h2, AtypeSalesCost, C);
        accountJournal(h2, AtypeSalesIncome, h2.total);
        settleAtOnceRows(h2, r, 1, AtypeReceivable);
        if (!r.isZero()) settleAtOnceRow(h2, r, 2);
    });
}

// The reverse of a sale, read from the same detail table: goods come back at cost, and the cost
// and income rows change sign.
bool PostSalebackBill(const QString& billId, const PostLog& log)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = readHeader(id);
        Decimal C;
        for (const GoodsLine& l : linesOrRefuse(run, detailTableOf(btSaleBill), id, h.ktypeid)) {
            // At the price the lines before left; a return that empties a
            // negative row takes back minus its value.
            const StockRow s = readStock(h.ktypeid, l.ptypeid);
            Decimal c = s.found ? s.price : Decimal();
            // Back at the row's own rate, the rate stays; at a cost asked for, it is set.
            const bool atRowRate = !c.isZero();
            if (!atRowRate) c = costPrompt(run, l, QStringLiteral("请输入成本价"));
            // Both signs are turned so that lineCost sees the return as an issue from a negative
            // row. With -3 units worth -10.00 and a return of 3, it yields the whole value -10.00,
            // and the cost becomes 10.00, which brings the row to zero.
            const Decimal cost = -lineCost(s, -l.qty, c);
            stockJournal(h, l, l.qty, c, cost, l.price, l.total);
            C += cost;
            stockReturn(run, h.ktypeid, l.ptypeid, l.qty, c, cost, l.n, s, atRowRate);
        }
        const Header h2 = readHeader(id);
        const Decimal p = h2.outtotal;
        C = C.rounded();
        // For a total of 100, a cost of 70 and 30 refunded at once: stock +70, sales cost -70,
        // sales income -100, money account -30 and payable +70.
        accountJournal(h2, AtypeStock, C);
        accountJournal(h2, AtypeSalesCost, neg(C));
        accountJournal(h2, AtypeSalesIncome, neg(h2.total));
        settleAtOnceRows(h2, p, -1, AtypePayable);
        if (!p.isZero()) settleAtOnceRow(h2, p, 2);
    });
}
