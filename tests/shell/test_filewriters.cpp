// Every writer of a file over an older one, on a disk that fills and under
// a file-size limit: the older file (and an HTML export's folder) stays as
// it was, no part file is left, the cause is told; with room the new file
// is whole, read back by outside readers.
#include "../report/pdfwords.h"
#include "../support/fixture.h"
#include "../support/fulldisk.h"
#include "../support/python.h"
#include "platform/stringgrid.h"
#include "platform/utf8.h"
#include "report/common/rtf.h"
#include "report/data/dataset.h"
#include "report/model/qelpicture.h"
#include "report/model/qelreport.h"
#include "report/output/qelcelldialogs.h"
#include "report/output/qelreportengine.h"
#include "report/output/qelrichform.h"
#include "report/styles/qellisttemplate.h"
#include "shell/sqldebugfrm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <functional>

namespace {

using plat::ui::Expect;

// A name of 30 characters with one outside the basic plane, and a 12-digit
// amount.
QString nameOf(int r)
{
    // The length is in UTF-16 units: the numbered part takes 13, its last character being a
    // surrogate pair, and 17 units of U+5546 fill up to 30. The cut therefore falls in the padding
    // and never splits the pair.
    return (u8("华东区第%1号客户𪚥").arg(r, 4, 10, QLatin1Char('0')) + QString(30, QChar(0x5546))).left(30);
}

QString amountOf(int r)
{
    // Row 5 gives 987654321005.05 and row 399 gives 987654321399.99, so the amounts differ from
    // row to row both before and after the point.
    return QStringLiteral("%1.%2").arg(987654321000LL + r).arg(r % 100, 2, 10, QLatin1Char('0'));
}

// A file that cannot be opened reads as empty, so a missing file fails the content checks instead
// of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FileWriters : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        TQelReportEngine::Initialize();
        state->LoggedIn = true;
        state->IsAdmin = true;
        grid.setColCount(3);
        grid.setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            grid.setCell(0, r, QString::number(r));
            grid.setCell(1, r, nameOf(r));
            grid.setCell(2, r, amountOf(r));
        }
    }

    // A list of `rows` customers, prepared.
    std::unique_ptr<TQelReportEngine> preparedList()
    {
        auto report = std::make_unique<TQelReportEngine>();
        body = std::make_unique<rpt::QelMemDataSet>(QString::fromUtf8(QelBodyDataSet));
        header = std::make_unique<rpt::QelMemDataSet>(QString::fromUtf8(QelHeaderDataSet));
        body->addField(u8("编号"));
        body->addField(u8("客户名称"));
        body->addField(u8("金额"), QString(), rpt::QelFieldKind::Number);
        for (int r = 0; r < rows; ++r)
            body->append(QList<rpt::Variant>{rpt::Variant(QString::number(r)), rpt::Variant(nameOf(r)),
                                             rpt::Variant(amountOf(r))});
        body->first();
        header->append();
        QelListTemplate t;
        t.title = u8("客户余额");
        t.columns = QStringList{u8("编号"), u8("客户名称"), u8("金额")};
        report->BuildList(t);
        // The engine gets plain pointers while the fixture keeps ownership, so the data sets live
        // on after this method returns. A second call would replace both and free the ones an
        // earlier report was given.
        report->AddDataSet(body->name(), body.get());
        report->AddDataSet(header->name(), header.get());
        EXPECT_GT(report->Prepare(), 1);
        return report;
    }

    // What the writer told: the message shown or the error raised; empty
    // when it said nothing.
    QString run(const std::function<void()>& write)
    {
        // Messages pile up over the whole test, so only one added during this write counts. If
        // several were added the last is returned, and a raised error takes precedence over any
        // message.
        const size_t shown = hooks.messages.size();
        try {
            write();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return hooks.messages.size() > shown ? hooks.messages.back().text : QString();
    }

    // 400 names of 80 UTF-8 bytes come to 32,000 bytes, well over the 16,384 the limits below
    // allow, before any markup is added.
    const int rows = 400;
    plat::StringGrid grid;
    std::unique_ptr<rpt::QelMemDataSet> body, header;
};

// One row of the test's table. An empty answer from write means success; check runs only on the
// file written with room, after both failures.
struct Writer {
    const char* name;
    const char* file; // in the output folder
    // Writes the file; what it told.
    std::function<QString(const QString& file)> write;
    // The new file read back whole.
    std::function<void(const QString& file)> check;
};

// Each writer runs four times on the same path: once to make the older file, once under each of
// the two limits, and once with room.
TEST_F(FileWriters, OlderFilesStayWholeWhenTheDiskIsFullOrTheFileTooLarge)
{
    // The name in the last row, looked for at the end of the output: a file cut short would lack
    // it.
    const QString last = nameOf(rows - 1);
    const QString text = QString(40, QChar(0x6587)).repeated(1500) + last; // some 180 KB of UTF-8
    std::unique_ptr<TQelReportEngine> report = preparedList();
    TQelReport tmpl;
    tmpl.NewTable(2, 2);
    tmpl.Rows[0]->Cells[0]->SetText(text);
    auto frm = std::make_unique<TSqlDebugFrm>();
    frm->mem->setPlainText(text);
    frm->sg->setColCount(2);
    frm->sg->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        frm->sg->setCell(0, r, QString::number(r));
        frm->sg->setCell(1, r, nameOf(r));
    }
    TQELRichForm rich;
    rich.RichEdit1->setPlainText(text);
    TQelPicture picture;
    picture.className = QStringLiteral("TBitmap");
    // The bytes repeat every 251, a prime, so a block lost or written twice at a power-of-two size
    // would shift the pattern and fail the byte comparison. Byte 0 is 0, byte 36 is 252 % 251 = 1.
    for (int i = 0; i < 200000; ++i)
        picture.data.append(char(i * 7 % 251));

    // Without a Python that has xlrd the name stays empty and the .xls content checks are skipped;
    // the checks under the limits still run.
    const QString python = runPython(QStringLiteral("import xlrd"), {}).ok ? QStringLiteral("xlrd") : QString();
    auto xlrdHas = [&](const QString& file, const QString& cell) {
        if (python.isEmpty()) return;
        const PythonRun py = runPython(QStringLiteral("import sys, xlrd\n"
                                                      "b = xlrd.open_workbook(sys.argv[1])\n"
                                                      "cells = [str(v) for s in b.sheets() for r in range(s.nrows) "
                                                      "for v in s.row_values(r)]\n"
                                                      "print(sys.argv[2] in cells)"),
                                       {file, cell});
        // A fatal failure here leaves only this lambda; the loop over the writers goes on.
        ASSERT_TRUE(py.ok) << py.err.toStdString();
        EXPECT_EQ(py.out.trimmed(), "True") << file.toStdString();
    };
    auto contains = [](const QString& file, const QString& what) {
        EXPECT_TRUE(QString::fromUtf8(readAll(file)).contains(what)) << file.toStdString();
    };

    const Writer writers[] = {
        {"report .xls", "list.xls",
         [&](const QString& f) {
             const QelExportOutcome o = report->ExportPrepared(f);
             return o.saved ? QString() : o.failure;
         },
         [&](const QString& f) { xlrdHas(f, last); }},
        {"report .html", "list.html",
         [&](const QString& f) {
             const QelExportOutcome o = report->ExportPrepared(f);
             return o.saved ? QString() : o.failure;
         },
         [&](const QString& f) {
             // The last row may land on any sheet, so all the sheet pages are joined before the
             // search.
             QString pages;
             for (const QString& p :
                  QDir(QFileInfo(f).path() + QStringLiteral("/list_files")).entryList({"Sheet*.htm"}))
                 pages += QString::fromUtf8(readAll(QFileInfo(f).path() + QStringLiteral("/list_files/") + p));
             EXPECT_TRUE(pages.contains(last));
         }},
        {"report PDF", "list.pdf",
         [&](const QString& f) {
             return run([&] {
                 // A plain false becomes an error that names no cause, so under a limit it fails
                 // the check of what was told.
                 if (!report->PrintPreparedToPdf(f)) throw std::runtime_error("not printed");
             });
         },
         [&](const QString& f) {
             if (!pdftotextInstalled()) return;
             // The first 12 characters are the digits before the point, 987654321399, so the check
             // does not depend on how the decimals are laid out.
             EXPECT_TRUE(pdfText(f).contains(amountOf(rows - 1).left(12))) << "pdftotext";
         }},
        {"grid .xls", "grid.xls",
         [&](const QString& f) { return run([&] { TQelReportEngine::ExportGrid(grid, f, false); }); },
         [&](const QString& f) { xlrdHas(f, last); }},
        {"grid .html", "grid.html",
         [&](const QString& f) { return run([&] { TQelReportEngine::ExportGrid(grid, f, false); }); },
         [&](const QString& f) { contains(QFileInfo(f).path() + QStringLiteral("/grid_files/Sheet0.htm"), last); }},
        {"template", "list.spt", [&](const QString& f) { return run([&] { tmpl.SaveToFile(f); }); },
         [&](const QString& f) { EXPECT_EQ(readAll(f), tmpl.SaveToBlob()); }},
        {"console .sql", "query.sql",
         [&](const QString& f) {
             // Queued ahead of the click, because the file name is asked for while the click is
             // still running.
             hooks.expect(Expect::file(QString(), f));
             return run([&] { frm->SaveClick(); });
         },
         [&](const QString& f) { EXPECT_EQ(readAll(f), text.toUtf8()); }},
        {"console .xls", "query.xls",
         [&](const QString& f) {
             hooks.expect(Expect::file(QString(), f));
             return run([&] { frm->ExportClick(); });
         },
         [&](const QString& f) {
             contains(f, last);
             // This .xls is XML text, so the closing root tag at its end shows that the tail was
             // written too.
             EXPECT_TRUE(readAll(f).trimmed().endsWith("</Workbook>"));
         }},
        {"rich text", "note.rtf",
         [&](const QString& f) {
             hooks.expect(Expect::file(QString(), f));
             return run([&] { rich.SaveButton->click(); });
         },
         [&](const QString& f) {
             QTextEdit back;
             ASSERT_TRUE(QelReadRtf(readAll(f), *back.document()));
             EXPECT_TRUE(back.toPlainText().contains(last));
         }},
        {"picture", "pic.bmp",
         [&](const QString& f) {
             hooks.expect(Expect::file(QString(), f));
             return run([&] { QelAskSavePicture(&rich, picture); });
         },
         [&](const QString& f) { EXPECT_EQ(readAll(f), picture.data); }},
    };

    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        // A new folder for each writer, so the snapshots hold nothing left by another one.
        QTemporaryDir out;
        const QString file = out.filePath(QString::fromUtf8(w.file));
        // An older file, and for HTML an older export with its folder.
        ASSERT_TRUE(w.write(file).isEmpty());
        const QMap<QString, QByteArray> before = snapshot(out.path());
        struct Limit {
            const char* cause;
            // The two limits are unrelated classes, so they are held as void with a deleter that
            // casts back to the type allocated. The limit lasts as long as the returned pointer.
            std::function<std::unique_ptr<void, void (*)(void*)>()> make;
        } limits[] = {
            {"文件太大",
             [] {
                 return std::unique_ptr<void, void (*)(void*)>(new FileSizeLimit(16 * 1024),
                                                               [](void* p) { delete static_cast<FileSizeLimit*>(p); });
             }},
            {"磁盘空间不足",
             [] {
                 return std::unique_ptr<void, void (*)(void*)>(new FullFolder(16 * 1024),
                                                               [](void* p) { delete static_cast<FullFolder*>(p); });
             }},
        };
        for (const Limit& l : limits) {
            QString said;
            {
                // The inner block lifts the limit before the folder is compared and before the
                // next limit is set.
                auto limit = l.make();
                said = w.write(file);
            }
            EXPECT_TRUE(said.contains(QString::fromUtf8(l.cause))) << l.cause << ": " << said.toStdString();
            EXPECT_TRUE(said.contains(QDir::toNativeSeparators(QFileInfo(file).path()))) << said.toStdString();
            // Names and contents are both compared, so a changed older file and a leftover part
            // file each fail here.
            EXPECT_EQ(snapshot(out.path()), before) << l.cause;
        }
        // With room: the new file replaces the older one whole.
        const QMap<QString, QByteArray> old = snapshot(out.path());
        ASSERT_TRUE(w.write(file).isEmpty());
        // Only the names are compared, as the contents may rightly differ from the older export;
        // check looks at those.
        EXPECT_EQ(snapshot(out.path()).keys(), old.keys());
        w.check(file);
    }
    EXPECT_TRUE(hooks.verify());
}

} // namespace
