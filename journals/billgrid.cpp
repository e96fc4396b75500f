/*
 * Builds the bill list: one function lays out the grid, one joins the bill index to its names, one
 * runs a statement and writes a row per bill. Titles and row texts are matched by position alone,
 * so a column moved in one array must move in the other. The posted flag should be the same for
 * layout and loading, because it decides what the last column holds.
 */
#include "journals/billgrid.h"

#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/stringgrid.h"

#include <QColor>

void SetUpBillGrid(plat::StringGrid* sg, bool posted)
{
    sg->setFixedCols(1);
    sg->setColCount(BlColCount);
    if (sg->rowCount() < 2) sg->setRowCount(2);
    const char* titles[BlColCount] = {"序号",     "日期",     "单据编号", "单据类型", "往来单位", "仓库",
                                      "经手人",   "",         "制单人",   "数量",     "金额",     "单据摘要",
                                      "收款金额", "付款金额", "附加说明", "明细行数", "过账时间", "",
                                      "",         "",         "billid",   "billtype", "btypeid",  "ktypeid",
                                      "ktypeid2", "etypeid",  "etypeid2", "bille",    "atypeid",  "redword"};
    for (int c = 0; c < BlColCount; ++c)
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
    // Index 7 is blank in the array because its title is taken from the main form at run time.
    sg->setCell(7, 0, MainFrm->Etype2Caption);
    if (!posted) {
        sg->setCell(BlPassTime, 0, QString());
        sg->setCell(BlLast, 0, QString());
    }
}

plat::Sql BillListStatement(const plat::Sql& where)
{
    // The text ends in "where", so the caller must supply a condition that is not empty, without
    // that keyword. Left joins keep a bill whose partner, warehouse or employee id matches
    // nothing.
    plat::Sql s(QStringLiteral(
        "select i.*, b.fullname as bname, k.fullname as kname, k2.fullname as k2name, e.fullname as ename,"
        " e2.fullname as e2name, be.fullname as bename, a.fullname as bankname"
        " from billindex i"
        " left join b_btype b on b.typeid = i.btypeid"
        " left join b_ktype k on k.typeid = i.ktypeid"
        " left join b_ktype k2 on k2.typeid = i.ktypeid2"
        " left join b_employee e on e.typeid = i.etypeid"
        " left join b_employee e2 on e2.typeid = i.etypeid2"
        " left join b_employee be on be.typeid = i.bille"
        " left join b_atype a on a.typeid = i.atypeid"
        " where "));
    s.append(where);
    s.append(QStringLiteral(" order by i.billid"));
    return s;
}

namespace {

// A stored number as its plain text in the general format.
QString numberCell(const plat::Row& row, const char* field)
{
    // Null gives an empty cell while a stored zero still shows, and text that is no number passes
    // through unchanged.
    const QVariant v = row.value(field);
    if (v.isNull()) return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? plat::num::numberText(d) : v.toString();
}

} // namespace

int LoadBillGrid(plat::StringGrid* sg, const plat::Sql& statement, bool posted, int extraRows)
{
    // Clearing comes before the query, so an empty result leaves blank rows and the old row count.
    sg->beginUpdate();
    for (int r = 1; r < sg->rowCount(); ++r)
        sg->clearRow(r);
    sg->clearRowColors();
    sg->endUpdate();
    const plat::Rows rows = dm->adocon.query(statement);
    if (rows.empty()) return 0;
    sg->beginUpdate();
    // One row is for the titles: 3 bills with extraRows 1 give 5 rows, bills in 1 to 3 and row 4
    // left blank.
    sg->setRowCount(rows.count() + 1 + extraRows);
    int r = 1;
    for (const plat::Row row : rows) {
        const QString texts[BlColCount] = {
            QString::number(r),
            row.str("billdate").left(10),
            row.str("billcode"),
            BillTypeName(row.str("billtype")),
            row.str("bname"),
            row.str("kname"),
            row.str("ename"),
            row.str("e2name"),
            row.str("bename"),
            numberCell(row, "qty"),
            numberCell(row, "total"),
            row.str("summary"),
            numberCell(row, "intotal"),
            numberCell(row, "outtotal"),
            row.str("comment"),
            row.str("detailcount"),
            posted ? row.str("passtime") : QString(),
            QString(),
            QString(),
            QString(),
            row.str("billid"),
            row.str("billtype"),
            row.str("btypeid"),
            row.str("ktypeid"),
            row.str("ktypeid2"),
            row.str("etypeid"),
            row.str("etypeid2"),
            row.str("bille"),
            row.str("atypeid"),
            posted ? row.str("redword") : row.str("bankname"),
        };
        for (int c = 0; c < BlColCount; ++c)
            sg->setCell(c, r, texts[c]);
        // Unposted rows hold a bank name here, so a name of "1" must not turn them red.
        if (posted && texts[BlLast] == QLatin1String("1")) sg->setRowFontColor(r, QColor(Qt::red));
        ++r;
    }
    sg->endUpdate();
    return rows.count();
}

// The dates are inserted as given, without parsing or an order check.
QString BillListDateLabel(const QString& begin, const QString& end)
{
    return QStringLiteral("查询时间：") + begin + QStringLiteral(" 至 ") + end + Spaces(6);
}
