/*
 * Runs a stocktake from opening to closing on the database. CreateStocktake copies the book stock
 * of one warehouse into detail lines, SaveStocktakeCounts enters the counts, and ProcessStocktake
 * turns the differences into a loss and an overflow draft, moves the lines to history and marks
 * the stocktake closed. Each writing step runs in its own transaction, so an early return or an
 * exception leaves the tables as they were. A line's diff is the counted quantity less the book
 * quantity, and its sign decides which draft it goes to.
 */
#include "stock/stocktake.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "platform/db.h"
#include "platform/numbers.h"
#include "posting/billwriter.h"

namespace {

struct DraftKind {
    TBillType type;
    const char* lines; // the stocktake lines that make its lines
    const char* summary;
    double sign;       // the line quantity is sign * diff
};

// Decimals of the unit a stored amount is a whole number of.
constexpr int kAmountDecimals = 4;

// The sign makes draft quantities positive: a diff of -3 becomes a loss line of 3, a diff of 2 an
// overflow line of 2. Lines with a diff of 0 match neither filter.
const DraftKind kLoss{btLossBill, "c.diff<0", "盘点自动生成的报损单", -1};
const DraftKind kOverflow{btOverflowBill, "c.diff>0", "盘点自动生成的报溢单", 1};

// Writes one draft from the stocktake's lines of its kind; 0 when there are none.
qint64 writeDraft(plat::Database& db, const DraftKind& k, const QString& checkId, const QString& ktypeId,
                  const QString& date)
{
    const plat::Rows lines =
        db.query(QStringLiteral("select c.ptypeid, coalesce(c.price,0) as price, c.diff, p.fullname from checkdetail c "
                                "left join b_ptype p on p.typeid=c.ptypeid where c.checkid=? and ") +
                     QLatin1String(k.lines) + QStringLiteral(" order by c.ptypeid"),
                 {checkId});
    // Returns before the writer is created, so a kind without lines leaves no empty draft.
    if (lines.empty()) return 0;
    const BillTypeInfo& type = BillTypeOf(k.type);
    BillWriter w(db, type.codeText());
    plat::num::DecimalSum qtySum;
    plat::num::Decimal totalSum;
    for (const plat::Row& r : lines) {
        const double qty = k.sign * r.num("diff"), price = r.num("price");
        // The amount as the books hold amounts: price × quantity rounded to
        // the unit of 0.0001, halves away from zero.
        const plat::num::Decimal total =
            (plat::num::Decimal(price) * plat::num::Decimal(qty)).roundedTo(kAmountDecimals);
        // Throwing here ends ProcessStocktake before its commit, so neither a draft nor the
        // closing of the stocktake remains.
        if (!IsBookAmount(total))
            throw StocktakeAmountTooLarge(QString::fromUtf8(k.summary) + QStringLiteral("中商品【") +
                                          r.str("fullname") + QStringLiteral("】") +
                                          QString::fromUtf8(kBookAmountTooLarge));
        w.addLine(QLatin1String(type.detailTable),
                  {{"ptypeid", r.str("ptypeid")}, {"qty", qty}, {"price", price}, {"total", total.toDouble()}});
        qtySum.add(qty);
        // Summing the rounded line amounts keeps the header equal to its lines: three lines of
        // 0.11111 × 3 hold 0.3333 each and total 0.9999, where rounding only the sum would give
        // 1.0000.
        totalSum += total;
    }
    if (!IsBookAmount(totalSum))
        throw StocktakeAmountTooLarge(QString::fromUtf8(k.summary) + QStringLiteral("合计") +
                                      QString::fromUtf8(kBookAmountTooLarge));
    w.writeHeader({{"billcode", QString()},
                   {"billdate", date},
                   {"btypeid", QString()},
                   {"ktypeid", ktypeId},
                   {"ktypeid2", QString()},
                   {"etypeid", QString()},
                   {"etypeid2", QString()},
                   {"total", totalSum.toDouble()},
                   {"qty", qtySum.value()},
                   {"atypeid", QString()},
                   {"intotal", 0},
                   {"outtotal", 0},
                   {"comment", QString()},
                   {"summary", QString::fromUtf8(k.summary)}});
    return w.id();
}

} // namespace

OpenStocktake FindOpenStocktake(plat::Database& db, const QString& ktypeId)
{
    const plat::Row r = db.query(QStringLiteral("select id, checkdate from checkindex where ifok=0 and ktypeid=? "
                                                "order by id limit 1"),
                                 {ktypeId})
                            .first();
    return {r.str("id"), r.str("checkdate")};
}

QString CreateStocktake(plat::Database& db, const QString& ktypeId, const QString& date)
{
    plat::Transaction tx(db);
    db.exec(QStringLiteral("insert into checkindex(checkdate, ktypeid, checkflag, ifok) values(?,?,0,0)"),
            {date, ktypeId});
    const qint64 id = db.lastInsertId();
    // Only leaves that are not deleted get a line, including goods without stock, at quantity 0.
    // The count starts equal to the book quantity with diff 0 and flag 0, so an untouched line
    // produces no draft unless the stocktake is processed in full mode.
    db.exec(QStringLiteral("insert into checkdetail(checkid, ptypeid, ktypeid, qty, price, realqty, diff, flag) "
                           "select ?, p.typeid, ?, coalesce(g.qty,0), g.price, coalesce(g.qty,0), 0, 0 "
                           "from b_ptype p left join goodsstocks g on g.ptypeid=p.typeid and g.ktypeid=? "
                           "where p.soncount=0 and p.deleted=0 and p.typeid<>'00000'"),
            {id, ktypeId, ktypeId});
    tx.commit();
    return QString::number(id);
}

void DeleteStocktake(plat::Database& db, const QString& checkId)
{
    plat::Transaction tx(db);
    db.exec(QStringLiteral("delete from checkindex where id=?"), {checkId});
    db.exec(QStringLiteral("delete from checkdetail where checkid=?"), {checkId});
    tx.commit();
}

int SaveStocktakeCounts(plat::Database& db, const QString& checkId, const std::vector<StocktakeCount>& counts)
{
    plat::Transaction tx(db);
    const QString update =
        QStringLiteral("update checkdetail set realqty=?, diff=?, flag=? where checkid=? and ptypeid=?");
    // Only while the stocktake is open, and only for live goods.
    const QString add = QStringLiteral(
        "insert into checkdetail(checkid, ptypeid, ktypeid, qty, price, realqty, diff, flag) "
        "select c.id, p.typeid, c.ktypeid, coalesce(g.qty,0), g.price, ?, ?-coalesce(g.qty,0), ? "
        "from checkindex c join b_ptype p on p.typeid=? and p.deleted=0 "
        "left join goodsstocks g on g.ptypeid=p.typeid and g.ktypeid=c.ktypeid "
        "where c.id=? and c.ifok=0");
    const qint64 id = checkId.toLongLong();
    // Goods that have a line get it updated with the caller's diff; for others a line is added and
    // its diff computed from the present stock: 12 counted against 10 in stock gives 2. A
    // processed stocktake has no lines left to update and fails the insert's ifok=0, so its counts
    // are refused. The first refused count ends the save and its row number is returned; as 0
    // means success, rows must be numbered from 1.
    for (const StocktakeCount& c : counts) {
        if (db.exec(update, {c.realQty, c.diff, c.flag, id, c.ptypeId}) > 0) continue;
        if (db.exec(add, {c.realQty, c.realQty, c.flag, c.ptypeId, id}) == 1) continue;
        return c.row; // rolled back
    }
    tx.commit();
    return 0;
}

QString NoLineMessage(int row)
{
    return QStringLiteral("第 ") + QString::number(row) + QStringLiteral("行的商品没有找到盘点记录，数据没有保存！");
}

QString BadCountMessage(int row)
{
    return QStringLiteral("第 ") + QString::number(row) + QStringLiteral("行数据输入不合法！");
}

StocktakeDrafts ProcessStocktake(plat::Database& db, const QString& checkId, const QString& ktypeId,
                                 const QString& date, StocktakeMode mode)
{
    // In full mode an untouched line with book quantity 8 gets diff -8 and lands in the loss
    // draft; otherwise it keeps diff 0 and is skipped.
    const bool full = mode == StocktakeMode::Full;
    plat::Transaction tx(db);
    // An uncounted line counts as entirely missing.
    if (full)
        db.exec(QStringLiteral("update checkdetail set realqty=0, diff=-qty where checkid=? and flag=0"), {checkId});
    StocktakeDrafts drafts;
    drafts.lossId = writeDraft(db, kLoss, checkId, ktypeId, date);
    drafts.overflowId = writeDraft(db, kOverflow, checkId, ktypeId, date);
    // The drafts are built from checkdetail, so its lines may be deleted only after both are
    // written and the copy to history is made.
    db.exec(QStringLiteral("insert into checkdetailhis(checkid, ptypeid, ktypeid, qty, price, realqty, diff, flag) "
                           "select checkid, ptypeid, ktypeid, qty, price, realqty, diff, flag from checkdetail "
                           "where checkid=?"),
            {checkId});
    db.exec(QStringLiteral("delete from checkdetail where checkid=?"), {checkId});
    db.exec(full ? QStringLiteral("update checkindex set ifok=1 where id=?")
                 : QStringLiteral("update checkindex set ifok=1, checkflag=1 where id=?"),
            {checkId});
    tx.commit();
    return drafts;
}
