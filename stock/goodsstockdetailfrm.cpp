/*
 * Describes and opens a ledger of the inout rows that match a goods prefix and a warehouse prefix
 * between two dates. ledgerDesc hands the list base class its query, columns, balances, labels and
 * buttons, with the parts that depend on the request written as closures over the window.
 * ShowStockLedger therefore copies the request into the window first and then lets the list run.
 * Loaded keeps the opening balances in the window's own fields.
 */
#include "stock/goodsstockdetailfrm.h"

#include "common/mainstate.h"
#include "common/pub.h"
#include "common/querywindows.h"
#include "platform/sqlfrag.h"
#include "query/warehouse.h"

#include <QLabel>

namespace {

QString amount(double v)
{
    return FormatAmount(v);
}

// Called while the base class is still being constructed, when the window's own fields do not
// exist yet. It may store the pointer f for the closures to read through later, but must not read
// KtypeId, PtypeId or the dates itself.
BillRowListDesc ledgerDesc(const TGoodsStockDetailFrm* f)
{
    // The warehouse and goods prefixes on journal or stock rows.
    auto prefixes = [f](const QString& alias) {
        // The alias comes with its dot, or empty for a query on a single table. Ledger rows, stock
        // sums and balance movements share this condition; if one differed, the opening balance
        // would no longer fit the rows.
        plat::Sql w = WarehouseFilter(QString(alias + QStringLiteral("ktypeid")), f->KtypeId);
        w.andWhere(plat::Sql::subtree(alias + QStringLiteral("ptypeid"), f->PtypeId));
        return w;
    };
    // Returns a builder, not a finished query, so the prefixes are read when it is called. Without
    // a matching stock row the sum is 0.
    auto stock = [prefixes](const char* figure) {
        return [prefixes, figure] {
            plat::Sql s(QStringLiteral("select coalesce(decsum(%1),0) from goodsstocks where ").arg(QLatin1String(figure)));
            s.append(prefixes(QString()));
            return s;
        };
    };
    // A quantity of -5 shows as 5 on the outbound side. A quantity of 0 counts as outbound too, so
    // a row that moves only a cost of 30 shows -30 there.
    auto in = [](const plat::Row& r) { return r.num("qty") > 0; };
    BillRowListDesc d;
    d.caption = QStringLiteral("库存商品明细账");
    d.size = {860, 600};
    // The left joins keep a movement whose bill, goods or partner record is missing; without a
    // bill its type comes from inout itself.
    d.select = [] {
        return plat::Sql(QStringLiteral(
            "select i.billid, g.billdate, i.billcode, coalesce(i.billtype, g.billtype) as billtype, i.summary, "
            "p.fullname, p.standard, p.area, g.qty, g.costprice, g.costtotal, g.ptypeid, "
            "coalesce(i.redword,0) as redword, b.fullname as bname "
            "from inout g left join billindex i on i.billid=g.billid "
            "left join b_ptype p on p.typeid=g.ptypeid left join b_btype b on b.typeid=g.btypeid"));
    };
    d.where = [prefixes, f] {
        plat::Sql w = prefixes(QStringLiteral("g."));
        w.andWhere(
            AppDb().rangeCondition(QStringLiteral("inout"), QStringLiteral("g.billdate"), f->BeginDate, f->EndDate));
        return w;
    };
    d.dates = [f] { return std::pair(f->BeginDate, f->EndDate); };
    // The running balances follow this order, and rowid settles ties within a bill, so the same
    // rows give the same balances each time.
    d.orderBy = QStringLiteral("order by g.billid, g.orderid, g.rowid");
    // Inbound rows fill 8 to 10, outbound rows 11 to 13 with the signs turned.
    d.columns = {
        {"单据日期", "billdate", 80},
        {"单据编号", "billcode", 120},
        {"单据类型", "billtype", 80, ListFormat::BillType},
        {"单据摘要", "summary", 100},
        {"往来单位", "bname", 100},
        {"商品名称", "fullname", 100},
        {"规格", "standard", 60},
        {"入库数量", [in](const plat::Row& r) { return in(r) ? amount(r.num("qty")) : QString(); }, 70},
        {"入库成本价", [in](const plat::Row& r) { return in(r) ? FormatPrice(r.str("costprice")) : QString(); }, 70,
         true},
        {"入库金额", [in](const plat::Row& r) { return in(r) ? FormatPrice(amount(r.num("costtotal"))) : QString(); },
         80, true},
        {"出库数量", [in](const plat::Row& r) { return in(r) ? QString() : amount(-r.num("qty")); }, 70},
        {"出库成本价", [in](const plat::Row& r) { return in(r) ? QString() : FormatPrice(r.str("costprice")); }, 70,
         true},
        {"出库金额", [in](const plat::Row& r) { return in(r) ? QString() : amount(-r.num("costtotal")); }, 80, true},
        {"库存余量", "", 70},
        {"库存金额", "", 80},
        {"billid", "", 0},
    };
    d.colCount = 17;
    d.numberWidth = 40;
    // Columns count from 1 after the row number, so billid, the sixteenth entry above, is column
    // 16; the type in 17 has no entry there.
    d.idCol = 16;
    d.typeCol = 17;
    d.redCol = 29;
    d.redFilter = QStringLiteral("coalesce(i.redword,0)=0"); // rows without a bill count as not red
    d.redItems = {QStringLiteral("全部显示"), QStringLiteral("不显示红冲单据")};
    d.emptyNotice = QStringLiteral("该时间段内没有明细单据！");
    d.empty = EmptyResult::ClosedAtOpening;
    // Each entry pairs the figure a row adds with the present stock it is worked back from. With
    // 50 in stock now and movements of 20 and -5 since the first date, the opening is 50 - 15 = 35
    // and the rows show 55 and 50.
    d.balances = {
        {14, QStringLiteral("qty"), stock("qty"), QStringLiteral("inout"), QStringLiteral("qty"),
         [prefixes] { return prefixes(QString()); }, ListFormat::Price},
        {15, QStringLiteral("costtotal"), stock("total"), QStringLiteral("inout"), QStringLiteral("costtotal"),
         [prefixes] { return prefixes(QString()); }, ListFormat::Amount, true},
    };
    d.openingName = "labQty";
    d.openingCaption = QStringLiteral("此前余量：");
    d.labels = {{"labPtype", "商        品：            "}, {"LabKtype", "当前仓库："}};
    d.twoLines = true;
    d.buttons = {{"btnShowBill", "查看单据&S", ListButtonRole::Open},
                 {"btnPrint", "打印&P", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close}};
    d.widthKey = QStringLiteral("goodsstocksdetail");
    d.hideFrom = 16;
    d.printKey = QStringLiteral("GoodsStockDetail");
    d.printPairs = {{QStringLiteral("查询时间"), "LabDate"},
                    {QStringLiteral("商品"), "labPtype"},
                    {QStringLiteral("此前余量"), "labQty"},
                    {QStringLiteral("当前仓库"), "LabKtype"}};
    return d;
}

} // namespace

TGoodsStockDetailFrm::TGoodsStockDetailFrm(QWidget* parent) : TBillRowListFrm(parent, ledgerDesc(this))
{
    setObjectName(QStringLiteral("TGoodsStockDetailFrm"));
    labPtype = label("labPtype");
    LabKtype = label("LabKtype");
    labQty = label("labQty");
    btnShowBill = button("btnShowBill");
    btnPrint = button("btnPrint");
    btnClose = button("btnClose");
}

void TGoodsStockDetailFrm::Loaded()
{
    // The arguments are positions in d.balances, quantity first and amount second, so reordering
    // that list would swap these fields.
    OpeningQty = openingBalance(0);
    OpeningTotal = openingBalance(1);
}

void ShowStockLedger(QWidget* owner, const StockLedgerRequest& request)
{
    // The window lives on the stack and ends with this call. Its fields are set before
    // ShowBillRowList because the query is built from them.
    TGoodsStockDetailFrm f(owner);
    f.KtypeId = request.ktypeId;
    f.PtypeId = request.ptypeId;
    f.BeginDate = request.beginDate;
    f.EndDate = request.endDate;
    f.LabKtype->setText(request.ktypeLabel);
    f.labPtype->setText(request.ptypeLabel);
    ShowBillRowList(f);
}
