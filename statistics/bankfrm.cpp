#include "statistics/bankfrm.h"

#include "common/billtypes.h"
#include "common/billwindows.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "query/ledgerdetail.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "statistics/accountledger.h"

#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kColCount = 17;

QPushButton* makeButton(const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

plat::StringGrid* makeGrid(int rows)
{
    auto* sg = new plat::StringGrid;
    sg->setObjectName(QStringLiteral("sg"));
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setColCount(kColCount);
    sg->setRowCount(rows);
    return sg;
}

// ---- account list ----

enum ListCol { LNo = 0, LCode, LName, LTotal, LSonSum, LCanEdit, LTypeId = 13, LParId, LSonCount, LSonSum2 };

const QString kListWidthKey = QStringLiteral("bank");

struct ModeInfo {
    const char* mode;
    const char* caption;
    const char* printKey;
};

const ModeInfo kModes[] = {{"bank", "现金银行查询", "BankQry"},
                           {"income", "本期其它收入查询", "IncomeQry"},
                           {"fixed", "固定资产查询", "FixedQry"},
                           {"expense", "本期费用查询", "ExpenseQry"}};

const ModeInfo& modeInfo(const QString& mode)
{
    for (const ModeInfo& m : kModes)
        if (mode == QLatin1String(m.mode)) return m;
    return kModes[0];
}

// The accounts a mode lists, live rows in code order.
plat::Sql listStatement(const QString& mode)
{
    plat::Sql s(QStringLiteral("select * from b_atype where deleted=0 and ("));
    if (mode == QLatin1String("income"))
        s.append(plat::Sql::subtree(u"typeid", AtypeIncomeTypes));
    else if (mode == QLatin1String("fixed"))
        s.append(plat::Sql::subtree(u"typeid", AtypeFixedAssets));
    else if (mode == QLatin1String("expense"))
        s.append(plat::Sql::subtree(u"typeid", AtypeExpenseTypes));
    else {
        s.append(QStringLiteral("("));
        s.append(plat::Sql::subtree(u"typeid", AtypeCash));
        s.append(QStringLiteral(") or ("));
        s.append(plat::Sql::subtree(u"typeid", AtypeBank));
        s.append(QStringLiteral(")"));
    }
    s.append(QStringLiteral(") order by typeid"));
    return s;
}

// ---- ledger ----

enum DetailCol {
    DNo = 0,
    DDate,
    DCode,
    DType,
    DSummary,
    DPartner,
    DAccount,
    DEmployee,
    DMaker,
    DComment,
    DIncrease,
    DDecrease,
    DBalance,
    DBillId,
    DBillType,
    DRed
};

const char* const kDetailTitles[] = {"序号",   "单据日期", "单据编号", "单据类型", "单据摘要", "往来单位", "科目名称",
                                     "经手人", "制单人",   "附加说明", "增加金额", "减少金额", "当前余额"};
const int kDetailWidths[] = {40, 80, 120, 80, 100, 100, 100, 60, 60, 100, 80, 80, 90};

const QString kDetailWidthKey = QStringLiteral("bankdetail");

} // namespace

TBankFrm::TBankFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TBankFrm"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(560, 480);
    btnDetail = makeButton(QStringLiteral("明细账本&M"), "btnDetail");
    btnPrint = makeButton(QStringLiteral("打印&P"), "btnPrint");
    btnClose = makeButton(QStringLiteral("关闭&X"), "btnClose");
    sg = makeGrid(3);

    connect(btnDetail, &QPushButton::clicked, this, Guarded([this] { Detail(); }));
    connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { PrintClick(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { Detail(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnDetail, btnPrint, btnClose})
        buttons->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addWidget(sg);
    v->addLayout(buttons);
}

void TBankFrm::FormShow()
{
    const char* const titles[] = {"序号", "科目编号", "科目名称", "金额"};
    const int widths[] = {40, 100, 220, 120};
    for (int c = 0; c < 4; ++c) {
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
        sg->setColWidth(c, widths[c]);
    }
    sg->setCell(LTypeId, 0, QStringLiteral("typeid"));
    sg->setCell(LParId, 0, QStringLiteral("parid"));
    sg->setCell(LSonCount, 0, QStringLiteral("soncount"));
    sg->setCell(LSonSum2, 0, QStringLiteral("sonsum"));
    sg->setColAlignment(LTotal, Qt::AlignRight | Qt::AlignVCenter);
    LoadColWidths(sg, kListWidthKey);
    for (int c = 4; c < kColCount; ++c)
        sg->setColWidth(c, 0);
    LoadList();
}

void TBankFrm::LoadList()
{
    const ModeInfo& m = modeInfo(Mode);
    setWindowTitle(QString::fromUtf8(m.caption));
    sg->clearAll();
    const plat::Rows rows = dm->adocon.query(listStatement(Mode));
    if (sg->rowCount() < rows.count() + 1) sg->setRowCount(rows.count() + 1);
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        const int row = i + 1;
        const QString typeId = r.str("typeid");
        sg->setCell(LNo, row, QString::number(row));
        sg->setCell(LCode, row, r.str("usercode"));
        sg->setCell(LName, row, Spaces(int(typeId.length()) - 10) + r.str("fullname"));
        sg->setCell(LTotal, row, FormatAmount(r.str("total")));
        sg->setCell(LSonSum, row, r.str("sonsum"));
        sg->setCell(LCanEdit, row, r.str("canedit"));
        sg->setCell(LTypeId, row, typeId);
        sg->setCell(LParId, row, r.str("parid"));
        sg->setCell(LSonCount, row, r.str("soncount"));
        sg->setCell(LSonSum2, row, r.str("sonsum"));
    }
    for (int c = 0; c < kColCount; ++c)
        sg->setCellAlignment(c, 0, Qt::AlignCenter);
}

void TBankFrm::Detail()
{
    const int row = sg->currentRow();
    if (row < 1) return;
    const QString typeId = sg->cell(LTypeId, row);
    if (typeId.isEmpty()) return;
    OpenAccountLedger(this, typeId, sg->cell(LName, row).trimmed());
}

void TBankFrm::PrintClick()
{
    PrintListGrid(this, QString::fromUtf8(modeInfo(Mode).printKey), sg);
}

void TBankFrm::done(int r)
{
    RunGuarded([this] { SaveColWidths(sg, kListWidthKey); });
    QDialog::done(r);
}

TBankDetailFrm::TBankDetailFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TBankDetailFrm"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(900, 600);
    LabDate = new QLabel;
    LabDate->setObjectName(QStringLiteral("LabDate"));
    labatype = new QLabel;
    labatype->setObjectName(QStringLiteral("labatype"));
    labtotal = new QLabel;
    labtotal->setObjectName(QStringLiteral("labtotal"));
    CbSearchType = new QComboBox;
    CbSearchType->setObjectName(QStringLiteral("CbSearchType"));
    CbSearchType->addItems({QStringLiteral("显示全部单据"), QStringLiteral("不显示红冲单据")});
    btnShowBill = makeButton(QStringLiteral("查看单据&S"), "btnShowBill");
    btnPrint = makeButton(QStringLiteral("打印&P"), "btnPrint");
    btnClose = makeButton(QStringLiteral("关闭&X"), "btnClose");
    sg = makeGrid(2);
    sg->installEventFilter(this);

    const LedgerControls controls{CbSearchType, btnShowBill, btnPrint, btnClose, sg};
    WireLedger(
        this, controls, [this] { ShowBill(); }, [this] { PrintClick(); }, [this] { LoadList(); });

    auto* line1 = new QHBoxLayout;
    line1->addWidget(new QLabel(QStringLiteral("科目名称：")));
    line1->addWidget(labatype);
    line1->addWidget(new QLabel(QStringLiteral("过滤红冲:")));
    line1->addWidget(CbSearchType);
    line1->addStretch();
    auto* v = new QVBoxLayout(this);
    v->addLayout(line1);
    v->addLayout(LedgerBalanceLine(LabDate, QStringLiteral("此前余额："), labtotal, controls));
    v->addWidget(sg);
}

void TBankDetailFrm::FormShow()
{
    for (int c = 0; c <= DBalance; ++c) {
        sg->setCell(c, 0, QString::fromUtf8(kDetailTitles[c]));
        sg->setColWidth(c, kDetailWidths[c]);
    }
    LoadColWidths(sg, kDetailWidthKey);
    for (int c = DBalance + 1; c < kColCount; ++c)
        sg->setColWidth(c, 0);
    LabDate->setText(LedgerDatesText());
    LoadList();
}

int TBankDetailFrm::LoadList()
{
    ResetLedgerGrid(sg);
    const QString& b = MainFrm->QueryBeginDate;
    const QString& e = MainFrm->QueryEndDate;

    // The balance before the range: the current balance less every movement
    // from the begin date on, later ones and red bills included.
    plat::Sql opening(QStringLiteral("select (select coalesce(sum(total),0) from b_atype where typeid=?) - "
                                     "(select coalesce(sum(total),0) from listtable where "),
                      {AtypeId});
    opening.append(plat::Sql::subtree(u"atypeid", AtypeId));
    opening.append(QStringLiteral(" and billdate>=?) as opening"), {b});
    Opening = dm->adocon.query(opening).first().num("opening");
    labtotal->setText(plat::num::numberText(Opening));

    plat::Sql list(QStringLiteral(
        "select i.billid, i.billdate, i.billtype, i.summary, i.billcode, i.comment, e.fullname as ename, "
        "be.fullname as billename, g.total, a.fullname as aname, coalesce(i.redword,0) as redword, "
        "b.fullname as bname from listtable g left join billindex i on g.billid=i.billid "
        "left join b_atype a on g.atypeid=a.typeid left join b_btype b on i.btypeid=b.typeid "
        "left join b_employee be on i.bille=be.typeid left join b_employee e on g.etypeid=e.typeid where "));
    list.append(plat::Sql::subtree(u"g.atypeid", AtypeId));
    list.append(QStringLiteral(" and g.billdate between ? and ?"), {b, e});
    AppendRedFilter(list, CbSearchType);
    list.append(QStringLiteral(" order by i.billid, g.rowid"));
    const plat::Rows rows = dm->adocon.query(list);
    if (rows.empty()) {
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("该时间段内没有明细单据！"));
        return 0;
    }

    sg->setRowCount(rows.count() + 1);
    double balance = Opening;
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        const int row = i + 1;
        const double amount = r.num("total");
        sg->setCell(DNo, row, QString::number(row));
        sg->setCell(DDate, row, r.str("billdate"));
        sg->setCell(DCode, row, r.str("billcode"));
        sg->setCell(DType, row, BillTypeName(r.str("billtype")));
        sg->setCell(DSummary, row, r.str("summary"));
        sg->setCell(DPartner, row, r.str("bname"));
        sg->setCell(DAccount, row, r.str("aname"));
        sg->setCell(DEmployee, row, r.str("ename"));
        sg->setCell(DMaker, row, r.str("billename"));
        sg->setCell(DComment, row, r.str("comment"));
        if (amount > 0)
            sg->setCell(DIncrease, row, plat::num::numberText(amount));
        else
            sg->setCell(DDecrease, row, plat::num::numberText(0.0 - amount));
        sg->setCell(DBalance, row, FormatAmount(plat::num::numberText(balance + amount)));
        balance += amount;
        sg->setCell(DBillId, row, r.str("billid"));
        sg->setCell(DBillType, row, r.str("billtype"));
        const bool red = r.str("redword") == QLatin1String("1");
        sg->setCell(DRed, row, red ? QStringLiteral("1") : QStringLiteral("0"));
        PaintLedgerRow(sg, row, kColCount, red);
    }
    return rows.count();
}

QString TBankDetailFrm::RowBillId(int row) const
{
    return row >= 1 && row < sg->rowCount() ? sg->cell(DBillId, row) : QString();
}

QString TBankDetailFrm::RowBillType(int row) const
{
    return row >= 1 && row < sg->rowCount() ? sg->cell(DBillType, row) : QString();
}

bool TBankDetailFrm::RowRed(int row) const
{
    return row >= 1 && row < sg->rowCount() && sg->cell(DRed, row) == QLatin1String("1");
}

void TBankDetailFrm::ShowBill()
{
    const int row = sg->currentRow();
    const QString id = RowBillId(row);
    if (id.isEmpty()) return;
    OpenBill(id, RowBillType(row), bfmView);
}

void TBankDetailFrm::PrintClick()
{
    PrintRequest req;
    req.key = QStringLiteral("BankDeail");
    req.grid = sg;
    req.pairs = {{QStringLiteral("查询时间"), LabDate->text().trimmed()},
                 {QStringLiteral("科目名称"), labatype->text().trimmed()},
                 {QStringLiteral("此前余额"), labtotal->text().trimmed()},
                 {QStringLiteral("报表标题"), windowTitle()}};
    RunPrintFrontEnd(this, req);
}

bool TBankDetailFrm::eventFilter(QObject* o, QEvent* e)
{
    if (o == sg && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            RunGuarded([this] { ShowBill(); });
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TBankDetailFrm::done(int r)
{
    RunGuarded([this] { SaveColWidths(sg, kDetailWidthKey); });
    QDialog::done(r);
}

void ShowAccountLedger(QWidget* owner, const QString& atypeId, const QString& name)
{
    TBankDetailFrm f(owner);
    f.AtypeId = atypeId;
    f.labatype->setText(name + Spaces(6));
    f.setWindowTitle(QStringLiteral("【") + name + QStringLiteral("】 明细账本"));
    if (!RunGuarded([&] { f.FormShow(); })) return;
    f.sg->setFocus();
    plat::ui::execModal(&f);
}

void ShowAccountList(QWidget* owner, const QString& mode)
{
    TBankFrm f(owner);
    f.Mode = mode;
    if (!RunGuarded([&] { f.FormShow(); })) return;
    plat::ui::execModal(&f);
}
