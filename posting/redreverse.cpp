#include "posting/redreverse.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/syslog.h"
#include "platform/env.h"
#include "posting/billwriter.h"
#include "posting/postframe.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace posting;

namespace {

QString currentPeriod()
{
    return MainFrm ? QString::number(MainFrm->currentPeriod()) : QString();
}

bool allowNeg()
{
    return MainFrm && MainFrm->SysAllowNeg;
}

PostPrompt goneRefusal()
{
    return message(QStringLiteral("失败"), QStringLiteral("说明：\n\n系统没有找见所有过账的单据，可能已经被删掉！"),
                   plat::ui::Icon::Information);
}

PostPrompt closedRefusal()
{
    return message(QStringLiteral("失败"), QStringLiteral("说明：\n\n已经做过月结存的单据不能被红冲！"),
                   plat::ui::Icon::Information);
}

PostPrompt reversedRefusal()
{
    return message(QStringLiteral("失败"), QStringLiteral("该单据已经是单据红冲了，不能再次被红字反冲！"),
                   plat::ui::Icon::Warning);
}

PostPrompt negativeRefusal()
{
    return message(QStringLiteral("提示"), QStringLiteral("红冲以后库存将变成负值，目前系统不允许负库存！"),
                   plat::ui::Icon::Information);
}

// A payment or receipt that stands and settles part of the bill must be
// reversed first, which releases its allocation.
void refuseWhenSettled(PostRun& run, long long b)
{
    const QStringList settling = SettlingTypeCodes();
    plat::Sql q(QStringLiteral("select o.billtype, o.billcode from balance s join billindex o on o.billid=s.billid "
                               "where s.oldbillid=? and s.billid<>? and o.ifcheck=1 and o.redword=0 and "),
                {b, b});
    q.append(plat::Sql::in(u"o.billtype", settling));
    q.append(QStringLiteral(" group by o.billid, o.billtype, o.billcode having decsum(s.total)<>0 "
                            "order by o.billid limit 1"));
    const plat::Rows r = AppDb().query(q);
    if (r.empty()) return;
    const QString kind = QString::fromUtf8(FindBillType(r.first().str(0))->name);
    run.refuse(message(QStringLiteral("提示"),
                       QStringLiteral("该单据已经被") + kind + QStringLiteral("【") + r.first().str(1) +
                           QStringLiteral("】结算，请先红冲该结算单据！"),
                       plat::ui::Icon::Information));
}

// The movement a bill's stock journal made in one warehouse and goods, the
// rows netted in their order, with the stock row's figures as they stood
// before the reversal (kept small: a bill holds hundreds).
struct NetMove {
    QString ktypeid, ptypeid;
    Decimal qty, amount;
    double unitCost = 0; // the last row's unit cost
    bool found = false;
    double stockQty = 0, stockPrice = 0, stockTotal = 0, stockLastPrice = 0;

    // The row as readStock reads it.
    StockRow stock() const
    {
        StockRow s;
        if (!found) return s;
        s.found = true;
        s.qty = BookDecimal(stockQty);
        s.price = BookDecimal(stockPrice);
        s.total = BookAmount(stockTotal);
        s.lastprice = BookDecimal(stockLastPrice);
        return s;
    }
};

// Takes the bill's movement back out of its warehouse: the row gives back,
// or gets back, exactly the value the journal rows record. Goods coming
// back at the row's rate, or at a rate into a warehouse whose row the bill
// emptied, are a move in at the rate they left at: the row keeps it (a new
// row takes it), and its last price stays, so a reversal gives back every
// figure the bill moved. Goods going out at the row's rate (a return at
// the rate) keep it too. Goods coming back at another cost, goods going out
// at a cost of their own (a receipt taken back) and a change of value alone
// (a cost adjustment) leave the row at the value over the quantity. A row
// whose quantity and value both come to 0 is deleted.
void restoreStock(PostRun& run, const ReversalRule& m, const NetMove& r)
{
    const QString& k = r.ktypeid;
    const QString& p = r.ptypeid;
    const StockRow s = r.stock();
    const Decimal unitCost = BookDecimal(r.unitCost);
    const bool average = m.stock == StockReversal::Average;
    const Decimal q = (s.qty - r.qty).rounded();
    if (m.guarded && r.qty.sign() > 0 && !allowNeg() && q.sign() < 0) run.refuse(negativeRefusal());
    if (!s.found && q.isZero() && (-r.amount).rounded().isZero()) return;
    const bool atRate = !r.qty.isZero() && s.found && unitCost == s.price;
    // A row the bill emptied had the rate its goods left at, when they left
    // at a rate (a positive one, as is their value over their quantity);
    // goods costed otherwise (at a last price or a cost typed for a row
    // without a rate) come back at their value over their quantity.
    const bool leftAtRate = !s.found && unitCost.sign() > 0 && r.amount.sign() < 0;
    const bool back = r.qty.sign() < 0 && (atRate || leftAtRate);
    const StockPrice rule = back ? StockPrice::Restore : atRate ? StockPrice::Keep : StockPrice::Set;
    moveStock(k, p, s, -r.qty, -r.amount, rule, unitCost,
              average && s.found && !atRate ? std::optional<Decimal>(unitCost) : std::nullopt);
}

// The red stock journal and the stock rows moved back. The journal rows are
// read in one pass with the stock row of each warehouse and goods (as
// readStock reads it: each row is written once, after all are read).
void reverseStock(PostRun& run, const ReversalRule& m, long long b, long long n)
{
    // The columns in the order selected.
    enum {
        Order,
        Ptype,
        Ktype,
        Atype,
        CostPrice,
        Price,
        Comment,
        Qty,
        CostTotal,
        Total,
        Date,
        Type,
        Btype,
        Etype,
        Etype2,
        Found,
        StockQty,
        StockPrice,
        StockTotal,
        StockLastPrice
    };
    // A journal row as stored, with its stock row's figures; its amounts
    // become the red row's as the rows are netted.
    struct Line {
        QVariant order;
        QString ktypeid, ptypeid, atypeid, comment;
        double qty, costprice, price, costtotal, total;
        bool found;
        double stockQty, stockPrice, stockTotal, stockLastPrice;
    };
    std::vector<Line> lines;
    lines.reserve(
        size_t(AppDb().scalar(QStringLiteral("select count(*) from inout where billid=?"), {b}).toLongLong()));
    QString date, type, btype, etype, etype2;
    AppDb().each(
        QStringLiteral("select i.orderid, i.ptypeid, i.ktypeid, i.atypeid, i.costprice, i.price, i.comment, i.qty, "
                       "i.costtotal, i.total, h.billdate, h.billtype, h.btypeid, h.etypeid, h.etypeid2, "
                       "g.rowid is not null, g.qty, g.price, g.total, g.lastprice "
                       "from inout i join billindex h on h.billid=i.billid "
                       "left join goodsstocks g on g.ktypeid=i.ktypeid and g.ptypeid=i.ptypeid where i.billid=? "
                       "order by i.rowid"),
        {b}, [&](const plat::Cursor& c) {
            if (lines.empty()) {
                date = c.text(Date);
                type = c.text(Type);
                btype = c.text(Btype);
                etype = c.text(Etype);
                etype2 = c.text(Etype2);
            }
            lines.push_back({c.value(Order), c.text(Ktype), c.text(Ptype), c.text(Atype), c.text(Comment),
                             c.number(Qty), c.number(CostPrice), c.number(Price), c.number(CostTotal), c.number(Total),
                             c.number(Found) != 0, c.number(StockQty), c.number(StockPrice), c.number(StockTotal),
                             c.number(StockLastPrice)});
        });
    if (lines.empty()) run.refuse(plainMessage(QStringLiteral("该单据的明细不存在")));
    // The rows of each warehouse and goods together, each group in the
    // rows' order.
    const std::vector<size_t> byRow = byStockRow(lines);
    const bool average = m.stock == StockReversal::Average;
    std::vector<std::pair<size_t, NetMove>> net; // the group's first row, its net move
    for (size_t i = 0; i < byRow.size();) {
        const Line& first = lines[byRow[i]];
        NetMove v{first.ktypeid, first.ptypeid, {}, {}};
        v.found = first.found;
        if (v.found) {
            v.stockQty = first.stockQty;
            v.stockPrice = first.stockPrice;
            v.stockTotal = first.stockTotal;
            v.stockLastPrice = first.stockLastPrice;
        }
        size_t j = i;
        for (; j < byRow.size() && (j == i || sameStockRow(lines[byRow[i]], lines[byRow[j]])); ++j) {
            Line& l = lines[byRow[j]];
            const Decimal costtotal = BookAmount(l.costtotal), total = BookAmount(l.total);
            v.qty = (v.qty + BookDecimal(l.qty)).rounded();
            v.amount += average ? costtotal : total;
            v.unitCost = average ? l.costprice : l.price;
            l.qty = neg(l.qty);
            l.costtotal = finite(-costtotal);
            l.total = finite(-total);
        }
        net.emplace_back(byRow[i], std::move(v));
        i = j;
    }
    std::sort(net.begin(), net.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    static const QString insert =
        QStringLiteral("insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, etypeid, "
                       "etypeid2, ktypeid, qty, costprice, costtotal, price, total, comment) "
                       "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const Line& l : lines)
        AppDb().exec(insert,
                     {n, l.order, date, type, l.atypeid, l.ptypeid, btype, etype, etype2, l.ktypeid, l.qty, l.costprice,
                      l.costtotal, l.price, l.total, l.comment});
    for (const auto& g : net)
        restoreStock(run, m, g.second);
}

// The whole reversal inside the transaction; the red bill's id.
long long reverse(PostRun& run, const BillTypeInfo& type, long long b)
{
    plat::Database& d = AppDb();
    // Read again here: another workstation may have reversed the bill, or a
    // month end closed its period, since the caller looked.
    const plat::Rows h = d.query(QStringLiteral("select billtype, period, ifcheck=1 as posted, redword<>0 as red "
                                                "from billindex where billid=?"),
                                 {b});
    if (h.empty() || h.first().integer("posted") != 1) run.refuse(goneRefusal());
    const int period = openPeriod().period; // as the database has it now
    if (h.first().str("period").trimmed() != QString::number(period)) run.refuse(closedRefusal());
    if (h.first().integer("red") != 0) run.refuse(reversedRefusal());
    if (h.first().str("billtype") != type.codeText())
        throw std::runtime_error("red reversal: the bill is of type " + h.first().str("billtype").toStdString());
    refuseWhenSettled(run, b);
    const QString table = QLatin1String(type.detailTable);
    const ReversalRule& m = type.reversal;
    refuseInexact(run, b, QStringLiteral("红冲"));

    BillWriter w(d, type.codeText());
    w.writeHeader(BillWriter::columnsOf(
        d.query(QStringLiteral("select billcode, billdate, btypeid, ktypeid, ktypeid2, ifcheck, etypeid, etypeid2, "
                               "bille, total, qty, atypeid, intotal, outtotal, comment, period, detailcount, "
                               "1 as redword, 0 as redold, coalesce(summary,'') || ? as summary, ? as passtime "
                               "from billindex where billid=?"),
                {QStringLiteral("-红字反冲"), plat::env::nowText(), b})));
    QStringList cols;
    for (const plat::Row c : d.query(QStringLiteral("select name from pragma_table_info(?)"), {table}))
        if (c.str(0) != QLatin1String("billid")) cols << c.str(0);
    w.copyLines(table, cols, b);
    const long long n = w.id();
    if (m.settlement)
        d.exec(QStringLiteral("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                              "select ?, oldbillid, btypeid, total, direction, orderid from balance "
                              "where billid=? order by orderid, rowid"),
               {n, b});
    startStockMoves();
    if (m.stock != StockReversal::None) reverseStock(run, m, b, n);
    if (m.journal)
        d.exec(QStringLiteral("insert into listtable(billid, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, "
                              "total, costtotal) select ?, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, "
                              "0-total, costtotal from listtable where billid=? order by rowid"),
               {n, b});
    // Held to the limit as a bill is, its stock rows included: a reversal
    // that leaves a balance farther from zero at 10^11 is refused.
    applyJournal(n);
    if (d.exec(QStringLiteral("update billindex set redword=1, redold=1 where billid=? and redword=0"), {b}) != 1)
        run.refuse(reversedRefusal());
    d.exec(QStringLiteral("update monthproc set billcount=billcount+1 where period=?"), {period});
    return n;
}

// One transaction, holding the log row; a refusal writes the log row alone
// and is shown after that. The reversal asks nothing, so a run never waits
// for an answer.
bool reverseAs(const BillTypeInfo& type, const QString& billId, const PostLog& log, long long* redBillId)
{
    const long long b = billIdOf(billId);
    PostAnswers answers;
    PostRun run(answers);
    std::optional<PostPrompt> refusal;
    try {
        plat::Transaction t(AppDb());
        writePostLog(b, log);
        const long long n = reverse(run, type, b);
        t.commit();
        if (redBillId) *redBillId = n;
        return true;
    } catch (const Refusal&) {
        refusal = run.refusal();
    } catch (const NeedAnswer&) {
    } catch (const BadAmount& e) {
        refusal = plainMessage(QString::fromUtf8(e.what()));
    } catch (const BalanceTooLarge& e) {
        refusal = plainMessage(e.text());
    }
    commitPostLog(b, log);
    if (refusal) postDialogs().show(*refusal);
    return false;
}

} // namespace

bool RedReverseBill(const QString& billId, const QString& billType, long long* redBillId)
{
    const PostLog log{QStringLiteral("单据红冲billid:") + billId + QStringLiteral(" billtype:") + billType,
                      std::nullopt};
    AppendSysLogLine(log.summary);
    bool ok = false;
    const long long b = billId.trimmed().toLongLong(&ok);
    const plat::Rows r =
        ok ? AppDb().query(QStringLiteral("select period from billindex where billid=?"), {b}) : plat::Rows{};
    std::optional<PostPrompt> refusal;
    if (r.empty())
        refusal = goneRefusal();
    else if (r.first().str(0).trimmed() != currentPeriod())
        refusal = closedRefusal();
    const BillTypeInfo* type = FindBillType(billType);
    if (refusal || !type) {
        commitPostLog(b, log);
        if (refusal) postDialogs().show(*refusal);
        return false;
    }
    return reverseAs(*type, billId, log, redBillId);
}
