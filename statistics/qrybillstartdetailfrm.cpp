/*
 * Lists the bill lines behind one row of a purchase or sales statistic. ShowStatDetailList copies
 * the request into the window, and FormShow then loads it through Opening and the callbacks of
 * detailDesc. The entry of kStartModes for the mode decides the titles, the line table and the
 * dimension drilled into. In that dimension DrillId takes the place of the condition's id; the
 * other dimensions and the dates come from Condition.
 */
#include "statistics/qrybillstartdetailfrm.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "common/querywindows.h"
#include "common/rights.h"
#include "platform/sqlfrag.h"
#include "platform/ui.h"
#include "platform/utf8.h"

#include <QLabel>

namespace {

// Grid positions, one higher than the index in d.columns. ColRed is the last of the 30 columns and
// lies beyond the listed entries.
enum Col { ColEtype2 = 9, ColQty = 10, ColBillId = 16, ColBillType = 17, ColRed = 29, ColCount = 30 };

// The drilled dimensions, in the order of the prefix tests.
enum Dim { DimB = 0, DimE, DimE2, DimK, DimP };

// One statistic that can be drilled into. dim and nameCol have to mean the same dimension: DimP
// goes with column 5, where the goods name stands. purchase chooses inout with cost figures,
// otherwise salebill with sale figures.
struct StartMode {
    const char* mode;
    const char* caption; // after Etype2Caption for the second employee
    const char* searchType;
    const char* qtyTitle;
    const char* printKey;
    bool purchase;
    Dim dim;
    int nameCol;
};

const StartMode kStartModes[] = {
    {"ptypebuy", "商品进货统计明细账", "商品名称:  ", "进货数量", "QryBillStat_PtypeBuy", true, DimP, 5},
    {"btypebuy", "单位进货统计明细账", "单位名称:  ", "进货数量", "QryBillStat_BtypeBuy", true, DimB, 7},
    {"ptypesale", "商品销售排行榜明细账", "商品名称:  ", "销售数量", "QryBillStat_PtypeSale", false, DimP, 5},
    {"btypesale", "客户销售统排行榜明细账", "单位名称:  ", "销售数量", "QryBillStat_BtypeSale", false, DimB, 7},
    {"etypesale", "职员销售排行榜明细账", "职员名称:  ", "销售数量", "QryBillStat_EtypeSale", false, DimE, 8},
    {"ktypesale", "仓库销售排行榜明细账", "仓库名称:  ", "销售数量", "QryBillStat_KtypeSale", false, DimK, 6},
    {"etypesale2", "业务排行榜明细账", "：  ", "销售数量", "QryBillStat_EtypeSale2", false, DimE2, 9},
};

// Compares exactly, case included, and gives null for an unknown mode. The select and where
// callbacks use the result untested, so they rely on Opening having turned such a mode away.
const StartMode* findMode(const QString& m)
{
    for (const StartMode& x : kStartModes)
        if (m == QLatin1String(x.mode)) return &x;
    return nullptr;
}

// A prefix test; an empty prefix still leaves out rows without the column.
plat::Sql startPrefix(const QString& column, const QString& code)
{
    if (code.isEmpty()) return plat::Sql(column + QStringLiteral(" is not null"));
    return plat::Sql::subtree(column, code);
}

BillRowListDesc detailDesc(const TQryBillStartDetailFrm* f)
{
    BillRowListDesc d;
    d.select = [f] {
        const StartMode& m = *findMode(f->DetailMode);
        const bool onLine = f->DetailMode == QLatin1String("btypebuy");
        // The drilled dimension's column shows the name handed over, blanks
        // and all; the others the names of the line.
        plat::Sql sql(QStringLiteral("select i.billid, i.billdate, i.billcode, i.billtype, i.summary"));
        const std::pair<int, const char*> names[] = {{5, "p.fullname as pname"},
                                                     {6, "k.fullname as kname"},
                                                     {7, "b.fullname as bname"},
                                                     {8, "e.fullname as ename"},
                                                     {9, "e2.fullname as ename2"}};
        for (const auto& [col, name] : names) {
            // The alias is the last word of the entry: "k.fullname as kname" becomes ", ? as
            // kname" when the warehouse is drilled, so the column finds its field under the same
            // name either way.
            const QString n = QString::fromLatin1(name);
            if (col == m.nameCol)
                sql.append(QStringLiteral(", ? as ") + n.mid(n.lastIndexOf(QLatin1Char(' ')) + 1), {f->DrillName});
            else
                sql.append(QStringLiteral(", ") + n);
        }
        // A line of the bill's own direction (purchase: into the warehouse;
        // sale: a sale bill) fills column 10, the others column 11; a bill
        // without lines counts 0.
        const QString own = m.purchase ? QStringLiteral("coalesce(g.qty,0)>0") : QStringLiteral("i.billtype=?");
        const plat::Params ownValues = m.purchase ? plat::Params{} : plat::Params{BillTypeCode(btSaleBill)};
        // The test stands in two columns, so its value is bound twice. Values have to be appended
        // in the order of their question marks.
        sql.append(QStringLiteral(", case when %1 then abs(coalesce(g.qty,0)) end as ownqty").arg(own), ownValues);
        sql.append(QStringLiteral(", case when %1 then null else abs(coalesce(g.qty,0)) end as backqty").arg(own),
                   ownValues);
        sql.append(m.purchase ? QStringLiteral(", abs(coalesce(g.costtotal,0)) as amount, g.costprice as price, ")
                              : QStringLiteral(", abs(coalesce(g.total,0)) as amount, g.price, "));
        sql.append(QStringLiteral("i.redword from "));
        // The bill types test the bill, or the journal line in "btypebuy".
        const plat::Sql& types = f->Condition.billTypes;
        // The condition is put into a subselect, where only one table is in scope. Joined
        // directly, a column name without prefix, such as billtype, could mean the bill or the
        // line.
        if (!onLine && !types.isEmpty()) {
            sql.append(QStringLiteral("(select * from billindex where "));
            sql.append(types);
            sql.append(QStringLiteral(")"));
        } else {
            sql.append(QStringLiteral("billindex"));
        }
        sql.append(QStringLiteral(" i left join "));
        if (onLine && !types.isEmpty()) {
            sql.append(QStringLiteral("(select * from inout where "));
            sql.append(types);
            sql.append(QStringLiteral(")"));
        } else {
            sql.append(m.purchase ? QStringLiteral("inout") : QStringLiteral("salebill"));
        }
        sql.append(QStringLiteral(" g on g.billid=i.billid left join b_ptype p on p.typeid=g.ptypeid "
                                  "left join b_ktype k on k.typeid=i.ktypeid left join b_btype b on b.typeid=i.btypeid "
                                  "left join b_employee e on e.typeid=i.etypeid "
                                  "left join b_employee e2 on e2.typeid=i.etypeid2"));
        return sql;
    };
    d.where = [f] {
        const StartMode& m = *findMode(f->DetailMode);
        // Only "btypebuy" tests partner, employees, warehouse and date on the line; the other
        // modes test them on the bill. The goods id is read from the line in both cases.
        const QString t = f->DetailMode == QLatin1String("btypebuy") ? QStringLiteral("g.") : QStringLiteral("i.");
        const QueryCondition& c = f->Condition;
        // Both arrays follow the order of Dim, since the loop below indexes them with it. In
        // "ptypebuy", for example, DimP compares g.ptypeid with DrillId, while the other four use
        // the ids of the condition.
        const QString query[] = {c.btypeId, c.etypeId, c.etype2Id, c.ktypeId, c.ptypeId};
        const QString columns[] = {t + QStringLiteral("btypeid"), t + QStringLiteral("etypeid"),
                                   t + QStringLiteral("etypeid2"), t + QStringLiteral("ktypeid"),
                                   QStringLiteral("g.ptypeid")};
        plat::Sql where;
        for (int dim = DimB; dim <= DimP; ++dim)
            where.andWhere(startPrefix(columns[dim], dim == m.dim ? f->DrillId : query[dim]));
        where.andWhere(
            AppDb().rangeCondition(t == QLatin1String("g.") ? QStringLiteral("inout") : QStringLiteral("billindex"),
                                   t + QStringLiteral("billdate"), c.beginDate, c.endDate));
        // Posted bills are most of the book: read in bill order, so the
        // lines come in the list's order without a sort.
        where.andWhere(plat::Sql(QStringLiteral("+i.ifcheck=1")));
        return where;
    };
    d.dates = [f] { return std::pair(f->Condition.beginDate, f->Condition.endDate); };
    d.orderBy = QStringLiteral("order by i.billid, g.rowid");
    // The titles of columns 9 and 10 are blank here because Opening sets them. The two empty
    // entries take up columns 14 and 15, so that billid lands in column 16 and billtype in 17, as
    // the enum says.
    d.columns = {
        {"单据日期", "billdate", -1, ListFormat::Date},
        {"单据编号", "billcode"},
        {"单据类型", "billtype", -1, ListFormat::BillType},
        {"单据摘要", "summary"},
        {"商品名称", "pname"},
        {"仓库名称", "kname"},
        {"往来单位", "bname"},
        {"经手人", "ename"},
        {"", "ename2"}, // Etype2Caption
        {"", "ownqty", -1, ListFormat::NumberOrBlank},
        {"退货数量", "backqty", -1, ListFormat::NumberOrBlank},
        {"单价", "price", -1, ListFormat::NumberOrBlank, true},
        {"金额", "amount", -1, ListFormat::Number, true},
        {},
        {},
        {"billid", "billid"},
        {"billtype", "billtype"},
    };
    d.colCount = ColCount;
    d.numberWidth = 40;
    d.hideFrom = ColBillId;
    d.idCol = ColBillId;
    d.typeCol = ColBillType;
    d.redCol = ColRed;
    d.redItems = {QStringLiteral("全部显示"), QStringLiteral("不显示红冲单据")};
    d.emptyNotice = QStringLiteral("该时间段内没有明细单据！");
    d.empty = EmptyResult::Kept;
    d.enterOpens = true;
    d.labels = {{"LblSearchType", "", "商        品：                 "}, {"LblSearchname", "", "商品名称   "}};
    d.buttons = {{"btnShowBill", "查看单据&S", ListButtonRole::Open},
                 {"btnPrint", "打印&P", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close}};
    d.widthKey = QStringLiteral("qrybillstartdetail");
    return d;
}

} // namespace

TQryBillStartDetailFrm::TQryBillStartDetailFrm(QWidget* parent) : TBillRowListFrm(parent, detailDesc(this))
{
    setObjectName(QStringLiteral("TQryBillStartDetailFrm"));
    LblSearchType = label("LblSearchType");
    LblSearchname = label("LblSearchname");
    btnShowBill = button("btnShowBill");
    btnPrint = button("btnPrint");
    btnClose = button("btnClose");
}

// Fills in what depends on the mode before the list is loaded, and returns false for an unknown
// mode. For the second employee the configured caption is put in front of the label and the window
// title, whose table entries hold only the rest of the text.
bool TQryBillStartDetailFrm::Opening()
{
    sg->setCell(ColEtype2, 0, MainFrm->Etype2Caption);
    const StartMode* m = findMode(DetailMode);
    if (!m) return false;
    sg->setCell(ColQty, 0, u8(m->qtyTitle));
    const bool second = m->dim == DimE2;
    LblSearchType->setText(second ? MainFrm->Etype2Caption + u8(m->searchType) : u8(m->searchType));
    LblSearchname->setText(DrillName);
    setWindowTitle(second ? MainFrm->Etype2Caption + u8(m->caption) : u8(m->caption));
    return true;
}

// Only the purchase modes select cost price and cost total, so only they depend on RightLookCost;
// the sales modes show the sale price.
bool TQryBillStartDetailFrm::CostsHidden() const
{
    const StartMode* m = findMode(DetailMode);
    return m && m->purchase && !HasRight(RightLookCost);
}

// Each mode has a print key of its own; an unknown mode gives an empty one.
QString TQryBillStartDetailFrm::PrintKey() const
{
    const StartMode* m = findMode(DetailMode);
    return m ? u8(m->printKey) : QString();
}

// The name handed over ends in blanks meant for the screen, so it is trimmed for the print.
std::vector<std::pair<QString, QString>> TQryBillStartDetailFrm::PrintPairs() const
{
    return {{QStringLiteral("查询时间"), LabDate->text().trimmed()},
            {LblSearchType->text(), LblSearchname->text().trimmed()}};
}

// The window lives on the stack and is gone once the modal run ends.
void ShowStatDetailList(QWidget* parent, const StatDetailRequest& request)
{
    TQryBillStartDetailFrm f(parent);
    // These four fields have to be set before FormShow, because Opening and the SQL callbacks read
    // them.
    f.DetailMode = request.mode;
    f.DrillId = request.drillId;
    f.DrillName = request.drillName;
    f.Condition = request.condition;
    // If loading fails, the window is not run at all.
    if (!RunGuarded([&] { f.FormShow(); })) return;
    // With the focus in the grid, Enter can open the current bill at once.
    f.sg->setFocus();
    plat::ui::execModal(&f);
}
