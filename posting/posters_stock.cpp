// The posters of the stock bills: overflow, loss, transfers at the same and
// at a changed price, gifts received and given, cost adjustment and
// production. Goods move at the cost the bill carries, which must agree with
// the warehouse's average where the bill type says so.
#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "posting/postbill.h"
#include "posting/postframe.h"

using namespace posting;

namespace {

// The stock journal rows of these bills name no partner.
Header stockSide(Header h)
{
    h.btypeid.clear();
    return h;
}

QString receivingWarehouse(long long id)
{
    return AppDb().scalar(QStringLiteral("select ktypeid2 from billindex where billid=?"), {id}).toString();
}

void refuseOn(PostRun& run, const std::optional<PostPrompt>& m)
{
    if (m) run.refuse(*m);
}

void warnBefore(PostRun& run, int row, const Decimal& price)
{
    if (const auto w = abnormalCostWarning(row, price)) run.notice(*w);
}

[[noreturn]] void refuseZeroQuantity(PostRun& run, int n, const QString& name)
{
    run.refuse(plainMessage(QStringLiteral("第") + QString::number(n) + QStringLiteral("行商品【") + name +
                            QStringLiteral("】库存数量为零，不能过账！")));
}

// What a line issued by the stock row costs: the row's average times the
// quantity on the amount unit, or the row's whole value for its whole
// quantity; with no row (negative stock allowed), the line's own amount.
struct RowIssue {
    StockRow row;
    Decimal costprice, cost;
};

RowIssue issueByRow(const QString& k, const GoodsLine& l)
{
    RowIssue i{readStock(k, l.ptypeid), l.price, l.total};
    if (i.row.found) {
        i.costprice = i.row.price;
        i.cost = lineCost(i.row, l.qty, i.row.price);
    }
    return i;
}

// Goods out of the row by exactly the line's cost; a new row is -q at the
// line's price.
void issueByRowCost(PostRun& run, const QString& k, const GoodsLine& l, const RowIssue& i)
{
    if (i.row.found) warnBefore(run, l.orderid, l.price);
    moveStock(k, l.ptypeid, i.row, neg(l.qty), neg(i.cost), StockPrice::Keep, l.price);
}

// Goods in by exactly `amount`: a new row at the line's price; an existing
// row sets its rate and goes when its quantity and value both come to 0.
void receiveAveraged(PostRun* run, const QString& k, const GoodsLine& l, const Decimal& amount)
{
    const StockRow r = readStock(k, l.ptypeid);
    if (r.found && run) warnBefore(*run, l.orderid, l.price);
    moveStock(k, l.ptypeid, r, l.qty, amount, StockPrice::Set, l.price);
}

// Loss, gift given: checked against stock and cost, out at the stock row's
// cost, which the journal and the account rows carry.
bool postIssue(const QString& billId, const PostLog& log, TBillType type, const QString& expense)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = postedHeader(id, BillTypeCode(type));
        const Header hs = stockSide(h);
        Decimal C;
        for (const GoodsLine& l : linesOrRefuse(run, detailTableOf(type), id, h.ktypeid)) {
            refuseOn(run, negativeStockRefusal(l.fullname, l.nowqty, l.qty));
            refuseOn(run, costPriceRefusal(run, l.ptypeid, h.ktypeid, l.price));
            const RowIssue i = issueByRow(h.ktypeid, l);
            stockJournal(hs, l, neg(l.qty), i.costprice, neg(i.cost), l.price, neg(l.total));
            issueByRowCost(run, h.ktypeid, l, i);
            C += i.cost;
        }
        accountJournal(h, expense, C);
        accountJournal(h, AtypeStock, neg(C));
    });
}

} // namespace

bool PostOverflowBill(const QString& billId, const PostLog& log)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = postedHeader(id, BillTypeCode(btOverflowBill));
        const Header hs = stockSide(h);
        for (const GoodsLine& l : linesOrRefuse(run, detailTableOf(btOverflowBill), id, h.ktypeid)) {
            refuseOn(run, costPriceRefusal(run, l.ptypeid, h.ktypeid, l.price));
            stockJournal(hs, l, l.qty, l.price, l.total, l.price, l.total);
            receiveAveraged(&run, h.ktypeid, l, l.total);
        }
        accountJournal(h, AtypeOverflowGain, h.total);
        accountJournal(h, AtypeStock, h.total);
    });
}

bool PostLossBill(const QString& billId, const PostLog& log)
{
    return postIssue(billId, log, btLossBill, AtypeLossExpense);
}

bool PostGiveBill(const QString& billId, const PostLog& log)
{
    return postIssue(billId, log, btGiveBill, AtypeGiveExpense);
}

bool PostGiveMeBill(const QString& billId, const PostLog& log)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = postedHeader(id, BillTypeCode(btGiveMeBill));
        const Header hs = stockSide(h);
        for (const GoodsLine& l : linesOrRefuse(run, detailTableOf(btGiveMeBill), id, h.ktypeid)) {
            refuseOn(run, costPriceRefusal(run, l.ptypeid, h.ktypeid, l.price));
            stockJournal(hs, l, l.qty, l.price, l.total, l.price, l.total);
            receiveAveraged(&run, h.ktypeid, l, l.total);
        }
        accountJournal(h, AtypeGiveMeGain, h.total);
        accountJournal(h, AtypeStock, h.total);
    });
}

bool PostMoveSameBill(const QString& billId, const PostLog& log)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = postedHeader(id, BillTypeCode(btMoveSameBill));
        const Header out = stockSide(h);
        Header in = out;
        in.ktypeid = receivingWarehouse(id);
        for (const GoodsLine& l : linesOrRefuse(run, detailTableOf(btMoveSameBill), id, h.ktypeid)) {
            refuseOn(run, negativeStockRefusal(l.fullname, l.nowqty, l.qty));
            refuseOn(run, costPriceRefusal(run, l.ptypeid, h.ktypeid, l.price));
            // The receiving row gets exactly the sender's cost.
            const RowIssue i = issueByRow(out.ktypeid, l);
            stockJournal(out, l, neg(l.qty), i.costprice, neg(i.cost), l.price, neg(l.total));
            stockJournal(in, l, l.qty, i.costprice, i.cost, l.price, l.total);
            issueByRowCost(run, out.ktypeid, l, i);
            receiveAveraged(&run, in.ktypeid, l, i.cost);
        }
    });
}

bool PostMoveDiffBill(const QString& billId, const PostLog& log)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = postedHeader(id, BillTypeCode(btMoveDiffBill));
        const Header out = stockSide(h);
        Header in = out;
        in.ktypeid = receivingWarehouse(id);
        Decimal D;
        for (const GoodsLine& l : linesOrRefuse(run, detailTableOf(btMoveDiffBill), id, h.ktypeid)) {
            refuseOn(run, negativeStockRefusal(l.fullname, l.nowqty, l.qty));
            // At the price the lines before left.
            const StockRow sent = readStock(out.ktypeid, l.ptypeid);
            const Decimal c = sent.found && !sent.price.isZero() ? sent.price
                                                                 : costPrompt(run, l, QStringLiteral("请输入成本价"));
            const Decimal cost = lineCost(sent, l.qty, c);
            stockJournal(out, l, neg(l.qty), c, neg(cost), l.price, neg(l.total));
            D += l.total - cost;
            stockJournal(in, l, l.qty, l.price, l.total, l.price, l.total);
            // Out at the sending rate by exactly the line's cost; the row
            // stays, also when empty, keeping its rate.
            if (sent.found) warnBefore(run, l.orderid, l.price);
            moveStock(out.ktypeid, l.ptypeid, sent, neg(l.qty), neg(cost), StockPrice::Keep, c, std::nullopt, false);
            // In at the line's price; a new row remembers the sending cost.
            const StockRow r = readStock(in.ktypeid, l.ptypeid);
            if (r.found) warnBefore(run, l.orderid, l.price);
            moveStock(in.ktypeid, l.ptypeid, r, l.qty, l.total, StockPrice::Set, l.price,
                      r.found ? std::nullopt : std::optional<Decimal>(c));
        }
        if (!D.isZero()) {
            accountJournal(h, AtypeMoveDiffGain, D);
            accountJournal(h, AtypeStock, D);
        }
    });
}

bool PostAdPriceBill(const QString& billId, const PostLog& log)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = postedHeader(id, BillTypeCode(btAdPriceBill));
        const Header hs = stockSide(h);
        const plat::Rows rows = AppDb().query(
            QStringLiteral("select b.rowid as r, b.orderid, b.ptypeid, b.qty, b.oldprice, b.oldtotal, b.newprice, "
                           "b.newtotal, b.total, b.comment, coalesce(g.qty,0) as nowqty, p.fullname from adpricebill b "
                           "left join goodsstocks g on g.ptypeid=b.ptypeid and g.ktypeid=? "
                           "left join b_ptype p on p.typeid=b.ptypeid where b.billid=? order by b.rowid"),
            {h.ktypeid, id});
        if (rows.empty()) run.refuse(plainMessage(QStringLiteral("该单据的明细不存在")));
        int n = 0;
        Decimal C;
        for (const plat::Row r : rows) {
            GoodsLine l;
            l.n = ++n;
            l.ptypeid = r.str("ptypeid");
            l.comment = r.str("comment");
            l.fullname = r.str("fullname");
            l.qty = lineNumber(r, "qty", n);
            const int order = int(r.integer("orderid"));
            const Decimal oldprice = lineNumber(r, "oldprice", n);
            const Decimal oldtotal = lineNumber(r, "oldtotal", n), total = lineNumber(r, "total", n);
            const Decimal newprice = lineNumber(r, "newprice", n), newtotal = lineNumber(r, "newtotal", n);
            refuseOn(run, negativeStockRefusal(l.fullname, BookDecimal(r.num("nowqty")), l.qty));
            refuseOn(run, costPriceRefusal(run, l.ptypeid, h.ktypeid, oldprice));
            const StockRow s = readStock(h.ktypeid, l.ptypeid);
            if (!s.found)
                run.refuse(plainMessage(QStringLiteral("第") + QString::number(l.n) +
                                        QStringLiteral("个商品的库存为零,不能调整成本单价!")));
            if (s.qty.isZero()) refuseZeroQuantity(run, l.n, l.fullname);
            // The part adjusted leaves at the row's cost of it (the row's whole
            // value for its whole quantity) and comes back at the new total,
            // so the row holds the new total typed; the old total is only
            // shown. The row moves by exactly its two journal rows.
            const Decimal part = lineCost(s, l.qty, s.price);
            l.orderid = 2 * order - 1;
            stockJournal(hs, l, neg(l.qty), oldprice, neg(part), oldprice, neg(part));
            l.orderid = 2 * order;
            stockJournal(hs, l, l.qty, newprice, newtotal, newprice, newtotal);
            const Decimal change = newtotal - part;
            moveStock(h.ktypeid, l.ptypeid, s, Decimal(), change, StockPrice::Set, s.price);
            C += change;
            // The bill keeps the figures it posts.
            if (oldtotal != part || total != change)
                AppDb().exec(QStringLiteral("update adpricebill set oldtotal=?, total=? where rowid=?"),
                             {posting::finite(part), posting::finite(change), r.integer("r")});
        }
        if (h.total != C)
            AppDb().exec(QStringLiteral("update billindex set total=? where billid=?"), {posting::finite(C), id});
        accountJournal(h, AtypeAdPriceGain, C);
        accountJournal(h, AtypeStock, C);
    });
}

bool PostProduceBill(const QString& billId, const PostLog& log)
{
    return runPoster(billId, log, [&](PostRun& run) {
        const long long id = billIdOf(billId);
        const Header h = postedHeader(id, BillTypeCode(btProduceBill));
        Header out = stockSide(h);
        Header in = out;
        in.ktypeid = receivingWarehouse(id);
        // Materials are re-priced to the material warehouse's average as the
        // lines before leave it; a material taking what is left of its row is
        // costed at the row's remaining value. Lines are numbered among all
        // rows, as below.
        const plat::Rows materials = AppDb().query(
            QStringLiteral("select b.rowid as r, b.direction, b.ptypeid, b.qty, b.price, b.total "
                           "from producebill b where b.billid=? order by b.rowid"),
            {id});
        QHash<QString, StockRow> left; // each material's stock row as the lines before leave it
        int line = 0;
        bool anyMaterial = false;
        for (const plat::Row m : materials) {
            ++line;
            if (m.integer("direction") != 0) continue;
            anyMaterial = true;
            const QString p = m.str("ptypeid");
            auto it = left.find(p);
            if (it == left.end()) it = left.insert(p, readStock(h.ktypeid, p));
            StockRow& s = *it;
            const Decimal q = lineNumber(m, "qty", line);
            const Decimal price = lineNumber(m, "price", line), total = lineNumber(m, "total", line);
            Decimal cost = total;
            if (s.found) {
                cost = lineCost(s, q, s.price);
                if (!IsExactAmount(BookDouble(cost))) throw BadLine(line);
                if (s.price != price || cost != total)
                    AppDb().exec(QStringLiteral("update producebill set price=?, total=? where rowid=?"),
                                 {posting::finite(s.price), posting::finite(cost), m.integer("r")});
            }
            // As the issue below leaves the row: a later line of the goods
            // is priced at its rate; a new row at the line's price.
            const MovedStock left = MoveStockFigures(figuresOf(s), -q, -cost, StockPrice::Keep, price, false);
            s = StockRow{true, left.qty, left.price, left.total, s.found ? s.lastprice : price};
        }
        if (!anyMaterial) run.refuse(plainMessage(QStringLiteral("该单据的明细不存在")));
        const plat::Rows rows = AppDb().query(
            QStringLiteral("select b.orderid, b.direction, b.ptypeid, b.qty, b.price, b.total, b.comment, "
                           "coalesce(g.qty,0) as nowqty, p.fullname from producebill b "
                           "left join goodsstocks g on g.ptypeid=b.ptypeid and g.ktypeid=? "
                           "left join b_ptype p on p.typeid=b.ptypeid where b.billid=? order by b.rowid"),
            {h.ktypeid, id});
        Decimal M;
        int n = 0;
        for (const plat::Row r : rows) {
            const GoodsLine l = goodsLineOf(r, ++n);
            const long long direction = r.integer("direction");
            if (direction == 0) {
                refuseOn(run, negativeStockRefusal(l.fullname, BookDecimal(r.num("nowqty")), l.qty));
                // Re-priced above to the row as the lines before leave it.
                refuseOn(run, costPriceRefusal(readCheckedStock(h.ktypeid, l.ptypeid), l.price));
                stockJournal(out, l, neg(l.qty), l.price, neg(l.total), l.price, neg(l.total));
                M += l.total;
                moveStock(out.ktypeid, l.ptypeid, readStock(out.ktypeid, l.ptypeid), neg(l.qty), neg(l.total),
                          StockPrice::Keep, l.price);
            } else if (direction == 1) {
                stockJournal(in, l, l.qty, l.price, l.total, l.price, l.total);
                receiveAveraged(nullptr, in.ktypeid, l, l.total);
            }
        }
        accountJournal(h, AtypeStock, neg(M));
        accountJournal(h, AtypeStock, h.total);
        if (h.total != M) accountJournal(h, AtypeProduceGain, h.total - M);
    });
}
