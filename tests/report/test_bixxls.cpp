// The spreadsheet file writer: record bytes of the stream, the compound
// file read by python3-olefile and the whole file read back by python3-xlrd.
#include "report/common/qelerror.h"
#include "report/export/bixcompound.h"
#include "report/export/bixxlswriter.h"
#include "platform/utf8.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Checks the writer at two levels: the bytes of the workbook stream, and finished files opened by
// other programs. For the byte tests the stream is cut into records of this type, narrowed to one
// substream and filtered by id, after which single fields are read at their offsets. The file
// tests save into a temporary folder, hand the file to Python or LibreOffice and compare what
// comes back; they are skipped where the tool is not installed. Drawing records have a nested
// format of their own and are taken apart by a separate walker near the end.
struct Record {
    quint16 id;
    QByteArray data;
};

// Reads a little-endian word at a byte offset, on hosts of either byte order. There is no range
// check, so the caller must know that both bytes lie within the array.
quint16 w16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
// The four-byte counterpart of w16, with the same demand on the offset.
quint32 w32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

QList<Record> records(const QByteArray& s)
{
    // A record is a word for the id, a word for the data length, then the data. The loop needs a
    // whole header to go on.
    QList<Record> out;
    qsizetype at = 0;
    while (at + 4 <= s.size()) {
        const quint16 id = w16(s, at), len = w16(s, at + 2);
        out.append({id, s.mid(at + 4, len)});
        at += 4 + len;
    }
    // Stray bytes at the end leave the position short of the size, and a length that runs past the
    // end carries it beyond, so either fails here. The records read so far are still returned.
    EXPECT_EQ(at, s.size());
    return out;
}

QList<Record> byId(const QList<Record>& rs, quint16 id)
{
    // Keeps the stream order, which lets tests match the n-th record with the n-th cell. An id
    // that does not occur gives an empty list, so a caller that takes element 0 relies on the
    // record being there.
    QList<Record> out;
    for (const Record& r : rs)
        if (r.id == id) out.append(r);
    return out;
}

// The records of substream n (0 globals, 1 first sheet, …).
QList<Record> substream(const QList<Record>& rs, int n)
{
    QList<Record> out;
    // Starts at -1 so that the first BOF record (0x0809) makes it 0, the globals. The result
    // includes both the BOF and the closing EOF (0x000A), and is empty when the stream has no
    // substream n.
    int k = -1;
    for (const Record& r : rs) {
        if (r.id == 0x0809) ++k;
        if (k == n) out.append(r);
        if (k == n && r.id == 0x000A) break;
    }
    return out;
}

QByteArray xlsHex(const char* h)
{
    // Upper-case and lower-case digits are both accepted, so the tables below may mix them.
    return QByteArray::fromHex(QByteArray(h).replace(' ', ""));
}

QByteArray streamOf(const TBixXLSWorkbook& book)
{
    // A new writer for each call, so no state passes from one stream to the next. The result is
    // the bare record stream, without the compound file around it.
    return TBixExcelWriter().Stream(book);
}

TEST(BixXlsBytes, FixedXFsAndStyles)
{
    TBixXLSWorkbook book;
    book.AddSheet();
    const QList<Record> g = substream(records(streamOf(book)), 0);
    const QList<Record> xfs = byId(g, 0x00E0);
    // These 21 XFs are present although the sheet has no ranges. The first XF made for a range
    // therefore has index 21, which the colour test further down relies on.
    ASSERT_EQ(xfs.size(), 21);
    EXPECT_EQ(xfs[0].data, xlsHex("00 00 00 00 f5 ff 20 00 00 00 00 00 00 00 00 00 00 00 c0 20"));
    EXPECT_EQ(xfs[2].data, xlsHex("01 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20"));
    EXPECT_EQ(xfs[4].data, xlsHex("02 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20"));
    EXPECT_EQ(xfs[14].data, xlsHex("00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20"));
    EXPECT_EQ(xfs[15].data, xlsHex("00 00 00 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20"));
    EXPECT_EQ(xfs[20].data, xlsHex("01 00 29 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20"));
    const QList<Record> styles = byId(g, 0x0293);
    ASSERT_EQ(styles.size(), 6);
    EXPECT_EQ(styles[0].data, xlsHex("10 80 04 FF"));
    EXPECT_EQ(styles[2].data, xlsHex("00 80 00 FF"));
    EXPECT_EQ(styles[5].data, xlsHex("14 80 06 FF"));
    // The currency formats carry the yuan sign, not a lone lead byte.
    const QList<Record> formats = byId(g, 0x041E);
    ASSERT_EQ(formats.size(), 8);
    EXPECT_EQ(w16(formats[0].data, 0), 5);
    // The text starts at byte 5, after the format index (2 bytes), the character count (2) and the
    // flag byte (1).
    const QByteArray f5 = formats[0].data.mid(5);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(f5.constData()), f5.size() / 2),
              u8("#,##0\"￥.\";\\-#,##0\"￥.\""));
}

TEST(BixXlsBytes, EmptySheet)
{
    TBixXLSWorkbook book;
    book.AddSheet();
    const QList<Record> all = records(streamOf(book));
    const QList<Record> g = substream(all, 0), s = substream(all, 1);
    // The records for shared strings (0x00FC) and their index (0x00FF), the palette (0x0092) and
    // external books (0x01AE) are left out entirely when there is nothing to put in them.
    EXPECT_TRUE(byId(g, 0x00FC).isEmpty());
    EXPECT_TRUE(byId(g, 0x00FF).isEmpty());
    EXPECT_TRUE(byId(g, 0x0092).isEmpty());
    EXPECT_TRUE(byId(g, 0x01AE).isEmpty());
    ASSERT_EQ(byId(s, 0x020B).size(), 1);
    // With no rows the INDEX record ends after its 16 fixed bytes, without any row block position.
    EXPECT_EQ(byId(s, 0x020B)[0].data, QByteArray(16, '\0'));
    EXPECT_EQ(byId(s, 0x0200)[0].data, QByteArray(14, '\0'));
    EXPECT_TRUE(byId(s, 0x0208).isEmpty());
    EXPECT_TRUE(byId(s, 0x00E5).isEmpty());
    // BOUNDSHEET points at the sheet's BOF.
    const QByteArray stream = streamOf(book);
    const quint32 bof = w32(byId(g, 0x0085)[0].data, 0);
    EXPECT_EQ(w16(stream, bof), 0x0809);
    // Offset 6 skips the record header (4 bytes) and the version word (2); the word there is the
    // substream type, 0x0010 for a worksheet.
    EXPECT_EQ(w16(stream, bof + 6), 0x0010);
}

TEST(BixXlsBytes, WriteAccessHoldsAStringPaddedWithSpaces)
{
    TBixXLSWorkbook book;
    book.AddSheet();
    const QByteArray d = byId(records(streamOf(book)), 0x005C)[0].data;
    // The record has a fixed size: 2 bytes of length, 1 flag byte and 9 characters of 2 bytes make
    // 21, and 91 spaces fill the rest.
    ASSERT_EQ(d.size(), 112);
    EXPECT_EQ(w16(d, 0), 9);
    EXPECT_EQ(quint8(d[2]), 1);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(d.constData() + 3), 9), QStringLiteral("BixReport"));
    EXPECT_EQ(d.mid(3 + 2 * 9), QByteArray(112 - 3 - 2 * 9, ' '));
}

TEST(BixXlsBytes, SharedStringsAreNotShared)
{
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    s->AddRange(0, 0, 0, 0)->SetValue(QStringLiteral("x"));
    s->AddRange(0, 1, 0, 1)->SetValue(QStringLiteral("x"));
    s->AddRange(0, 2, 0, 2)->SetValue(QString()); // no string
    const QList<Record> all = records(streamOf(book));
    const QByteArray sst = byId(all, 0x00FC)[0].data;
    // The first count is that of all string cells, the second that of the stored strings. They are
    // equal because each cell stores its own string, even when the texts are the same.
    EXPECT_EQ(w32(sst, 0), 2u);
    EXPECT_EQ(w32(sst, 4), 2u);
    const QList<Record> labels = byId(all, 0x00FD);
    ASSERT_EQ(labels.size(), 2);
    // The string index follows row, column and XF, which take 2 bytes each.
    EXPECT_EQ(w32(labels[0].data, 6), 0u);
    EXPECT_EQ(w32(labels[1].data, 6), 1u);
    ASSERT_EQ(byId(all, 0x0201).size(), 1); // the empty text as a blank
    // One index entry of 8 bytes follows the leading word, enough for both strings.
    EXPECT_EQ(byId(all, 0x00FF)[0].data.size(), 2 + 8);
}

TEST(BixXlsBytes, LongStringContinuesWithTheFlagByte)
{
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    // 5000 characters of 2 bytes need 10,000 bytes, more than the 8224 that one record may hold,
    // so the table must spill into a continuation record.
    const QString text(5000, QChar(0x5546));
    s->AddRange(0, 0, 0, 0)->SetValue(text);
    s->AddRange(0, 1, 0, 1)->SetValue(QStringLiteral("after"));
    const QList<Record> g = substream(records(streamOf(book)), 0);
    qsizetype i = 0;
    while (g[i].id != 0x00FC)
        ++i;
    const QByteArray first = g[i].data;
    ASSERT_EQ(g[i + 1].id, 0x003C);
    // The data starts with 8 bytes of counts and 3 of string header, so whole characters always
    // end it on an odd size; 8223 is the largest that fits, with 4106 characters.
    EXPECT_GE(first.size(), 8223); // characters go in whole, even-sized pieces
    const QByteArray cont = g[i + 1].data;
    // The continuation repeats the flag byte for the rest of the string; without it a reader would
    // take the first character's low byte as the flag.
    EXPECT_EQ(quint8(cont[0]), 1);
    // Characters split between the records add up; the next string follows.
    const qsizetype inFirst = (first.size() - 8 - 3) / 2;
    const qsizetype inCont = 5000 - inFirst;
    // With 4106 characters in the first record, 894 are left. They end at 1 + 1788, where the
    // length of the next string, 5 for "after", has to stand.
    EXPECT_EQ(w16(cont, 1 + 2 * inCont), 5);
    EXPECT_EQ(g[i + 2].id, 0x00FF);
}

TEST(BixXlsBytes, MergedRangeCells)
{
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    s->AddRange(1, 0, 3, 0)->SetValue(QStringLiteral("a"));
    s->AddRange(0, 2, 1, 3)->SetValue(7);
    const QList<Record> sh = substream(records(streamOf(book)), 1);
    const QByteArray label = byId(sh, 0x00FD)[0].data;
    // The value goes into the top left cell of the merged range, here row 0, column 1; the other
    // cells of the range are written as blanks.
    EXPECT_EQ(w16(label, 0), 0);
    EXPECT_EQ(w16(label, 2), 1);
    const quint16 xf = w16(label, 4);
    const QList<Record> mul = byId(sh, 0x00BE);
    ASSERT_EQ(mul.size(), 2);
    // Neighbouring blanks of one row share a record: row 0, first column 2, one XF for each cell,
    // last column 3. They use the same XF as the cell with the value.
    EXPECT_EQ(mul[0].data,
              xlsHex("00 00 02 00") + QByteArray(reinterpret_cast<const char*>(&xf), 2).repeated(2) + xlsHex("03 00"));
    // The number's lower row: blanks over both columns.
    EXPECT_EQ(w16(mul[1].data, 0), 3);
    EXPECT_EQ(w16(mul[1].data, 2), 0);
    EXPECT_EQ(byId(sh, 0x0201).size(), 1); // the number's row 2, column 1
    const QList<Record> merged = byId(sh, 0x00E5);
    ASSERT_EQ(merged.size(), 2);
    // Each range has its own record: a count of 1, then first row, last row, first column, last
    // column. This order differs from AddRange, which takes left, top, right, bottom.
    EXPECT_EQ(merged[0].data, xlsHex("01 00 00 00 00 00 01 00 03 00"));
    EXPECT_EQ(merged[1].data, xlsHex("01 00 02 00 03 00 00 00 01 00"));
    // Merged ranges carry the merge flag in their XF.
    const QList<Record> xfs = byId(substream(records(streamOf(book)), 0), 0x00E0);
    EXPECT_EQ(quint8(xfs[xf].data[8]), 0x20);
    // Rows 0 to 3 in one block: four ROW records, one DBCELL, INDEX pointing at it.
    EXPECT_EQ(byId(sh, 0x0208).size(), 4);
    const QByteArray index = byId(sh, 0x020B)[0].data;
    // 16 fixed bytes plus one 4-byte position for the only row block; that position, read at
    // offset 16, must lead to a DBCELL record (0x00D7) in the stream.
    ASSERT_EQ(index.size(), 20);
    const QByteArray stream = streamOf(book);
    EXPECT_EQ(w16(stream, w32(index, 16)), 0x00D7);
}

TEST(BixXlsBytes, NewColourTakesTheFirstFreePaletteEntry)
{
    TBixXLSWorkbook book;
    TBixXLSRange* r = book.AddSheet()->AddRange(0, 0, 0, 0);
    TBixFont f;
    // The lowest byte is red, so this colour has red 0x56, green 0x34 and blue 0x12, and the
    // palette entry below lists the bytes in that order.
    f.Color = 0x123456;
    f.Bold = true;
    f.Underline = true;
    r->SetFont(f);
    const QList<Record> g = substream(records(streamOf(book)), 0);
    const QList<Record> fonts = byId(g, 0x0031);
    // Four fixed fonts come first, so the new one is the fifth record. Font numbers in the format
    // pass over 4, which is why the XF below refers to it as 5.
    ASSERT_EQ(fonts.size(), 5);
    const QByteArray d = fonts[4].data;
    EXPECT_EQ(w16(d, 2), 1 | 4);  // bold and underline bits
    // Colour numbers in the file start at 8 for the first palette entry, so entry 16 is stored as
    // 24.
    EXPECT_EQ(w16(d, 4), 8 + 16); // the first entry that is no standard colour
    EXPECT_EQ(w16(d, 6), 700);
    EXPECT_EQ(w16(fonts[0].data, 6), 400);
    const QList<Record> pal = byId(g, 0x0092);
    ASSERT_EQ(pal.size(), 1);
    // Behind the 2-byte count each entry takes 4 bytes, so entry 16 starts at byte 66.
    EXPECT_EQ(pal[0].data.mid(2 + 16 * 4, 4), xlsHex("56 34 12 00"));
    EXPECT_EQ(w16(byId(g, 0x00E0)[21].data, 0), 5); // the range's XF uses font 5
}

TEST(BixXlsBytes, Window2OfFirstAndOtherSheets)
{
    TBixXLSWorkbook book;
    book.AddSheet();
    book.AddSheet();
    const QList<Record> all = records(streamOf(book));
    // The two values differ only in bit 0x0200, which marks a sheet as selected; just the first
    // sheet may carry it here.
    EXPECT_EQ(w16(byId(substream(all, 1), 0x023E)[0].data, 0), 0x06B6);
    EXPECT_EQ(w16(byId(substream(all, 2), 0x023E)[0].data, 0), 0x04B6);
}

TEST(BixXlsBytes, FormulasAndExternalSheets)
{
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    book.AddSheet()->SetName(QStringLiteral("Data"));
    s->AddRange(0, 0, 0, 0)->SetFormulaText(QStringLiteral("SUM(Data!A1:A3)"));
    const QList<Record> all = records(streamOf(book));
    const QList<Record> sup = byId(all, 0x01AE);
    ASSERT_EQ(sup.size(), 1);
    EXPECT_EQ(sup[0].data, xlsHex("01 00 01 04"));
    // One reference: book 0, first sheet 1, last sheet 1. Sheet 1 is Data, the second sheet of
    // this workbook.
    EXPECT_EQ(byId(all, 0x0017)[0].data, xlsHex("01 00 00 00 01 00 01 00"));
    const QByteArray f = byId(all, 0x0006)[0].data;
    // The token length stands at offset 20, after the cell position and XF (6 bytes), the result
    // (8), the flags (2) and a reserved field (4).
    EXPECT_EQ(w16(f, 20), 15); // 3B area on a sheet (11) + function (4)
}

TEST(BixXlsFile, FailureLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.xls"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    TBixXLSWorkbook book;
    // The bad formula is accepted here and raises its error only when the workbook is saved, which
    // makes it a way to fail in the middle of a save.
    book.AddSheet()->AddRange(0, 0, 0, 0)->SetFormulaText(QStringLiteral("SUM("));
    EXPECT_THROW(book.SaveAsXLS(file), EQelError);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    const QString missing = dir.filePath(QStringLiteral("no/such/dir/x.xls"));
    try {
        BixWriteFileAtomically(missing, "x");
        ADD_FAILURE() << "no error";
    } catch (const EQelError& e) {
        EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
    }
    // Both failed writes must also clean up after themselves: the old file is the only one listed
    // in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("old.xls")}));
}

QString pythonWith(const QString& module)
{
    // The system interpreter comes first because packaged modules are installed for it, while the
    // python3 on the path may be another one. An interpreter that cannot be started gives a
    // negative code and is passed over like one without the module.
    for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (QProcess::execute(py, {QStringLiteral("-c"), QStringLiteral("import ") + module}) == 0) return py;
    return QString();
}

QByteArray runPython(const QString& python, const QString& script, const QStringList& args)
{
    QProcess py;
    // With -c the script sees the first of args as sys.argv[1].
    py.start(python, QStringList({QStringLiteral("-c"), script}) + args);
    EXPECT_TRUE(py.waitForFinished(-1));
    // A script that raises ends with a non-zero code, and its traceback is shown. The check does
    // not stop the test, so the caller still gets whatever was printed.
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return py.readAllStandardOutput();
}

TEST(BixXlsFile, OlefileFindsOneWorkbookStream)
{
    const QString python = pythonWith(QStringLiteral("olefile"));
    if (python.isEmpty()) GTEST_SKIP() << "python3-olefile is not installed";
    QTemporaryDir dir;
    // 4096 bytes is the size from which a compound file keeps a stream in normal sectors instead
    // of the mini stream, so the sizes beside it are tried too. With 512-byte sectors the header
    // can list 109 allocation sectors, enough for 109 × 128 × 512 bytes, about 7.1 million. 5 MB
    // stays within that, while the last size needs further sectors for the list.
    const qsizetype sizes[] = {0, 100, 4095, 4096, 4097, 5 * 1024 * 1024, 8 * 1024 * 1024 + 1};
    for (qsizetype n : sizes) {
        QByteArray data(n, '\0');
        // 512 × 7 is a multiple of 256, so i * 7 alone would fill every 512-byte block with the
        // same bytes. Adding i / 512 shifts each block by one against its neighbour, and two
        // neighbouring sectors in the wrong order change the hash.
        for (qsizetype i = 0; i < n; ++i)
            data[i] = char((i * 7 + i / 512) & 0xFF);
        const QString file = dir.filePath(QStringLiteral("s%1.bin").arg(n));
        BixWriteFileAtomically(file, BixCompoundFile(QStringLiteral("Workbook"), data));
        const QByteArray out =
            runPython(python,
                      QStringLiteral("import sys, olefile, hashlib\n"
                                     "o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
                                     "print(o.listdir(), o.get_size('Workbook'), "
                                     "hashlib.md5(o.openstream('Workbook').read()).hexdigest())"),
                      {file});
        const QString expect =
            QStringLiteral("[['Workbook']] %1 %2\n")
                .arg(n)
                .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
        EXPECT_EQ(QString::fromUtf8(out), expect) << n;
    }
}

// A workbook with the styling a report export uses, read back cell by cell.
TEST(BixXlsFile, XlrdReadsItBack)
{
    const QString python = pythonWith(QStringLiteral("xlrd"));
    if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    s->SetName(u8("销售"));
    TBixXLSRange* r = s->AddRange(0, 0, 2, 0);
    r->SetValue(u8("销售日报"));
    r->HAlign = 2;
    r->VAlign = 1;
    TBixFont title;
    title.Name = u8("宋体");
    title.Height = 320;
    title.Bold = true;
    title.Color = 0x0000FF; // red
    r->SetFont(title);
    r = s->AddRange(0, 1, 0, 3); // merged over rows
    r->SetValue(QStringLiteral("left\r\nside"));
    r->Wrap = true;
    TBixFont italic;
    italic.Italic = true;
    italic.Underline = true;
    italic.Color = 0x123456;
    r->SetFont(italic);
    // Pattern 17 is read back as 1, a solid fill, with the fill colour as its pattern colour.
    r->FillPattern = 17;
    r->FillColor = 0x00FFFF; // yellow
    // Every border style on the left side of cells in column 1.
    for (int st = 1; st <= 13; ++st) {
        TBixXLSRange* b = s->AddRange(1, st, 1, st);
        b->SetValue(st * 1.5);
        TBixXLSBorders bs;
        // Side 3 is the left one and side 2 the bottom one, as the reader's answers below show.
        // The bottom line keeps one style and a blue colour while the left style runs through all
        // 13.
        bs.B[3].LineStyle = quint8(st);
        bs.B[2].LineStyle = 1;
        bs.B[2].Color = 0xFF0000;
        b->SetBorders(bs);
        b->HAlign = 3;
        b->VAlign = 0;
        b->SetNumberFormat(QStringLiteral("0.00"));
    }
    s->AddRange(2, 1, 2, 1)->SetValue(42);
    s->Cols(0).Width = 5000;
    // A width of 0 is expected back as a hidden column.
    s->Cols(3).Width = 0;
    s->Rows(1).Height = 600;
    s->AddPageBreak(5);
    s->AddPageBreak(10);
    TBixXLSWorksheet* s2 = book.AddSheet();
    s2->AddRange(0, 0, 0, 0)->SetValue(u8("第二页"));
    s2->AddRange(1, 0, 1, 0)->SetFormulaText(QStringLiteral("1+2"));
    QImage pic(16, 16, QImage::Format_RGB32);
    pic.fill(Qt::red);
    s2->AddImage(2, 2, pic, 4, 4); // a drawing the reader passes over

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.xls"));
    book.SaveAsXLS(file);
    // The script prints one JSON object, with cells under the key "row,column". xlrd gives fonts,
    // XFs and merged ranges of an .xls file only with formatting_info=True. Rows of height 285,
    // the default of 19 pixels, are left out so that only the changed row remains.
    const QByteArray out = runPython(python, QStringLiteral(R"PY(
import sys, json, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
res = {"names": b.sheet_names(), "sheets": []}
for s in b.sheets():
    cells = {}
    for r in range(s.nrows):
        for c in range(s.ncols):
            cell = s.cell(r, c)
            xf = b.xf_list[cell.xf_index]
            f = b.font_list[xf.font_index]
            bd = xf.border
            cells["%d,%d" % (r, c)] = {
                "v": cell.value, "t": cell.ctype,
                "font": [f.name, f.height, f.weight, f.bold, f.italic, f.underline_type,
                         list(b.colour_map.get(f.colour_index) or [])],
                "align": [xf.alignment.hor_align, xf.alignment.vert_align, xf.alignment.text_wrapped],
                "border": [bd.left_line_style, bd.bottom_line_style, list(b.colour_map.get(bd.bottom_colour_index) or [])],
                "fill": [xf.background.fill_pattern, list(b.colour_map.get(xf.background.pattern_colour_index) or [])],
                "fmt": b.format_map[xf.format_key].format_str}
    res["sheets"].append({
        "cells": cells, "merged": sorted(s.merged_cells),
        "cols": {str(k): [v.width, v.hidden] for k, v in s.colinfo_map.items()},
        "rows": {str(k): v.height for k, v in s.rowinfo_map.items() if v.height != 285},
        "breaks": [x[0] for x in s.horizontal_page_breaks]})
print(json.dumps(res))
)PY"),
                                     {file});
    const QJsonObject res = QJsonDocument::fromJson(out).object();
    ASSERT_FALSE(res.isEmpty()) << out.toStdString();
    EXPECT_EQ(res[QStringLiteral("names")].toArray(), QJsonArray({u8("销售"), QStringLiteral("Sheet2")}));
    const QJsonObject sh = res[QStringLiteral("sheets")].toArray()[0].toObject();
    const QJsonObject cells = sh[QStringLiteral("cells")].toObject();
    // Takes the row first, unlike AddRange, which takes the column first. A cell that was not
    // printed gives an empty object, so the comparisons on it fail rather than crash.
    auto cell = [&](int r, int c) { return cells[QStringLiteral("%1,%2").arg(r).arg(c)].toObject(); };
    // Turning the array into compact JSON text compares all its values at once and shows them all
    // on a mismatch.
    auto list = [](const QJsonValue& v) { return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact); };

    EXPECT_EQ(cell(0, 0)[QStringLiteral("v")].toString(), u8("销售日报"));
    EXPECT_EQ(list(cell(0, 0)[QStringLiteral("font")]), QByteArray(u8("[\"宋体\",320,700,1,0,0,[255,0,0]]").toUtf8()));
    EXPECT_EQ(list(cell(0, 0)[QStringLiteral("align")]), "[2,1,0]");
    EXPECT_EQ(list(cell(0, 2)[QStringLiteral("align")]), "[2,1,0]"); // covered cells carry the XF
    EXPECT_EQ(cell(1, 0)[QStringLiteral("v")].toString(), QStringLiteral("left\nside"));
    EXPECT_EQ(list(cell(1, 0)[QStringLiteral("font")]), "[\"Arial\",200,400,0,1,1,[86,52,18]]");
    // The range set only Wrap, so the 0 and the 2 here are the default alignments.
    EXPECT_EQ(list(cell(1, 0)[QStringLiteral("align")]), "[0,2,1]");
    EXPECT_EQ(list(cell(1, 0)[QStringLiteral("fill")]), "[1,[255,255,0]]");
    // Row 3 is the last row of the merged range, so the fill reaches the covered cells as well.
    EXPECT_EQ(list(cell(3, 0)[QStringLiteral("fill")]), "[1,[255,255,0]]");
    for (int st = 1; st <= 13; ++st) {
        const QJsonObject c = cell(st, 1);
        EXPECT_EQ(c[QStringLiteral("v")].toDouble(), st * 1.5) << st;
        EXPECT_EQ(list(c[QStringLiteral("border")]), QStringLiteral("[%1,1,[0,0,255]]").arg(st).toUtf8()) << st;
        EXPECT_EQ(list(c[QStringLiteral("align")]), "[3,0,0]") << st;
        EXPECT_EQ(c[QStringLiteral("fmt")].toString(), QStringLiteral("0.00")) << st;
    }
    EXPECT_EQ(cell(1, 2)[QStringLiteral("v")].toDouble(), 42);
    // xlrd gives the end of a range as one past the last row or column: rows 1 to 3 of column 0
    // read as 1, 4, 0, 1.
    EXPECT_EQ(QJsonDocument(sh[QStringLiteral("merged")].toArray()).toJson(QJsonDocument::Compact),
              "[[0,1,0,3],[1,4,0,1]]");
    EXPECT_EQ(QJsonDocument(sh[QStringLiteral("cols")].toObject()).toJson(QJsonDocument::Compact),
              "{\"0\":[5000,0],\"3\":[0,1]}");
    EXPECT_EQ(QJsonDocument(sh[QStringLiteral("rows")].toObject()).toJson(QJsonDocument::Compact), "{\"1\":600}");
    EXPECT_EQ(QJsonDocument(sh[QStringLiteral("breaks")].toArray()).toJson(QJsonDocument::Compact), "[5,10]");
    const QJsonObject cells2 =
        res[QStringLiteral("sheets")].toArray()[1].toObject()[QStringLiteral("cells")].toObject();
    EXPECT_EQ(cells2[QStringLiteral("0,0")].toObject()[QStringLiteral("v")].toString(), u8("第二页"));
    // Type 2 is xlrd's number type. The formula's cell is checked for its type only, not for its
    // value.
    EXPECT_EQ(cells2[QStringLiteral("0,1")].toObject()[QStringLiteral("t")].toInt(), 2); // a number cell
}

} // namespace

namespace {

// One drawing record with its header taken apart. A ver of 0xF marks a container, whose data is
// again a row of such records.
struct Escher {
    int ver, instance, type;
    QByteArray data;
};

// Top-level office drawing records of a buffer; containers are checked to
// hold exactly their children.
QList<Escher> escherRecords(const QByteArray& b, qsizetype from, qsizetype to)
{
    QList<Escher> out;
    qsizetype at = from;
    while (at + 8 <= to) {
        // The first word holds ver in its low 4 bits and instance in the upper 12; the type word
        // and a 4-byte length complete the 8-byte header.
        const quint16 vi = w16(b, at);
        const quint32 len = w32(b, at + 4);
        out.append({vi & 0xF, vi >> 4, w16(b, at + 2), b.mid(at + 8, len)});
        // The children are walked only for the check at the end of the call; their list is
        // dropped, and the caller gets the records of its own level.
        if ((vi & 0xF) == 0xF) escherRecords(b, at + 8, at + 8 + len);
        at += 8 + len;
    }
    EXPECT_EQ(at, to) << "drawing records end where their container ends";
    return out;
}

TEST(BixXlsBytes, PicturesAsDrawingsWithPng)
{
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage big(300, 200, QImage::Format_RGB32);
    big.fill(Qt::blue);
    // The last two arguments are the bottom row and the right column, in that order: 4 and 3 here
    // come back in the anchor below as row 4 and column 3.
    s->AddImage(1, 2, red, 4, 3);
    // With zeros for the far corner, the writer has to work it out from the picture's size and
    // scale.
    TBixImage& scaled = s->AddImage(0, 0, big, 0, 0);
    scaled.ScaleX = 100; // 300 pixels over columns of 9 × average width
    scaled.ScaleY = 50;  // 100 pixels over rows of 19
    // The width changes after the picture was added, and the anchor expected below uses the new
    // width, so the corner must be computed when the file is written.
    s->Cols(1).SetWidthPixels(100);
    const QList<Record> all = records(streamOf(book));
    const QList<Record> group = byId(substream(all, 0), 0x00EB);
    ASSERT_EQ(group.size(), 1);
    QByteArray dgg = group[0].data;
    // The group's continuation records.
    const QList<Record> g = substream(all, 0);
    for (qsizetype i = 0; i < g.size(); ++i)
        if (g[i].id == 0x00EB)
            for (qsizetype k = i + 1; k < g.size() && g[k].id == 0x003C; ++k)
                dgg += g[k].data;
    const QList<Escher> top = escherRecords(dgg, 0, dgg.size());
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0].type, 0xF000);
    // Both pictures are stored in the group, each with its own PNG signature; the sheet's drawing
    // records hold their anchors.
    EXPECT_EQ(dgg.count(QByteArray("\x89PNG", 4)), 2);

    const QList<Record> sh = substream(all, 1);
    QByteArray dg;
    QList<quint16> order;
    for (const Record& r : sh) {
        // One drawing is spread over several records, with an OBJ record (0x005D) after the part
        // of each picture. Only the joined parts form the complete container whose length is
        // checked below.
        if (r.id == 0x00EC) dg += r.data;
        if (r.id == 0x00EC || r.id == 0x005D) order.append(r.id);
    }
    EXPECT_EQ(order, QList<quint16>({0x00EC, 0x005D, 0x00EC, 0x005D}));
    const QList<Escher> dgs = escherRecords(dg, 0, dg.size());
    ASSERT_EQ(dgs.size(), 1);
    EXPECT_EQ(dgs[0].type, 0xF002);
    // Anchors: the stored corner, and the one computed from the picture's size.
    const qsizetype a1 = dg.indexOf(QByteArray("\x00\x00\x10\xF0\x12\x00\x00\x00", 8));
    ASSERT_GT(a1, 0);
    // Nine words: a flag, then column, x offset, row and y offset of the upper left corner, and
    // the same four for the lower right one.
    EXPECT_EQ(dg.mid(a1 + 8, 18), xlsHex("0000 0100 0000 0200 0000 0300 0000 0400 0000"));
    const qsizetype a2 = dg.indexOf(QByteArray("\x00\x00\x10\xF0\x12\x00\x00\x00", 8), a1 + 1);
    ASSERT_GT(a2, 0);
    const int avg = BixAverageCharWidth(), col0 = 9 * avg;
    // Read back instead of taken as 100, so that any rounding in the stored width enters the
    // expected value too.
    const int col1 = s->Cols(1).WidthPixels();
    // Walks the 300 pixels across the columns until the rest fits into one. If the average width
    // were 7 and column 1 came back as 100, 237 would be left after column 0, 137 after column 1,
    // 74 after column 2 and 11 after column 3, so the edge would lie 11 pixels into column 4.
    int lastCol = 1, rest = 300 - col0;
    if (rest > col1) {
        rest -= col1;
        lastCol = 2;
        while (rest > col0) {
            rest -= col0;
            ++lastCol;
        }
    }
    const int lastWidth = lastCol == 1 ? col1 : col0;
    EXPECT_EQ(w16(dg, a2 + 8 + 10), lastCol);
    // Offsets inside a cell are fractions of its size, in 1024ths of the column width across and
    // 256ths of the row height down. Five pixels of a 19-pixel row give 67.
    EXPECT_EQ(w16(dg, a2 + 8 + 12), qRound(rest * 1024.0 / lastWidth));
    EXPECT_EQ(w16(dg, a2 + 8 + 14), 5); // 100 = 5 × 19 + 5
    EXPECT_EQ(w16(dg, a2 + 8 + 16), qRound(5 * 256.0 / 19));
    const QList<Record> objs = byId(sh, 0x005D);
    // The fourth word is the object's number, which counts the pictures of the sheet from 1; the
    // rest is the same for both.
    EXPECT_EQ(objs[0].data.left(8), xlsHex("15 00 12 00 08 00 01 00"));
    EXPECT_EQ(objs[1].data.left(8), xlsHex("15 00 12 00 08 00 02 00"));
}

// Cell texts past the format's 32,767 characters are cut, never between the
// halves of a surrogate pair, and counted; the cells after them survive.
TEST(BixXlsFile, OverlongTextsAreCutWholeAndCounted)
{
    const QString python = pythonWith(QStringLiteral("xlrd"));
    if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
    // One character outside the basic plane, which takes two UTF-16 units; lengths in this test
    // are counted in units.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    struct Case {
        QString text, kept;
    } cases[] = {
        {QString(70000, QLatin1Char('a')), QString(32767, QLatin1Char('a'))},
        // The pair would straddle the cut: it goes whole.
        {QString(32766, QLatin1Char('b')) + smile + QStringLiteral("tail"), QString(32766, QLatin1Char('b'))},
        // The pair ends the cut: it stays whole.
        {QString(32765, QLatin1Char('c')) + smile + QStringLiteral("tail"), QString(32765, QLatin1Char('c')) + smile},
        {QString(32767, QChar(0x4E2D)), QString(32767, QChar(0x4E2D))}, // at the limit: not cut
    };
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    for (int i = 0; i < 4; ++i) {
        s->AddRange(0, i, 0, i)->SetValue(cases[i].text);
        // A short text follows each long one, so a wrong stored length would garble it or the
        // texts behind it.
        s->AddRange(1, i, 1, i)->SetValue(QStringLiteral("after%1").arg(i));
    }
    s->AddRange(0, 4, 0, 4)->SetValue(u8("末行"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.xls"));
    // The save returns the number of texts it had to cut. The fourth is exactly 32,767 units long
    // and does not count.
    EXPECT_EQ(book.SaveAsXLS(file), 3);
    const QByteArray out = runPython(python, QStringLiteral(R"PY(
import sys, json, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps([s.row_values(r) for r in range(s.nrows)]))
)PY"),
                                     {file});
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    // Only the start of the output is shown, as it can hold more than 100,000 characters.
    ASSERT_EQ(rows.size(), 5) << out.left(300).toStdString();
    for (int i = 0; i < 4; ++i) {
        const QJsonArray row = rows[i].toArray();
        const QString got = row[0].toString();
        EXPECT_EQ(got.size(), cases[i].kept.size()) << i;
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of up to 32,767
        // characters; the length check before it gives the useful hint.
        EXPECT_TRUE(got == cases[i].kept) << i;
        EXPECT_EQ(row[1].toString(), QStringLiteral("after%1").arg(i));
    }
    EXPECT_EQ(rows[4].toArray()[0].toString(), u8("末行"));
}

// LibreOffice converts `file` to the format `to`, in the same folder.
void convertBeside(const QString& soffice, const QString& file, const QString& to)
{
    // The exit code is not looked at. A failed conversion shows when the caller cannot open the
    // result, which has the name of the source with the new extension.
    QProcess::execute(soffice, {QStringLiteral("--headless"), QStringLiteral("--convert-to"), to,
                                QStringLiteral("--outdir"), QFileInfo(file).path(), file});
}

// Where LibreOffice is installed: pictures arrive as images, formulas are
// computed.
TEST(BixXlsFile, LibreOfficeConverts)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    s->AddRange(0, 0, 0, 0)->SetValue(2);
    s->AddRange(1, 0, 1, 0)->SetValue(3);
    s->AddRange(2, 0, 2, 0)->SetFormulaText(QStringLiteral("A1*B1+1"));
    // The formulas build on each other: A1*B1+1 is 2 × 3 + 1 = 7, and the sum over A1 to C1 is 2 +
    // 3 + 7 = 12, the last value of the line expected below.
    s->AddRange(3, 0, 3, 0)->SetFormulaText(QStringLiteral("SUM(A1:C1)"));
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::green);
    s->AddImage(0, 2, img, 4, 1);
    s->AddImage(3, 2, img, 4, 4); // the same picture twice: stored once, anchored twice
    img.fill(Qt::red);
    s->AddImage(5, 2, img, 4, 6);
    const QString file = dir.filePath(QStringLiteral("pics.xls"));
    book.SaveAsXLS(file);
    // The csv file gives the computed values, the xlsx file the pictures.
    for (const char* to : {"xlsx", "csv"})
        convertBeside(soffice, file, QString::fromLatin1(to));
    QFile csv(dir.filePath(QStringLiteral("pics.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readLine().startsWith("2,3,7,12"));
    QProcess unzip;
    // Needs nothing beyond Python's standard library. It counts the picture elements in the
    // drawing parts of the xlsx archive, so a picture placed twice counts twice.
    unzip.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                "print(sum(z.read(n).count(b'<xdr:pic>') for n in z.namelist() "
                                "if n.startswith('xl/drawings/') and n.endswith('.xml')))"),
                 dir.filePath(QStringLiteral("pics.xlsx"))});
    ASSERT_TRUE(unzip.waitForFinished(-1));
    EXPECT_EQ(unzip.readAllStandardOutput().trimmed(), "3"); // picture anchors
}

// Where LibreOffice is installed: a cut cell leaves the cells after it.
TEST(BixXlsFile, LibreOfficeKeepsTheCellsAfterACutText)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    s->AddRange(0, 0, 0, 0)->SetValue(QString(70000, QLatin1Char('a')));
    s->AddRange(1, 0, 1, 0)->SetValue(QStringLiteral("after"));
    s->AddRange(0, 1, 0, 1)->SetValue(u8("末行"));
    const QString file = dir.filePath(QStringLiteral("long.xls"));
    EXPECT_EQ(book.SaveAsXLS(file), 1);
    // The numbers after the filter name are the codes for comma and double quote and the choice of
    // UTF-8, which the last row's Chinese text needs.
    convertBeside(soffice, file, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"));
    QFile csv(dir.filePath(QStringLiteral("long.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), QByteArray(32767, 'a') + ",after");
    // The second cell of this row is empty, which leaves the comma at the end.
    EXPECT_EQ(QString::fromUtf8(lines[1].trimmed()), u8("末行,"));
}

} // namespace
