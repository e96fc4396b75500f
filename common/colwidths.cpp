/*
 * Saves and restores grid column widths as one colconfig row per key, and opens help pages from
 * the program's help folder.
 */
#include "common/colwidths.h"

#include "common/datamodule.h"
#include "platform/env.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"

#include <QDir>
#include <QFileInfo>

void SaveColWidths(plat::StringGrid* grid, const QString& key)
{
    // Column 0 is left out: a grid of 5 columns fills w1 to w4, and columns past 40 are not
    // stored.
    const int n = std::min(grid->colCount() - 1, kColConfigWidths);
    QStringList sets;
    plat::Params values;
    for (int i = 1; i <= n; ++i) {
        sets << QStringLiteral("w%1=?").arg(i);
        values << grid->colWidth(i);
    }
    values << key;
    plat::Transaction tr(dm->adocon);
    if (!dm->adocon.exists(QStringLiteral("select 1 from colconfig where billtype=?"), {key}))
        dm->adocon.exec(QStringLiteral("insert into colconfig(billtype) values(?)"), {key});
    // A grid with one column has no widths, and an update with an empty set list would be invalid
    // SQL.
    if (!sets.isEmpty())
        dm->adocon.exec(QStringLiteral("update colconfig set %1 where billtype=?").arg(sets.join(QLatin1Char(','))),
                        values);
    tr.commit();
}

void LoadColWidths(plat::StringGrid* grid, const QString& key)
{
    const plat::Rows r = dm->adocon.query(QStringLiteral("select * from colconfig where billtype=?"), {key});
    if (r.empty()) return;
    const plat::Row row = r.first();
    // Widths are read by position, so billtype must stay the first column, with w1, w2 and so on
    // following in order.
    const int n = std::min(grid->colCount() - 1, row.size() - 1);
    for (int i = 1; i <= n; ++i)
        grid->setColWidth(i, int(row.value(i).toLongLong()));
}

void ShowHelpTopic(const QString& topic)
{
    const QString dir = plat::env::programDir() + QStringLiteral("help");
    if (!QFileInfo(dir).isDir()) return;
    plat::ui::openWithDesktop(dir + QLatin1Char('/') + topic + QStringLiteral(".htm"));
}
