/*
 * Builds two windows: a list of bills with their unsettled amounts, and a dialog with the
 * settlement history of one listed row. The list hands its columns, statement and buttons to the
 * base class as a description; the callbacks in it read the window's condition and combos when
 * they run, so a changed filter only needs another load. Grid column numbers tie the parts
 * together: the description places the keys, and the methods read them back by number. The history
 * dialog gets its labels and keys from the opener, which must set them first because FormShow
 * depends on them.
 */
#include "statistics/billbalancefrm.h"

#include "common/amounts.h"
#include "common/billwindows.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/gridfit.h"
#include "platform/numbers.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "query/conditionfrm.h"
#include "statistics/settlement.h"

#include <QBoxLayout>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {

// A rounded figure as the list shows it; never "-0".
QString figure(double v)
{
    return plat::num::plainText(BookFigureValue(v));
}

// The statement reads the window's combos; it runs only once the window is built.
BillRowListDesc describe(const TQryBillBalanceFrm* f)
{
    // The base class is built from this description before Condition and the combos exist. The
    // lambdas therefore only keep the pointer; reading a member of f directly in this function
    // would touch an object not yet constructed.
    BillRowListDesc d;
    d.caption = QStringLiteral("按单结算查询");
    d.size = QSize(980, 600);
    d.select = [f] {
        // No row is red.
        plat::Sql s(QStringLiteral("select *, '0' as redword from ("));
        BillBalanceQuery q;
        q.begin = f->Condition.beginDate;
        q.end = f->Condition.endDate;
        q.btypeId = f->Condition.btypeId;
        q.etypeId = f->Condition.etypeId;
        q.etype2Id = f->Condition.etype2Id;
        // The combo positions go into the query as they are, so the item lists and the statement
        // must agree on their order.
        q.typeItem = f->CbbBillType->currentIndex();
        q.stateItem = f->CbbQueryType->currentIndex();
        s.append(BillBalanceStatement(q, false)).append(QStringLiteral(") s"));
        return s;
    };
    d.dates = [f] { return std::pair(f->Condition.beginDate, f->Condition.endDate); };
    // Openings share the bill id "-1", so the partner id is needed to give them a fixed order
    // among themselves.
    d.orderBy = QStringLiteral("order by grp, billid, btypeid");
    d.colCount = 18;
    d.numberWidth = 50;
    // Columns 1 to 8 are for the user; those from 9 on only carry values that the code reads back.
    d.hideFrom = 9;
    d.columns = {
        ListColumn("单据类型", "billtype", 78, ListFormat::BillType),
        ListColumn("单据日期", "billdate", 82, ListFormat::Date),
        ListColumn("单据编号", "billcode", 78),
        ListColumn("往来单位", "bname", 67),
        ListColumn("经手人", "ename", 78),
        ListColumn("摘要", "summary", 80),
        ListColumn("金额", "total", 82, ListFormat::Number),
        ListColumn("未结算额", "wjs", 40, ListFormat::Number),
    };
    // The eight entries above are grid columns 1 to 8. Growing the list to 14 leaves 9 to 14
    // blank, so the next entry lands in column 15, where ShowProcess reads the partner. Adding a
    // visible column must not shift this.
    d.columns.resize(14);
    d.columns.push_back(ListColumn("", "btypeid", 0)); // column 15: the partner
    // Bill id and type take the last two of the 18 columns, directly after the partner.
    d.idCol = 16;
    d.typeCol = 17;
    d.redRows = false;
    d.emptyNotice = QStringLiteral("该时间段内没有明细单据！");
    // The second employee's caption stays empty here because it is a setting of the main window;
    // Opening fills it in.
    d.labels = {{"LabBtype", "往来单位："}, {"LabEtype", "经手人："}, {"lbletype2", ""}, {"LabEtype2", ""}};
    d.twoLines = true;
    d.buttons = {{"btnQueryCondition", "查询条件&S"},
                 {"btnShowBill", "原始单据&S", ListButtonRole::Open},
                 {"BtnProcess", "结算过程&G"},
                 {"btnPrint", "打印&P", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close}};
    d.widthKey = QStringLiteral("QryBillBalance");
    d.printKey = QStringLiteral("QryBillBalance");
    return d;
}

} // namespace

TQryBillBalanceFrm::TQryBillBalanceFrm(QWidget* parent, const ::QueryCondition& cond)
    : TBillRowListFrm(parent, describe(this)), Condition(cond)
{
    setObjectName(QStringLiteral("TQryBillBalanceFrm"));
    // Relies on the base class putting the line of labels first in the window's layout.
    auto* line = qobject_cast<QBoxLayout*>(layout()->itemAt(0)->layout());
    Q_ASSERT(line);
    // On the first line, before its closing stretch.
    int at = line->count() - 1;
    // The position is shared by reference and moves on with each widget. If it starts at 4, the
    // first caption goes to 4 and its combo to 5, the next pair to 6 and 7, and the stretch stays
    // last.
    auto addCombo = [&](const QString& caption, const char* name, const QStringList& items) {
        line->insertWidget(at++, new QLabel(caption, this));
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        line->insertWidget(at++, c);
        return c;
    };
    CbbBillType = addCombo(QStringLiteral("单据类型：   "), "CbbBillType", BillBalanceTypeItems());
    CbbQueryType = addCombo(QStringLiteral("单据过滤："), "CbbQueryType", BillBalanceStateItems());
    // Connected only after both combos are filled: adding items to an empty combo changes its
    // index from -1 to 0, which would start a load while the second combo is still null.
    for (QComboBox* c : {CbbBillType, CbbQueryType})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            RunGuarded([this] { LoadBillBalances(); });
        });
    // These two buttons have no role in the description, so their actions are connected here.
    connect(button("btnQueryCondition"), &QPushButton::clicked, this, Guarded([this] { QueryCondition(); }));
    connect(button("BtnProcess"), &QPushButton::clicked, this, Guarded([this] { ShowProcess(); }));
}

// Reads Condition anew on each call, so the labels follow a condition that QueryCondition has
// replaced.
bool TQryBillBalanceFrm::Opening()
{
    label("LabBtype")->setText(Condition.btypeName + Spaces(4));
    label("LabEtype")->setText(Condition.etypeName + Spaces(4));
    label("LabEtype2")->setText(Condition.etype2Name + Spaces(4));
    label("lbletype2")->setText(MainFrm->Etype2Caption + QStringLiteral(":"));
    return true;
}

void TQryBillBalanceFrm::Loaded()
{
    // The rows settled in full in blue, in one update of the grid; the
    // others show in the grid's text colour, black.
    sg->beginUpdate();
    const QColor blue(Qt::blue);
    // Goes by the text shown, so the test holds only while a zero amount is displayed as exactly
    // "0". Row 0 is the heading and is skipped.
    for (int r = 1; r <= billRows(); ++r)
        if (sg->cellView(8, r) == QLatin1String("0")) sg->setRowFontColor(r, blue);
    sg->endUpdate();
    sg->setColAlignment(7, Qt::AlignRight | Qt::AlignVCenter);
    sg->setColAlignment(8, Qt::AlignRight | Qt::AlignVCenter);
}

std::vector<std::pair<QString, QString>> TQryBillBalanceFrm::PrintPairs() const
{
    const QString dates = Condition.beginDate + QStringLiteral(" 至 ") + Condition.endDate;
    // The empty pairs keep the report title in fourth place.
    return {{QStringLiteral("查询时间"), dates}, {}, {}, {QStringLiteral("报表标题"), windowTitle()}};
}

void TQryBillBalanceFrm::QueryCondition()
{
    TBalanceQueryConditionFrm dlg(this);
    // Inside this class the plain name means the method, so the type needs the leading "::".
    const std::optional<::QueryCondition> c = RunQueryCondition(dlg);
    // A cancelled dialog leaves the condition and the listed rows as they were.
    if (!c) return;
    Condition = *c;
    FormShow();
}

// Copies the current row into the history dialog, so the heading there repeats the list without
// another query. A row without a bill id does nothing.
void TQryBillBalanceFrm::ShowProcess()
{
    const int row = sg->currentRow();
    const QString id = RowBillId(row);
    if (id.isEmpty()) return;
    TFrmBalanceProcess f(this);
    f.LabBtype->setText(sg->cell(4, row));
    f.LabBilldate->setText(sg->cell(2, row));
    f.LabBillCode->setText(sg->cell(3, row));
    f.LabBillType->setText(sg->cell(1, row));
    f.LabSummary->setText(sg->cell(6, row));
    f.LabTtoal->setText(sg->cell(7, row));
    // More than a caption: FormShow compares this text with "0" to decide whether the bill is
    // settled, so it must be set before the dialog opens.
    f.LabWjs->setText(sg->cell(8, row));
    f.BillId = id;
    // The bill id alone does not identify an opening, since openings share "-1"; the partner tells
    // them apart.
    f.BtypeId = sg->cell(15, row);
    plat::ui::execModal(&f);
}

void ShowBillBalanceQuery(QWidget* parent, const QueryCondition& cond)
{
    TQryBillBalanceFrm f(parent, cond);
    ShowBillRowList(f);
}

// ---- settlement history ----

TFrmBalanceProcess::TFrmBalanceProcess(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Requested);
    mapEnter(); // Esc closes
    setObjectName(QStringLiteral("TFrmBalanceProcess"));
    setWindowTitle(QStringLiteral("结算过程"));
    auto* v = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* grid = new QGridLayout;
    head->addLayout(grid, 1);
    v->addLayout(head);
    // The column counts pairs of caption and value, not grid columns: pair 1 puts its caption in
    // grid column 2 and its value in 3.
    auto addValue = [&](int row, int col, const char* caption, const char* name) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, col * 2);
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        grid->addWidget(l, row, col * 2 + 1);
        return l;
    };
    LabBtype = addValue(0, 0, "往来单位：", "LabBtype");
    LabBillType = addValue(1, 0, "单据类型：", "LabBillType");
    LabBilldate = addValue(1, 1, "单据日期：", "LabBilldate");
    LabBillCode = addValue(2, 0, "单据编号：", "LabBillCode");
    LabSummary = addValue(2, 1, "单据摘要：", "LabSummary");
    LabTtoal = addValue(3, 0, "单据金额：", "LabTtoal");
    LabWjs = addValue(3, 1, "未结算金额：", "LabWjs");
    LblFlag = new QLabel(this);
    LblFlag->setObjectName(QStringLiteral("LblFlag"));
    LblFlag->setAlignment(Qt::AlignCenter);
    LblFlag->setMinimumSize(120, 40);
    head->addWidget(LblFlag);

    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(17);
    sg->setRowCount(1);
    sg->setFrozenLastRow(true); // "合计：" under the settled bills
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {40, 103, 147, 97, 107};
    // Only the first five columns get a width. Columns 10 and 11 hold the bill type and id that
    // ShowBill needs, hidden at width 0.
    for (int c = 0; c < 17; ++c)
        sg->setColWidth(c, c < 5 ? widths[c] : 0);
    sg->setColAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    sg->setColAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    btnShowBill = plat::addButton(this, bar, "btnShowBill", "原始单据&S");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    v->addLayout(bar);
    // Push buttons in a dialog are auto-default, so without this Enter could press one of them.
    for (QPushButton* b : {btnShowBill, btnClose})
        b->setAutoDefault(false);
    connect(btnShowBill, &QPushButton::clicked, this, Guarded([this] { ShowBill(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { ShowBill(); }); });
    setFixedSize(560, 420);
}

// Sets the flag from the unsettled amount, resets the grid to its headings, then fills it with the
// settlements of BillId and BtypeId.
void TFrmBalanceProcess::FormShow()
{
    const bool done = LabWjs->text() == QLatin1String("0");
    LblFlag->setText(done ? QStringLiteral("结算已完成") : QStringLiteral("结算未完成"));
    LblFlag->setStyleSheet(QStringLiteral("color:%1; border:2px solid %1; border-radius:20px;")
                               .arg(done ? QStringLiteral("blue") : QStringLiteral("red")));
    sg->beginUpdate();
    // Cleared before the query, so a repeated call cannot leave rows of an earlier bill behind.
    sg->clearAll(false);
    sg->setRowCount(1);
    const QStringList titles = {QStringLiteral("行号"), QStringLiteral("单据日期"), QStringLiteral("单据编号"),
                                QStringLiteral("单据金额"), QStringLiteral("本次结算")};
    for (int c = 0; c < titles.size(); ++c)
        sg->setCell(c, 0, titles[c]);
    sg->setCell(10, 0, QStringLiteral("billtype"));
    sg->setCell(11, 0, QStringLiteral("billid"));
    sg->endUpdate();
    const std::vector<BalanceProcessRow> rows = BalanceProcess(BillId, BtypeId);
    // Without settlements only the heading row remains, and ShowBill ignores that row.
    if (rows.empty()) return;
    const int n = int(rows.size());
    sg->beginUpdate();
    // One row for the headings and one for the total: 3 settlements make 5 rows, with bills in 1
    // to 3 and the total in 4.
    sg->setRowCount(n + 2);
    for (int i = 0; i < n; ++i) {
        const BalanceProcessRow& p = rows[size_t(i)];
        const int r = i + 1;
        sg->setCell(0, r, QString::number(r));
        sg->setCell(1, r, p.billdate);
        sg->setCell(2, r, p.billcode);
        sg->setCell(3, r, figure(p.total));
        sg->setCell(4, r, figure(p.js));
        sg->setCell(10, r, p.billtype);
        sg->setCell(11, r, p.billid);
        if (p.red) sg->setRowFontColor(r, Qt::red);
    }
    sg->setCell(0, n + 1, QStringLiteral("合计："));
    // Adds the cells as written, so the total agrees with the rounded figures above it. The range
    // ends at n to leave out the total row itself.
    sg->setCell(4, n + 1, figure(plat::columnSum(sg, 4, 1, n).value()));
    plat::fitColumns(sg);
    sg->endUpdate();
    sg->setFocus();
    // Row 1 exists because the empty case has returned, so the bill button has a row to work on at
    // once.
    sg->setCurrentCell(1, 1);
}

void TFrmBalanceProcess::ShowBill()
{
    const int r = sg->currentRow();
    // Row 0 holds the headings, whose column 11 contains the word "billid" and would otherwise
    // pass as an id.
    if (r < 1 || r >= sg->rowCount()) return;
    const QString id = sg->cell(11, r);
    // The total row has no bill id and stops here.
    if (id.isEmpty()) return;
    OpenBill(id, sg->cell(10, r), bfmView);
}
