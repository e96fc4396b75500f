#pragma once
// The list report of the report benchmarks: records x 8 columns, texts and
// numbers alternating, with a title, a page header, the detail band, a page
// footer and a report footer summing the numbers.

#include "report/data/dataset.h"
#include "report/model/qelcell.h"
#include "report/model/qelreport.h"
#include "report/styles/qelstyles.h"

#include <functional>

constexpr int kListColumns = 8;

// Field c of record i of the list: texts and numbers alternating.
inline rpt::Variant listValue(qint64 i, int c)
{
    return c % 2 ? rpt::Variant(i * 10 + c) : rpt::Variant(QStringLiteral("r%1c%2").arg(i).arg(c));
}

// Records held in memory, or computed from their number when read: a
// report of a million records then measures the report and not the
// records' own memory.
enum class Records { Held, Generated };

class BenchRecords : public rpt::QelMemDataSet {
public:
    using Value = std::function<rpt::Variant(qint64 record, int field)>;
    using rpt::QelMemDataSet::QelMemDataSet;

    // Records 0 to count - 1 of `value`, held or generated; the fields are
    // added first.
    void fill(qint64 count, Records records, Value value)
    {
        if (records == Records::Held) {
            for (qint64 i = 0; i < count; ++i) {
                QList<rpt::Variant> values;
                for (int c = 0; c < fieldCount(); ++c)
                    values << value(i, c);
                append(values);
            }
            return;
        }
        m_rows.assign(size_t(count));
        m_value = std::move(value);
        changed();
        m_pos = count - 1;
    }
    rpt::Variant value(int field) const override
    {
        if (!m_value || eof() || field < 0 || field >= fieldCount()) return QelMemDataSet::value(field);
        return m_value(m_pos, field);
    }

private:
    Value m_value;
};

// The number columns twice as wide as the text columns, so that sums of
// 100,000 records keep their figures on one line within the paper.
inline void widenNumberColumns(TQelReport& report)
{
    const int printable = report.PageWidth - report.MarginPixels[0] - report.MarginPixels[2];
    const int text = printable / 12;
    const int number = (printable - text * (kListColumns / 2)) / (kListColumns / 2);
    for (TQelReportLine* line : std::as_const(report.Rows))
        for (TQelReportCell* cell : std::as_const(line->Cells))
            cell->CellWidth = cell->CellIndex % 2 ? number : text;
    report.RecalcLines();
}

// The first rows of the list style's bands; -1 for a band the list has not.
struct ListBands {
    int reportHead = -1, pageHead = -1, detail = -1, pageFoot = -1, reportFoot = -1;
};

// Gives `report` the list style over `ds`, its bands starting at the rows
// `bands` names: by default rows 0 to 4 are the report header, page header,
// detail, page footer and report footer.
inline TQELStylerList& useListStyle(TQelReport& report, rpt::QelMemDataSet& ds, ListBands bands = {0, 1, 2, 3, 4})
{
    auto* style = new TQELStylerList;
    style->RptHeadStart = bands.reportHead;
    style->PageHeadStart = bands.pageHead;
    style->RptDtStart = bands.detail;
    style->PageFootStart = bands.pageFoot;
    style->RptFootStart = bands.reportFoot;
    style->DetailDataSet = ds.name();
    report.SetStyle(style);
    style->InitBands();
    report.DataList().AddDataSet(ds.name(), &ds);
    report.RecalcLines();
    return *style;
}

struct ListReport {
    BenchRecords ds{QStringLiteral("d")};
    TQelReport report;

    // Records `first` onwards of an endless list.
    explicit ListReport(int records, int first = 0, Records held = Records::Held)
    {
        for (int c = 0; c < kListColumns; ++c)
            ds.addField(QStringLiteral("f%1").arg(c), QString(),
                        c % 2 ? rpt::QelFieldKind::Number : rpt::QelFieldKind::Text);
        ds.fill(records, held, [first](qint64 r, int c) { return listValue(first + r, c); });
        report.NewTable(kListColumns, 5);
        for (int c = 0; c < kListColumns; ++c) {
            report.CellAt(0, c)->Memo = {QString::fromUtf8("标题")};
            report.CellAt(1, c)->Memo = {QStringLiteral("f%1").arg(c)};
            report.CellAt(2, c)->Memo = {QStringLiteral("'d.f%1").arg(c)};
            report.CellAt(3, c)->Memo = {c % 2 ? QStringLiteral("=sum(d, d.f%1)").arg(c) : QString()};
            report.CellAt(4, c)->Memo = {c % 2 ? QStringLiteral("=sum(d, d.f%1)").arg(c) : QString()};
        }
        useListStyle(report, ds);
    }
};
