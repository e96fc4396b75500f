// The command-line printer's exports: the output's extension chooses the
// spreadsheet file or HTML pages, written as the preview's export button
// writes them (one sheet, page after page), read back by outside readers.
#include "../support/files.h"
#include "../support/fulldisk.h"
#include "../support/ordinaryuser.h"
#include "../support/python.h"
#include "endedrun.h"
#include "pagefixture.h"
#include "pdfwords.h"
#include "platform/db.h"
#include "platform/filewriter.h"
#include "platform/textcodec.h"
#include "platform/ui.h"
#include "platform/utf8.h"
#include "report/cells/qelcellkinds.h"
#include "report/data/dataset.h"
#include "report/export/bixworkbook.h"
#include "report/model/qelcell.h"
#include "report/model/qeldraw.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "report/model/qelreportparser.h"
#include "report/styles/qellisttemplate.h"
#include "report/styles/qelstyles.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the printer; its standard output, with the exit code checked.
QByteArray printreport(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(PRINTREPORT_BIN), args);
    EXPECT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The records numbered 1 to 3 and the 合计 row of a workbook's first sheet,
// as xlrd reads them: one line each, the non-empty cells parted by blanks.
QString recordLines(const QString& xls)
{
    const PythonRun py =
        runPython(QStringLiteral("import sys, xlrd\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "for r in range(s.nrows):\n"
                                 "    v = [str(x).strip() for x in s.row_values(r) if str(x).strip()]\n"
                                 "    if v and v[0] in ('1', '2', '3', '合计'): print(' '.join(v))"),
                  {xls});
    EXPECT_TRUE(py.ok) << py.err.toStdString();
    return QString::fromUtf8(py.out).trimmed();
}

// Writes a template store of the given templates (key, stream) as the
// file rpt.mdb in `folder`.
void writeTemplateStore(const QString& folder, const QList<std::pair<QString, QByteArray>>& templates)
{
    QFile empty(QDir(folder).filePath(QStringLiteral("rpt.mdb"))); // an empty file is an empty database
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    plat::Database db;
    ASSERT_TRUE(db.open(empty.fileName()));
    db.execScript(QStringLiteral("create table printdbf (id integer primary key, FormClass text, orderid integer, "
                                 "RptDoc blob)"));
    for (const auto& [key, stream] : templates)
        db.query(QStringLiteral("insert into printdbf (FormClass, orderid, RptDoc) values (?, 1, ?)"), {key, stream});
}

class PrintReportTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u8("货品,数量,金额\n").toUtf8());
        for (int i = 1; i <= 150; ++i)
            f.write(u8("货品%1,%2,%3.5\n").arg(i).arg(i % 7).arg(i * 3).toUtf8());
    }
    QTemporaryDir dir;
    QString csv = dir.filePath(QStringLiteral("list.csv"));
};

// The delivered template of the purchase bill (进货单); empty when the
// delivered reports hold none.
QByteArray deliveredBuyBill()
{
    plat::Database db;
    if (!db.open(QStringLiteral(CORVANE_DATA_DIR "/rpt.mdb"))) return {};
    const plat::Rows rows =
        db.query(QStringLiteral("select RptDoc from printdbf where FormClass = ?"), {QStringLiteral("BuyBill")});
    return rows.empty() ? QByteArray() : rows.first().value("RptDoc").toByteArray();
}

} // namespace

TEST_F(PrintReportTool, XlsOutputIsTheOneSheetExport)
{
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}))
        GTEST_SKIP() << "python3-xlrd is not installed";
    const QString out = dir.filePath(QStringLiteral("list.xls"));
    const QByteArray line = printreport(
        {QStringLiteral("--list"), csv, QStringLiteral("--title"), u8("货品清单"), QStringLiteral("-o"), out});
    EXPECT_TRUE(line.contains("\"export_ms\"")) << line.toStdString();
    const PythonRun py = runPython(
        QStringLiteral("import sys, xlrd\n"
                       "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                       "s = b.sheet_by_index(0)\n"
                       "goods = [s.row_values(r) for r in range(s.nrows) "
                       "if s.cell_value(r, 0)[2:].isdigit()]\n"
                       "print(b.nsheets, len(s.horizontal_page_breaks) > 1, s.cell_value(0, 0))\n"
                       "print(goods == [['货品%d' % i, str(i % 7), '%d.5' % (i * 3)] for i in range(1, 151)])"),
        {out});
    ASSERT_TRUE(py.ok) << py.err.toStdString();
    const QStringList lines = QString::fromUtf8(py.out).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), u8("1 True 货品清单")); // one sheet, a break after each page
    EXPECT_EQ(lines.value(1), QStringLiteral("True"));
}

TEST_F(PrintReportTool, HtmlOutputIsThePagesAsHtml)
{
    const QString out = dir.filePath(QStringLiteral("list.html"));
    printreport({QStringLiteral("--list"), csv, QStringLiteral("-o"), out});
    QFile frame(out);
    ASSERT_TRUE(frame.open(QIODevice::ReadOnly));
    EXPECT_TRUE(frame.readAll().startsWith("<!DOCTYPE HTML"));
    QFile sheet(dir.filePath(QStringLiteral("list_files/Sheet0.htm")));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(sheet.readAll());
    EXPECT_LT(text.indexOf(u8("货品1<")), text.indexOf(u8("货品150<")));
    EXPECT_GE(text.indexOf(u8("货品1<")), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("list.xls"))));
}

// Cell texts cut to a spreadsheet cell's limit are told on stderr, once, and
// the file is written: a partner name of 70,000 characters in a cell that
// does not wrap.
TEST_F(PrintReportTool, CutTextsAreToldOnStderr)
{
    InstallReportParser();
    QelRegisterCellKinds();
    // A template store of one template: a cell that cuts its text at its
    // edge rather than wrapping it.
    {
        TQelReport report;
        addGridRow(report, 1, 300)->Cells[0]->SetText(u8("'单位信息.单位名称"));
        report.Rows[0]->Cells[0]->SetTextMode(2);
        writeTemplateStore(dir.path(), {{QStringLiteral("Long"), report.SaveToBlob()}});
    }
    const QString unit = dir.filePath(QStringLiteral("unit.csv"));
    {
        QFile f(unit);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((u8("单位名称,联系人\n") + QString(70000, u'J') + u8(",张三\n")).toUtf8());
    }
    for (const char* ext : {"xls", "html"}) {
        const QString out = dir.filePath(QStringLiteral("bill.") + QLatin1String(ext));
        QProcess p;
        p.start(QStringLiteral(PRINTREPORT_BIN),
                {QStringLiteral("--key"), QStringLiteral("Long"), QStringLiteral("--db"), dir.path(),
                 QStringLiteral("--data"), u8("单位信息=") + unit, QStringLiteral("-o"), out});
        ASSERT_TRUE(p.waitForFinished(-1));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(QFile::exists(out));
        const QString notice = QStringLiteral("printreport: ") + BixTextsCutText(1);
        EXPECT_EQ(err.count(notice), QLatin1String(ext) == QLatin1String("xls") ? 1 : 0) << ext << err.toStdString();
    }
}

// Lists wider than the paper holds: the columns of numbers and codes
// print whole, the texts give way; a list whose columns cannot hold their
// texts even at the smallest font is refused with a message naming its
// column count, never printed as an empty grid.
TEST_F(PrintReportTool, WideListsPrintWholeOrAreRefused)
{
    const QString name = u8("华联超市股份有限公司杭州市西湖区文三路第一百二十八号分店采购");
    auto writeList = [&](const QString& file, int columns, int rows) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QStringList titles;
        for (int c = 1; c <= columns; ++c)
            titles << (c == 2 ? u8("商品名称") : u8("金额%1").arg(c));
        f.write((titles.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
        for (int r = 1; r <= rows; ++r) {
            QStringList values;
            for (int c = 1; c <= columns; ++c)
                values << (c == 2 ? name : QStringLiteral("%1.25").arg(100000000000LL + r * 1000 + c));
            f.write((values.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
        }
    };
    // Ten columns of 12-digit amounts and a long name: every amount whole.
    const QString wide = dir.filePath(QStringLiteral("wide.csv"));
    writeList(wide, 10, 25);
    const QString pdf = dir.filePath(QStringLiteral("wide.pdf"));
    printreport({QStringLiteral("--list"), wide, QStringLiteral("-o"), pdf});
    if (pdftotextInstalled()) {
        const QList<PdfWord> words = pdfWords(pdf);
        QSet<QString> texts;
        for (const PdfWord& w : words)
            texts << w.text;
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 10; ++c)
                if (c != 2) {
                    EXPECT_TRUE(texts.contains(QStringLiteral("%1.25").arg(100000000000LL + r * 1000 + c)))
                        << r << ',' << c;
                }
    }
    for (int columns : {90, 256, 300}) {
        const QString csv = dir.filePath(QStringLiteral("c%1.csv").arg(columns));
        writeList(csv, columns, 3);
        for (const char* ext : {"pdf", "xls"}) {
            const QString out = dir.filePath(QStringLiteral("c%1.%2").arg(columns).arg(QLatin1String(ext)));
            QProcess p;
            p.start(QStringLiteral(PRINTREPORT_BIN), {QStringLiteral("--list"), csv, QStringLiteral("-o"), out});
            ASSERT_TRUE(p.waitForFinished(-1));
            const QString err = QString::fromUtf8(p.readAllStandardError());
            EXPECT_EQ(p.exitCode(), 1) << columns << ext;
            EXPECT_TRUE(err.contains(u8("表格的%1列").arg(columns))) << columns << ext << err.toStdString();
            EXPECT_FALSE(QFile::exists(out)) << columns << ext;
        }
    }
}

// A delivered template over CSV data prints the figures as the file gives
// them, "100.50" as "100.50", and its totals with the same decimals, as the
// program's own print does. Trailing zeros of a fraction are no significant
// digits: "1000000000000000.00" and "1.0000000000000000000" are exact and
// add up to the last digit.
TEST_F(PrintReportTool, NumbersKeepTheDecimalsTheDataGives)
{
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}))
        GTEST_SKIP() << "python3-xlrd is not installed";
    QTemporaryDir data;
    const QString body = data.filePath(QStringLiteral("body.csv")), head = data.filePath(QStringLiteral("head.csv"));
    {
        QFile h(head);
        ASSERT_TRUE(h.open(QIODevice::WriteOnly));
        h.write(u8("单据编号\nJH-1\n").toUtf8());
    }
    const struct {
        const char* rows;
        const char* printed;
    } cases[] = {
        {"1,甲,2,50.25,100.50\n2,乙,1.5,17326.6667,25990.00\n3,丙,1,2.00,2.00\n",
         "1 甲 2 50.25 100.50\n2 乙 1.5 17326.6667 25990.00\n3 丙 1 2.00 2.00\n合计 4.5 26092.50"},
        {"1,甲,1,1,12345678901234.50\n2,乙,1,1,1000000000000000.00\n3,丙,1,1,1.0000000000000000000\n",
         "1 甲 1 1 12345678901234.50\n2 乙 1 1 1000000000000000.00\n3 丙 1 1 1.0000000000000000000\n"
         "合计 3 1012345678901235.5000000000000000000"},
    };
    for (const auto& c : cases) {
        QFile f(body);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((u8("序号,商品名称,数量,单价,金额\n") + u8(c.rows)).toUtf8());
        f.close();
        const QString out = dir.filePath(QStringLiteral("bill.xls"));
        printreport({QStringLiteral("--key"), QStringLiteral("BuyBill"), QStringLiteral("--db"),
                     QStringLiteral(CORVANE_DATA_DIR), QStringLiteral("--data"), u8("表体字段=") + body,
                     QStringLiteral("--data"), u8("表头字段=") + head, QStringLiteral("-o"), out});
        EXPECT_EQ(recordLines(out), u8(c.printed));
    }
}

namespace {

// Whether a shell here may mount a small disk of its own (a private mount
// namespace as an unprivileged user).
bool canMountSmallDisk()
{
    static const bool can =
        QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("d=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs "
                                          "\"$d\" && umount \"$d\"; r=$?; rmdir \"$d\"; exit $r")}) == 0;
    return can;
}

} // namespace

// Over older files of each kind, the printer fails on a full disk and under
// a file-size limit: a non-zero exit, the older files and folder as they
// were, no part file, the cause on stderr.
TEST_F(PrintReportTool, AFullDiskOrASizeLimitKeepsTheOlderFiles)
{
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::Append));
        for (int i = 151; i <= 3000; ++i)
            f.write(u8("华东区第%1号客户的一件货品𪚥,%2,987654321%3.5\n")
                        .arg(i)
                        .arg(i % 7)
                        .arg(i % 1000, 3, 10, QLatin1Char('0'))
                        .toUtf8());
    }
    const QString old = dir.filePath(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(old + QStringLiteral("/list_files")));
    const std::pair<const char*, QByteArray> olderFiles[] = {
        {"list.pdf", "%PDF-1.4 the older PDF"},        {"list.xls", "the older workbook"},
        {"list.html", "the older frame page"},         {"list_files/Sheet0.htm", "the older sheet page"},
        {"list_files/header.htm", "the older header"},
    };
    for (const auto& [name, bytes] : olderFiles) {
        QFile f(old + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A copy of the older files is written over, and compared with them.
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString script =
        QStringLiteral("cp -r \"$OLD\"/. \"$WORK\" && \"$BIN\" --list \"$CSV\" -o \"$WORK/$OUT\"; rc=$?; "
                       "diff -r \"$OLD\" \"$WORK\" >/dev/null && echo \"same $rc\" || echo \"changed $rc\"");
    auto run = [&](const QString& out, bool fullDisk, QString& err) {
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OLD"), old);
        env.insert(QStringLiteral("WORK"), work);
        env.insert(QStringLiteral("BIN"), QStringLiteral(PRINTREPORT_BIN));
        env.insert(QStringLiteral("CSV"), csv);
        env.insert(QStringLiteral("OUT"), out);
        p.setProcessEnvironment(env);
        if (fullDisk) {
            // A disk of 128 KB holding the older files.
            p.start(QStringLiteral("unshare"),
                    {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount -t tmpfs -o size=128k tmpfs \"$WORK\" && ") + script});
        } else {
            // Files of 64 KB at most; the limit holds for the printer only.
            p.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("cp -r \"$OLD\"/. \"$WORK\" && (ulimit -f 64; exec \"$BIN\" "
                                    "--list \"$CSV\" -o \"$WORK/$OUT\"); rc=$?; "
                                    "diff -r \"$OLD\" \"$WORK\" >/dev/null && echo \"same $rc\" "
                                    "|| echo \"changed $rc\"")});
        }
        EXPECT_TRUE(p.waitForFinished(-1));
        err = QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    for (const char* out : {"list.pdf", "list.xls", "list.html"}) {
        for (const bool fullDisk : {false, true}) {
            if (fullDisk && !canMountSmallDisk()) continue;
            SCOPED_TRACE(std::string(out) + (fullDisk ? " on a full disk" : " under a size limit"));
            QString err;
            const QString said = run(QString::fromLatin1(out), fullDisk, err);
            EXPECT_TRUE(said.startsWith(QStringLiteral("same "))) << said.toStdString() << err.toStdString();
            EXPECT_NE(said, QStringLiteral("same 0"));
            EXPECT_FALSE(said.endsWith(QStringLiteral(" 153"))) << "killed by the size limit";
            EXPECT_TRUE(err.contains(fullDisk ? u8("磁盘空间不足") : u8("文件太大"))) << err.toStdString();
            EXPECT_TRUE(err.contains(u8("原来的文件没有改动"))) << err.toStdString();
        }
    }
    if (!canMountSmallDisk()) GTEST_SKIP() << "no small disk can be mounted here: tried under a size limit only";
}

// The printer's HTML export over older pages, run by an ordinary user (nobody
// when the tests run as root): a read-only page or someone else's is refused
// with the cause, leaving the older export as it was; a page of mode 640
// stays 640; a name of 250 bytes is written and one whose folder would pass
// the limit is refused in words; part files of a killed run go.
TEST_F(PrintReportTool, HtmlOverOlderPagesFollowsTheFileRules)
{
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    giveToOrdinaryUser(dir.path());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    auto run = [&](const QString& page, QString& err) {
        QProcess p;
        const QStringList cmd = asOrdinaryUser(QStringLiteral(PRINTREPORT_BIN),
                                               {QStringLiteral("--list"), csv, QStringLiteral("-o"), page});
        p.start(cmd.first(), cmd.mid(1));
        EXPECT_TRUE(p.waitForFinished(-1));
        err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    const QString page = out + QStringLiteral("/list.html"), folder = out + QStringLiteral("/list_files");
    QString err;
    ASSERT_EQ(run(page, err), 0) << err.toStdString();

    struct Case {
        const char* name;
        std::function<void()> make;
        const char* said;
    } refusals[] = {
        {"read-only page", [&] { ::chmod(QFile::encodeName(page).constData(), 0444); }, "是只读的"},
        {"read-only sheet page",
         [&] { ::chmod(QFile::encodeName(folder + QStringLiteral("/Sheet0.htm")).constData(), 0444); }, "是只读的"},
        {"someone else's page",
         [&] {
             if (::geteuid() == 0) (void)::chown(QFile::encodeName(page).constData(), 0, 0);
         },
         "没有写入权限"},
    };
    for (const Case& c : refusals) {
        if (QByteArray(c.name) == "someone else's page" && !canBecomeOrdinaryUser()) continue;
        SCOPED_TRACE(c.name);
        c.make();
        const QMap<QString, QByteArray> before = snapshot(out);
        EXPECT_EQ(run(page, err), 1);
        EXPECT_TRUE(err.contains(u8(c.said))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("Cannot"))) << err.toStdString();
        EXPECT_EQ(snapshot(out), before);
        // Writable by its user again, for the next case.
        giveToOrdinaryUser(out);
        ::chmod(QFile::encodeName(page).constData(), 0644);
        ::chmod(QFile::encodeName(folder + QStringLiteral("/Sheet0.htm")).constData(), 0644);
    }

    // Modes kept, and the parts of a killed run gone: the page's part file
    // in this writer's naming and the earlier one, the folder being built.
    ::chmod(QFile::encodeName(page).constData(), 0640);
    ::chmod(QFile::encodeName(folder).constData(), 0750);
    const pid_t ended = endedPid();
    int earlier = 245614; // the earlier naming: six digits
    while (::kill(earlier, 0) == 0 || errno == EPERM)
        ++earlier;
    const QStringList stale = {QStringLiteral("list.html.%1.part").arg(ended),
                               QStringLiteral("list.html.%1.part").arg(earlier),
                               QStringLiteral("list_files.%1.part").arg(ended), QStringLiteral("list_files.Ab3xYz")};
    for (const QString& name : stale) {
        if (name.startsWith(QStringLiteral("list_files"))) {
            // A folder half built; the earlier writer's scratch folder.
            ASSERT_TRUE(QDir().mkpath(out + QLatin1Char('/') + name + QStringLiteral("/old")));
            QFile f(out + QLatin1Char('/') + name + QStringLiteral("/Sheet0.htm"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ::chmod(QFile::encodeName(out + QLatin1Char('/') + name).constData(), 0700);
        } else {
            QFile f(out + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("part of a killed run");
        }
    }
    giveToOrdinaryUser(out);
    ASSERT_EQ(run(page, err), 0) << err.toStdString();
    EXPECT_EQ(fileMode(page), 0640u);
    EXPECT_EQ(fileMode(folder), 0750u);
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("list.html"), QStringLiteral("list_files")}));

    // A name of 250 bytes, written twice; one of 255, whose folder name would
    // pass the limit, refused in words.
    const QString longPage = out + QLatin1Char('/') + nameOfBytes(250, QStringLiteral(".html"));
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(run(longPage, err), 0) << err.toStdString();
    QString longFolder = longPage;
    longFolder.replace(QStringLiteral(".html"), QStringLiteral("_files"));
    QFile sheet(longFolder + QStringLiteral("/Sheet0.htm"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(sheet.readAll()).contains(u8("货品150<")));
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 4);
    const QMap<QString, QByteArray> before = snapshot(out);
    EXPECT_EQ(run(out + QLatin1Char('/') + nameOfBytes(255, QStringLiteral(".html")), err), 1);
    EXPECT_TRUE(err.contains(u8("文件名太长"))) << err.toStdString();
    EXPECT_EQ(snapshot(out), before);
}

namespace {

// A CSV file of one header row and these rows.
void writeCsv(const QString& file, const QStringList& fields, const QList<QStringList>& rows)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((fields.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
    for (const QStringList& r : rows)
        f.write((r.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
}

const QString kCode19 = QStringLiteral("SK-2026-12-31-10000");
const QString kCode24 = QStringLiteral("XSD-2026-12-31-000012345");
const QString kPhone = QStringLiteral("0571-88886666-8001");
const QString kAmount = QStringLiteral("123456789012.50");
const QString kName30 = QString::fromUtf8("华联超市股份有限公司杭州市西湖区文三路第一百二十八号分店采购");

// The header and the partner card of a bill with codes of 19 and 24
// characters, a date, a 12-digit amount, 30-character names and texts.
struct BillData {
    QStringList headFields{u8("单据编号"), u8("原单编号"), u8("单据日期"), u8("往来单位"), u8("经手人"),
                           u8("合计金额"), u8("摘要"), u8("附加说明")};
    QStringList head{kCode19, kCode24, QStringLiteral("2026-12-31"), kName30, u8("欧阳明月"), kAmount, kName30,
                     kName30};
    QStringList unitFields{u8("单位名称"), u8("联系人"), u8("电话"), u8("手机"), u8("传真"), u8("地址"),
                           u8("应收款"), u8("应付款")};
    QStringList unit{kName30, u8("张三"), kPhone, QStringLiteral("13800138000"), kPhone, kName30, kAmount, kAmount};
    QStringList bodyFields{u8("商品编号"), u8("商品名称"), u8("数量"), u8("金额")};
    QList<QStringList> body{{kCode24, kName30, QStringLiteral("3"), kAmount}, {kCode19, u8("纸"), QStringLiteral("1"), QStringLiteral("2.00")}};
    QStringList whole{kCode19, kCode24, QStringLiteral("2026-12-31"), kAmount, kPhone, QStringLiteral("13800138000")};
};

} // namespace

// Every delivered template's header and partner card, fitted to a bill's
// values: codes of 19 and 24 characters, dates, phone numbers and amounts
// each stand on one line of their cell, as the cell draws them; names and
// texts wrap.
TEST(DeliveredTemplates, HeaderCodesDatesAndFiguresStayWhole)
{
    InstallReportParser();
    QelRegisterStyles();
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    const BillData d;
    const auto memSet = [](const QString& name, const QStringList& fields, const QList<QStringList>& rows) {
        auto ds = std::make_unique<rpt::QelMemDataSet>(name);
        for (const QString& f : fields)
            ds->addField(f);
        for (const QStringList& r : rows) {
            QList<rpt::Variant> values;
            for (const QString& v : r)
                values << rpt::Variant(v);
            ds->append(values);
        }
        ds->first();
        return ds;
    };
    plat::Database db;
    ASSERT_TRUE(db.open(QStringLiteral(CORVANE_DATA_DIR "/rpt.mdb")));
    const plat::Rows keys = db.query(QStringLiteral("select FormClass, RptDoc from printdbf order by id"));
    ASSERT_GT(keys.count(), 90);
    int withCodes = 0;
    for (const plat::Row key : keys) {
        const std::string what = key.str("FormClass").toStdString();
        TQelReport r;
        ASSERT_TRUE(r.LoadFromBlob(key.value("RptDoc").toByteArray())) << what;
        auto head = memSet(u8(QelHeaderDataSet), d.headFields, {d.head});
        auto unit = memSet(u8(QelPartnerDataSet), d.unitFields, {d.unit});
        auto body = memSet(u8(QelBodyDataSet), d.bodyFields, d.body);
        r.DataList().AddDataSet(head->name(), head.get());
        r.DataList().AddDataSet(unit->name(), unit.get());
        r.DataList().AddDataSet(body->name(), body.get());
        ASSERT_TRUE(QelFitListTemplate(r, d.headFields, d.bodyFields, {}, {}, body.get())) << what;
        r.Prepare();
        ASSERT_TRUE(hooks.messages.empty()) << what << hooks.messages.front().text.toStdString();
        ASSERT_GT(r.PreparedPages.size(), 0) << what;
        TQelReport p;
        QByteArray bytes = r.PreparedPages.at(0);
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        p.LoadFromStream(in);
        QSet<QString> seen;
        for (const TQelReportLine* line : std::as_const(p.Rows))
            for (TQelReportCell* c : line->Cells) {
                const QString text = c->GetDisplayText();
                if (!d.whole.contains(text)) continue;
                seen << text;
                const QRect rect = QelToQRect(c->TextRect);
                EXPECT_EQ(QelLayoutText(QelMeasurer(), c->GetFont(), text, rect, c->HAlign, true).size(), 1)
                    << what << ": " << text.toStdString() << " in " << rect.width() << " pixels";
            }
        if (seen.contains(kCode19) && seen.contains(kCode24) && seen.contains(kAmount)) ++withCodes;
        r.DataList().Clear();
    }
    // Every key but the catalogue lists (their header is the operator) prints them.
    EXPECT_GT(withCodes, keys.count() - 15);
    plat::ui::setTestHooks(nullptr);
}

// Printed through the command-line printer and read back from the PDF: a
// portrait money voucher and a landscape query keep each code, date and
// amount of their header one word.
TEST_F(PrintReportTool, HeaderCodesPrintAsOneWord)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext is not installed";
    const BillData d;
    const QString head = dir.filePath(QStringLiteral("head.csv")), unit = dir.filePath(QStringLiteral("unit.csv")),
                  body = dir.filePath(QStringLiteral("body.csv"));
    writeCsv(head, d.headFields, {d.head});
    writeCsv(unit, d.unitFields, {d.unit});
    // The voucher adds up its 收款金额.
    QList<QStringList> rows = d.body;
    for (QStringList& r : rows)
        r << r.last();
    writeCsv(body, d.bodyFields + QStringList{u8("收款金额")}, rows);
    for (const char* key : {"GatheringBill", "GoodsWarnQty"}) {
        const QString pdf = dir.filePath(QLatin1String(key) + QStringLiteral(".pdf"));
        printreport({QStringLiteral("--key"), QLatin1String(key), QStringLiteral("--db"),
                     QStringLiteral(CORVANE_DATA_DIR), QStringLiteral("--data"), u8("表头字段=") + head,
                     QStringLiteral("--data"), u8("单位信息=") + unit, QStringLiteral("--data"),
                     u8("表体字段=") + body, QStringLiteral("-o"), pdf});
        QStringList words;
        for (const PdfWord& w : pdfWords(pdf))
            words << w.text;
        for (const QString& v : {kCode19, kCode24, QStringLiteral("2026-12-31"), kAmount})
            EXPECT_TRUE(words.contains(v)) << key << ": " << v.toStdString() << " in " << words.join(' ').toStdString();
    }
}

namespace {

// The printer over the BuyBill template, the body and header files given;
// its exit code and standard error.
struct ToolRun {
    int exit = -1;
    QString err;
};
ToolRun printBuyBill(const QString& body, const QString& head, const QString& out, const QString& db = {})
{
    QProcess p;
    p.start(QStringLiteral(PRINTREPORT_BIN),
            {QStringLiteral("--key"), QStringLiteral("BuyBill"), QStringLiteral("--db"),
             db.isEmpty() ? QStringLiteral(CORVANE_DATA_DIR) : db, QStringLiteral("--data"), u8("表体字段=") + body,
             QStringLiteral("--data"), u8("表头字段=") + head, QStringLiteral("-o"), out});
    EXPECT_TRUE(p.waitForFinished(-1));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The template decides what a CSV column holds. The columns BuyBill adds up
// (数量, 金额) read numbers, plain or grouped by threes, and add up; the
// columns it only shows print as written, "1,2" and "1,000.00" too.
// Anything else in a summed column, a number of more than 15 significant
// digits there, a row of another field count than the header's, a column
// the template uses missing, a file not in UTF-8 or a quote left open fails
// the run with a message naming the field, row or line, and leaves the
// older output files as they were.
TEST_F(PrintReportTool, TheTemplateDecidesWhichColumnsHoldNumbers)
{
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}))
        GTEST_SKIP() << "python3-xlrd is not installed";
    QTemporaryDir data;
    const QString body = data.filePath(QStringLiteral("body.csv")), head = data.filePath(QStringLiteral("head.csv"));
    writeBytes(head, u8("单据编号\nJH-1\n").toUtf8());
    const QString title = u8("序号,商品名称,数量,单价,金额\n");
    const QString first = u8("1,\"1,2\",2,617.25,\"1,234.50\"\n");
    writeBytes(body,
               "\xEF\xBB\xBF" +
                   (title + first + u8("2,\"3,4\",\"1,000\",\"1,000.00\",\"1,000,000.00\"\n3,\"5,6\",1,-2.00,-2.00\n"))
                       .toUtf8());
    const QString xls = dir.filePath(QStringLiteral("bill.xls"));
    const ToolRun ok = printBuyBill(body, head, xls);
    ASSERT_EQ(ok.exit, 0) << ok.err.toStdString();
    EXPECT_EQ(recordLines(xls),
              u8("1 1,2 2 617.25 1234.50\n2 3,4 1000 1,000.00 1000000.00\n3 5,6 1 -2.00 -2.00\n合计 1003 1001232.50"));

    // Older files of both kinds stay as they were.
    const QString outDir = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(outDir));
    writeBytes(outDir + QStringLiteral("/bill.pdf"), "%PDF-1.4 the older PDF");
    writeBytes(outDir + QStringLiteral("/bill.xls"), "the older workbook");
    const auto before = snapshot(outDir);
    struct Case {
        QByteArray bytes;
        QString message;
    };
    QList<Case> cases;
    for (const char* bad :
         {"¥1,234.50", "1,234.50元", "(1,234.50)", "１,234.50", "1,234.50-", "0x10", "NaN", "inf", "1,2", "1,23.4"})
        cases.append({(title + first + u8("2,丙,1,1.00,\"%1\"\n").arg(QString::fromUtf8(bad))).toUtf8(),
                      u8("row 3, column 5 (金额): \"%1\" is not a number").arg(QString::fromUtf8(bad))});
    cases.append({(title + first + u8("2,丙,\"1,2\",1.00,1.00\n")).toUtf8(),
                  u8("row 3, column 3 (数量): \"1,2\" is not a number")});
    // More digits than a number keeps: they would print as others.
    for (const auto& [big, digits] : {std::pair{"12345678901234567890", 19}, {"9007199254740993", 16},
                                      {"1,234,567,890,123.456", 16}, {"-0.12345678901234567", 17}})
        cases.append({(title + first + u8("2,丙,1,1.00,\"%1\"\n").arg(QString::fromUtf8(big))).toUtf8(),
                      u8("row 3, column 5 (金额): \"%1\" has %2 significant digits")
                          .arg(QString::fromUtf8(big))
                          .arg(digits)});
    // control characters in a cell are shown, and cut nothing after them
    static const char controls[] = "2,x,1,1.00,\"1\0x\x1B\"\n";
    cases.append({(title + first).toUtf8() + QByteArray(controls, sizeof controls - 1),
                  u8("row 3, column 5 (金额): \"1\\0x\\x1B\" is not a number")});
    // A total that cannot be held to its last digit: 1234.50 + 1e308.
    cases.append({(title + first + u8("2,丙,1,1,1e308\n3,丁,1,1,1e308\n")).toUtf8(),
                  u8("the total of column 5 (金额) has more digits than a total keeps at row 3 (\"1e308\")")});
    // A total needing more digits than the report keeps: 37 of them.
    cases.append({(title + u8("1,甲,1,1,1e30\n2,乙,1,1,0.000001\n")).toUtf8(),
                  u8("the total of column 5 (金额) has more digits than a total keeps at row 3 (\"0.000001\")")});
    // A row of another field count: a grouped number left unquoted, a
    // field missing.
    cases.append({(title + first + u8("2,a,2,50.25,1,000.50\n")).toUtf8(),
                  u8("line 3 has 6 fields, the header has 5")});
    cases.append({(title + first + u8("\n\n2,a,2,50.25\n")).toUtf8(), u8("line 5 has 4 fields, the header has 5")});
    cases.append({plat::codec::toGbk(title + first), u8("line 1 is not UTF-8 text")});
    cases.append({(title + first).toUtf8() + "2,\xD6\xD0,1,1.00,1.00\n", u8("line 3 is not UTF-8 text")});
    cases.append({(u8("序号,商品名称,数量,单价,金 额\n1,甲,2,617.25,1234.50\n")).toUtf8(),
                  u8("the template uses the field 表体字段.金额, which the file has no column for")});
    cases.append({(title + first + u8("2,\"丙,1,1.00,1.00\n3,丁,1,1.00,1.00\n")).toUtf8(),
                  u8("line 3: the quote opened there is not closed")});
    // A column name given twice, letter case aside: the second column would
    // show the first one's values.
    cases.append({u8("序号,商品名称,数量,单价,金额,数量,Ab,aB\n1,甲,2,617.25,1234.50,3,x,y\n").toUtf8(),
                  u8("the first row names a column more than once: \"数量\" (column 3) and \"数量\" (column 6); "
                     "\"Ab\" (column 7) and \"aB\" (column 8)")});
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        writeBytes(body, c.bytes);
        const ToolRun r =
            printBuyBill(body, head, outDir + (i++ % 2 ? QStringLiteral("/bill.pdf") : QStringLiteral("/bill.xls")));
        EXPECT_EQ(r.exit, 1);
        EXPECT_TRUE(r.err.contains(body + QStringLiteral(": ") + c.message)) << r.err.toStdString();
        EXPECT_EQ(snapshot(outDir), before);
    }
}

// A number column holds numbers: max and min compare values, not texts
// (as texts "9" is the largest of 9, 10, 100.5 and 25); a total's decimals are those of its values, an
// exponent form's too; a total of exactly 36 digits adds up.
TEST_F(PrintReportTool, NumberColumnsHoldNumbers)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext is not installed";
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}))
        GTEST_SKIP() << "python3-xlrd is not installed";
    InstallReportParser();
    QelRegisterStyles();
    QelRegisterCellKinds();
    const QByteArray buyBill = deliveredBuyBill();
    ASSERT_FALSE(buyBill.isEmpty());
    TQelReport report;
    ASSERT_TRUE(report.LoadFromBlob(buyBill));
    // The title shows max and min: 100.5 * 2 + 9 * 1000 (as texts: 9 * 2 + 10 * 1000).
    report.CellAt(0, 0)->SetMemo({u8("=max(表体字段, 表体字段.金额) * 2 + min(表体字段, 表体字段.金额) * 1000")});
    writeTemplateStore(dir.path(), {{QStringLiteral("BuyBill"), report.SaveToBlob()}});
    QTemporaryDir data;
    const QString body = data.filePath(QStringLiteral("body.csv")), head = data.filePath(QStringLiteral("head.csv"));
    writeBytes(head, u8("单据编号\nJH-1\n").toUtf8());
    const QString title = u8("序号,商品名称,数量,单价,金额\n");
    writeBytes(body, (title + u8("1,甲,1,1,9\n2,乙,1,1,10\n3,丙,1,1,100.5\n4,丁,1,1,25\n")).toUtf8());
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    const ToolRun run = printBuyBill(body, head, pdf, dir.path());
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    const QStringList words = pdfText(pdf).split(QRegularExpression(QStringLiteral("\\s+")));
    EXPECT_TRUE(words.contains(QStringLiteral("9201"))) << pdfText(pdf).toStdString();

    const struct {
        QString rows;
        const char* printed;
    } cases[] = {
        {u8("1,甲,1,1,15166829778e-2\n2,乙,1,1,1\n"), "1 甲 1 1 151668297.78\n2 乙 1 1 1\n合计 2 151668298.78"},
        {u8("1,甲,1,1,1.5e1\n2,乙,1,1,2.50\n"), "1 甲 1 1 15\n2 乙 1 1 2.50\n合计 2 17.50"},
        // The decimals as written in any form: those of ".50", of 15.0.
        {u8("1,甲,1,1,.50\n2,乙,1,1,2\n"), "1 甲 1 1 0.50\n2 乙 1 1 2\n合计 2 2.50"},
        {u8("1,甲,1,1,1.50e1\n2,乙,1,1,2\n"), "1 甲 1 1 15.0\n2 乙 1 1 2\n合计 2 17.0"},
        // 36 digits exactly.
        {u8("1,甲,1,1,1e20\n2,乙,1,1,0.000000000000001\n"),
         "1 甲 1 1 100000000000000000000\n2 乙 1 1 0.000000000000001\n合计 2 100000000000000000000.000000000000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        writeBytes(body, (title + c.rows).toUtf8());
        const QString xls = dir.filePath(QStringLiteral("bill.xls"));
        const ToolRun r = printBuyBill(body, head, xls);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(recordLines(xls), u8(c.printed));
    }
}

// A page folder left by a run that ended without removing it goes with
// the next run, a short one that makes no page folder too; a folder of a
// run still going stays.
TEST_F(PrintReportTool, PageFoldersOfEndedRunsGoWithTheNextRun)
{
    const QString temp = QDir::tempPath() + QStringLiteral("/qeltmp-%1-").arg(::getuid());
    const QString ended = endedRunsPageFolder(), running = temp + QStringLiteral("%1-livesA").arg(::getpid());
    ASSERT_TRUE(QFileInfo(ended).isDir());
    ASSERT_TRUE(QDir().mkpath(running));
    QFile page(running + QStringLiteral("/qelpart-abcdef.pdf"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(QByteArray(4096, 'p'));
    page.close();
    printreport({QStringLiteral("--list"), csv, QStringLiteral("-o"), dir.filePath(QStringLiteral("short.xls"))});
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral("/qelpart-abcdef.pdf")));
    QDir(running).removeRecursively();
}

// A TMPDIR every user may write without the sticky bit holds nothing of a
// run: a PDF is drawn whole in its own file, an export that needs a
// temporary file is refused naming the folder; nothing is left in it.
TEST_F(PrintReportTool, ATemporaryFolderOthersMaySteerIsNeverUsed)
{
    QTemporaryDir tmp, runtime;
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0777), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const char* name : {"out.pdf", "out.xls"}) {
        SCOPED_TRACE(name);
        const QString out = dir.filePath(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PRINTREPORT_BIN), {QStringLiteral("--list"), csv, QStringLiteral("-o"), out});
        ASSERT_TRUE(p.waitForFinished(-1));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (out.endsWith(QStringLiteral(".pdf"))) {
            EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
            EXPECT_TRUE(plat::PdfFileComplete(out));
        } else {
            EXPECT_EQ(p.exitCode(), 1);
            EXPECT_TRUE(err.contains(tmp.path()) && err.contains(QStringLiteral("TMPDIR"))) << err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(out));
        }
        EXPECT_TRUE(QDir(tmp.path()).isEmpty());
    }
}

// Another local user renames a folder of the user's (0700, a file in it the
// other cannot remove) to a page folder's name of an ended run, in a TMPDIR
// anyone may write without the sticky bit, or a sticky one another user
// owns: printreport refuses the folder and removes nothing, whoever runs
// it. In the user's own TMPDIR such a folder stays too (not one the
// program made), while a page folder an ended run left goes.
TEST_F(PrintReportTool, AFolderRenamedToAPageFoldersNameIsNotRemoved)
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        mode_t mode;
        bool otherOwner, ordinaryUser, steerable;
    } cases[] = {
        {"others write, no sticky bit", 0777, false, false, true},
        {"another user's, sticky bit", 01777, true, false, true},
        {"others write, no sticky bit, run by an ordinary user", 0777, false, true, true},
        {"the user's own", 0700, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.otherOwner && !root) || (c.ordinaryUser && !canBecomeOrdinaryUser())) continue;
        QTemporaryDir base, runtime, out;
        const QString tmp = base.path() + QStringLiteral("/tmp");
        const QByteArray tmpBytes = QFile::encodeName(tmp);
        ASSERT_TRUE(QDir().mkpath(tmp));
        const uid_t victim = c.ordinaryUser ? 65534 : ::geteuid();
        const QString renamed = tmp + QStringLiteral("/qeltmp-%1-%2-abcdef").arg(victim).arg(endedPid());
        ASSERT_TRUE(QDir().mkdir(renamed));
        QFile local(renamed + QStringLiteral("/local"));
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        local.write("victim's");
        local.close();
        QString ended;
        if (!c.steerable) {
            const QByteArray old = qgetenv("TMPDIR");
            qputenv("TMPDIR", tmpBytes);
            ended = endedRunsPageFolder();
            qputenv("TMPDIR", old);
            ASSERT_TRUE(QFileInfo(ended).isDir());
        }
        if (c.ordinaryUser) {
            giveToOrdinaryUser(dir.path());
            giveToOrdinaryUser(out.path());
            giveToOrdinaryUser(runtime.path());
            giveToOrdinaryUser(renamed);
            ::chmod(QFile::encodeName(base.path()).constData(), 0755);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(renamed).constData(), 0700), 0);
        ASSERT_EQ(::chown(tmpBytes.constData(), c.otherOwner ? 65534 : 0, 0) == 0 || !root, true);
        ASSERT_EQ(::chmod(tmpBytes.constData(), c.mode), 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        const QString xls = out.filePath(QStringLiteral("out.xls"));
        const QStringList cmd =
            c.ordinaryUser ? asOrdinaryUser(QStringLiteral(PRINTREPORT_BIN), {QStringLiteral("--list"), csv,
                                                                               QStringLiteral("-o"), xls})
                           : QStringList{QStringLiteral(PRINTREPORT_BIN), QStringLiteral("--list"), csv,
                                         QStringLiteral("-o"), xls};
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(cmd.first(), cmd.mid(1));
        ASSERT_TRUE(p.waitForFinished(-1));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.steerable ? 1 : 0) << err.toStdString();
        if (c.steerable) EXPECT_TRUE(err.contains(QStringLiteral("TMPDIR"))) << err.toStdString();
        QFile kept(renamed + QStringLiteral("/local"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("victim's"));
        if (!ended.isEmpty()) EXPECT_FALSE(QFileInfo::exists(ended));
        ASSERT_EQ(::chown(tmpBytes.constData(), ::geteuid(), ::getegid()) == 0 || !root, true);
        ::chmod(tmpBytes.constData(), 0700);
    }
}

// TMPDIR is judged as written: a link another user owns is refused, naming
// it, like a folder that user could steer, and nothing is made in the folder
// it leads to, nor removed there: the page folder a run that ended left
// stays.
TEST_F(PrintReportTool, ATemporaryFolderLinkAnotherUserOwnsIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a link to another user";
    QTemporaryDir base, runtime;
    const QString target = base.path() + QStringLiteral("/mine"), link = base.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkdir(target));
    const QString ended = QStringLiteral("qeltmp-%1-999999999-abcdef").arg(::getuid());
    ASSERT_TRUE(QDir(target).mkdir(ended));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 12345, 12345), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), link);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QString out = dir.filePath(QStringLiteral("out.xls"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PRINTREPORT_BIN), {QStringLiteral("--list"), csv, QStringLiteral("-o"), out});
    ASSERT_TRUE(p.waitForFinished(-1));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1Char('"') + link + QLatin1Char('"')) && err.contains(QStringLiteral("TMPDIR")))
        << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{ended});
}

// A run ended by SIGTERM, SIGINT or SIGHUP while it prints takes its temporary
// files with it: the page folder with the parts drawn apart, and the
// output's part file; no output is left.
TEST_F(PrintReportTool, ASignalEndsTheRunWithItsTemporaryFiles)
{
    const QString longList = dir.filePath(QStringLiteral("long.csv"));
    {
        QFile f(longList);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u8("编号,名称,金额\n").toUtf8());
        for (int i = 0; i < 5000; ++i)
            f.write(QStringLiteral("DL-%1,%2,%3.25\n").arg(i).arg(u8("商品名称%1").arg(i)).arg(i * 7).toUtf8());
    }
    const auto entries = [](const QString& folder, const QString& pattern) {
        QStringList found;
        QDirIterator it(folder, {pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        QTemporaryDir tmp, outDir, runtime;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        p.setProcessEnvironment(env);
        const QString out = outDir.filePath(QStringLiteral("out.pdf"));
        p.start(QStringLiteral(PRINTREPORT_BIN), {QStringLiteral("--list"), longList, QStringLiteral("-o"), out});
        ASSERT_TRUE(p.waitForStarted());
        // Once the output's part is there, and the parts drawn apart where
        // the job has them.
        bool sent = false;
        for (int waited = 0, sincePart = -1; waited < 60000 && p.state() == QProcess::Running; waited += 2) {
            const bool part = !entries(outDir.path(), QStringLiteral("out.pdf.*.part")).isEmpty();
            if (part && sincePart < 0) sincePart = waited;
            if (part && (!entries(tmp.path(), QStringLiteral("qelpart-*")).isEmpty() || waited - sincePart > 300)) {
                sent = ::kill(pid_t(p.processId()), sig) == 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(sent) << "the run ended before its part file was seen";
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(entries(tmp.path(), QStringLiteral("*")), QStringList());
        EXPECT_EQ(entries(outDir.path(), QStringLiteral("*")), QStringList());
    }
}

// File names are taken as the system gives them: a CSV, a template folder
// and an output whose names are no UTF-8 are read and written under their
// own bytes, and a missing one is named with its bytes written out.
// --help prints the usage and the keys of the template store, exit 0.
TEST_F(PrintReportTool, NamesAreBytesAndHelpListsTheKeys)
{
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray csvName = folder + "/list\xFF\xFE.csv", outName = folder + "/out\xC0.xls",
                     pdfName = folder + "/out\xC0.pdf";
    {
        const int fd = ::open(csvName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray text = u8("货品,数量\n甲,1\n乙,2\n").toUtf8();
        ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
        ::close(fd);
    }
    // Arguments as bytes, through the shell: printf's octal escapes.
    auto octal = [](const QByteArray& bytes) {
        QString out;
        for (const char c : bytes)
            out += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        return out;
    };
    auto run = [&](const QByteArray& in, const QByteArray& out) {
        QProcess p;
        p.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --list \"$(printf \"$1\")\" -o \"$(printf \"$2\")\""),
                 QStringLiteral(PRINTREPORT_BIN), octal(in), octal(out)});
        EXPECT_TRUE(p.waitForFinished(-1));
        return ToolRun{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    struct stat st { };
    for (const QByteArray& out : {outName, pdfName}) {
        const ToolRun ok = run(csvName, out);
        EXPECT_EQ(ok.exit, 0) << ok.err.toStdString();
        EXPECT_EQ(::stat(out.constData(), &st), 0);
        EXPECT_GT(st.st_size, 0);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")),
              QStringList());
    const ToolRun missing = run(folder + "/gone\xFF.csv", outName);
    EXPECT_EQ(missing.exit, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("gone\\xFF.csv"))) << missing.err.toStdString();

    for (const QByteArray& made : {csvName, outName, pdfName})
        ::unlink(made.constData());
    QProcess help;
    help.start(QStringLiteral(PRINTREPORT_BIN), {QStringLiteral("--help"), QStringLiteral("--db"),
                                                 QStringLiteral(CORVANE_DATA_DIR)});
    ASSERT_TRUE(help.waitForFinished(-1));
    EXPECT_EQ(help.exitCode(), 0);
    const QString said = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(said.contains(QStringLiteral("usage: printreport --list"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("--key KEY"))) << said.toStdString();
    for (const char* key : {"BuyBill", "FixedSaleBill", "PtypeList"})
        EXPECT_TRUE(said.contains(QLatin1String("  ") + QLatin1String(key) + QLatin1String("  "))) << key;
}

// A list whose row has another field count than its header, or whose
// header names a column twice, is refused, naming the line and both counts
// or the columns, and the older files stay as they were;
// numbers of any length print there as written, as it sums nothing.
TEST_F(PrintReportTool, ListRowsOfAnotherFieldCountAreRefused)
{
    const QString outDir = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(outDir));
    writeBytes(outDir + QStringLiteral("/list.pdf"), "%PDF-1.4 the older PDF");
    writeBytes(outDir + QStringLiteral("/list.xls"), "the older workbook");
    const auto before = snapshot(outDir);
    const QByteArray title = u8("序号,商品名称,数量,单价,金额\n1,甲,2,50.25,100.50\n").toUtf8();
    for (const auto& [rows, said] :
         {std::pair{"2,a,2,50.25,1,000.50\n", "line 3 has 6 fields, the header has 5"},
          {"2,\"a\nb\",2\n3,c,1,1,1\n", "line 3 has 3 fields, the header has 5"},
          {"2,a,2,50.25,100.50\r3,b,1\r", "line 4 has 3 fields, the header has 5"},
          {"", "the first row names a column more than once: \"a\" (column 1) and \"a\" (column 2)"}}) {
        writeBytes(csv, *rows ? title + rows : QByteArray("a,a,b\n1,2,3\n"));
        for (const char* out : {"/list.pdf", "/list.xls"}) {
            SCOPED_TRACE(std::string(said) + out);
            QProcess p;
            p.start(QStringLiteral(PRINTREPORT_BIN),
                    {QStringLiteral("--list"), csv, QStringLiteral("-o"), outDir + QLatin1String(out)});
            ASSERT_TRUE(p.waitForFinished(-1));
            const QString err = QString::fromUtf8(p.readAllStandardError());
            EXPECT_EQ(p.exitCode(), 1);
            EXPECT_TRUE(err.contains(csv + QStringLiteral(": ") + QLatin1String(said))) << err.toStdString();
            EXPECT_EQ(snapshot(outDir), before);
        }
    }
    if (!pdftotextInstalled()) return;
    writeBytes(csv, title + "2,b,1,9007199254740993,12345678901234567890\n");
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    printreport({QStringLiteral("--list"), csv, QStringLiteral("-o"), pdf});
    QStringList words;
    for (const PdfWord& w : pdfWords(pdf))
        words << w.text;
    EXPECT_TRUE(words.contains(QStringLiteral("9007199254740993"))) << words.join(' ').toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("12345678901234567890"))) << words.join(' ').toStdString();
}

// A FIFO or a device node as the output or the data is refused unopened,
// named as it is (a right-to-left override in its name written out), and
// stays what it was; the run never waits for the FIFO's other end.
TEST_F(PrintReportTool, SpecialFilesAreRefusedUnopened)
{
    const QString fifo = dir.filePath(QString::fromUtf16(u"ctl\u202Egpj"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString shown = dir.filePath(QStringLiteral("ctl\\u202Egpj"));
    QStringList nodes{fifo};
    const QString device = dir.filePath(QStringLiteral("null.pdf"));
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) nodes << device;
    const auto before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& node : nodes) {
        const QString name = node == fifo ? shown : node;
        const QString kind = node == fifo ? u8("命名管道") : u8("设备");
        for (const char* ext : {".pdf", ".xls", ".html"}) {
            SCOPED_TRACE(node.toStdString() + ext);
            // The output named by its extension: a link with it to the node.
            const QString out = dir.filePath(QStringLiteral("out") + QLatin1String(ext));
            ASSERT_TRUE(QFile::link(node, out));
            for (const QStringList& args : {QStringList{QStringLiteral("--list"), csv, QStringLiteral("-o"), out},
                                            QStringList{QStringLiteral("--list"), node, QStringLiteral("-o"),
                                                        dir.filePath(QStringLiteral("new.pdf"))}}) {
                QProcess p;
                p.start(QStringLiteral(PRINTREPORT_BIN), args);
                ASSERT_TRUE(p.waitForFinished(-1));
                const QString err = QString::fromUtf8(p.readAllStandardError());
                EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
                const bool output = args.at(1) == csv;
                // An output is named by the link given, or the node it leads to.
                const QString said = u8("\"是%1，不是普通文件，%2").arg(kind, output ? u8("不能写入") : u8("不能读取"));
                EXPECT_TRUE(err.contains(u8("\"") + name + said) || (output && err.contains(u8("\"") + out + said)))
                    << err.toStdString();
                EXPECT_FALSE(err.contains(QChar(0x202E))) << err.toStdString();
            }
            QFile::remove(out);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
        }
        struct stat st { };
        ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &st), 0);
        EXPECT_TRUE(node == fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
    }
}

// Scripts past the compiler's limits stop the print, naming the script and
// the limit, before anything is written: a page script of 33,000 bytes
// (ending in an endless loop), one of 102 labels, a label of 17
// characters, page scripts nested past the limit (parentheses, calls,
// blocks, if and while), a free object's script of 33,000 bytes, and a
// free object's formula of calls nested past the evaluator's limit.
TEST_F(PrintReportTool, ScriptsPastTheCompilerLimitsAreRefused)
{
    InstallReportParser();
    QelRegisterStyles();
    QelRegisterCellKinds();
    const QByteArray buyBill = deliveredBuyBill();
    ASSERT_FALSE(buyBill.isEmpty());
    // 33,000 bytes of statements that run, then a loop that never ends.
    QString longScript = QStringLiteral("begin\n");
    while (longScript.size() < 33000 - 40)
        longScript += QStringLiteral("x := 1;\n");
    longScript += QStringLiteral("while 1 do x := 1\nend");
    QString labels = QStringLiteral("begin\n");
    for (int i = 1; i <= 102; ++i)
        labels += QStringLiteral("%1: x := 1;\n").arg(i);
    labels += QStringLiteral("end");
    // Statements around `inner`, each opening one more level.
    auto nested = [](const char* open, int levels, const QString& inner, const char* close) {
        return QStringLiteral("begin ") + QString::fromLatin1(open).repeated(levels) + inner +
               QString::fromLatin1(close).repeated(levels) + QStringLiteral(" end");
    };
    const QString tooDeep = u8("脚本“PageScript”出错：Line 1/");
    const QString levels = QStringLiteral(": Nested deeper than 1000 levels");
    struct Case {
        const char* key;
        QString pageScript, objectScript, message, objectMemo;
    } cases[] = {
        {"Parentheses", nested("", 1, QStringLiteral("x := ") + QString(15000, u'(') + u'1' + QString(15000, u')'), ""),
         {}, levels, {}},
        {"Calls", nested("", 1, QStringLiteral("x := ") + QStringLiteral("IF(1,").repeated(998) + u'1' +
                                    QString(998, u')'), ""), {}, levels, {}},
        {"Blocks", nested("begin ", 1000, QStringLiteral("x := 1"), " end"), {}, levels, {}},
        {"Ifs", nested("if 1 then ", 998, QStringLiteral("x := 1"), ""), {}, levels, {}},
        {"Whiles", nested("while 0 do ", 998, QStringLiteral("x := 1"), ""), {}, levels, {}},
        {"Formula", {}, {}, u8("表达式嵌套超过 200 层"),
         QStringLiteral("=") + QStringLiteral("IF(1,").repeated(998) + u'1' + QString(998, u')')},
        {"Long", longScript, {}, u8("脚本“PageScript”出错：Line 1/1: Script longer than 32000 bytes"), {}},
        {"Labels", labels, {}, u8("脚本“PageScript”出错：Line 103/1: More than 101 labels"), {}},
        {"LongLabel",
         QStringLiteral("begin\n1234567890123456: x := 1\nend"),
         {},
         u8("脚本“PageScript”出错：Line 2/1: Label \"1234567890123456:\" longer than 16 characters"),
         {}},
        {"Object", {}, longScript, u8("脚本“备注框”出错：Line 1/1: Script longer than 32000 bytes"), {}},
    };
    {
        QList<std::pair<QString, QByteArray>> templates;
        for (const Case& c : cases) {
            TQelReport report;
            ASSERT_TRUE(report.LoadFromBlob(buyBill));
            if (!c.pageScript.isEmpty()) report.PageScript = c.pageScript.split(QLatin1Char('\n'));
            if (!c.objectScript.isEmpty() || !c.objectMemo.isEmpty()) {
                auto* note = new TQelReportCell;
                note->Name = u8("备注框");
                note->SetPage(&report);
                note->Left = note->Top = 10;
                note->Width = 80;
                note->Height = 20;
                note->Script = c.objectScript.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                if (!c.objectMemo.isEmpty()) note->Memo = {c.objectMemo};
                report.Objects.append(note);
            }
            templates.append({QLatin1String(c.key), report.SaveToBlob()});
        }
        writeTemplateStore(dir.path(), templates);
    }
    const QString body = dir.filePath(QStringLiteral("body.csv")), head = dir.filePath(QStringLiteral("head.csv"));
    writeBytes(body, u8("序号,商品名称,数量,单价,金额\n1,甲,2,50.25,100.50\n").toUtf8());
    writeBytes(head, u8("单据编号\nJH-1\n").toUtf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString out = dir.filePath(QLatin1String(c.key) + QStringLiteral(".pdf"));
        QProcess p;
        p.start(QStringLiteral(PRINTREPORT_BIN),
                {QStringLiteral("--key"), QLatin1String(c.key), QStringLiteral("--db"), dir.path(),
                 QStringLiteral("--data"), u8("表体字段=") + body, QStringLiteral("--data"), u8("表头字段=") + head,
                 QStringLiteral("-o"), out});
        const bool ended = p.waitForFinished(60000);
        if (!ended) p.kill();
        ASSERT_TRUE(ended) << "printreport did not end";
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        if (c.message == levels) {
            EXPECT_TRUE(err.contains(tooDeep)) << err.toStdString();
        }
        EXPECT_FALSE(QFile::exists(out));
    }
}

namespace {

// A tool's standard output, or empty when it fails.
QString toolOutput(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Names holding characters beyond the basic plane print in a font that has
// them: a font covering each is embedded in the PDF (not the empty box of
// the cell's font), and the text reads back whole, every character in its
// place, on every page the characters appear on again.
TEST_F(PrintReportTool, RareCharactersPrintInAFontThatHasThem)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u8("货品,数量\n").toUtf8());
        for (int i = 0; i < 50; ++i)
            f.write(u8("A𪚥B%1,%1\n𪚥字号%1,%1\n𠀀公司%1,%1\n😀苹果%1,%1\n").arg(i).toUtf8());
    }
    const QString pdf = dir.filePath(QStringLiteral("rare.pdf"));
    printreport({QStringLiteral("--list"), csv, QStringLiteral("-o"), pdf});
    const QString fonts = toolOutput(QStringLiteral("pdffonts"), {pdf});
    for (const char* charset : {"2a6a5", "20000"}) {
        const QStringList covering =
            toolOutput(QStringLiteral("fc-list"), {QStringLiteral(":charset=%1").arg(QLatin1String(charset)),
                                                   QStringLiteral("family")})
                .split(QRegularExpression(QStringLiteral("[,\n]")), Qt::SkipEmptyParts);
        ASSERT_FALSE(covering.isEmpty()) << "no installed font has U+" << charset
                                         << ": scripts/setup.sh installs fonts-hanazono";
        const bool embedded = std::any_of(covering.begin(), covering.end(), [&](const QString& family) {
            return fonts.contains(QRegularExpression(QStringLiteral("(^|\n)%1 +CID TrueType .* yes ")
                                                         .arg(QRegularExpression::escape(QString(family).remove(' ')))));
        });
        EXPECT_TRUE(embedded) << "U+" << charset << " in none of " << fonts.toStdString();
    }
    QMap<QString, int> pageOf;
    int pages = 0;
    for (const PdfWord& w : pdfWords(pdf)) {
        pageOf.insert(w.text, w.page);
        pages = std::max(pages, w.page + 1);
    }
    EXPECT_GT(pages, 1);
    for (int i = 0; i < 50; ++i)
        for (const char* name : {"A𪚥B%1", "𪚥字号%1", "𠀀公司%1", "😀苹果%1"})
            EXPECT_TRUE(pageOf.contains(u8(name).arg(i))) << u8(name).arg(i).toStdString();
}

namespace {

// A program run with the variables added to the environment, waited for:
// its exit code, output and error output.
struct Ran {
    int code = -1;
    QString out, err;
};

// A run still going after `timeoutMs` is killed and fails, saying so.
Ran runWith(const QString& program, const QStringList& args, const QList<std::pair<QString, QString>>& vars,
            int timeoutMs = -1)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : vars)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran ran;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(-1);
        ran.err = QStringLiteral("still running after %1 s, killed").arg(timeoutMs / 1000);
        return ran;
    }
    ran.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.out = QString::fromUtf8(p.readAllStandardOutput());
    ran.err = QString::fromUtf8(p.readAllStandardError());
    return ran;
}

// The number of fonts in a PDF file: each run of pages drawn apart brings
// its own.
qsizetype fontCount(const QString& pdf)
{
    return pdfFontCount(pdf);
}

} // namespace

// A list of 8,500 records, long enough that the printer draws runs of its
// pages on threads of their own and joins them into the PDF file: every
// record once, in order, on as many pages as the printer said, 𪚥 read back
// from the last page. With the temporary folder on a full disk, where the
// runs cannot be written, the printer draws every page itself: the same
// text, from a file of one job's fonts only. No part file or page folder
// is left in the temporary folder. Under a size limit the joined file
// passes, the older file stays and the cause is named.
TEST_F(PrintReportTool, LongListsPrintWholeWhenDrawnApart)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    const QString csvLong = dir.filePath(QStringLiteral("long.csv"));
    const int rows = 8500;
    {
        QFile f(csvLong);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u8("编号,名称,金额\n").toUtf8());
        for (int i = 0; i < rows; ++i) {
            QString name = u8("商品名称%1").arg(i, 5, 10, QLatin1Char('0'));
            if (i % 7 == 3) name += u8("𪚥");
            name = name.leftJustified(30, u8("货").at(0));
            f.write(QStringLiteral("DL-S%1,%2,%3.25\n")
                        .arg(i, 5, 10, QLatin1Char('0'))
                        .arg(name)
                        .arg(123456789000LL + i)
                        .toUtf8());
        }
    }
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    // A temporary folder of its own, where the page folder goes.
    const QString ownTmp = dir.filePath(QStringLiteral("owntmp"));
    ASSERT_TRUE(QDir().mkpath(ownTmp));
    const Ran run = runWith(QStringLiteral(PRINTREPORT_BIN), {QStringLiteral("--list"), csvLong, QStringLiteral("-o"), pdf},
                            {{QStringLiteral("TMPDIR"), ownTmp}});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QString said = run.out;
    EXPECT_TRUE(QDir(ownTmp).entryList({QStringLiteral("qel*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
        << QDir(ownTmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\"pages\": (\\d+)")).match(said);
    ASSERT_TRUE(m.hasMatch()) << said.toStdString();
    const int pages = m.captured(1).toInt();
    ASSERT_GE(pages, 300);
    const QString text = pdfText(pdf);
    const QStringList sheets = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), pages);
    QList<int> codes;
    static const QRegularExpression code(QStringLiteral("DL-S(\\d{5})"));
    for (auto it = code.globalMatch(text); it.hasNext();)
        codes << it.next().captured(1).toInt();
    ASSERT_EQ(codes.size(), rows);
    for (int i = 0; i < rows; ++i)
        ASSERT_EQ(codes[i], i);
    EXPECT_TRUE(sheets.back().contains(u8("𪚥"))) << sheets.back().toStdString();

    // Over an older file, under a size limit the job's own run fits in but
    // the joined file does not: refused in words, the older file kept.
    if (std::thread::hardware_concurrency() >= 2) {
        const QString older = dir.filePath(QStringLiteral("older.pdf"));
        {
            QFile f(older);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4 the older PDF");
        }
        const qint64 limitKb = QFileInfo(pdf).size() * 3 / 4 / 1024;
        const Ran limited = runWith(QStringLiteral("sh"),
                                    {QStringLiteral("-c"), QStringLiteral("ulimit -f %1; exec \"$BIN\" --list \"$CSV\" "
                                                                          "-o \"$OUT\"")
                                                               .arg(limitKb)},
                                    {{QStringLiteral("BIN"), QStringLiteral(PRINTREPORT_BIN)},
                                     {QStringLiteral("CSV"), csvLong},
                                     {QStringLiteral("OUT"), older}});
        EXPECT_NE(limited.code, 0);
        EXPECT_TRUE(limited.err.contains(u8("文件太大")) && limited.err.contains(u8("原来的文件没有改动")))
            << limited.err.toStdString();
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4 the older PDF"));
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("older.pdf.*")}, QDir::Files).isEmpty());
    }

    if (!canMountSmallDisk()) GTEST_SKIP() << "no small disk can be mounted here: the runs' fallback not tried";
    const QString full = dir.filePath(QStringLiteral("full.pdf"));
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    const Ran small = runWith(
        QStringLiteral("unshare"),
        {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$SMALL\" && TMPDIR=\"$SMALL\" \"$BIN\" --list \"$CSV\" "
                        "-o \"$OUT\"")},
        {{QStringLiteral("SMALL"), tmp},
         {QStringLiteral("BIN"), QStringLiteral(PRINTREPORT_BIN)},
         {QStringLiteral("CSV"), csvLong},
         {QStringLiteral("OUT"), full}});
    EXPECT_EQ(small.code, 0) << small.err.toStdString();
    EXPECT_EQ(pdfText(full), text);
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_LT(fontCount(full), fontCount(pdf));
    }
}

namespace {

// Arguments as bytes, through the shell: printf's octal escapes.
QString octalEscapes(const QByteArray& bytes)
{
    QString out;
    for (const char c : bytes)
        out += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
    return out;
}

// The names in a folder as the system gives them.
QList<QByteArray> folderBytes(const QString& folder)
{
    QList<QByteArray> names;
    if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* e = ::readdir(d))
            names << QByteArray(e->d_name);
        ::closedir(d);
    }
    return names;
}

} // namespace

// An output named relative to the working folder, no UTF-8, is written under
// its own bytes. A name without one of the endings is refused before
// anything is read, listing the endings (/dev/full too, where no
// "/dev/full.pdf" may appear). --help exits 0 only when it listed the keys:
// a template folder that is not there or holds no template table is said
// and exits 1; one whose name is no UTF-8 lists them.
TEST_F(PrintReportTool, OutputNamesEndingsAndHelpExits)
{
    const QByteArray folder = QFile::encodeName(dir.path());
    for (const QByteArray& name : {QByteArray("rel\xFF.pdf"), QByteArray("rel\xC0.xls")}) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                            QStringLiteral("exec \"$0\" --list \"$1\" -o \"$(printf \"$2\")\""),
                                            QStringLiteral(PRINTREPORT_BIN), csv, octalEscapes(name)});
        ASSERT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        struct stat st { };
        EXPECT_EQ(::stat((folder + '/' + name).constData(), &st), 0) << name.toStdString();
        EXPECT_GT(st.st_size, 0);
    }
    // A missing one, named relative: its name shown one way, the byte
    // written out each time.
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                            QStringLiteral("exec \"$0\" --list \"$(printf \"$1\")\" -o out.pdf"),
                                            QStringLiteral(PRINTREPORT_BIN), octalEscapes("gone\xFF.csv")});
        ASSERT_TRUE(p.waitForFinished(-1));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(err.contains(dir.path() + QStringLiteral("/gone\\xFF.csv"))) << err.toStdString();
        EXPECT_FALSE(err.contains(QChar(0xFFFD)) || err.contains(QStringLiteral("gone?"))) << err.toStdString();
    }

    const bool devFullPdf = QFileInfo::exists(QStringLiteral("/dev/full.pdf"));
    for (const QString& out : {dir.filePath(QStringLiteral("plain")), dir.filePath(QStringLiteral("list.pdf.txt")),
                               dir.filePath(QStringLiteral("sub/.pdf")), QStringLiteral("/dev/full")}) {
        QProcess p;
        p.start(QStringLiteral(PRINTREPORT_BIN), {QStringLiteral("--list"), csv, QStringLiteral("-o"), out});
        ASSERT_TRUE(p.waitForFinished(-1));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 2) << out.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("-o %1: the name must end in .pdf, .xls, .html or .htm").arg(out)))
            << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
    QList<QByteArray> names = folderBytes(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, QList<QByteArray>({".", "..", "list.csv", "rel\xC0.xls", "rel\xFF.pdf"}));
    EXPECT_EQ(QFileInfo::exists(QStringLiteral("/dev/full.pdf")), devFullPdf);

    const auto help = [](const QString& db) {
        QProcess p;
        p.start(QStringLiteral(PRINTREPORT_BIN), {QStringLiteral("--help"), QStringLiteral("--db"), db});
        EXPECT_TRUE(p.waitForFinished(-1));
        return Ran{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                   QString::fromUtf8(p.readAllStandardError())};
    };
    const QString noTable = dir.filePath(QStringLiteral("notable"));
    ASSERT_TRUE(QDir().mkpath(noTable));
    writeBytes(noTable + QStringLiteral("/rpt.mdb"), QByteArray());
    for (const auto& [db, said] : {std::pair{dir.filePath(QStringLiteral("none")), "cannot open "},
                                   std::pair{noTable, "cannot read the keys in "}}) {
        const Ran r = help(db);
        EXPECT_EQ(r.code, 1) << db.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("usage: printreport"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("keys in"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(said) + db + QStringLiteral("/rpt.mdb"))) << r.err.toStdString();
    }

    // A template folder named in bytes that are no UTF-8.
    const QByteArray bytesDb = folder + "/db\xFF";
    ASSERT_EQ(::mkdir(bytesDb.constData(), 0755), 0);
    {
        QFile delivered(QStringLiteral(CORVANE_DATA_DIR "/rpt.mdb"));
        ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
        const QByteArray store = delivered.readAll();
        const int fd = ::open((bytesDb + "/rpt.mdb").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, store.constData(), size_t(store.size())), store.size());
        ::close(fd);
    }
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --help --db \"$(printf \"$1\")\""),
                                        QStringLiteral(PRINTREPORT_BIN), octalEscapes(bytesDb)});
    ASSERT_TRUE(p.waitForFinished(-1));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("keys in ") + dir.path() + QStringLiteral("/db\\xFF/rpt.mdb:")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("  BuyBill  "))) << out.toStdString();
    ::unlink((bytesDb + "/rpt.mdb").constData());
    ::rmdir(bytesDb.constData());
    ::unlink((folder + "/rel\xFF.pdf").constData());
    ::unlink((folder + "/rel\xC0.xls").constData());
}

// Under a process limit on threads the printer starts what threads it can
// and does the rest of the work itself: a list long enough to be measured,
// drawn in runs and read back on threads prints whole, however few threads
// the limit leaves. The exports draw their progress window with it, which Qt
// paints partly on threads of its pool: they are written whole too. Root is
// bound by no such limit: the runs are made as an ordinary user. A run that
// hangs is killed and fails.
TEST_F(PrintReportTool, AProcessLimitOnThreadsPrintsWhole)
{
    if (::geteuid() == 0 && !canBecomeOrdinaryUser())
        GTEST_SKIP() << "running as root with no ordinary user to become: a thread limit binds no root process";
    if (!pdftotextInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty()) GTEST_SKIP() << "prlimit not installed";
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}))
        GTEST_SKIP() << "python3-xlrd is not installed";
    const int rows = 3000;
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u8("编号,名称,金额\n").toUtf8());
        for (int i = 0; i < rows; ++i)
            f.write(QStringLiteral("DL-S%1,%2,%3.25\n")
                        .arg(i, 5, 10, QLatin1Char('0'))
                        .arg(u8("商品名称%1𪚥").arg(i, 5, 10, QLatin1Char('0')).leftJustified(30, u8("货").at(0)))
                        .arg(123456789000LL + i)
                        .toUtf8());
    }
    // A user of the test's own: other tests' processes count against no limit of it.
    giveToLimitedUser(1, dir.path());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // The codes in the output as its reader gives them, in order.
    const struct {
        const char* ext;
        std::function<QString(const QString& out)> text;
    } outputs[] = {
        {"pdf", [](const QString& out) { return pdfText(out); }},
        {"xls",
         [](const QString& out) {
             const PythonRun py = runPython(QStringLiteral("import sys, xlrd\n"
                                                           "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                                           "for r in range(s.nrows): print(s.cell_value(r, 0))"),
                                            {out});
             EXPECT_TRUE(py.ok) << py.err.toStdString();
             return QString::fromUtf8(py.out);
         }},
        {"html",
         [](const QString& out) {
             QFile sheet(QFileInfo(out).path() + QLatin1Char('/') + QFileInfo(out).completeBaseName() +
                         QStringLiteral("_files/Sheet0.htm"));
             return sheet.open(QIODevice::ReadOnly) ? QString::fromUtf8(sheet.readAll()) : QString();
         }},
    };
    for (const auto& output : outputs)
        for (const int limit : {1, 2, 3, 5, 8}) {
            SCOPED_TRACE(std::string(output.ext) + " under a limit of " + std::to_string(limit));
            const QString out = dir.filePath(QStringLiteral("limit%1.").arg(limit) + QLatin1String(output.ext));
            const QStringList cmd = QStringList{QStringLiteral("prlimit"), QStringLiteral("--nproc=%1").arg(limit)} +
                asLimitedUser(1, QStringLiteral(PRINTREPORT_BIN),
                              {QStringLiteral("--list"), csv, QStringLiteral("-o"), out});
            const Ran run = runWith(cmd.first(), cmd.mid(1), {}, 120000);
            ASSERT_EQ(run.code, 0) << run.err.toStdString();
            const QString text = output.text(out);
            QList<int> codes;
            static const QRegularExpression code(QStringLiteral("DL-S(\\d{5})"));
            for (auto it = code.globalMatch(text); it.hasNext();)
                codes << it.next().captured(1).toInt();
            ASSERT_EQ(codes.size(), rows);
            for (int i = 0; i < rows; ++i)
                ASSERT_EQ(codes[i], i);
        }
}
