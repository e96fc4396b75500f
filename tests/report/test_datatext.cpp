// Values from datasets are text: a goods name "=1+1" prints and exports as
// "=1+1", while the template's own formulas are still evaluated.
#include "../support/python.h"
#include "pagefixture.h"
#include "pdfwords.h"
#include "platform/utf8.h"
#include "report/data/dataset.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreportparser.h"
#include "report/output/qelexportxls.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qellisttemplate.h"
#include "report/styles/qelstyles.h"

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>

namespace {

class DataText : public PrintFixture { };

// Names that read as formulas or field references, through the two-pass
// list the delivered list templates are built with.
TEST_F(DataText, DataThatLooksLikeAFormulaPrintsAndExportsAsText)
{
    const bool poppler = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    const bool xlrd = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                        {QStringLiteral("-c"), QStringLiteral("import xlrd")}) == 0;
    if (!poppler || !xlrd) GTEST_SKIP() << "pdftotext or python3-xlrd not installed";
    const QStringList names = {u8("=1+1"), u8("=2*21"), u8("=A1"), u8("=1/0"), u8("'表体字段.编号"), u8("铅笔")};
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
    rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
    body.addField(u8("编号"), QString(), rpt::QelFieldKind::Text);
    body.addField(u8("名称"), QString(), rpt::QelFieldKind::Text);
    body.addField(u8("数量"), QString(), rpt::QelFieldKind::Number);
    for (int i = 0; i < names.size(); ++i)
        body.append({rpt::Variant(QStringLiteral("N%1").arg(i)), rpt::Variant(names.at(i)), rpt::Variant(i + 1)});
    header.addField(u8("操作员"), QString(), rpt::QelFieldKind::Text);
    header.append({rpt::Variant(u8("=A1"))});
    QelListTemplate t;
    t.title = u8("商品信息");
    t.headerFields = {u8("操作员")};
    t.columns = {u8("编号"), u8("名称"), u8("数量")};
    t.totals = {u8("数量")};
    TQelReport report;
    QelBuildListTemplate(report, t);
    ASSERT_TRUE(report.TwoPass);
    report.DataList().AddDataSet(body.name(), &body);
    report.DataList().AddDataSet(header.name(), &header);
    report.Prepare();
    ASSERT_EQ(report.PreparedPages.size(), 1);

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    TQelPrinterTarget target(printer);
    target.PdfFileName = dir.filePath(QStringLiteral("list.pdf"));
    TQelStorePageList list(report.PreparedPages);
    TQelPrinting printing(report, list, target);
    ASSERT_TRUE(printing.PrintPages(0, 0, 1));
    const QString text = pdfText(target.PdfFileName);
    ASSERT_FALSE(text.isEmpty());
    // Each record's line holds its name as stored.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < names.size(); ++i) {
        const QString code = QStringLiteral("N%1").arg(i);
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const QString& l) { return l.trimmed().startsWith(code + u' '); });
        ASSERT_NE(line, lines.end()) << code.toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(line->simplified().toStdString(),
                  (code + u' ' + names.at(i) + u' ' + QString::number(i + 1)).toStdString());
    }
    EXPECT_TRUE(text.contains(u8("操作员： =A1"))) << text.toStdString();
    // The template's own formulas: the total and the page line.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.simplified() == u8("合计 21");
    })) << text.toStdString();
    EXPECT_TRUE(text.contains(u8("第1页/共1页"))) << text.toStdString();

    TQELExportXls x(&report);
    x.OpenWhenDone = false;
    const QString xls = dir.filePath(QStringLiteral("list.xls"));
    x.Run(xls);
    ASSERT_TRUE(x.Saved);
    const PythonRun py = runPython(QStringLiteral("import sys, xlrd\n"
                                                  "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                                  "for r in range(s.nrows):\n"
                                                  "    for c in range(s.ncols):\n"
                                                  "        if s.cell_type(r, c) != xlrd.XL_CELL_EMPTY:\n"
                                                  "            print(s.cell_type(r, c), s.cell_value(r, c))\n"),
                                   {xls}, 30000);
    ASSERT_TRUE(py.ok) << py.err.toStdString();
    const QStringList cells = QString::fromUtf8(py.out).split(QLatin1Char('\n'));
    for (const QString& name : names)
        EXPECT_TRUE(cells.contains(QStringLiteral("1 ") + name)) << name.toStdString() << "\n"
                                                                 << cells.join(u'\n').toStdString();
    EXPECT_TRUE(cells.contains(u8("1 =A1"))) << cells.join(u'\n').toStdString();
}

} // namespace
