/*
 * Lets the user pick one row of monthproc and returns its period with a label. FormShow fills the
 * grid, Choose turns the current row into Chosen and accepts, and RunMonthInfoSelect hands Chosen
 * back after the modal run. Enter, the select button and a double click all end in Choose.
 */
#include "query/monthinfoselectfrm.h"

#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "platform/db.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The period number sits in a column of width 0. Choose reads it from there, so the column has to
// stay in the grid.
constexpr int kColPeriod = 4; // beyond the visible columns

} // namespace

TMonthInfoSelectFrm::TMonthInfoSelectFrm(QWidget* parent) : plat::Form(parent)
{
    // Enter anywhere, on a button too, chooses the current row.
    mapEnter([this] { Choose(); });
    plat::takeEnterInWindow(this);
    setObjectName(QStringLiteral("TMonthInfoSelectFrm"));
    setWindowTitle(QStringLiteral("选择月结时间"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowMaximizeButtonHint);
    auto* v = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    BtnSelect = plat::addButton(this, bar, "BtnSelect", "选中&S");
    BtnClose = plat::addButton(this, bar, "BtnClose", "取消&X");
    bar->addStretch();
    v->addLayout(bar);
    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(kColPeriod + 1);
    sg->setRowCount(2);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setColWidth(0, 40);
    sg->setColWidth(1, 120);
    sg->setColWidth(2, 100);
    sg->setColWidth(3, 100);
    sg->setColWidth(kColPeriod, 0);
    v->addWidget(sg, 1);
    connect(BtnSelect, &QPushButton::clicked, this, [this] { RunGuarded([this] { Choose(); }); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { Choose(); }); });
    resize(420, 380);
}

void TMonthInfoSelectFrm::FormShow()
{
    sg->setCell(0, 0, QStringLiteral("序号"));
    sg->setCell(1, 0, QStringLiteral("期间"));
    sg->setCell(2, 0, QStringLiteral("开始时间"));
    sg->setCell(3, 0, QStringLiteral("结束时间"));
    const plat::Rows rows = dm->adocon.query(QStringLiteral("select * from monthproc order by period"));
    // Without periods the blank row 1 stays, and Choose turns it down for its empty period.
    if (rows.count() == 0) return;
    sg->beginUpdate();
    // One title row on top of the periods: 12 periods make 13 rows.
    sg->setRowCount(rows.count() + 1);
    int row = 0;
    for (const plat::Row r : rows) {
        ++row;
        sg->setCell(0, row, QString::number(row));
        sg->setCell(1, row, r.str("monthname"));
        sg->setCell(2, row, r.str("begindate"));
        sg->setCell(3, row, r.str("enddate"));
        sg->setCell(kColPeriod, row, r.str("period"));
    }
    sg->endUpdate();
    sg->setCurrentCell(1, 1);
}

void TMonthInfoSelectFrm::Choose()
{
    const int row = sg->currentRow();
    // Row 0 holds the titles, and a negative row means there is no current one.
    if (row < 1 || row >= sg->rowCount()) return;
    const QString period = sg->cell(kColPeriod, row);
    if (period.isEmpty()) return;
    // The label is put together from the cells: month name A, begin B and end C give A【B－C】.
    Chosen = TPeriodChoice{period,
                           sg->cell(1, row) + QStringLiteral("【") + sg->cell(2, row) + QStringLiteral("－") +
                               sg->cell(3, row) + QStringLiteral("】")};
    accept();
}

std::optional<TPeriodChoice> RunMonthInfoSelect(QWidget* parent)
{
    TMonthInfoSelectFrm dlg(parent);
    plat::ui::execModal(&dlg);
    // Still empty when the dialog was cancelled, as only Choose sets it.
    return dlg.Chosen;
}
