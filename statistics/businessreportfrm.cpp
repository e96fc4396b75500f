/*
 * Shows the business report in one grid, with a row per bill, day or period according to the mode
 * letter. The mode selects the titles, the query and the meaning of the last column. FormShow
 * reads all rows first, then writes them and adds up the totals from the same exact figures, not
 * from the cells. The opener must set the mode and its dates before the window is shown, because
 * FormShow reads them.
 */
#include "statistics/businessreportfrm.h"

#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/rights.h"
#include "platform/env.h"
#include "platform/gridfit.h"
#include "platform/numbers.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "query/longread.h"
#include "statistics/businessreport.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A displayed cell as a number; anything else ("*" included) is 0.
double cellValue(const QString& s)
{
    return IsNumber(s) ? StrToFloatStrict(s) : 0.0;
}

// An exact figure under the amount decimals, from its own digits.
QString amountText(const plat::num::Decimal& d)
{
    return FormatAmount(d.text());
}

} // namespace

// ---- report ----

TQrySaleYMDStatFrm::TQrySaleYMDStatFrm(QWidget* parent) : plat::Form(parent)
{
    setObjectName(QStringLiteral("TQrySaleYMDStatFrm"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* v = new QVBoxLayout(this);
    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(11);
    sg->setRowCount(2);
    sg->setTotalRow(true); // the last row is "合计"
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int c = 2; c < 11; ++c)
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    btnPrint = plat::addButton(this, bar, "btnPrint", "打印&P");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    // Keeps Enter from pressing a button, as push buttons in a dialog are auto-default.
    for (QPushButton* b : {btnPrint, btnClose})
        b->setAutoDefault(false);
    connect(btnPrint, &QPushButton::clicked, this, [this] { RunGuarded([this] { Print(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    resize(900, 560);
}

// Works in three steps: headings for the mode, the read, then rows and totals. Each early return
// leaves the grid in a complete state, either untouched or with headings only.
void TQrySaleYMDStatFrm::FormShow()
{
    const bool daily = Mode == QLatin1String("D");
    const bool monthly = Mode == QLatin1String("M");
    const bool yearly = Mode == QLatin1String("Y");
    if (!daily && !monthly && !yearly) return;

    setWindowTitle(daily         ? QStringLiteral("经营日报")
                       : monthly ? QStringLiteral("经营月报")
                                 : QStringLiteral("经营年报"));
    const QStringList titles = {QStringLiteral("序号"),
                                daily         ? QStringLiteral("单据编号")
                                    : monthly ? QStringLiteral("日期")
                                              : QStringLiteral("会计月份"),
                                QStringLiteral("销售收入"),
                                QStringLiteral("销售成本"),
                                monthly ? QStringLiteral("销售毛利") : QStringLiteral("毛利"),
                                monthly ? QStringLiteral("销售毛利率") : QStringLiteral("毛利率"),
                                QStringLiteral("回款"),
                                QStringLiteral("付款"),
                                QStringLiteral("费用"),
                                monthly ? QStringLiteral("其他收入") : QStringLiteral("其它收入"),
                                daily ? QStringLiteral("单据类型") : QStringLiteral("纯利")};
    sg->beginUpdate();
    // Rows of an earlier run go before the new read starts, so a stopped or empty read cannot show
    // old figures under new titles.
    sg->clearAll(false);
    sg->setRowCount(2);
    for (int c = 0; c < titles.size(); ++c)
        sg->setCell(c, 0, titles[c]);
    if (daily) sg->setColWidth(10, 75);
    if (yearly) {
        sg->setColWidth(1, 60);
        sg->setColWidth(10, 75);
    }
    sg->endUpdate();

    std::vector<BusinessRow> rows;
    // A read stopped by the user leaves the titles alone.
    if (!RunLongRead(this, [&] {
            rows = daily ? DailyBusiness(Day) : monthly ? MonthlyBusiness(BeginDate, EndDate) : YearlyBusiness();
        }))
        return;
    // The yearly report goes on even without rows and then shows just the headings and the total
    // row.
    if (rows.empty() && !yearly) {
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("该时间段内没有业务单据！"),
                          plat::ui::Icon::Information);
        return;
    }
    // Cost, gross profit, rate and net profit are hidden together, because the cost could be
    // worked out from revenue and gross profit or from the rate.
    const bool masked = monthly && !HasRight(RightLookCost);
    // In the daily report column 10 holds the bill type's name, so the sums end at column 9.
    const int lastSummed = daily ? 9 : 10;
    sg->beginUpdate();
    // Headings and total take one row each: 5 bills need 7 rows, with the total in row 6.
    sg->setRowCount(int(rows.size()) + 2);
    int row = 0;
    for (const BusinessRow& r : rows) {
        ++row;
        const BusinessMeasures& m = r.m;
        sg->setCell(0, row, QString::number(row));
        sg->setCell(1, row, r.key);
        const QString mask = QStringLiteral("*");
        sg->setCell(2, row, amountText(m.total));
        sg->setCell(3, row, masked ? mask : amountText(m.costTotal));
        sg->setCell(4, row, masked ? mask : amountText(m.lr));
        sg->setCell(5, row, masked ? mask : FormatAmount(m.lrl()));
        sg->setCell(6, row, amountText(m.hk));
        sg->setCell(7, row, amountText(m.fk));
        sg->setCell(8, row, amountText(m.fy));
        sg->setCell(9, row, amountText(m.qtsr));
        sg->setCell(10, row, daily ? BillTypeName(r.type) : masked ? mask : amountText(m.cl()));
    }
    const int total = row + 1;
    // The totals of the figures themselves, each rounded once as shown.
    std::vector<plat::num::DecimalSum> sums(11);
    const auto add = [&sums](int c, const plat::num::Decimal& d) { sums[size_t(c)].addCell(d.text()); };
    for (const BusinessRow& r : rows) {
        const BusinessMeasures& m = r.m;
        add(2, m.total);
        add(6, m.hk);
        add(7, m.fk);
        add(8, m.fy);
        add(9, m.qtsr);
        // Masked figures are not added at all, so the total row gives away neither the cost nor
        // the rate.
        if (masked) continue;
        add(3, m.costTotal);
        add(4, m.lr);
        if (!daily) add(10, m.cl());
    }
    sg->setCell(0, total, QStringLiteral("合计"));
    // Column 5 is left out because rates cannot be added; it is worked out below.
    for (int c = 2; c <= lastSummed; ++c)
        if (c != 5) sg->setCell(c, total, FormatAmount(sums[size_t(c)]));
    // The rate of the totals, shown to the rows' decimals.
    const double income = sums[2].value();
    // Profits of 20 on 100 and 30 on 300 have rates 0.2 and 0.1; the total rate is 50 / 400 =
    // 0.125, not their sum or average. Zero income gives 0 instead of a division by zero.
    const double rate = income == 0 ? 0.0 : sums[4].value() / income;
    // The rate is rounded by formatting it, read back as a number and written as plain text, so it
    // carries no more decimals than the rows do.
    sg->setCell(5, total, plat::num::plainText(cellValue(FormatAmount(rate))));
    sg->setRowColor(total, QColor(0xFF, 0xFF, 0x95));
    sg->endUpdate();
    // Runs after the cells are filled, since the width depends on their contents.
    plat::widenToFit(sg, 1); // bill codes whole
}

void TQrySaleYMDStatFrm::Print()
{
    // Each mode prints under its own key; whatever is neither "D" nor "M" takes the yearly one.
    const QString key = Mode == QLatin1String("D") ? QStringLiteral("QrySaleD")
        : Mode == QLatin1String("M")               ? QStringLiteral("QrySaleM")
                                                   : QStringLiteral("QrySaleY");
    PrintListGrid(this, key, sg);
}

void ShowBusinessReport(QWidget* parent, const QString& mode, const QString& day, const QString& beginDate,
                        const QString& endDate)
{
    TQrySaleYMDStatFrm frm(parent);
    // All fields are set before the window opens; with an empty mode FormShow would return at
    // once. The day matters only to the daily report and the two dates only to the monthly one.
    frm.Mode = mode;
    frm.Day = day;
    frm.BeginDate = beginDate;
    frm.EndDate = endDate;
    plat::ui::execModal(&frm);
}
