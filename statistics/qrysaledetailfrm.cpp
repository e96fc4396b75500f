/*
 * Lists sales lines from inout joined to their bills, with profit and rate worked out in SQL, and
 * lets the user group them by a column. The base list is driven by a descriptor whose lambdas read
 * the window's Condition at load time, so a new condition is stored first and LoadList is called
 * after it. Loaded then drops the grouping, refreshes the filter labels and decides again whether
 * the left columns stay frozen. The menu handlers share popupCol_, the last column pointed at.
 */
#include "statistics/qrysaledetailfrm.h"

#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/sqlfrag.h"
#include "platform/ui.h"
#include "query/conditionfrm.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

const QColor kSumColor(0xFF, 0x00, 0xFF); // fuchsia

// A prefix test as the condition dialog's codes ask; an empty code still
// leaves out rows without the column.
plat::Sql saleDetailPrefix(const QString& column, const QString& code)
{
    if (code.isEmpty()) return plat::Sql(column + QStringLiteral(" is not null"));
    return plat::Sql::subtree(column, code);
}

// The statement reads the window's condition; it runs only once the window is built.
BillRowListDesc saleDetailDesc(const TQrySaleDetailFrm* f)
{
    // This runs while the base class is being constructed, before f->Condition exists. The pointer
    // may be stored here, but the condition may be read only inside the lambdas.
    BillRowListDesc d;
    d.caption = QStringLiteral("销售明细统计");
    d.size = QSize(1280, 640);
    d.select = [f] {
        // Outgoing goods are negative in inout, so the signs are turned for display. A line with
        // qty -2, total -100 and costtotal -60 shows 2, 100 and 60, a profit of -60+100=40 and a
        // rate of 40/100=0.4. A zero total gives rate 0 instead of a division by zero.
        plat::Sql sql(QStringLiteral(
            "select b.fullname as bname, e.fullname as ename, e2.fullname as ename2, n.billtype, n.billcode, "
            "n.billdate, p.usercode as pcode, p.fullname as pname, p.standard, p.type, p.unit1, p.area, "
            "k.fullname as kname, n.billid, n.redword, -i.qty as qty, i.price, -i.total as total, i.costprice, "
            "-i.costtotal as costtotal, i.costtotal-i.total as lr, "
            "case when i.total=0 then 0 else (i.costtotal-i.total)/-i.total end as lrl from "));
        // The bill types are a condition on the bill.
        const plat::Sql& types = f->Condition.billTypes;
        // The fragment is applied in a subselect over billindex alone, so a bare column name in it
        // cannot clash with the tables joined below.
        if (!types.isEmpty()) {
            sql.append(QStringLiteral("(select * from billindex where "));
            sql.append(types);
            sql.append(QStringLiteral(") n"));
        } else {
            sql.append(QStringLiteral("billindex n"));
        }
        // The master tables are left-joined and the filters test the codes in n and i, so a line
        // whose partner or goods record is missing still appears, with an empty name.
        sql.append(QStringLiteral(" join inout i on n.billid=i.billid left join b_btype b on b.typeid=n.btypeid "
                                  "left join b_ptype p on p.typeid=i.ptypeid left join b_ktype k on k.typeid=i.ktypeid "
                                  "left join b_employee e on e.typeid=n.etypeid "
                                  "left join b_employee e2 on e2.typeid=n.etypeid2"));
        return sql;
    };
    d.where = [f] {
        const QueryCondition& c = f->Condition;
        plat::Sql w(QStringLiteral("n.redword=0"));
        w.andWhere(saleDetailPrefix(QStringLiteral("n.btypeid"), c.btypeId));
        w.andWhere(saleDetailPrefix(QStringLiteral("n.etypeid"), c.etypeId));
        w.andWhere(saleDetailPrefix(QStringLiteral("n.etypeid2"), c.etype2Id));
        w.andWhere(saleDetailPrefix(QStringLiteral("n.ktypeid"), c.ktypeId));
        w.andWhere(saleDetailPrefix(QStringLiteral("i.ptypeid"), c.ptypeId));
        w.andWhere(
            AppDb().rangeCondition(QStringLiteral("billindex"), QStringLiteral("n.billdate"), c.beginDate, c.endDate));
        return w;
    };
    d.dates = [f] { return std::pair(f->Condition.beginDate, f->Condition.endDate); };
    // i.rowid comes last as a tie-break, so lines alike in date, bill and names keep a fixed
    // order.
    d.orderBy = QStringLiteral("order by n.billdate, n.billcode, p.fullname, b.fullname, i.rowid");
    // The first entry is grid column 1, as column 0 holds the row numbers. The Col constants count
    // the same way: "qty" is the 14th entry and ColQty is 14. Inserting or moving an entry means
    // changing those constants and the literal 6 in Opening.
    d.columns = {
        {"单据日期", "billdate", -1, ListFormat::Date},
        {"单据类型", "billtype", -1, ListFormat::BillType},
        {"单据编号", "billcode"},
        {"仓库名称", "kname"},
        {"经手人", "ename"},
        {"", "ename2"}, // Etype2Caption
        {"单位名称", "bname"},
        {"商品编号", "pcode"},
        {"商品名称", "pname"},
        {"规格", "standard"},
        {"型号", "type"},
        {"单位", "unit1"},
        {"产地", "area"},
        {"数量", "qty", -1, ListFormat::Amount},
        {"单价", "price", -1, ListFormat::Price},
        {"金额", "total", -1, ListFormat::Amount},
        {"成本单价", "costprice", -1, ListFormat::Price},
        {"成本金额", "costtotal", -1, ListFormat::Amount},
        {"毛利额", "lr", -1, ListFormat::Amount},
        {"毛利率", "lrl", -1, ListFormat::Amount},
    };
    d.colCount = TQrySaleDetailFrm::ColCount;
    // The 20 listed columns end at 20. The bill id and type follow in 21 and 22, hidden but still
    // in the grid for opening the bill.
    d.hideFrom = TQrySaleDetailFrm::ColBillId;
    d.idCol = TQrySaleDetailFrm::ColBillId;
    d.typeCol = TQrySaleDetailFrm::ColBillType;
    d.redRows = false;
    d.statusTotals = {{QStringLiteral("合计"), -1},
                      {QStringLiteral("数量合计："), TQrySaleDetailFrm::ColQty},
                      {QStringLiteral("金额合计："), TQrySaleDetailFrm::ColAmount}};
    // The constructor fetches these labels, and the buttons below, by the same names, so a rename
    // must be made in both places.
    d.labels = {{"LabKtype", "仓        库："},
                {"LabBtype", "往来单位："},
                {"LabEtype", "经手人："},
                {"LblEtype2", ""},
                {"LabEtype2", ""},
                {"LblPtype", "商        品："}};
    // The condition button has no role here, so the constructor connects its click itself.
    d.buttons = {{"btnQueryCondition", "查询条件&S"},
                 {"btnPrint", "打印&P", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close},
                 {"btnShowBill", "查看单据&S", ListButtonRole::Open}};
    d.widthKey = QStringLiteral("qrysaledetail");
    d.printKey = QStringLiteral("SaleDetail");
    return d;
}

} // namespace

TQrySaleDetailFrm::TQrySaleDetailFrm(QWidget* parent, const QueryCondition& cond)
    : TBillRowListFrm(parent, saleDetailDesc(this)), Condition(cond)
{
    setObjectName(QStringLiteral("TQrySaleDetailFrm"));
    LabKtype = label("LabKtype");
    LabBtype = label("LabBtype");
    LabEtype = label("LabEtype");
    LblEtype2 = label("LblEtype2");
    LabEtype2 = label("LabEtype2");
    LblPtype = label("LblPtype");
    btnQueryCondition = button("btnQueryCondition");
    btnPrint = button("btnPrint");
    btnClose = button("btnClose");
    btnShowBill = button("btnShowBill");
    LabDate->hide(); // the period goes only to the printout
    for (const char* name : {"stb1", "stb2"})
        if (auto* l = findChild<QLabel*>(QString::fromLatin1(name))) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
    // Both ends are included: columns 14 to 22, from the quantity through the hidden bill type.
    for (int c = ColQty; c <= ColBillType; ++c)
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    connect(btnQueryCondition, &QPushButton::clicked, this, Guarded([this] { QueryConditionClick(); }));

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    N1 = pm1->addAction(QStringLiteral("分组"), this, Guarded([this] { GroupClick(); }));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = pm1->addAction(QStringLiteral("取消分组"), this, Guarded([this] { UngroupClick(); }));
    N2->setObjectName(QStringLiteral("N2"));
    pm1->addSeparator();
    N4 = pm1->addAction(QStringLiteral("全部折叠"), this, [this] { sg->setGroupsExpanded(false); });
    N4->setObjectName(QStringLiteral("N4"));
    N5 = pm1->addAction(QStringLiteral("全部展开"), this, [this] { sg->setGroupsExpanded(true); });
    N5->setObjectName(QStringLiteral("N5"));
    // Folding makes sense only while rows are grouped; GroupClick enables both actions and
    // UngroupClick disables them again.
    N4->setEnabled(false);
    N5->setEnabled(false);
    sg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sg, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // columnAt and rowAt count without the fixed part, so it is added to get grid positions. A
        // miss must stay -1: with one fixed column, -1+1 would pass for column 0.
        const int col = sg->columnAt(p.x()), row = sg->rowAt(p.y());
        PopupAt(col < 0 ? -1 : col + sg->fixedCols(), row < 0 ? -1 : row + sg->fixedRows(),
                sg->viewport()->mapToGlobal(p));
    });
    // The row numbers are column 0.
    QHeaderView* numbers = sg->verticalHeader();
    numbers->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(numbers, &QWidget::customContextMenuRequested, this, [this, numbers](const QPoint& p) {
        const int row = numbers->logicalIndexAt(p);
        PopupAt(0, row < 0 ? -1 : row + sg->fixedRows(), numbers->viewport()->mapToGlobal(p));
    });
}

bool TQrySaleDetailFrm::Opening()
{
    // Column 6 is the "ename2" entry, left untitled in the descriptor because its caption comes
    // from the main window.
    sg->setCell(6, 0, MainFrm->Etype2Caption);
    return true;
}

void TQrySaleDetailFrm::Loaded()
{
    // A new load starts ungrouped: the rows were replaced.
    UngroupClick();
    // The blanks only space the labels apart on screen; PrintPairs trims them off.
    const QString blanks = Spaces(4);
    LabBtype->setText(Condition.btypeName + blanks);
    LabKtype->setText(Condition.ktypeName + blanks);
    LabEtype->setText(Condition.etypeName + blanks);
    LabEtype2->setText(Condition.etype2Name + blanks);
    LblPtype->setText(Condition.ptypeName + blanks);
    LblEtype2->setText(MainFrm->Etype2Caption + QStringLiteral(":"));
    freezeGoods();
}

// Freezes columns 1 to 9 only if 240 pixels remain beside them. If they add up to 720, a viewport
// of 960 freezes them and one of 959 freezes none.
void TQrySaleDetailFrm::freezeGoods()
{
    // The scrolling part keeps room for quantity, price and amount.
    constexpr int kFiguresRoom = 240;
    int frozen = 0;
    for (int c = 1; c <= ColGoodsName; ++c)
        frozen += sg->colWidth(c);
    sg->setFrozen(0, frozen + kFiguresRoom <= sg->viewport()->width() ? ColGoodsName : 0);
}

void TQrySaleDetailFrm::resizeEvent(QResizeEvent* e)
{
    TBillRowListFrm::resizeEvent(e);
    // Resizing can cross the limit in either direction, so the choice is made anew each time.
    freezeGoods();
}

void TQrySaleDetailFrm::PopupAt(int col, int row, const QPoint& global)
{
    // A click outside the cells keeps the earlier column, so the menu still offers that one.
    // Before the first hit popupCol_ is -1, and the caption falls back to the heading of column 0.
    if (col >= 0 && row >= 0) popupCol_ = col;
    N1->setText(QStringLiteral("按【") + sg->cell(std::max(popupCol_, 0), 0) + QStringLiteral("】分组"));
    pm1->popup(global);
}

void TQrySaleDetailFrm::GroupClick()
{
    // An empty first cell, the bill date, means the list has no rows to group.
    if (sg->cell(1, 1).isEmpty() || popupCol_ < 0) return;
    N1->setEnabled(false);
    // The sums stay on their meaning, whichever column is grouped.
    plat::StringGrid::Grouping g;
    // Unit prices and the rate are left out, since adding them up gives no meaningful figure.
    g.sumCols = {ColQty, ColAmount, ColCost, ColProfit};
    g.showCount = true;
    g.sumColor = kSumColor;
    g.underline = true;
    if (popupCol_ > 0) sg->groupBy(popupCol_, g);
    N4->setEnabled(true);
    N5->setEnabled(true);
}

// Also runs from Loaded and QueryConditionClick, so it must work when nothing is grouped. It
// brings the menu back to its ungrouped state together with the grid.
void TQrySaleDetailFrm::UngroupClick()
{
    sg->ungroup();
    N1->setEnabled(true);
    N4->setEnabled(false);
    N5->setEnabled(false);
}

void TQrySaleDetailFrm::QueryConditionClick()
{
    const std::optional<QueryCondition> c = RunSaleDetailCondition(this);
    // Cancelling leaves the condition, the rows and the grouping as they were.
    if (!c) return;
    Condition = *c;
    UngroupClick();
    LoadList();
}

std::vector<std::pair<QString, QString>> TQrySaleDetailFrm::PrintPairs() const
{
    // The names come from the labels as last loaded. The period comes from Condition, because its
    // label is hidden.
    return {{QStringLiteral("仓库"), LabKtype->text().trimmed()},
            {QStringLiteral("单位"), LabBtype->text().trimmed()},
            {QStringLiteral("经手人"), LabEtype->text().trimmed()},
            {MainFrm->Etype2Caption, LabEtype2->text().trimmed()},
            {QStringLiteral("商品"), LblPtype->text().trimmed()},
            {QStringLiteral("查询时间"),
             QStringLiteral("从") + Condition.beginDate + QStringLiteral(" 至 ") + Condition.endDate}};
}

void TQrySaleDetailFrm::done(int r)
{
    // This has to come before the base call, which saves the column widths.
    sg->ungroup(); // the grouped column's width is saved, not its 0
    TBillRowListFrm::done(r);
}

std::optional<QueryCondition> RunSaleDetailCondition(QWidget* parent)
{
    // Serves both the menu command, before a window exists, and the window's own condition button.
    // Without a confirmed answer the result is empty.
    TLongQueryConditionFrm dlg(parent);
    dlg.QueryMode = QStringLiteral("sale");
    return RunQueryCondition(dlg);
}
