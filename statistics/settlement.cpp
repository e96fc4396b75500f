/*
 * Builds the SQL that sets bills against the balance rows settling them, and reads the allocations
 * made against one bill. A balance row names the settled bill in oldbillid and the settling bill
 * in billid; oldbillid -1 stands for a partner's opening amount. BillBalanceStatement joins the
 * posted bills to SettledSums, unites them with the opening rows in one column layout and filters
 * the union by state. The combo captions and the statement's choices come from the same list, so
 * an index picked in the combo selects the matching entry here.
 */
#include "statistics/settlement.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "platform/db.h"

namespace {

// The items of the bill-type combo: every settled type, each settled type
// by its name, the openings by flag.
struct TypeItem {
    QString name;
    QStringList types;
    bool receivable = false, payable = false;
};

const std::vector<TypeItem>& typeItems()
{
    // Built on first use and kept until the program ends, so the references handed out stay valid.
    // The position is the key: 0 is everything, 1 to 12 the single types in the order below, 13
    // the receivable and 14 the payable openings. A type put in between shifts the openings.
    static const std::vector<TypeItem> items = [] {
        std::vector<TypeItem> l{{QStringLiteral("所有单据"), SettledTypeCodes(), true, true}};
        for (const TBillType t : {btBuyBill, btBuybackBill, btSaleBill, btSalebackBill, btExpenseBill, btIncomeBill,
                                  btFixedBuyBill, btFixedSaleBill, btArIncBill, btArDecBill, btApIncBill, btApDecBill})
            l.push_back({QString::fromUtf8(BillTypeOf(t).name), {BillTypeCode(t)}});
        l.push_back({QStringLiteral("期初应收款"), {}, true, false});
        l.push_back({QStringLiteral("期初应付款"), {}, false, true});
        return l;
    }();
    return items;
}

void settlePrefix(plat::Sql& where, QStringView column, const QString& code)
{
    // An empty code adds no condition at all, so bills whose column is empty or null stay in as
    // well.
    if (!code.isEmpty()) where.andWhere(plat::Sql::subtree(column, code));
}

// One kind of opening row with its settled sum js and unsettled amount
// wjs; the settled sums in one pass grouped by partner. Its columns have
// the types of the bill rows' (see BillBalanceStatement).
plat::Sql openings(int direction)
{
    // Direction 2 is the receivable side and 1 the payable side, as balance.direction holds it.
    // grp runs the other way, 1 for receivable and 2 for payable, so that receivables sort first.
    const bool ar = direction == 2;
    const QString field = ar ? QStringLiteral("b.artotalini") : QStringLiteral("b.aptotalini");
    // The four bound values follow the order of the question marks: the type text, the texts
    // before and after the partner's name, and the direction at the end of the subquery. An
    // opening of 500 with 200 allocated gives js 200 and wjs 300; without allocations coalesce
    // makes js 0.
    plat::Sql s(QStringLiteral("select cast(%1 as integer) as grp, cast(-1 as integer) as billid, "
                               "cast(? as text) as billtype, cast('' as text) as billdate, "
                               "cast('' as text) as billcode, b.typeid as btypeid, b.fullname as bname, "
                               "cast('' as text) as ename, cast(? || b.fullname || ? as text) as summary, "
                               "%2 as total, coalesce(o.js, 0) as js, "
                               "decsum(%2, 0-coalesce(o.js, 0)) as wjs from b_btype b left join "
                               "(select c.btypeid as btypeid, decsum(c.total) as js from balance c join billindex c2 "
                               "on c2.billid=c.billid where c.oldbillid=-1 and c.direction=? and c2.redword=0 "
                               "group by c.btypeid) o on o.btypeid=b.typeid where ")
                    .arg(ar ? 1 : 2)
                    .arg(field),
                {ar ? QStringLiteral("期初应收") : QStringLiteral("期初应付"), QStringLiteral("【"),
                 ar ? QStringLiteral("】期初应收款") : QStringLiteral("】期初应付款"), direction});
    // A partner whose opening is zero gives no row, even if allocations with oldbillid -1 exist
    // for it.
    s.append(AmountSql(field) + QStringLiteral("<>0"));
    return s;
}

} // namespace

plat::Sql SettledSums()
{
    // Rows with oldbillid -1 fall into one group across all partners, so this subquery cannot
    // serve the openings, which are summed by partner instead. The inner join drops a balance row
    // whose settling bill does not exist.
    return plat::Sql(QStringLiteral("(select c.oldbillid as billid, decsum(c.total) as js from balance c "
                                    "join billindex c2 on c2.billid=c.billid where c2.redword=0 group by c.oldbillid)"));
}

plat::Sql SettledSumOf(const QString& billColumn)
{
    // billColumn goes into the statement as text and not as a bound value, so it must be a column
    // name of the outer statement.
    return plat::Sql(QStringLiteral("(select decsum(c.total) from balance c join billindex c2 on c2.billid=c.billid "
                                    "where c.oldbillid=%1 and c2.redword=0)")
                         .arg(billColumn));
}

const QStringList& BillBalanceTypeItems()
{
    static const QStringList names = [] {
        QStringList l;
        for (const TypeItem& t : typeItems())
            l << t.name;
        return l;
    }();
    return names;
}

const QStringList& BillBalanceStateItems()
{
    static const QStringList names = {QStringLiteral("显示所有单据"), QStringLiteral("显示未结算单据"),
                                      QStringLiteral("显示结算完成单据"), QStringLiteral("显示未结算完成单据")};
    return names;
}

plat::Sql BillBalanceStatement(const BillBalanceQuery& q, bool ordered)
{
    const std::vector<TypeItem>& items = typeItems();
    // An index outside the list falls back to entry 0, every type with both openings.
    const TypeItem& item = items[size_t(q.typeItem >= 0 && q.typeItem < int(items.size()) ? q.typeItem : 0)];

    // The parts share their columns' types, so the engine reads them as one
    // list ordered part by part: the bills in the posted-bill index's order
    // (grp is the bills' redword, 0 by the condition, so that the order
    // needs no sort), the few openings sorted.
    std::vector<plat::Sql> parts;
    // The two opening entries carry no type codes, so they skip the bill part. Each entry has
    // codes or a flag, so parts is never empty and the union below always has something to select.
    if (!item.types.empty()) {
        plat::Sql bills(QStringLiteral("select n.redword as grp, n.billid as billid, n.billtype as billtype, "
                                       "n.billdate as billdate, n.billcode as billcode, n.btypeid as btypeid, "
                                       "b.fullname as bname, e.fullname as ename, n.summary as summary, "
                                       "n.total as total, coalesce(st.js, 0) as js, "
                                       "decsum(n.total, 0-coalesce(st.js, 0)) as wjs from billindex n left join "));
        bills.append(SettledSums());
        bills.append(QStringLiteral(" st on st.billid=n.billid left join b_btype b on b.typeid=n.btypeid "
                                    "left join b_employee e on e.typeid=n.etypeid where "));
        plat::Sql where(QStringLiteral("n.redword=0 and n.ifcheck=1"));
        settlePrefix(where, u"n.btypeid", q.btypeId);
        settlePrefix(where, u"n.etypeid", q.etypeId);
        settlePrefix(where, u"n.etypeid2", q.etype2Id);
        where.andWhere(plat::Sql::in(u"n.billtype", item.types));
        // The dates on the day part: posted bills are read in id order
        // (through the posted-bill index) rather than scattered by date.
        where.andWhere(plat::Sql(QStringLiteral("substr(n.billdate,1,10) between ? and ?"), {q.begin, q.end}));
        bills.append(where);
        parts.push_back(std::move(bills));
    }
    if (item.receivable) parts.push_back(openings(2));
    if (item.payable) parts.push_back(openings(1));

    plat::Sql sql(QStringLiteral("select * from ("));
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) sql.append(QStringLiteral(" union all "));
        sql.append(parts[i]);
    }
    sql.append(QStringLiteral(") q"));
    // The filters stand outside the union because js and wjs are computed inside its parts. For a
    // bill of 100, js 0 is found by states 1 and 3, js 40 by 3 alone and js 100 by 2 alone. A bill
    // of 0 with nothing settled is found by both 1 and 2.
    switch (q.stateItem) {
    case 1: // nothing settled
        sql.append(QStringLiteral(" where js=0"));
        break;
    case 2: // settled in full
        sql.append(QStringLiteral(" where wjs=0"));
        break;
    case 3: // not settled in full; of the openings only those partly settled
        sql.append(QStringLiteral(" where wjs<>0 and (grp=0 or js<>0)"));
        break;
    default:
        break;
    }
    // The openings all carry billid -1, so among them btypeid decides.
    if (ordered) sql.append(QStringLiteral(" order by grp, billid, btypeid"));
    return sql;
}

std::vector<BalanceProcessRow> BalanceProcess(const QString& billId, const QString& btypeId)
{
    std::vector<BalanceProcessRow> out;
    // The condition on b.btypeid drops rows without a settling bill in spite of the left join, and
    // with bill id -1 it keeps out the openings of other partners. An id that is no number is read
    // as 0.
    const plat::Rows rows =
        AppDb().query(QStringLiteral("select b.billdate, b.billcode, b.total, c.total as js, b.billtype, b.billid, "
                                     "b.redword<>0 and b.redold=0 as red from balance c "
                                     "left join billindex b on c.billid=b.billid where c.oldbillid=? and b.btypeid=? "
                                     "order by b.billid, c.rowid"),
                      {billId.toLongLong(), btypeId});
    for (const plat::Row r : rows) {
        BalanceProcessRow p;
        p.billdate = r.str("billdate").left(10);
        p.billcode = r.str("billcode");
        p.red = r.integer("red") != 0;
        // Red means redword set and redold 0. A red bill stored with total 80 and allocation 30
        // comes out as -80 and -30; a bill with redold set keeps its sign.
        const double sign = p.red ? -1 : 1;
        p.total = sign * r.num("total");
        p.js = sign * r.num("js");
        p.billtype = r.str("billtype");
        p.billid = r.str("billid");
        out.push_back(std::move(p));
    }
    return out;
}
