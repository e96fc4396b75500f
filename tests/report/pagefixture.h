#pragma once
// Pages built in code for printing, the grid control and the preview: the
// cell, object and style classes registered, a grid of text cells, page
// records, and a page printed to a PDF file.
#include "platform/ui.h"
#include "rowcells.h"
#include "report/common/qelerror.h"
#include "report/data/dataset.h"
#include "report/model/qelregistry.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreport.h"
#include "report/model/qelstyle.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qelstyles.h"

#include <QBuffer>
#include <array>
#include <gtest/gtest.h>

// A template store field kept in memory.
class MemoryBlob : public TQelBlobField {
public:
    QByteArray bytes;
    int writes = 0, posts = 0;
    QByteArray Read() override { return bytes; }
    void Write(const QByteArray& b) override
    {
        bytes = b;
        ++writes;
    }
    void Post() override { ++posts; }
};

// The label style with a record that cannot be written, as when memory runs
// out: a page with it fails to save, with this cause.
class TUnwritableStyle : public TQELStyleLabel {
public:
    static QString cause() { return QString::fromUtf8("内存不足，记录写不下"); }
    void SaveToStream(QIODevice&) override { throw EQelError(cause()); }
};

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QelClearRegistries();
        QelClearStyleClasses();
        RegisterCellKind(TQelReportCell::StaticClass());
        RegisterObjectClass(TQelView::StaticClass(), QString(), QString());
        RegisterStyleClass(TQELStyleLabel::StaticClass());
        plat::ui::setTestHooks(&hooks);
    }
    void TearDown() override
    {
        plat::ui::setTestHooks(nullptr);
        QelClearRegistries();
        QelClearStyleClasses();
    }
    plat::ui::TestHooks hooks;
};

// Pages prepared from templates and printed: the report parser and the
// styles too, and no printer chosen.
class PrintFixture : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        InstallReportParser();
        QelRegisterStyles();
        QelPrinter() = TQELPrinter();
        QelPrinter().Attach(nullptr);
    }
};

// Appends a row of `cells` cells, each `width` pixels wide and 24 high,
// with the texts given (row-major "r,c" when none).
inline TQelReportLine* addGridRow(TQelReport& page, int cells, int width = 100)
{
    auto* row = new TQelReportLine(&page);
    row->LineIndex = int(page.Rows.size());
    page.Rows.append(row);
    addCells(*row, page.MarginPixels[0], cells, width);
    row->FixedHeight = 24;
    return row;
}

// A page of rows x cols cells with the text "r,c", laid out.
inline void buildGrid(TQelReport& page, int rows, int cols, int width = 100)
{
    for (int r = 0; r < rows; ++r) {
        TQelReportLine* row = addGridRow(page, cols, width);
        for (int c = 0; c < cols; ++c)
            row->Cells[c]->SetText(QStringLiteral("%1,%2").arg(r).arg(c));
    }
    qint32 top = page.MarginPixels[1];
    for (TQelReportLine* row : std::as_const(page.Rows)) {
        row->UpdateLine();
        row->SetTop(top);
        row->GetRect();
        top += row->GetHeight();
    }
}

inline QByteArray pageRecord(TQelReport& page)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    page.SaveToStream(buf);
    return buf.data();
}

// Forgets the printer chosen before and looks for installed ones: true when
// there are none, so that pages print to PDF files.
inline bool withoutPrinters()
{
    QelPrinter() = TQELPrinter();
    QelPrinter().Attach(nullptr);
    QelSystemPrinter();
    return QelPrinter().InstalledCount() == 0;
}

// Prints `page` alone to the PDF file `pdf`, then forgets the printer.
inline bool printToPdf(TQelReport& page, const QString& pdf)
{
    QList<QByteArray> records{page.SaveToBlob()};
    TQelMemoryPageList list{records};
    TQelReport report;
    const bool printed = QelPrintPages(report, list, 0, 0, 1, pdf);
    QelPrinter() = TQELPrinter();
    QelPrinter().Attach(nullptr);
    return printed;
}

// Gives `r` the cross style: row records from `rows` ("r"), column records
// from `cols` ("c"), the area given as "row:cell,row:cell"; -1 for a band
// left out.
inline TQELStyleCross& useCrossStyle(TQelReport& r, rpt::QelMemDataSet& rows, rpt::QelMemDataSet& cols, int head,
                                     int pageHead, int detail, int foot, const QString& area)
{
    auto* style = new TQELStyleCross;
    style->RptHeadStart = head;
    style->PageHeadStart = pageHead;
    style->RptDtStart = detail;
    style->RptFootStart = foot;
    style->RowDataSet = rows.name();
    style->ColDataSet = cols.name();
    style->SetDataSetName(2, area);
    r.SetStyle(style);
    style->InitBands();
    r.DataList().AddDataSet(rows.name(), &rows);
    r.DataList().AddDataSet(cols.name(), &cols);
    return *style;
}

// Gives `r` the group style over `ds`, grouped by its field grp, its bands
// from the rows given in band order (report head, page head, group head,
// detail, group foot, page foot, report foot; -1 for one left out).
inline TQELStyleGroup& useGroupStyleBands(TQelReport& r, rpt::QelMemDataSet& ds, const std::array<int, 7>& bands)
{
    auto* style = new TQELStyleGroup;
    style->RptHeadStart = bands[0];
    style->PageHeadStart = bands[1];
    style->GroupHeadStart = bands[2];
    style->RptDtStart = bands[3];
    style->GroupFootStart = bands[4];
    style->PageFootStart = bands[5];
    style->RptFootStart = bands[6];
    style->DetailDataSet = ds.name();
    style->GroupField = QStringLiteral("grp");
    r.SetStyle(style);
    style->InitBands();
    r.DataList().AddDataSet(ds.name(), &ds);
    return *style;
}

// Gives `r` the master-detail style, its bands from the rows given in band
// order (report head, page head, master, detail, detail foot, page foot,
// report foot; -1 for one left out), details tied to their master by the
// key fields' labels.
inline TQELStylerMD& useMasterDetailStyle(TQelReport& r, rpt::QelMemDataSet& master, rpt::QelMemDataSet& detail,
                                          const QString& masterKey, const QString& detailKey,
                                          const std::array<int, 7>& bands)
{
    auto* style = new TQELStylerMD;
    style->RptHeadStart = bands[0];
    style->PageHeadStart = bands[1];
    style->RptMasterStart = bands[2];
    style->RptDetailStart = bands[3];
    style->DetailFootStart = bands[4];
    style->PageFootStart = bands[5];
    style->RptFootStart = bands[6];
    style->MasterDataSet = master.name();
    style->DetailDataSet = detail.name();
    style->MasterKeyField = masterKey;
    style->DetailKeyField = detailKey;
    r.SetStyle(style);
    style->InitBands();
    r.DataList().AddDataSet(master.name(), &master);
    r.DataList().AddDataSet(detail.name(), &detail);
    return *style;
}
