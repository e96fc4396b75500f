#include "statistics/qrybillstartdetailfrm.h"

#include "common/billwindows.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/rights.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

enum Col {
    ColNo = 0,
    ColGoods = 5,
    ColEtype2 = 9,
    ColQty = 10,
    ColBackQty = 11,
    ColPrice = 12,
    ColTotal = 13,
    ColBillId = 16,
    ColBillType = 17,
    ColRed = 29,
    ColCount = 30
};

const QString kWidthKey = QStringLiteral("qrybillstartdetail");

// The drilled dimensions, in the order of the prefix tests.
enum Dim { DimB = 0, DimE, DimE2, DimK, DimP };

struct Mode {
    const char* mode;
    const char* caption; // after Etype2Caption for the second employee
    const char* searchType;
    const char* qtyTitle;
    const char* printKey;
    bool purchase;
    Dim dim;
    QString TMainFrmState::*name;
    int nameCol;
};

const Mode kModes[] = {
    {"ptypebuy", "商品进货统计明细账", "商品名称:  ", "进货数量", "QryBillStat_PtypeBuy", true, DimP,
     &TMainFrmState::QueryPtypeName, 5},
    {"btypebuy", "单位进货统计明细账", "单位名称:  ", "进货数量", "QryBillStat_BtypeBuy", true, DimB,
     &TMainFrmState::QueryBtypeName, 7},
    {"ptypesale", "商品销售排行榜明细账", "商品名称:  ", "销售数量", "QryBillStat_PtypeSale", false, DimP,
     &TMainFrmState::QueryPtypeName, 5},
    {"btypesale", "客户销售统排行榜明细账", "单位名称:  ", "销售数量", "QryBillStat_BtypeSale", false, DimB,
     &TMainFrmState::QueryBtypeName, 7},
    {"etypesale", "职员销售排行榜明细账", "职员名称:  ", "销售数量", "QryBillStat_EtypeSale", false, DimE,
     &TMainFrmState::QueryEtypeName, 8},
    {"ktypesale", "仓库销售排行榜明细账", "仓库名称:  ", "销售数量", "QryBillStat_KtypeSale", false, DimK,
     &TMainFrmState::QueryKtypeName, 6},
    {"etypesale2", "业务排行榜明细账", "：  ", "销售数量", "QryBillStat_EtypeSale2", false, DimE2,
     &TMainFrmState::QueryEtype2Name, 9},
};

const Mode* findMode(const QString& m)
{
    for (const Mode& x : kModes)
        if (m == QLatin1String(x.mode)) return &x;
    return nullptr;
}

QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

QStringList titles()
{
    QStringList t{QStringLiteral("序号"),
                  QStringLiteral("单据日期"),
                  QStringLiteral("单据编号"),
                  QStringLiteral("单据类型"),
                  QStringLiteral("单据摘要"),
                  QStringLiteral("商品名称"),
                  QStringLiteral("仓库名称"),
                  QStringLiteral("往来单位"),
                  QStringLiteral("经手人"),
                  MainFrm->Etype2Caption,
                  QString(),
                  QStringLiteral("退货数量"),
                  QStringLiteral("单价"),
                  QStringLiteral("金额"),
                  QString(),
                  QString(),
                  QStringLiteral("billid"),
                  QStringLiteral("billtype")};
    while (t.size() < ColCount)
        t << QString();
    return t;
}

// A prefix test; an empty prefix still leaves out rows without the column.
plat::Sql prefix(const QString& column, const QString& code)
{
    if (code.isEmpty()) return plat::Sql(column + QStringLiteral(" is not null"));
    return plat::Sql::subtree(column, code);
}

QPushButton* makeButton(const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QString number(double v)
{
    return plat::num::numberText(std::fabs(v));
}

} // namespace

TQryBillStartDetailFrm::TQryBillStartDetailFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQryBillStartDetailFrm"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(900, 600);

    LblSearchType = new QLabel(QStringLiteral("商        品：                 "));
    LblSearchType->setObjectName(QStringLiteral("LblSearchType"));
    LblSearchname = new QLabel(QStringLiteral("商品名称   "));
    LblSearchname->setObjectName(QStringLiteral("LblSearchname"));
    LabDate = new QLabel;
    LabDate->setObjectName(QStringLiteral("LabDate"));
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
    sg->setColWidth(0, 40);
    sg->installEventFilter(this);

    connect(btnShowBill, &QPushButton::clicked, this, Guarded([this] { ShowBill(); }));
    connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { PrintClick(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { ShowBill(); }); });
    connect(CbSearchType, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { FormShow(); }); });

    auto* line1 = new QHBoxLayout;
    line1->addWidget(LblSearchType);
    line1->addWidget(LblSearchname);
    line1->addWidget(LabDate);
    line1->addWidget(new QLabel(QStringLiteral("过滤红冲:  ")));
    line1->addWidget(CbSearchType);
    line1->addStretch();
    for (QPushButton* b : {btnShowBill, btnPrint, btnClose})
        line1->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addLayout(line1);
    v->addWidget(sg);
}

void TQryBillStartDetailFrm::FormShow()
{
    LabDate->setText(QStringLiteral("查询时间：") + MainFrm->QueryBeginDate + QStringLiteral(" 至 ") +
                     MainFrm->QueryEndDate + Spaces(6));
    LoadColWidths(sg, kWidthKey);
    for (int c = ColBillId; c < ColCount; ++c)
        sg->setColWidth(c, 0);
    const QStringList t = titles();
    for (int c = 0; c < ColCount; ++c)
        sg->setCell(c, 0, t[c]);
    const Mode* m = findMode(DetailMode);
    if (!m) return;
    sg->setCell(ColQty, 0, u8(m->qtyTitle));
    const bool second = m->dim == DimE2;
    LblSearchType->setText(second ? MainFrm->Etype2Caption + u8(m->searchType) : u8(m->searchType));
    LblSearchname->setText(MainFrm->*(m->name));
    setWindowTitle(second ? MainFrm->Etype2Caption + u8(m->caption) : u8(m->caption));
    load();
}

void TQryBillStartDetailFrm::load()
{
    const Mode& m = *findMode(DetailMode);
    const bool onLine = DetailMode == QLatin1String("btypebuy");
    const QString t = onLine ? QStringLiteral("g.") : QStringLiteral("i.");
    const QString lineTable = m.purchase ? QStringLiteral("inout") : QStringLiteral("salebill");

    plat::Sql sql(QStringLiteral("select i.billid, i.billdate, i.billcode, i.billtype, i.summary, "
                                 "p.fullname as pname, k.fullname as kname, b.fullname as bname, "
                                 "e.fullname as ename, e2.fullname as ename2, g.qty, ") +
                  (m.purchase ? QStringLiteral("g.costtotal as total, g.costprice as price, ")
                              : QStringLiteral("g.total, g.price, ")) +
                  QStringLiteral("i.redword from "));
    // The bill types test the bill, or the journal line in "btypebuy".
    const plat::Sql& types = MainFrm->QueryBillTypes;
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
        sql.append(lineTable);
    }
    sql.append(QStringLiteral(" g on g.billid=i.billid left join b_ptype p on p.typeid=g.ptypeid "
                              "left join b_ktype k on k.typeid=i.ktypeid left join b_btype b on b.typeid=i.btypeid "
                              "left join b_employee e on e.typeid=i.etypeid "
                              "left join b_employee e2 on e2.typeid=i.etypeid2 where "));

    const QString query[] = {MainFrm->QueryBtypeId, MainFrm->QueryEtypeId, MainFrm->QueryEtype2Id,
                             MainFrm->QueryKtypeId, MainFrm->QueryPtypeId};
    const QString drill[] = {MainFrm->DrillBtypeId, MainFrm->DrillEtypeId, MainFrm->DrillEtype2Id,
                             MainFrm->DrillKtypeId, MainFrm->DrillPtypeId};
    const QString columns[] = {t + QStringLiteral("btypeid"), t + QStringLiteral("etypeid"),
                               t + QStringLiteral("etypeid2"), t + QStringLiteral("ktypeid"),
                               QStringLiteral("g.ptypeid")};
    plat::Sql where;
    for (int d = DimB; d <= DimP; ++d)
        where.andWhere(prefix(columns[d], d == m.dim ? drill[d] : query[d]));
    where.andWhere(
        plat::Sql(t + QStringLiteral("billdate between ? and ?"), {MainFrm->QueryBeginDate, MainFrm->QueryEndDate}));
    if (CbSearchType->currentIndex() == 1) where.andWhere(plat::Sql(QStringLiteral("i.redword=0")));
    where.andWhere(plat::Sql(QStringLiteral("i.ifcheck=1")));
    sql.append(where);
    sql.append(QStringLiteral(" order by i.billid, g.rowid"));

    const plat::Rows rows = dm->adocon.query(sql);
    if (rows.empty()) {
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("该时间段内没有明细单据！"));
        return;
    }

    sg->clearRowColors();
    for (int r = 1; r < sg->rowCount(); ++r)
        for (int c = 0; c < ColCount; ++c)
            sg->setCell(c, r, QString());
    sg->setRowCount(rows.count() + 1);
    const bool costs = !m.purchase || HasRight(RightLookCost);
    const QString drilledName = MainFrm->*(m.name);
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        const int row = i + 1;
        for (int c = 0; c < ColCount; ++c)
            sg->setCell(c, row, QString());
        sg->setCell(ColNo, row, QString::number(row));
        sg->setCell(1, row, r.str("billdate").left(10));
        sg->setCell(2, row, r.str("billcode"));
        sg->setCell(3, row, BillTypeName(r.str("billtype")));
        sg->setCell(4, row, r.str("summary"));
        const QString names[] = {r.str("pname"), r.str("kname"), r.str("bname"), r.str("ename"), r.str("ename2")};
        for (int c = ColGoods; c <= ColEtype2; ++c)
            sg->setCell(c, row, c == m.nameCol ? drilledName : names[c - ColGoods]);
        const double qty = r.num("qty");
        const bool own = m.purchase ? qty > 0 : r.str("billtype") == QLatin1String("21");
        sg->setCell(own ? ColQty : ColBackQty, row, number(qty));
        sg->setCell(ColPrice, row, costs ? r.str("price") : QStringLiteral("*"));
        sg->setCell(ColTotal, row, costs ? number(r.num("total")) : QStringLiteral("*"));
        sg->setCell(ColBillId, row, r.str("billid"));
        sg->setCell(ColBillType, row, r.str("billtype"));
        sg->setCell(ColRed, row, r.str("redword"));
        const QColor colour = r.str("redword") == QLatin1String("1") ? QColor(Qt::red) : QColor(Qt::black);
        for (int c = 1; c < ColCount; ++c)
            sg->setCellFontColor(c, row, colour);
    }
}

void TQryBillStartDetailFrm::ShowBill()
{
    const int row = sg->currentRow();
    if (row < 1 || row >= sg->rowCount()) return;
    const QString id = sg->cell(ColBillId, row);
    if (id.isEmpty()) return;
    OpenBill(id, sg->cell(ColBillType, row), bfmView);
}

void TQryBillStartDetailFrm::PrintClick()
{
    const Mode* m = findMode(DetailMode);
    if (!m) return;
    PrintRequest req;
    req.key = u8(m->printKey);
    req.grid = sg;
    req.pairs = {{QStringLiteral("查询时间"), LabDate->text().trimmed()},
                 {LblSearchType->text(), LblSearchname->text().trimmed()}};
    RunPrintFrontEnd(this, req);
}

bool TQryBillStartDetailFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sg && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunGuarded([this] { ShowBill(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TQryBillStartDetailFrm::done(int r)
{
    RunGuarded([this] { SaveColWidths(sg, kWidthKey); });
    QDialog::done(r);
}

void ShowStatDetailList(QWidget* parent, const QString& mode)
{
    TQryBillStartDetailFrm f(parent);
    f.DetailMode = mode;
    if (!RunGuarded([&] { f.FormShow(); })) return;
    f.sg->setFocus();
    plat::ui::execModal(&f);
}
