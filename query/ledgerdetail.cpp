/*
 * Builds and fills the shared parts of the ledger windows. WireLedger ties the controls to
 * callbacks of the window, LedgerBalanceLine lays out the balance line, and the remaining helpers
 * reset the grid, narrow the statement and colour rows during a reload.
 */
#include "query/ledgerdetail.h"

#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"

#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

void WireLedger(QDialog* dlg, const LedgerControls& c, const std::function<void()>& showBill,
                const std::function<void()>& print, const std::function<void()>& reload)
{
    QObject::connect(c.showBill, &QPushButton::clicked, dlg, Guarded(showBill));
    QObject::connect(c.print, &QPushButton::clicked, dlg, Guarded(print));
    QObject::connect(c.close, &QPushButton::clicked, dlg, &QDialog::reject);
    // The callback is captured by copy, as the connection outlives this call.
    QObject::connect(c.grid, &plat::StringGrid::cellDoubleClicked, dlg, [showBill](int, int) { RunGuarded(showBill); });
    QObject::connect(c.redFilter, &QComboBox::currentIndexChanged, dlg, [reload] { RunGuarded(reload); });
}

QHBoxLayout* LedgerBalanceLine(QLabel* dates, const QString& caption, QLabel* opening, const LedgerControls& c)
{
    // The layout has no parent yet; the caller has to add it to the dialog's layout.
    auto* line = new QHBoxLayout;
    line->addWidget(dates);
    line->addWidget(new QLabel(caption));
    line->addWidget(opening);
    line->addStretch();
    for (QPushButton* b : {c.showBill, c.print, c.close})
        line->addWidget(b);
    return line;
}

QString LedgerDatesText()
{
    return QStringLiteral("查询时间：") + MainFrm->QueryBeginDate + QStringLiteral(" 至 ") + MainFrm->QueryEndDate +
        Spaces(6);
}

void ResetLedgerGrid(plat::StringGrid* grid)
{
    grid->clearAll();
    grid->clearRowColors();
    grid->setRowCount(2);
}

void AppendRedFilter(plat::Sql& sql, const QComboBox* redFilter)
{
    // Index 0 and an empty selection add nothing. The text begins with "and", so the statement
    // must already have a where clause; a null redword counts as not red.
    if (redFilter->currentIndex() == 1) sql.append(QStringLiteral(" and coalesce(i.redword,0)=0"));
}

void PaintLedgerRow(plat::StringGrid* grid, int row, int colCount, bool red)
{
    // Black is set explicitly too, so a row painted red before turns black again.
    const QColor colour = red ? QColor(Qt::red) : QColor(Qt::black);
    for (int c = 1; c < colCount; ++c)
        grid->setCellFontColor(c, row, colour);
}
