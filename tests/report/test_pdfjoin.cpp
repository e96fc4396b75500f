// PDF files joined after a file Qt's printer wrote: valid files of other
// makers join with each page as it was (its size, its font, its text), read
// from outside with poppler; files that cannot be read whole, or that are
// encrypted, are refused naming the file, and nothing is written. The read
// back before a file replaces an older one finds a page without content, a
// font missing, a page count that is not the job's.
#include "../support/files.h"
#include "pdfwords.h"
#include "report/model/qelpdftext.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct PdfObject {
    int number;
    int generation;
    QByteArray body; // between "obj" and "endobj"
};

// A PDF file of the objects, in order, with a cross-reference table of a
// subsection per object and `extraXref` added to the table; the catalog is
// the first object.
QByteArray pdfOf(const QList<PdfObject>& objects, const QByteArray& extraXref = {})
{
    QByteArray out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    QByteArray xref = "xref\n0 1\n0000000000 65535 f \n";
    int size = 1;
    for (const PdfObject& o : objects) {
        xref += QByteArray::number(o.number) + " 1\n" + QByteArray::number(out.size()).rightJustified(10, '0') + ' ' +
                QByteArray::number(o.generation).rightJustified(5, '0') + " n \n";
        out += QByteArray::number(o.number) + ' ' + QByteArray::number(o.generation) + " obj\n" + o.body + "\nendobj\n";
        size = std::max(size, o.number + 1);
    }
    const qsizetype at = out.size();
    const PdfObject& root = objects.front();
    out += xref + extraXref + "trailer\n<< /Size " + QByteArray::number(size) + " /Root " +
           QByteArray::number(root.number) + ' ' + QByteArray::number(root.generation) + " R >>\nstartxref\n" +
           QByteArray::number(at) + "\n%%EOF\n";
    return out;
}

QByteArray stream(const QByteArray& dict, const QByteArray& data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

const QByteArray kText = "BT /F1 24 Tf 72 500 Td (Joined page) Tj ET";
const QByteArray kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A page of A5 (420 x 595 points) showing "Joined page" in Helvetica.
QList<PdfObject> a5Page()
{
    return {{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 4 0 R >> >> "
                   "/Contents 5 0 R >>"},
            {4, 0, kFont},
            {5, 0, stream("", kText)}};
}

// Runs a poppler tool; its output, empty when it failed.
QString popplerOut(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PdfJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pdftotextInstalled()) GTEST_SKIP() << "poppler-utils not installed";
        ASSERT_TRUE(writeQtPdf(qtPdf, {QString::fromUtf8("Qt 甲页")}));
    }

    // A file Qt's PDF writer writes, a page showing each text.
    static bool writeQtPdf(const QString& file, const QStringList& pages)
    {
        QPdfWriter writer(file);
        QPainter p(&writer);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(120);
        p.setFont(font);
        for (qsizetype k = 0; k < pages.size(); ++k) {
            if (k > 0) writer.newPage();
            p.drawText(QPointF(300, 600), pages[k]);
        }
        return p.end();
    }

    // The files joined into `out`; the error when refused.
    bool join(const QStringList& files, QString* error)
    {
        QByteArray written;
        bool began = false, wrote = false;
        const bool ok = QelJoinPdfFiles(files, nullptr, [&] { began = true; },
                                        [&](const QByteArray& b) { written += b; }, error, &wrote);
        EXPECT_EQ(began, wrote);
        if (!ok) {
            EXPECT_TRUE(written.isEmpty());
            return false;
        }
        EXPECT_TRUE(wrote);
        return writeBytesTo(out, written);
    }

    QTemporaryDir dir;
    QString qtPdf = dir.filePath(QStringLiteral("qt.pdf"));
    QString other = dir.filePath(QStringLiteral("other.pdf"));
    QString out = dir.filePath(QStringLiteral("joined.pdf"));
};

// Bytes written over the file's own in place, its times of access and of
// writing set back as they were: only its time of change tells.
bool overwriteKeepingTimes(const QString& file, qint64 at, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st { };
    if (::stat(name.constData(), &st) != 0) return false;
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool wrote = ::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(at)) == bytes.size();
    const timespec times[2] = {st.st_atim, st.st_mtim};
    const bool set = ::futimens(fd, times) == 0;
    ::close(fd);
    return wrote && set;
}

} // namespace

// Each case joined after Qt's file and before it: joined with the page as
// it is meant, or refused naming the file; never joined "OK" with a page
// lost, a font dropped or its size changed.
TEST_F(PdfJoin, FilesOfOtherMakersJoinAsTheyAreOrAreRefused)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool joins;
    };
    QList<PdfObject> selfLength = a5Page();
    selfLength[4].body = "<< /Length 5 0 R >>\nstream\n" + kText + "\nendstream";
    QList<PdfObject> hexInDict = a5Page();
    hexInDict[2].body.replace("/Type /Page", "/Type /Page /Foo <41>");
    hexInDict[2].body.replace(">> >>", ">> /Bar <</Baz <4142>>> >>");
    // Resources and paper taken from the page tree's root.
    const QList<PdfObject> inherited = {
        {1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, 0, "<< /Type /Pages /Kids [6 0 R] /Count 1 /MediaBox [0 0 420 595] /Resources << /Font << /F1 4 0 R >> >> >>"},
        {6, 0, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"},
        {3, 0, "<< /Type /Page /Parent 6 0 R /Contents 5 0 R >>"},
        {4, 0, kFont},
        {5, 0, stream("", kText)}};
    const QList<PdfObject> secondGeneration = {
        {1, 1, "<< /Type /Catalog /Pages 2 1 R >>"},
        {2, 1, "<< /Type /Pages /Kids [3 1 R] /Count 1 >>"},
        {3, 1, "<< /Type /Page /Parent 2 1 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 4 1 R >> >> "
               "/Contents 5 1 R >>"},
        {4, 1, kFont},
        {5, 1, stream("", kText)}};
    QList<PdfObject> farNumber = a5Page();
    farNumber[3].number = 8388607;
    farNumber[2].body.replace("/F1 4 0 R", "/F1 8388607 0 R");
    // The table lists the catalog's place as object 0's, and no object 1.
    QByteArray catalogAsZero = pdfOf(a5Page());
    catalogAsZero.replace("\n1 1\n0000000015 ", "\n0 1\n0000000015 ");
    const QList<Case> cases = {
        {"a stream whose /Length refers to its own object", pdfOf(selfLength), false},
        {"an xref subsection numbered from 2147483646", pdfOf(a5Page(), "2147483646 2\n0000000009 00000 n \n0000000009 00000 n \n"),
         false},
        {"a dictionary holding a hex string", pdfOf(hexInDict), true},
        {"pages inheriting /Resources and /MediaBox", pdfOf(inherited), true},
        {"generation-1 objects", pdfOf(secondGeneration), true},
        {"one object numbered 8,388,607", pdfOf(farNumber), true},
        {"a table listing the catalog as object 0", catalogAsZero, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeBytesTo(other, c.bytes));
        for (const bool otherFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (otherFirst ? ", first" : ", second"));
            const QStringList files = otherFirst ? QStringList{other, qtPdf} : QStringList{qtPdf, other};
            QFile::remove(out);
            QString error;
            ASSERT_EQ(join(files, &error), c.joins) << error.toStdString();
            if (!c.joins) {
                EXPECT_TRUE(error.contains(other)) << error.toStdString();
                continue;
            }
            EXPECT_TRUE(QelCheckPdfFile(out, 2, &error)) << error.toStdString();
            const int page = otherFirst ? 1 : 2, qtPage = 3 - page;
            const QString info = popplerOut(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                        QStringLiteral("-l"), QStringLiteral("2"), out});
            EXPECT_TRUE(info.contains(QStringLiteral("Pages:           2\n"))) << info.toStdString();
            EXPECT_TRUE(QRegularExpression(QStringLiteral("Page +%1 size: +420 x 595 pts").arg(page)).match(info).hasMatch())
                << info.toStdString();
            const QStringList sheets =
                popplerOut(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}).split(u'\f');
            ASSERT_GE(sheets.size(), 2);
            EXPECT_EQ(sheets[page - 1].trimmed(), QStringLiteral("Joined page"));
            EXPECT_EQ(sheets[qtPage - 1].trimmed(), QString::fromUtf8("Qt 甲页"));
            // The fonts: Helvetica on the joined page, Qt's own embedded one.
            const QString fonts = popplerOut(QStringLiteral("pdffonts"), {out});
            EXPECT_TRUE(fonts.contains(QStringLiteral("Helvetica"))) << fonts.toStdString();
            EXPECT_TRUE(fonts.contains(QStringLiteral("WenQuanYi"))) << fonts.toStdString();
            EXPECT_LT(QFileInfo(out).size(), 256 * 1024);
        }
    }
}

// A valid encrypted PDF (made here by libqpdf from Qt's file, with an empty
// user password) is refused, never joined as it is.
TEST_F(PdfJoin, AnEncryptedFileIsRefused)
{
    {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(qtPdf).constData());
        const QByteArray target = QFile::encodeName(other); // the writer keeps the pointer
        QPDFWriter w(pdf, target.constData());
        w.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
        w.write();
    }
    const QString info = popplerOut(QStringLiteral("pdfinfo"), {other});
    ASSERT_TRUE(QRegularExpression(QStringLiteral("Encrypted: +yes")).match(info).hasMatch()) << info.toStdString();
    for (const QStringList& files : {QStringList{qtPdf, other}, QStringList{other, qtPdf}, QStringList{other}}) {
        QString error;
        EXPECT_FALSE(join(files, &error));
        EXPECT_TRUE(error.contains(other) && error.contains(QString::fromUtf8("加密"))) << error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}

// The files are read again from the handles opened the first time, as the
// joined file is written, a few pages at a time: a file that loses its
// name meanwhile (as a job's own part file gives way to the one the result
// is written into, a new file taking the name) joins whole as it was first
// read; one changed in any way is refused naming it, whichever place it
// has, with nothing written when it changed before the second reading and
// nothing more once it is found changed during it.
TEST_F(PdfJoin, FilesAreReadAsFirstReadOrRefused)
{
    QStringList texts = {QString::fromUtf8("Qt 甲页")};
    for (int k = 1; k <= 7; ++k)
        texts << QString::fromUtf8("乙页") + QString::number(k);
    const QString seven = dir.filePath(QStringLiteral("seven.pdf")), moved = dir.filePath(QStringLiteral("moved.pdf"));
    ASSERT_TRUE(writeQtPdf(other, texts.mid(1, 5)) && writeQtPdf(seven, texts.mid(1)));
    const QByteArray qtBytes = bytesOfFile(qtPdf), otherBytes = bytesOfFile(other), sevenBytes = bytesOfFile(seven);
    // A byte of the file's first stream, flipped in place.
    const auto flip = [&](const QString& file) {
        const QByteArray bytes = file == qtPdf ? qtBytes : otherBytes;
        const qsizetype at = bytes.indexOf("\nstream\n") + 8;
        ASSERT_GT(at, 8);
        ASSERT_TRUE(overwriteKeepingTimes(file, at, QByteArray(1, char(bytes[at] ^ 1))));
    };
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
        bool joins;
    };
    const QList<Case> cases = {
        {"rewritten in place with more pages", [&](const QString& f) { ASSERT_TRUE(writeBytesTo(f, sevenBytes)); },
         false},
        {"cut short", [](const QString& f) { ASSERT_TRUE(QFile::resize(f, 600)); }, false},
        {"a byte changed, its time of writing set back", flip, false},
        {"a byte changed, its time set back, then removed",
         [&](const QString& f) {
             flip(f);
             ASSERT_TRUE(QFile::remove(f));
         },
         false},
        {"removed, a new file at its name",
         [](const QString& f) {
             ASSERT_TRUE(QFile::remove(f));
             ASSERT_TRUE(writeBytesTo(f, "%PDF-1.4 another file\n"));
         },
         true},
        {"another file renamed over its name",
         [&](const QString& f) {
             ASSERT_TRUE(writeBytesTo(moved, sevenBytes));
             ASSERT_EQ(::rename(QFile::encodeName(moved).constData(), QFile::encodeName(f).constData()), 0);
         },
         true},
    };
    // Qt's page is read in one window, the other file's five pages in
    // three: a change during the second reading is made as the other
    // file's first window goes out.
    qelpdf::testing::SetJoinWindow(2);
    const struct Reset {
        ~Reset()
        {
            qelpdf::testing::SetJoinWindow(0);
            qelpdf::testing::SetJoinIgnoresTimes(false);
        }
    } reset;
    const auto join = [&](const QString& file, const std::function<void(const QString&)>& change, bool during,
                          QList<QByteArray>& pieces, QString& error) {
        return QelJoinPdfFiles(
            {qtPdf, other}, nullptr,
            [&] {
                if (!during) change(file);
            },
            [&](const QByteArray& b) {
                pieces << b;
                if (during && pieces.size() == 2) change(file);
            },
            &error);
    };
    for (const Case& c : cases) {
        for (const int spoiled : {0, 1}) {
            for (const bool during : {false, true}) {
                if (during && spoiled == 0) continue;
                SCOPED_TRACE(std::string(c.what) + (during ? " during the second reading" : "") + ": file " +
                             std::to_string(spoiled));
                ASSERT_TRUE(writeBytesTo(qtPdf, qtBytes) && writeBytesTo(other, otherBytes));
                const QString file = spoiled == 0 ? qtPdf : other;
                QList<QByteArray> pieces;
                QString error;
                const bool ok = join(file, c.change, during, pieces, error);
                if (!c.joins) {
                    EXPECT_FALSE(ok);
                    EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(file)) &&
                                error.contains(QString::fromUtf8("被改动")))
                        << error.toStdString();
                    EXPECT_EQ(pieces.size(), during ? 2 : 0);
                    continue;
                }
                ASSERT_TRUE(ok) << error.toStdString();
                ASSERT_TRUE(writeBytesTo(out, pieces.join()));
                EXPECT_TRUE(QelCheckPdfFile(out, 6, &error)) << error.toStdString();
                const QStringList sheets =
                    popplerOut(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}).split(u'\f');
                ASSERT_GE(sheets.size(), 6);
                for (int k = 0; k < 6; ++k)
                    EXPECT_EQ(sheets[k].trimmed(), texts[k]);
            }
        }
    }
    // On a disk whose times tell nothing, the bytes read again tell: a
    // byte changed is found as the file is read again, after the files
    // before it went out.
    qelpdf::testing::SetJoinIgnoresTimes(true);
    for (const int spoiled : {0, 1}) {
        SCOPED_TRACE("times telling nothing: file " + std::to_string(spoiled));
        ASSERT_TRUE(writeBytesTo(qtPdf, qtBytes) && writeBytesTo(other, otherBytes));
        const QString file = spoiled == 0 ? qtPdf : other;
        QList<QByteArray> pieces;
        QString error;
        EXPECT_FALSE(join(file, flip, false, pieces, error));
        EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(file)) && error.contains(QString::fromUtf8("被改动")))
            << error.toStdString();
        EXPECT_EQ(pieces.size(), spoiled);
    }
}

// What the read back finds: every page with content and the fonts its
// text is shown in, and the job's number of pages.
TEST_F(PdfJoin, TheReadBackFindsWhatIsMissing)
{
    struct Case {
        const char* what;
        QList<PdfObject> objects;
        int pages;
        const char* cause; // empty: reads back
    };
    QList<PdfObject> noContent = a5Page();
    noContent[2].body.replace("/Contents 5 0 R", "");
    QList<PdfObject> noFont = a5Page();
    noFont[2].body.replace("/F1 4 0 R", "/F2 4 0 R");
    QList<PdfObject> notAFont = a5Page();
    notAFont[3].body = "<< /Type /XObject >>";
    // Content of other writers: the fonts its text selects, whatever else
    // it holds (strings with escapes, comments, hex strings).
    const auto showing = [](const QByteArray& text) {
        QList<PdfObject> page = a5Page();
        page[4].body = stream("", text);
        return page;
    };
    // Sixty pages, read on threads: page 47 shows its text in a font its
    // resources lack.
    QList<PdfObject> long60 = {{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"}};
    QByteArray kids;
    for (int k = 0; k < 60; ++k) {
        kids += QByteArray::number(3 + k) + " 0 R ";
        long60.append({3 + k, 0,
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 63 0 R >> >> "
                       "/Contents " + QByteArray(k == 46 ? "65" : "64") + " 0 R >>"});
    }
    long60.insert(1, {2, 0, "<< /Type /Pages /Kids [" + kids + "] /Count 60 >>"});
    long60.append({63, 0, kFont});
    long60.append({64, 0, stream("", kText)});
    long60.append({65, 0, stream("", "BT /F1 24 Tf 72 500 Td (a) Tj /F2 12 Tf (b) Tj ET")});
    const QList<Case> cases = {
        {"a whole page", a5Page(), 1, ""},
        {"a page count that is not the job's", a5Page(), 2, "有1页，应有2页"},
        {"a page without content", noContent, 1, "第1页没有内容"},
        {"a font its text is shown in missing", noFont, 1, "第1页缺少字体/F1"},
        {"a font that is none", notAFont, 1, "第1页缺少字体/F1"},
        {"a font named in a string only", showing("BT /F1 24 Tf 72 500 Td (\\(/F9 12 Tf\\)) Tj ET"), 1, ""},
        {"a font named in a comment only", showing("% /F9 12 Tf\nBT /F1 24 Tf 72 500 Td (x) Tj ET"), 1, ""},
        {"a font missing after a string with escapes",
         showing("BT /F1 24 Tf 72 500 Td (a\\)b) Tj /F9 12 Tf (c) Tj ET"), 1, "第1页缺少字体/F9"},
        {"a font missing among hex strings", showing("BT /F1 24 Tf <0041> Tj /F9 12.5 Tf <0042> Tj ET"), 1,
         "第1页缺少字体/F9"},
        {"a font missing after hex strings spaced and in capitals",
         showing(QByteArray("BT\t/F1 24 Tf <00 4A\n> Tj\f/F9 12 Tf <0b0C> Tj\0ET", 47)), 1, "第1页缺少字体/F9"},
        {"content that is no PDF", showing("BT /F1 24 Tf (never closed Tj ET"), 1, "第1页的内容读不出来"},
        {"sixty pages, one missing a font", long60, 60, "第47页缺少字体/F2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeBytesTo(other, pdfOf(c.objects)));
        QString error;
        EXPECT_EQ(QelCheckPdfFile(other, c.pages, &error), !*c.cause);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.cause))) << error.toStdString();
    }
    // A file cut short does not read back.
    QByteArray cut = bytesOfFile(qtPdf);
    cut.chop(40);
    ASSERT_TRUE(writeBytesTo(other, cut));
    QString error;
    EXPECT_FALSE(QelCheckPdfFile(other, 1, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8("读不回来"))) << error.toStdString();
}

// Files read a few pages at a time join as when each is read whole: every
// page in its place with its words where they were, a page tree's
// inherited paper and resources kept, a file of object streams or
// linearized, and the characters beyond the basic plane completed on
// every page whatever window a font was first met in; a page listed twice
// is refused.
TEST_F(PdfJoin, FilesReadAFewPagesAtATimeJoinAsReadWhole)
{
    // Qt's pages each showing a character beyond the plane of its own:
    // the items page k was painted with, recorded.
    const QStringList texts = {QString::fromUtf8("甲𪚥一"), QString::fromUtf8("乙𠀀二"), QString::fromUtf8("丙𠀁三"),
                               QString::fromUtf8("丁𠀂四"), QString::fromUtf8("戊𠀃五")};
    QList<QStringList> items;
    {
        QPdfWriter writer(qtPdf);
        QPainter p(&writer);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(120);
        p.setFont(font);
        for (qsizetype k = 0; k < texts.size(); ++k) {
            if (k > 0) writer.newPage();
            p.drawText(QPointF(300, 600 + 150 * k), texts[k]);
            QelTextRecorder recorder(QSize(writer.width(), writer.height()), writer.resolution(), writer.resolution());
            QPainter r(&recorder);
            r.setFont(font);
            r.drawText(QPointF(300, 600 + 150 * k), texts[k]);
            r.end();
            items << recorder.Items();
        }
        ASSERT_TRUE(p.end());
    }
    const QList<PdfObject> inherited = {
        {1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, 0, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 2 /MediaBox [0 0 420 595] /Resources << /Font << /F1 4 0 R "
               ">> >> >>"},
        {6, 0, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"},
        {3, 0, "<< /Type /Page /Parent 6 0 R /Contents 5 0 R >>"},
        {7, 0, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>"},
        {4, 0, kFont},
        {5, 0, stream("", kText)}};
    ASSERT_TRUE(writeBytesTo(other, pdfOf(inherited)));
    const QString objectStreams = dir.filePath(QStringLiteral("objstm.pdf")),
                  linearized = dir.filePath(QStringLiteral("linear.pdf"));
    for (const auto& [file, linear] : {std::pair{objectStreams, false}, std::pair{linearized, true}}) {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(qtPdf).constData());
        const QByteArray target = QFile::encodeName(file);
        QPDFWriter w(pdf, target.constData());
        if (linear)
            w.setLinearization(true);
        else
            w.setObjectStreamMode(qpdf_o_generate);
        w.write();
    }
    const QStringList files = {qtPdf, other, objectStreams, linearized};
    // Pages 0-4, 7-11 and 12-16 are Qt's pages 0-4; 5 and 6 the inherited
    // ones (-1).
    const auto qtPage = [](int page) { return page < 5 ? page : page >= 7 ? (page - 7) % 5 : -1; };
    const auto itemsOf = [&](int page) { return qtPage(page) < 0 ? QStringList() : items.value(qtPage(page)); };
    const auto joined = [&](int window) {
        qelpdf::testing::SetJoinWindow(window);
        QByteArray written;
        QString error;
        const bool ok =
            QelJoinPdfFiles(files, itemsOf, [] {}, [&](const QByteArray& b) { written += b; }, &error);
        qelpdf::testing::SetJoinWindow(0);
        EXPECT_TRUE(ok) << error.toStdString();
        const QString name = dir.filePath(QStringLiteral("joined%1.pdf").arg(window));
        EXPECT_TRUE(writeBytesTo(name, written));
        EXPECT_TRUE(QelCheckPdfFile(name, 17, &error)) << error.toStdString();
        return name;
    };
    const QString whole = joined(0);
    const QList<PdfWord> words = pdfWords(whole);
    QStringList seen;
    for (const PdfWord& w : words)
        seen << QStringLiteral("%1:%2").arg(w.page).arg(w.text);
    QStringList meant;
    for (int page = 0; page < 17; ++page) {
        const QStringList of = qtPage(page) < 0 ? QStringList{QStringLiteral("Joined"), QStringLiteral("page")}
                                                : QStringList{texts[qtPage(page)]};
        for (const QString& word : of)
            meant << QStringLiteral("%1:%2").arg(page).arg(word);
    }
    EXPECT_EQ(seen, meant);
    const QString info = popplerOut(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("6"),
                                                                QStringLiteral("-l"), QStringLiteral("7"), whole});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Page +6 size: +420 x 595 pts")).match(info).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Page +7 size: +420 x 595 pts")).match(info).hasMatch());
    for (const int window : {1, 2, 3}) {
        SCOPED_TRACE(window);
        const QList<PdfWord> some = pdfWords(joined(window));
        ASSERT_EQ(some.size(), words.size());
        for (qsizetype i = 0; i < words.size(); ++i) {
            EXPECT_EQ(some[i].page, words[i].page);
            EXPECT_EQ(some[i].text, words[i].text);
            EXPECT_EQ(some[i].box, words[i].box);
        }
    }
    // The same page under two kids of the root.
    QList<PdfObject> twice = inherited;
    twice[1].body.replace("[6 0 R 7 0 R] /Count 2", "[6 0 R 7 0 R 3 0 R] /Count 3");
    ASSERT_TRUE(writeBytesTo(other, pdfOf(twice)));
    for (const int window : {0, 1}) {
        qelpdf::testing::SetJoinWindow(window);
        QString error;
        QByteArray written;
        EXPECT_FALSE(QelJoinPdfFiles({qtPdf, other}, nullptr, [] {}, [&](const QByteArray& b) { written += b; },
                                     &error));
        qelpdf::testing::SetJoinWindow(0);
        EXPECT_TRUE(error.contains(other)) << error.toStdString();
        EXPECT_TRUE(written.isEmpty());
    }
}

// The seeds of the join's fuzz target (fuzz/README.md), written into the
// folder QEL_PDF_SEEDS names: Qt's file, libqpdf's rewrites of it (object
// streams, QDF, linearized, encrypted), Qt's file of a character beyond the
// basic plane and its QDF rewrite, and a hand-written A5 page; each once to
// be joined (first byte 0) and once to be made whole (first byte 1).
TEST_F(PdfJoin, SeedCorpus)
{
    const QString folder = qEnvironmentVariable("QEL_PDF_SEEDS");
    if (folder.isEmpty()) GTEST_SKIP() << "QEL_PDF_SEEDS not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    // A page of Qt's showing the two texts the target's items give a page,
    // one of them beyond the basic plane: its text is completed.
    const QString rare = dir.filePath(QStringLiteral("rare.pdf"));
    {
        QPdfWriter writer(rare);
        QPainter p(&writer);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(120);
        p.setFont(font);
        p.drawText(QPointF(300, 600), QString::fromUtf8("A𪚥B"));
        p.drawText(QPointF(300, 900), QStringLiteral("0"));
        ASSERT_TRUE(p.end());
    }
    QList<std::pair<QString, QByteArray>> seeds{{QStringLiteral("qt"), bytesOfFile(qtPdf)},
                                                {QStringLiteral("qt-rare"), bytesOfFile(rare)},
                                                {QStringLiteral("a5"), pdfOf(a5Page())}};
    auto rewritten = [&](const QString& name, const std::function<void(QPDFWriter&)>& set,
                         const QString& from = {}) {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(from.isEmpty() ? qtPdf : from).constData());
        QPDFWriter w(pdf);
        w.setOutputMemory();
        set(w);
        w.write();
        std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
        seeds.append({name, QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()))});
    };
    rewritten(QStringLiteral("qpdf-objstm"), [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); });
    rewritten(QStringLiteral("qpdf-qdf"), [](QPDFWriter& w) { w.setQDFMode(true); });
    rewritten(QStringLiteral("qpdf-qdf-rare"), [](QPDFWriter& w) { w.setQDFMode(true); }, rare);
    rewritten(QStringLiteral("qpdf-linear"), [](QPDFWriter& w) { w.setLinearization(true); });
    rewritten(QStringLiteral("qpdf-encrypted"), [](QPDFWriter& w) {
        w.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    });
    for (const auto& [name, bytes] : std::as_const(seeds))
        for (const char mode : {'\0', '\1'})
            ASSERT_TRUE(writeBytesTo(folder + QStringLiteral("/%1-%2.pdf").arg(name).arg(int(mode)), mode + bytes));
}

// Page content read plainly gives the text blocks libqpdf's parser gives,
// or is left to the parser: Qt's own content and other content that reads
// plainly, and content that does not.
TEST(PdfTextBlocks, ReadPlainlyAsTheParserReadsThem)
{
    struct Case {
        const char* what;
        QByteArray content;
        bool plain;
    };
    const QByteArray qt = "/GSa gs /CSp cs /CSp CS\n0.060000000 0 0 -0.060000000 0 842 cm\nq q\nQ\nQ q\n"
                          "q\n12.4899244 0 0 12.4897595 0 0 cm\n/CSp cs 0 0 0 scn\n/GSa gs\nBT\n"
                          "/F7 13 Tf 1 0 0 -1 0 0 Tm\n89 -118.171875 Td <0001> Tj\n13 0 Td <0002> Tj\n"
                          "1 0 0 -1 0 0 Tm\n/Span << /ActualText () >> BDC\n88.5000000 -118.171875 Td <0001> Tj\n"
                          "13 0 Td <0002> Tj\nEMC\nET\nQ\nq\nBT\n/F9 13 Tf <D84E> Tj /F7 13 Tf <0003> Tj ET\nQ\n";
    const QList<Case> cases = {
        {"Qt's page", qt, true},
        {"arrays of strings and numbers, one inside another",
         "BT /F1 12 Tf [<0001> -20 <0002 0003> [<0009>] (AB)] TJ ET", true},
        {"a Tf of three operands and one of a number", "BT /F1 12 Tf <0001> Tj /F2 1 2 Tf <0002> Tj 3 4 Tf <0005> Tj ET",
         true},
        {"a block begun again, and glyphs outside a block", "<0007> Tj BT /F1 9 Tf <0001> Tj BT <0002> Tj ET", true},
        {"hex strings spaced, in capitals and of an odd length", "BT /F1 9 Tf <0 0\n0A> Tj <0a1> Tj <> Tj ET", true},
        {"the quote operators and keywords as operands",
         "BT /F1 9 Tf 1 2 <0001> \" <0002> ' true false null <0003> Tj ET", true},
        {"a dictionary of names, numbers and strings", "/P << /MCID 3 /Alt <0041> /T (x) /S /Q >> BDC BT /F1 9 Tf "
                                                       "<0001> Tj ET EMC",
         true},
        {"a comment", "BT /F1 9 Tf % <0009> Tj\n<0001> Tj ET", false},
        {"a vertical tab, a space to libqpdf", "BT /F1 9 Tf <0001> Tj\v<0002> Tj ET", false},
        {"an escape in a string", "BT /F1 9 Tf (a\\)b) Tj ET", false},
        {"a line end in a string", "BT /F1 9 Tf (a\rb) Tj ET", false},
        {"an inline image", "BI /W 1 /H 1 /BPC 8 /CS /G ID \xff EI BT /F1 9 Tf <0001> Tj ET", false},
        {"an array left open", "BT /F1 9 Tf [<0001> TJ ET", false},
        {"a stray bracket", "BT /F1 9 Tf <0001> Tj ] ET", false},
        {"an array in a dictionary", "/P << /K [1 2] >> BDC BT /F1 9 Tf <0001> Tj ET", false},
        {"a key without its value", "/P << /K >> BDC BT /F1 9 Tf <0001> Tj ET", false},
        {"a name with an escape", "BT /F#31 9 Tf <0001> Tj ET", false},
        {"a number that is none", "BT /F1 1.2.3 Tf <0001> Tj ET", false},
        {"a number of sixteen digits", "BT /F1 1234567890123456 Tf <0001> Tj ET", false},
        {"a number past 64 bits", "BT /F1 9 Tf 66666666666666666666666666666666 0 Td <0001> Tj ET", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [plain, parsed] = qelpdf::testing::TextBlocksOf(c.content);
        ASSERT_EQ(plain.has_value(), c.plain);
        if (plain) {
            EXPECT_EQ(*plain, parsed);
        }
    }
    // What Qt's page holds, as both read it.
    const auto [plain, parsed] = qelpdf::testing::TextBlocksOf(qt);
    EXPECT_EQ(parsed, QStringList({"/F7:1,2,1,2", "/F9:55374", "/F7:3"}));
}
