#pragma once
// The group and master-detail reports of the report benchmarks over the
// list's rows (listreport.h): groups of 20 records, sums in the group, page
// and report footers.

#include "listreport.h"
#include "report/data/dataset.h"
#include "report/model/qelcell.h"
#include "report/model/qelreport.h"
#include "report/styles/qelstyles.h"

#include <QString>
#include <functional>
#include <initializer_list>

constexpr int kGroupSize = 20;

// Sets every cell of a template row.
inline void setRow(TQelReport& r, int row, const std::function<QString(int)>& text)
{
    for (int c = 0; c < int(r.Rows.at(row)->Cells.size()); ++c)
        r.CellAt(row, c)->Memo = {text(c)};
}

inline QString sumOf(const QString& ds, int c)
{
    return c % 2 ? QStringLiteral("=sum(%1, %1.f%2)").arg(ds).arg(c) : QString();
}

// The list's 8 fields, the first the group of the record (20 a group).
inline void fillRecords(BenchRecords& ds, int records, Records held)
{
    for (int c = 0; c < kListColumns; ++c)
        ds.addField(QStringLiteral("f%1").arg(c), QString(),
                    c % 2 ? rpt::QelFieldKind::Number : rpt::QelFieldKind::Text);
    ds.fill(records, held, [](qint64 i, int c) {
        return c == 0 ? rpt::Variant(QStringLiteral("G%1").arg(i / kGroupSize, 6, 10, QLatin1Char('0')))
                      : listValue(i, c);
    });
}

// A template of seven bands over the list's fields of dataset `ds`:
// title, field names, `head` (the group or the master), the record, and
// three footers summing the numbers; the style given takes its bands in
// that order.
inline void sevenBands(TQelReport& report, TQelBandedStyle* style, const QString& ds, const QString& head)
{
    report.NewTable(kListColumns, 7);
    setRow(report, 0, [](int) { return QString::fromUtf8("标题"); });
    setRow(report, 1, [](int c) { return QStringLiteral("f%1").arg(c); });
    setRow(report, 2, [&](int c) { return c == 0 ? head : QString(); });
    setRow(report, 3, [&](int c) { return QStringLiteral("'%1.f%2").arg(ds).arg(c); });
    for (int row : {4, 5, 6})
        setRow(report, row, [&](int c) { return sumOf(ds, c); });
    for (int band = 0; band < 7; ++band)
        style->SetBandStart(band, band);
    report.SetStyle(style);
}

// The style's bands found, its datasets added, the rows laid out.
inline void finish(TQelReport& report, std::initializer_list<rpt::QelMemDataSet*> sets)
{
    report.Style->InitBands();
    for (rpt::QelMemDataSet* ds : sets)
        report.DataList().AddDataSet(ds->name(), ds);
    report.RecalcLines();
}

// The group style over the list's rows, grouped by the first field.
struct GroupReport {
    BenchRecords ds{QStringLiteral("d")};
    TQelReport report;
    explicit GroupReport(int records, Records held = Records::Held)
    {
        fillRecords(ds, records, held);
        auto* style = new TQELStyleGroup;
        style->DetailDataSet = ds.name();
        style->GroupField = QStringLiteral("f0");
        sevenBands(report, style, ds.name(), QStringLiteral("'d.f0"));
        widenNumberColumns(report);
        finish(report, {&ds});
    }
};

// Masters of 20 details each: the same rows as details, the master's key
// its group.
struct MasterDetailReport {
    rpt::QelMemDataSet master{QStringLiteral("m")};
    BenchRecords detail{QStringLiteral("dt")};
    TQelReport report;
    explicit MasterDetailReport(int records, Records held = Records::Held)
    {
        fillRecords(detail, records, held);
        master.addField(QStringLiteral("id"));
        master.addField(QStringLiteral("name"));
        for (int m = 0; m < (records + kGroupSize - 1) / kGroupSize; ++m)
            master.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("G%1").arg(m, 6, 10, QLatin1Char('0'))),
                                              rpt::Variant(QString::fromUtf8("主项%1").arg(m))});
        auto* style = new TQELStylerMD;
        style->MasterDataSet = master.name();
        style->DetailDataSet = detail.name();
        style->MasterKeyField = QStringLiteral("id");
        style->DetailKeyField = QStringLiteral("f0");
        sevenBands(report, style, detail.name(), QStringLiteral("'m.name"));
        widenNumberColumns(report);
        finish(report, {&master, &detail});
    }
};
