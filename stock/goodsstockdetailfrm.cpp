#include "stock/goodsstockdetailfrm.h"

#include "common/billwindows.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "query/ledgerdetail.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/querywindows.h"
#include "common/rights.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

enum Col {
    ColNo = 0,
    ColDate,
    ColCode,
    ColType,
    ColSummary,
    ColPartner,
    ColGoods,
    ColStandard,
    ColInQty,
    ColInPrice,
    ColInTotal,
    ColOutQty,
    ColOutPrice,
    ColOutTotal,
    ColBalQty,
    ColBalTotal,
    ColBillId,
    ColCount
};

const char* const kTitles[ColCount] = {"序号",       "单据日期", "单据编号", "单据类型",   "单据摘要", "往来单位",
                                       "商品名称",   "规格",     "入库数量", "入库成本价", "入库金额", "出库数量",
                                       "出库成本价", "出库金额", "库存余量", "库存金额",   "billid"};
const int kWidths[ColCount] = {40, 80, 120, 80, 100, 100, 100, 60, 70, 70, 80, 70, 70, 80, 70, 80, 0};

const QString kWidthKey = QStringLiteral("goodsstocksdetail");

QPushButton* makeButton(const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The warehouse and goods prefixes on a statement's journal or stock rows.
plat::Sql prefixes(const QString& k, const QString& p, const QString& kCol, const QString& pCol)
{
    plat::Sql w = plat::Sql::subtree(kCol, k);
    w.andWhere(plat::Sql::subtree(pCol, p));
    return w;
}

} // namespace

TGoodsStockDetailFrm::TGoodsStockDetailFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TGoodsStockDetailFrm"));
    setWindowTitle(QStringLiteral("库存商品明细账"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(860, 600);

    labPtype = new QLabel;
    labPtype->setObjectName(QStringLiteral("labPtype"));
    LabKtype = new QLabel;
    LabKtype->setObjectName(QStringLiteral("LabKtype"));
    LabDate = new QLabel;
    LabDate->setObjectName(QStringLiteral("LabDate"));
    labQty = new QLabel;
    labQty->setObjectName(QStringLiteral("labQty"));
    CbSearchType = new QComboBox;
    CbSearchType->setObjectName(QStringLiteral("CbSearchType"));
    CbSearchType->addItems({QStringLiteral("全部显示"), QStringLiteral("不显示红冲单据")});
    btnShowBill = makeButton(QStringLiteral("查看单据&S"), "btnShowBill");
    btnPrint = makeButton(QStringLiteral("打印&P"), "btnPrint");
    btnClose = makeButton(QStringLiteral("关闭&X"), "btnClose");

    sg = new plat::StringGrid;
    sg->setObjectName(QStringLiteral("sg"));
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setColCount(ColCount);
    sg->setRowCount(2);

    const LedgerControls controls{CbSearchType, btnShowBill, btnPrint, btnClose, sg};
    WireLedger(
        this, controls, [this] { ShowBill(); }, [this] { PrintClick(); }, [this] { LoadList(); });

    auto* line1 = new QHBoxLayout;
    line1->addWidget(new QLabel(QStringLiteral("商        品：            ")));
    line1->addWidget(labPtype);
    line1->addWidget(new QLabel(QStringLiteral("当前仓库：")));
    line1->addWidget(LabKtype);
    line1->addWidget(new QLabel(QStringLiteral("过滤红冲:  ")));
    line1->addWidget(CbSearchType);
    line1->addStretch();
    auto* v = new QVBoxLayout(this);
    v->addLayout(line1);
    v->addLayout(LedgerBalanceLine(LabDate, QStringLiteral("此前余量："), labQty, controls));
    v->addWidget(sg);
}

bool TGoodsStockDetailFrm::FormShow()
{
    for (int c = 0; c < ColCount; ++c) {
        sg->setCell(c, 0, QString::fromUtf8(kTitles[c]));
        sg->setColWidth(c, kWidths[c]);
    }
    LoadColWidths(sg, kWidthKey);
    sg->setColWidth(ColBillId, 0);
    LabDate->setText(LedgerDatesText());
    LoadList();
    return !sg->cell(ColDate, 1).isEmpty();
}

int TGoodsStockDetailFrm::LoadList()
{
    ResetLedgerGrid(sg);
    types_.clear();
    red_.clear();
    const QString& b = MainFrm->QueryBeginDate;
    const QString& e = MainFrm->QueryEndDate;

    // Opening balance: the current stock less every movement from the begin
    // date on (later ones and red bills included), so the balance after the
    // last listed row is the stock at the end of the end date.
    plat::Sql opening(QStringLiteral("select (select coalesce(sum(qty),0) from goodsstocks where "));
    opening.append(prefixes(KtypeId, PtypeId, QStringLiteral("ktypeid"), QStringLiteral("ptypeid")));
    opening.append(QStringLiteral(") - (select coalesce(sum(qty),0) from inout where "));
    opening.append(prefixes(KtypeId, PtypeId, QStringLiteral("ktypeid"), QStringLiteral("ptypeid")));
    opening.append(QStringLiteral(" and billdate>=?) as qty, (select coalesce(sum(total),0) from goodsstocks where "),
                   {b});
    opening.append(prefixes(KtypeId, PtypeId, QStringLiteral("ktypeid"), QStringLiteral("ptypeid")));
    opening.append(QStringLiteral(") - (select coalesce(sum(costtotal),0) from inout where "));
    opening.append(prefixes(KtypeId, PtypeId, QStringLiteral("ktypeid"), QStringLiteral("ptypeid")));
    opening.append(QStringLiteral(" and billdate>=?) as total"), {b});
    const plat::Row o = dm->adocon.query(opening).first();
    OpeningQty = o.num("qty");
    OpeningTotal = o.num("total");
    labQty->setText(plat::num::numberText(OpeningQty));

    // The movements with their running balance, summed in order of bill
    // and line.
    plat::Sql list(QStringLiteral(
        "select i.billid, g.billdate, i.billcode, coalesce(i.billtype, g.billtype) as billtype, i.summary, "
        "p.fullname, p.standard, p.area, g.qty, g.costprice, g.costtotal, g.ptypeid, "
        "coalesce(i.redword,0) as redword, b.fullname as bname, "
        "sum(g.qty) over w as balqty, sum(g.costtotal) over w as baltotal "
        "from inout g left join billindex i on i.billid=g.billid "
        "left join b_ptype p on p.typeid=g.ptypeid left join b_btype b on b.typeid=g.btypeid where "));
    list.append(prefixes(KtypeId, PtypeId, QStringLiteral("g.ktypeid"), QStringLiteral("g.ptypeid")));
    list.append(QStringLiteral(" and g.billdate between ? and ?"), {b, e});
    AppendRedFilter(list, CbSearchType);
    list.append(QStringLiteral(" window w as (order by g.billid, g.orderid, g.rowid "
                               "rows between unbounded preceding and current row) "
                               "order by g.billid, g.orderid, g.rowid"));
    const plat::Rows rows = dm->adocon.query(list);
    if (rows.empty()) {
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("该时间段内没有明细单据！"));
        return 0;
    }

    const bool costs = HasRight(RightLookCost);
    const QString star = QStringLiteral("*");
    sg->setRowCount(rows.count() + 1);
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        const int row = i + 1;
        const double qty = r.num("qty");
        const double total = r.num("costtotal");
        sg->setCell(ColNo, row, QString::number(row));
        sg->setCell(ColDate, row, r.str("billdate"));
        sg->setCell(ColCode, row, r.str("billcode"));
        sg->setCell(ColType, row, BillTypeName(r.str("billtype")));
        sg->setCell(ColSummary, row, r.str("summary"));
        sg->setCell(ColPartner, row, r.str("bname"));
        sg->setCell(ColGoods, row, r.str("fullname"));
        sg->setCell(ColStandard, row, r.str("standard"));
        if (qty > 0) {
            sg->setCell(ColInQty, row, FormatAmount(plat::num::numberText(qty)));
            sg->setCell(ColInPrice, row, costs ? r.str("costprice") : star);
            sg->setCell(ColInTotal, row, costs ? FormatPrice(FormatAmount(plat::num::numberText(total))) : star);
        } else {
            sg->setCell(ColOutQty, row, FormatAmount(plat::num::numberText(-qty)));
            sg->setCell(ColOutPrice, row, costs ? FormatPrice(r.str("costprice")) : star);
            sg->setCell(ColOutTotal, row, costs ? FormatAmount(plat::num::numberText(-total)) : star);
        }
        sg->setCell(ColBalQty, row, FormatPrice(plat::num::numberText(OpeningQty + r.num("balqty"))));
        sg->setCell(ColBalTotal, row,
                    costs ? FormatAmount(plat::num::numberText(OpeningTotal + r.num("baltotal"))) : star);
        sg->setCell(ColBillId, row, r.str("billid"));
        types_.push_back(r.str("billtype"));
        const bool red = r.str("redword") == QLatin1String("1");
        red_.push_back(red);
        PaintLedgerRow(sg, row, ColCount, red);
    }
    return rows.count();
}

QString TGoodsStockDetailFrm::RowBillType(int row) const
{
    return row >= 1 && row <= int(types_.size()) ? types_[size_t(row - 1)] : QString();
}

bool TGoodsStockDetailFrm::RowRed(int row) const
{
    return row >= 1 && row <= int(red_.size()) && red_[size_t(row - 1)];
}

void TGoodsStockDetailFrm::ShowBill()
{
    const int row = sg->currentRow();
    if (row < 1) return;
    const QString id = sg->cell(ColBillId, row);
    if (id.isEmpty()) return;
    OpenBill(id, RowBillType(row), bfmView);
}

void TGoodsStockDetailFrm::PrintClick()
{
    PrintRequest req;
    req.key = QStringLiteral("GoodsStockDetail");
    req.grid = sg;
    req.pairs = {{QStringLiteral("查询时间"), LabDate->text().trimmed()},
                 {QStringLiteral("商品"), labPtype->text().trimmed()},
                 {QStringLiteral("此前余量"), labQty->text().trimmed()},
                 {QStringLiteral("当前仓库"), LabKtype->text().trimmed()}};
    RunPrintFrontEnd(this, req);
}

void TGoodsStockDetailFrm::done(int r)
{
    RunGuarded([this] { SaveColWidths(sg, kWidthKey); });
    QDialog::done(r);
}

void ShowStockLedger(QWidget* owner, const StockLedgerRequest& request)
{
    TGoodsStockDetailFrm f(owner);
    f.KtypeId = request.ktypeId;
    f.PtypeId = request.ptypeId;
    f.LabKtype->setText(request.ktypeLabel);
    f.labPtype->setText(request.ptypeLabel);
    bool listed = false;
    if (!RunGuarded([&] { listed = f.FormShow(); }) || !listed) return;
    f.sg->setFocus();
    plat::ui::execModal(&f);
}
