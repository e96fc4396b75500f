// The cell kinds: value protocols, display texts, tails, drawing, the
// picture formula, the sub-report row, the ledger painter and the
// registrations.
#include "../support/scopedui.h"
#include "pagefixture.h"
#include "platform/numbers.h"
#include "platform/ui.h"
#include "report/cells/qelcellkinds.h"
#include "report/cells/qelchart.h"
#include "report/cells/qelrichcell.h"
#include "report/cells/qelformats.h"
#include "report/common/qelerror.h"
#include "report/model/qelregistry.h"
#include "report/common/variant.h"
#include "report/data/dataset.h"
#include "report/expr/environment.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelgraphic.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "report/model/qelstream.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/output/qelcelldialogs.h"
#include "report/output/qelui.h"
#include "report/output/qelprintjob.h"
#include "report/output/qelreportpreview.h"
#include "report/styles/qelstyles.h"
#include "platform/utf8.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Gives each test the same starting point: empty registries filled again with the cell kinds, and
// a set of window hooks that a dialog test can fill before it calls Edit. Tests may change the
// registries as they like, since TearDown empties them and the next SetUp fills them from nothing.
class KindCells : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing comes first because the registries are global. Entries left by another test
        // would upset the exact counts and positions that Registrations checks.
        QelClearRegistries();
        QelRegisterCellKinds();
        plat::ui::setTestHooks(&hooks);
    }
    void TearDown() override
    {
        // The hooks are a member of the fixture and only their address was handed over, so it is
        // withdrawn here, before the fixture is destroyed and the address dangles.
        plat::ui::setTestHooks(nullptr);
        QelClearRegistries();
    }
    plat::ui::TestHooks hooks;
};

// Encodes a w by h image of one colour as BMP bytes in memory. The same arguments give the same
// bytes, so pictures can be compared by content. The colour must not be white where the result is
// drawn and measured, because inked() counts white as empty.
QByteArray bmp(int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bytes;
}

// The class name and the data belong together: TBitmap goes with the BMP bytes from bmp(). Tests
// build a second picture with the same arguments and compare it with the one that came back from a
// load or a copy.
TQelPicture bitmapPicture(int w, int h, QColor color = Qt::red)
{
    TQelPicture p;
    p.className = QStringLiteral("TBitmap");
    p.data = bmp(w, h, color);
    return p;
}

// A page with one row holding one cell of every kind, set away from the
// defaults.
void buildKindsPage(TQelReport& page)
{
    // The arguments are columns, then rows: six cells in one row, indexed 0 to 5 below. Tests that
    // load the page again address the cells by these positions.
    page.NewTable(6, 1);
    TQelReportLine* row = page.Rows.first();
    row->FixedHeight = 60;
    auto* n = static_cast<TQELNumeric*>(row->ChangeCellClass(0, TQELNumeric::StaticClass()));
    n->SetAsFloat(1234.5);
    n->SetDisplayFormat(QStringLiteral(",0.00"));
    auto* d = static_cast<TQELDateTime*>(row->ChangeCellClass(1, TQELDateTime::StaticClass()));
    d->SetAsDateTime(rpt::daysFromDateTime(QDateTime(QDate(2003, 7, 18), QTime(12, 1))));
    d->SetDisplayFormat(QStringLiteral("YYYY-MM-DD HH:MM"));
    auto* pic = static_cast<TQELPicture*>(row->ChangeCellClass(2, TQELPicture::StaticClass()));
    pic->Picture = bitmapPicture(8, 4);
    // The flags are set explicitly because a field left at its default would pass a round trip
    // even if the loader skipped it. The same holds for the barcode, money and sub-report fields
    // below.
    pic->Stretch = false;
    pic->KeepAspect = false;
    pic->FileExt = QStringLiteral("bmp");
    auto* bar = static_cast<TQELBarC*>(row->ChangeCellClass(3, TQELBarC::StaticClass()));
    bar->Memo = QStringList{QStringLiteral("690123456789")};
    bar->SetAsText(QStringLiteral("690123456789"));
    bar->BarType = bcCodeEAN13;
    bar->Checksum = true;
    bar->ShowText = false;
    auto* money = static_cast<TQELMoney*>(row->ChangeCellClass(4, TQELMoney::StaticClass()));
    money->Memo = QStringList{QStringLiteral("1234.5")};
    money->SetAsText(QStringLiteral("1234.5"));
    money->MoneySymbol = QStringLiteral("$");
    money->DigitCount = 10;
    money->DecimalCount = 3;
    money->DecimalColor = 0x00FF00;
    money->KiloColor = 0x808080;
    money->ShowHeader = 0;
    auto* sub = static_cast<TQELSubReport*>(row->ChangeCellClass(5, TQELSubReport::StaticClass()));
    sub->SubReportName = u8("明细");
    page.RecalcLines();
}

QByteArray saved(TQelReport& page)
{
    return page.SaveToBlob();
}

// Pins the registration order as well as the content: the chart stands at index 6 and the
// sub-report last among nine kinds. The captions are looked up separately and must lead to the
// same class objects, compared by address.
TEST_F(KindCells, Registrations)
{
    const QList<const TQelClass*>& kinds = QelCellKinds();
    ASSERT_EQ(kinds.size(), 9);
    EXPECT_EQ(kinds.at(6), &TQelChart::StaticClass());
    EXPECT_EQ(kinds.at(1), &TQELNumeric::StaticClass());
    EXPECT_EQ(kinds.at(3), &TQELRichText::StaticClass());
    EXPECT_EQ(kinds.last(), &TQELSubReport::StaticClass());
    EXPECT_EQ(QelFormatManager().FindByCaption(u8("数值"))->Class, &TQELNumeric::StaticClass());
    EXPECT_EQ(QelFormatManager().FindByCaption(u8("子报表"))->Class, &TQELSubReport::StaticClass());
    QStringList hints, resources;
    // Collects hints and resource names in registration order, so the two lists below also prove
    // which hint goes with which bitmap by position. Each resource name must lead to a bitmap that
    // exists.
    for (const TQelObjectClassEntry& e : QelObjectClasses()) {
        hints << e.Hint;
        resources << e.ResName;
        EXPECT_FALSE(QelResourceBitmap(e.ResName).isNull()) << e.ResName.toStdString();
    }
    EXPECT_EQ(hints, QStringList({u8("图表"), u8("条形码"), u8("Rich文本"), u8("中国财务帐薄")}));
    EXPECT_EQ(resources, QStringList({QStringLiteral("QEL_CHARTVIEW"), QStringLiteral("QEL_BARCODEVIEW"),
                                      QStringLiteral("QEL_RICHVIEW"), QStringLiteral("QEL_MONEYVIEW")}));
    EXPECT_EQ(QelFormatManager().FindByCaption(u8("图表对象"))->Class, &TQelChart::StaticClass());
    EXPECT_FALSE(QelResourceBitmap(QStringLiteral("QEL_SHAPE")).isNull());
    // CreateReportObject returns a bare pointer that the caller owns, hence the unique_ptr. Number
    // 1 gives a picture though the class name is empty, while number 2 is passed the class name of
    // the barcode.
    std::unique_ptr<TQelView> made(CreateReportObject(1, QString()));
    auto* pic = dynamic_cast<TQELPicture*>(made.get());
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->KindCode, 1);
    EXPECT_EQ(pic->Width, 105);
    std::unique_ptr<TQelView> bar(CreateReportObject(2, QStringLiteral("TQELBarC")));
    EXPECT_EQ(bar->Width, 173);
    EXPECT_EQ(bar->Height, 35);
    EXPECT_EQ(dynamic_cast<TQELBarC*>(bar.get())->BarType, bcCode39);
}

TEST_F(KindCells, AKindNotRegisteredIsRefused)
{
    TQelReport page;
    buildKindsPage(page);
    const QByteArray bytes = saved(page);
    // The bytes were saved while every kind was known. Now only the plain cell class is
    // registered, so the record names classes that the loader cannot create.
    QelClearRegistries();
    RegisterCellKind(TQelReportCell::StaticClass());
    TQelReport again;
    try {
        // The refusal must come as an EQelError with the exact text below. A load that returns at
        // all, even with false, reaches ADD_FAILURE and fails the test.
        again.LoadFromBlob(bytes);
        ADD_FAILURE() << "loaded";
    } catch (const EQelError& e) {
        EXPECT_EQ(e.message(), u8("本报表含有未加载的单元格对象，无法打开模板！"));
    }
    // The same bytes load once the kinds are back, which shows that the refusal came from the
    // registry and not from the record. A fresh report is used, as the one that threw may be
    // partly filled.
    QelRegisterCellKinds();
    TQelReport third;
    EXPECT_TRUE(third.LoadFromBlob(bytes));
}

// Checks a round trip in two ways. Equal bytes after save, load and save show that reading and
// writing agree, but a field that is never written would pass that check too, so each kind's own
// fields are also compared with what buildKindsPage set.
TEST_F(KindCells, TailsSaveLoadAndSaveToTheSameBytes)
{
    TQelReport page;
    buildKindsPage(page);
    const QByteArray first = saved(page);
    TQelReport loaded;
    ASSERT_TRUE(loaded.LoadFromBlob(first));
    EXPECT_EQ(saved(loaded), first);
    TQelReportLine* row = loaded.Rows.first();
    ASSERT_EQ(row->Cells.size(), 6);
    // dynamic_cast rather than static_cast, since the class of a loaded cell is itself under test:
    // a cell restored as a plain one gives null and stops the test at the assertion.
    auto* n = dynamic_cast<TQELNumeric*>(row->Cells[0]);
    ASSERT_TRUE(n);
    EXPECT_DOUBLE_EQ(n->Value, 1234.5);
    EXPECT_EQ(n->GetDisplayText(), QStringLiteral("1,234.50"));
    auto* d = dynamic_cast<TQELDateTime*>(row->Cells[1]);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetDisplayText(), QStringLiteral("2003-07-18 12:01"));
    auto* pic = dynamic_cast<TQELPicture*>(row->Cells[2]);
    ASSERT_TRUE(pic);
    EXPECT_FALSE(pic->Stretch);
    EXPECT_FALSE(pic->KeepAspect);
    EXPECT_EQ(pic->FileExt, QStringLiteral("bmp"));
    EXPECT_EQ(pic->Picture, bitmapPicture(8, 4));
    auto* bar = dynamic_cast<TQELBarC*>(row->Cells[3]);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->BarType, bcCodeEAN13);
    EXPECT_TRUE(bar->Checksum);
    EXPECT_FALSE(bar->ShowText);
    auto* money = dynamic_cast<TQELMoney*>(row->Cells[4]);
    ASSERT_TRUE(money);
    EXPECT_EQ(money->MoneySymbol, QStringLiteral("$"));
    EXPECT_EQ(money->DigitCount, 10);
    EXPECT_EQ(money->DecimalCount, 3);
    EXPECT_EQ(money->DecimalColor, 0x00FF00);
    EXPECT_EQ(money->KiloColor, 0x808080);
    EXPECT_EQ(money->ShowHeader, 0);
    auto* sub = dynamic_cast<TQELSubReport*>(row->Cells[5]);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->SubReportName, u8("明细"));

    // Copies of a row keep the kinds' own fields.
    loaded.CopyLinesAfter(0, 0);
    // Row 0 was copied to index 1, behind the original. Changes are then made to the copy alone.
    ASSERT_EQ(loaded.Rows.size(), 2);
    TQelReportLine& copy = *loaded.Rows[1];
    EXPECT_EQ(dynamic_cast<TQELMoney*>(copy.Cells[4])->DigitCount, 10);
    EXPECT_EQ(dynamic_cast<TQELSubReport*>(copy.Cells[5])->SubReportName, u8("明细"));
    EXPECT_EQ(dynamic_cast<TQELPicture*>(copy.Cells[2])->Picture, bitmapPicture(8, 4));
    EXPECT_EQ(dynamic_cast<TQELBarC*>(copy.Cells[3])->BarType, bcCodeEAN13);
    // ClearContents must reach the kind's own field as well as the text, otherwise an emptied cell
    // would still name its sub-page.
    copy.Cells[5]->ClearContents();
    EXPECT_TRUE(dynamic_cast<TQELSubReport*>(copy.Cells[5])->SubReportName.isEmpty());
}

// The using declaration makes LoadKindTail public here, so a test can feed a hand-written tail to
// one cell without building a whole page record around it.
struct PictureProbe : TQELPicture {
    using TQELPicture::LoadKindTail;
};

// Writes the shorter tail that belongs to page version 5: one flag, the file extension and the
// picture block, with no second flag for the aspect. The loader has to notice the version and turn
// KeepAspect on by itself.
TEST_F(KindCells, VersionFivePictureKeepsItsAspect)
{
    TQelReport page;
    page.Version = 5;
    PictureProbe cell;
    // The version sits on the page, so the cell must be attached to it before the tail is read.
    // KeepAspect starts as false so that the true expected at the end can only come from the load.
    cell.SetPage(&page);
    cell.KeepAspect = false;
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    WriteBool(out, true);
    WriteString(out, QStringLiteral("jpg"));
    WritePictureBlock(out, bitmapPicture(3, 3));
    out.close();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    cell.LoadKindTail(in);
    EXPECT_TRUE(cell.KeepAspect);
    // Reading to the exact end shows that no byte was taken for a missing aspect flag and none was
    // left over. Either mistake would shift whatever follows the tail in a real record.
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(cell.Picture, bitmapPicture(3, 3));
}

// Covers formatting, the tolerance of SetValue and the two ways a bad text is handled. Zero is the
// special case in the table: without a format it shows nothing, with "0.00" it shows 0.00.
TEST_F(KindCells, NumberDisplayAndValues)
{
    struct Case {
        double value;
        const char* format;
        const char* shown;
    } cases[] = {
        {0, "", ""},
        {0, "0.00", "0.00"},
        {12.1, "0.00", "12.10"},
        {-1233.03, ",0.00", "-1,233.03"},
        {23.32, ",0.000", "23.320"},
        {0.32, ",0.##", "0.32"},
        {150, "", "150"},
        {0.5, "", "0.5"},
    };
    for (const Case& c : cases) {
        TQELNumeric n;
        n.SetAsFloat(c.value);
        n.SetDisplayFormat(QString::fromLatin1(c.format));
        EXPECT_EQ(n.GetDisplayText(), QString::fromLatin1(c.shown)) << c.value << " " << c.format;
    }
    TQELNumeric n;
    n.SetValue(1.0);
    // A difference of 0.0000004 counts as no change and the old value stays, while 0.000002 below
    // is taken over. The tolerance therefore lies between the two, and code that needs smaller
    // steps cannot rely on SetValue.
    n.SetValue(1.0000004);
    EXPECT_EQ(n.Value, 1.0);
    n.SetValue(1.000002);
    EXPECT_EQ(n.Value, 1.000002);
    // An invalid QVariant, like the empty text further down, sets the value to 0 instead of
    // keeping the previous number.
    n.SetValue(QVariant());
    EXPECT_EQ(n.Value, 0.0);
    n.SetAsText(QStringLiteral("12.5"));
    EXPECT_EQ(n.GetAsText(), QStringLiteral("12.5"));
    EXPECT_EQ(n.GetValue().toDouble(), 12.5);
    n.SetAsText(QString());
    EXPECT_EQ(n.Value, 0.0);
    // SetAsText throws on a text that is no number. SetText, used on the page's cell below, does
    // not let the exception out but sets ValueError, and the next good text clears it again.
    EXPECT_THROW(n.SetAsText(QStringLiteral("abc")), plat::ConversionError);

    // A text that is no number marks the cell while it calculates.
    TQelReport page;
    page.NewTable(1, 1);
    auto* cell = static_cast<TQELNumeric*>(page.ChangeCellClass(0, 0, TQELNumeric::StaticClass()));
    cell->SetText(QStringLiteral("abc"));
    EXPECT_TRUE(cell->ValueError);
    cell->SetText(QStringLiteral("42"));
    EXPECT_FALSE(cell->ValueError);
    EXPECT_EQ(cell->Value, 42.0);
}

// A total past 15 significant digits shows its exact digits, under formats
// too, and keeps them through a prepared page's record; a number set later
// shows its 15 significant digits, without an exponent.
TEST_F(KindCells, NumberCellsShowLargeTotalsExactly)
{
    // Eighteen digits are more than a double holds. Near this size doubles are 0.25 apart, so the
    // number itself becomes 1526512517699796.25 and the .37 survives only in the text carried
    // beside it.
    const QString total = QStringLiteral("1526512517699796.37");
    const struct {
        const char* format;
        const char* shown;
    } cases[] = {
        {"", "1526512517699796.37"},
        {",0.00", "1,526,512,517,699,796.37"},
        {"0.0", "1526512517699796.4"},
        {"#,##0", "1,526,512,517,699,796"},
    };
    for (const auto& c : cases) {
        TQelReport page;
        page.NewTable(1, 1);
        auto* n = static_cast<TQELNumeric*>(page.ChangeCellClass(0, 0, TQELNumeric::StaticClass()));
        n->SetDisplayFormat(QString::fromLatin1(c.format));
        // exactNumber pairs the double with its exact text, and the pair travels through QVariant
        // into the cell. Passing the double alone would lose the last digits before formatting
        // begins.
        n->SetValue(rpt::Variant::exactNumber(total.toDouble(), total).toQVariant());
        EXPECT_EQ(n->GetDisplayText(), QString::fromLatin1(c.shown)) << c.format;
        EXPECT_EQ(n->GetAsText(), total);
        n->Memo = QelTextLines(n->GetAsText()); // as a prepared page keeps it
        TQelReport loaded;
        ASSERT_TRUE(loaded.LoadFromBlob(page.SaveToBlob()));
        auto* back = dynamic_cast<TQELNumeric*>(loaded.Rows.first()->Cells.first());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetDisplayText(), QString::fromLatin1(c.shown)) << c.format;
        // A plain float set later must drop the exact text of the old total. What remains is
        // rounded to 15 digits, so ...699796 becomes ...699800, with a zero filling the sixteenth
        // place.
        back->SetAsFloat(total.toDouble());
        EXPECT_EQ(back->GetAsText(), QStringLiteral("1526512517699800")); // 15 digits, never an exponent
    }
}

// A value of 0 stands for no date and shows an empty text under every format tried. MM is the
// month, but after HH it is the minute: "YYYY-MM-DD HH:MM:SS" turns 18 July 12:01 into 2003-07-18
// 12:01:00. Single letters drop the leading zero, as in 03-7-18.
TEST_F(KindCells, DateDisplay)
{
    const double day = rpt::daysFromDateTime(QDateTime(QDate(2003, 7, 18), QTime(12, 1, 0)));
    struct Case {
        double value;
        const char* format;
        const char* shown;
    } cases[] = {
        {0, "YYYY-MM-DD", ""},
        {0, "", ""},
        {day, "YYYY-MM-DD", "2003-07-18"},
        {day, "YYYY-MM-DD HH:MM:SS", "2003-07-18 12:01:00"},
        {day, "YY-M-D HH:MM", "03-7-18 12:01"},
        {day, "YYYY/MM/DD", "2003/07/18"},
        {day, "", "2003-07-18 12:01:00"},
    };
    for (const Case& c : cases) {
        TQELDateTime d;
        d.SetAsDateTime(c.value);
        d.SetDisplayFormat(QString::fromLatin1(c.format));
        EXPECT_EQ(d.GetDisplayText(), QString::fromLatin1(c.shown)) << c.format;
    }
    TQELDateTime d;
    // A text without a time comes back without one, while the value with 12:01 shown under the
    // empty format above has its time appended.
    d.SetAsText(QStringLiteral("2003-07-18"));
    EXPECT_EQ(d.GetAsText(), QStringLiteral("2003-07-18"));
    d.SetValue(QVariant(QDate(2003, 7, 19)));
    EXPECT_EQ(d.GetAsText(), QStringLiteral("2003-07-19"));
    EXPECT_THROW(d.SetAsText(QStringLiteral("morgen")), plat::ConversionError);
    d.SetAsText(QString());
    EXPECT_EQ(d.GetAsText(), QString());
    // Assigned straight to the field because the setters are not the path a loaded value takes. A
    // day count this far outside the calendar must give empty texts instead of reaching a date
    // conversion.
    d.Value = 1e300; // as a damaged template may hold it
    EXPECT_EQ(d.GetDisplayText(), QString());
    EXPECT_EQ(d.GetAsText(), QString());
}

// Bounding box of the pixels that are not white.
QRect inked(const QImage& img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
    return box;
}

// The target rectangle includes its right and bottom edges, so 10 to 109 is 100 pixels each way. A
// 400 x 200 picture is scaled by 100/400 to 100 x 50 and stays at the top left. A 50 x 50 picture
// is not enlarged even with Stretch on, and without KeepAspect the picture fills the whole square.
TEST_F(KindCells, PictureDrawnWithinTheCellKeepingItsAspect)
{
    struct Case {
        int w, h;
        bool stretch, aspect;
        QRect drawn;
    } cases[] = {
        {400, 200, true, true, QRect(10, 10, 100, 50)},
        {200, 400, true, true, QRect(10, 10, 50, 100)},
        {50, 50, true, true, QRect(10, 10, 50, 50)},
        {400, 200, true, false, QRect(10, 10, 100, 100)},
        {30, 20, false, true, QRect(10, 10, 30, 20)},
    };
    for (const Case& c : cases) {
        TQELPicture cell;
        cell.Picture = bitmapPicture(c.w, c.h);
        cell.Stretch = c.stretch;
        cell.KeepAspect = c.aspect;
        QImage img(200, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        cell.DrawContent(p, TQelRect{10, 10, 109, 109});
        // The painter is ended before the pixels are read, so that all drawing has reached the
        // image.
        p.end();
        EXPECT_EQ(inked(img), c.drawn) << c.w << "x" << c.h;
    }
    // Without a picture nothing is drawn outside the designer.
    TQELPicture empty;
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    empty.DrawContent(p, TQelRect{10, 10, 109, 109});
    p.end();
    EXPECT_TRUE(inked(img).isNull());
}

// Each refused file fails for one reason of its own: a folder, a pipe, a file one byte over the
// limit, a huge claimed size, damaged data or no file at all. Keep it that way when adding cases,
// or a check could stop working unnoticed behind another.
TEST_F(KindCells, PictureFormulaOpensOnlySmallRegularFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("a.bmp"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bmp(4, 4, Qt::blue));
    }
    const QString folder = dir.filePath(QStringLiteral("d.bmp"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString fifo = dir.filePath(QStringLiteral("f.bmp"));
    // Opening a pipe for reading waits until someone writes to it, and nobody does here. If the
    // formula opened the file before looking at its type, this test would hang rather than fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = dir.filePath(QStringLiteral("big.bmp"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bmp(4, 4, Qt::blue));
        // The file still begins with a valid bitmap and is only stretched to one byte past the
        // limit, so nothing but the size check can refuse it.
        ASSERT_TRUE(f.resize(QelMaxPictureFileSize + 1));
    }
    // A small bitmap claiming 50000 x 50000 pixels.
    const QString huge = dir.filePath(QStringLiteral("huge.bmp"));
    {
        QByteArray b = bmp(4, 4, Qt::blue);
        // Writes a 32-bit number with the lowest byte first, as the BMP header stores it: 50000 is
        // hex C350 and becomes the bytes 50 C3 00 00.
        auto put32 = [&b](int at, qint32 v) {
            for (int i = 0; i < 4; ++i)
                b[at + i] = char((v >> (8 * i)) & 0xFF);
        };
        // Offsets 18 and 22 of a BMP file hold width and height. At four bytes a pixel the claimed
        // size would need about 10 GB, so the header has to be checked before the image is
        // decoded.
        put32(18, 50000);
        put32(22, 50000);
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    const QString damaged = dir.filePath(QStringLiteral("bad.bmp"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BM not a bitmap");
    }
    struct Case {
        QString file;
        bool loads;
    } cases[] = {{good, true},       {folder, false},   {fifo, false},
                 {big, false},       {damaged, false},  {huge, false},  {dir.filePath(QStringLiteral("none.bmp")), false},
                 {QString(), false}, {dir.filePath(QStringLiteral("a.txt")), false}};
    for (const Case& c : cases) {
        TQelReport page;
        page.NewTable(1, 1);
        auto* cell = static_cast<TQELPicture*>(page.ChangeCellClass(0, 0, TQELPicture::StaticClass()));
        // The cell starts with a 2 x 2 picture. After a refused file it must be empty, not still
        // showing the old picture, and after a good one the 4 x 4 size proves that the file's
        // picture replaced it.
        cell->Picture = bitmapPicture(2, 2);
        // The empty entry in the table stands for a text that is no picture path: "x" is set in
        // its place.
        cell->SetText(c.file.isEmpty() ? QStringLiteral("x") : c.file);
        EXPECT_EQ(!cell->Picture.isEmpty(), c.loads) << c.file.toStdString();
        if (c.loads) {
            EXPECT_EQ(QelPictureImage(cell->Picture).size(), QSize(4, 4));
        }
    }
}

// ---- Barcode cells

TEST_F(KindCells, BarcodeCellPrintsItsValueAndNothingWhenEmpty)
{
    TQelReport page;
    page.NewTable(1, 1);
    TQelReportLine* row = page.Rows.first();
    row->FixedHeight = 80;
    auto* bar = static_cast<TQELBarC*>(row->ChangeCellClass(0, TQELBarC::StaticClass()));
    page.RecalcLines();
    // Draws on a fresh white image at each call and reads the cell by reference, so every change
    // of state, text or type below shows in the next call.
    auto render = [&] {
        QImage img(300, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        bar->DrawContent(p, TQelRect{0, 0, 280, 80});
        return img;
    };
    EXPECT_TRUE(inked(render()).isNull());
    page.SetState(psDesigning);
    EXPECT_FALSE(inked(render()).isNull()); // the sample code
    page.SetState(0);
    bar->SetText(QStringLiteral("ABC"));
    const QRect box = inked(render());
    ASSERT_FALSE(box.isNull());
    EXPECT_GT(box.width(), 200); // the code fills the cell's width
    // A text the symbology refuses draws only the digits.
    bar->BarType = bcCodeEAN13;
    // With the digits switched off as well, "ABC" under EAN-13 leaves nothing to draw, which
    // separates refused bars from the text beneath them.
    bar->ShowText = false;
    EXPECT_TRUE(inked(render()).isNull());

    // The type is also reachable as a named property holding its number, and the lookup ignores
    // case, as the next read in small letters shows.
    bar->SetPropValue(QStringLiteral("BarCodeType"), 5);
    EXPECT_EQ(bar->BarType, bcCode128A);
    EXPECT_EQ(bar->GetPropValue(QStringLiteral("barcodetype")).toInt(), 5);
    // The property list is built on demand, so this has to run before FindProp. The position of a
    // name in EnumNames is the type's number, which makes the order of the 23 names part of the
    // contract.
    bar->BuildPropsIfEmpty();
    const TQelPropRec* prop = bar->FindProp(QStringLiteral("BarCodeType"));
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->EnumNames.size(), 23);
    EXPECT_EQ(prop->EnumNames.at(16), QStringLiteral("bcCodeUPC_E0"));
}

// Checks the barcodes from end to end: print three to PDF, turn the page into an image and let an
// independent reader decode it. It is skipped when a printer is installed or one of the two tools
// is missing.
TEST_F(KindCells, BarcodesPrintedToPdfReadBack)
{
    if (!withoutPrinters()) GTEST_SKIP() << "a printer is installed";
    for (const char* tool : {"pdftoppm", "zbarimg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    TQelReport page;
    page.NewTable(1, 3);
    const struct {
        int type;
        const char* text;
        bool checksum;
    } codes[] = {{bcCodeEAN13, "690123456789", true}, {bcCode128B, "Hello, 1,5", false}, {bcCode39, "CODE-39", false}};
    for (int r = 0; r < 3; ++r) {
        page.Rows[r]->FixedHeight = 110;
        // On a page ChangeCellClass takes the column first and then the row, so r selects the row
        // here. CellAt takes them the other way round.
        auto* bar = static_cast<TQELBarC*>(page.ChangeCellClass(0, r, TQELBarC::StaticClass()));
        bar->SetText(QString::fromLatin1(codes[r].text));
        bar->BarType = quint8(codes[r].type);
        bar->Checksum = codes[r].checksum;
        // No border lines: the code needs its quiet zone.
        for (int side = sdLeft; side <= sdBottom; ++side)
            bar->SetBorder(side, TQelCellBorder{1, lsNone, clBlack});
    }
    page.RecalcLines();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("codes.pdf"));
    ASSERT_TRUE(printToPdf(page, pdf));
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("page"))});
    // Waits without a time limit, since the default of 30 seconds could fail on a slow machine. A
    // program that could not start still returns false.
    ASSERT_TRUE(render.waitForFinished(-1));
    const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("page*.png")});
    // All three codes must fit on one page, because only the first image is handed to the reader.
    ASSERT_EQ(pngs.size(), 1);
    QProcess read;
    read.start(QStringLiteral("zbarimg"), {QStringLiteral("--nodbus"), QStringLiteral("-Sean2.enable"),
                                           QStringLiteral("-Sean5.enable"), QStringLiteral("-Si25.min-length=4"),
                                           QStringLiteral("-q"), dir.filePath(pngs.first())});
    ASSERT_TRUE(read.waitForFinished(-1));
    const QStringList found = QString::fromUtf8(read.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The reader prints one "type:text" per code. The EAN-13 has thirteen digits although twelve
    // were set: the weighted sum of 690123456789 is 128, so the check digit that Checksum adds is
    // 2.
    for (const char* want : {"EAN-13:6901234567892", "CODE-128:Hello, 1,5", "CODE-39:CODE-39"})
        EXPECT_TRUE(found.contains(QString::fromLatin1(want))) << want << ": " << found.join(u'|').toStdString();
}

// ---- Ledger amounts

struct Ledger {
    QImage img{QSize(12 * 20 + 11 + 20, 80), QImage::Format_RGB32};
    QRect rect{10, 10, 12 * 20 + 11, 40};

    QImage draw(const QString& text, int decimals = 2, bool header = false, const QString& sign = u8("￥"))
    {
        // Wiping the image and making a new money object at each call lets one Ledger be drawn
        // several times without traces of the previous amount.
        img.fill(Qt::white);
        TQelMoneyObject m;
        m.Text = text;
        m.DecimalCount = decimals;
        m.ShowHeader = header;
        m.MoneySymbol = sign;
        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        // The size is given in pixels so that the glyphs do not depend on the screen's resolution.
        // The header test samples fixed pixel bands and needs this.
        f.setPixelSize(14);
        m.Font = f;
        QPainter p(&img);
        m.Draw(p, rect);
        return img;
    }
    // Columns 0..11 holding ink between their lines, below `top`.
    QString inkedColumns(int top = 10) const
    {
        QString s;
        for (int c = 0; c < 12; ++c) {
            bool ink = false;
            // A column and its line take 21 pixels, but only the first 20 are looked at, which
            // leaves the line out. This matters for the dark red and black lines. The limit of 160
            // also ignores silver, whose grey value is 192.
            for (int x = rect.left() + c * 21; x < rect.left() + c * 21 + 20; ++x)
                for (int y = top; y <= rect.bottom(); ++y)
                    if (qGray(img.pixel(x, y)) < 160) ink = true;
            s += ink ? QLatin1Char('#') : QLatin1Char('.');
        }
        return s;
    }
};

// Each pattern is twelve columns, # for ink. 1234.5 with two decimals is written as 123450, six
// digits, and the sign before them makes seven. For -5 the minus takes a column between the sign
// and 500, which makes five.
TEST(LedgerAmount, DigitColumnsSignAndStars)
{
    struct Case {
        const char* text;
        int decimals;
        const char* columns;
    } cases[] = {
        {"1234.5", 2, ".....#######"},   // sign in the seventh column from the right
        {"99.9", 0, ".........###"},     // 99 and the sign
        {"12345678901234", 2, "############"}, // stars, the sign in the first column
        {"", 2, "............"},          // nothing without the header
        {"-5", 2, ".......#####"},
    };
    for (const Case& c : cases) {
        Ledger l;
        l.draw(QString::fromLatin1(c.text), c.decimals);
        EXPECT_EQ(l.inkedColumns(), QString::fromLatin1(c.columns)) << c.text;
    }
    // Decimals are cut, not rounded; 0 decimals cut the fraction.
    Ledger a, b;
    // Whole images are compared, so equal pictures mean that 1234.567 is written exactly like
    // 1234.56, and the line after it shows that it is not written like 1234.57.
    EXPECT_EQ(a.draw(QStringLiteral("1234.567")), b.draw(QStringLiteral("1234.56")));
    EXPECT_NE(a.draw(QStringLiteral("1234.567")), b.draw(QStringLiteral("1234.57")));
    EXPECT_EQ(a.draw(QStringLiteral("99.9"), 0), b.draw(QStringLiteral("99"), 0));
    // The sign's column: "￥" against no sign.
    Ledger c;
    c.draw(QStringLiteral("1234.5"), 2, false, QString());
    EXPECT_EQ(c.inkedColumns(), QStringLiteral("......######"));
}

TEST(LedgerAmount, HeaderAndLineColours)
{
    Ledger l;
    const QImage img = l.draw(QString(), 2, true);
    // An empty value under the header: the sign and "00".
    const int headerBottom = l.rect.top() + QFontMetrics(QFont()).height(); // below the unit names
    Q_UNUSED(headerBottom);
    QString header, lines;
    // Looks only at the top 14 pixel rows of the rectangle, where the unit names stand, and
    // expects one above each of the twelve columns.
    for (int c = 0; c < 12; ++c) {
        bool ink = false;
        for (int x = l.rect.left() + c * 21; x < l.rect.left() + c * 21 + 20; ++x)
            for (int y = l.rect.top(); y < l.rect.top() + 14; ++y)
                if (qGray(img.pixel(x, y)) < 160) ink = true;
        header += ink ? QLatin1Char('#') : QLatin1Char('.');
    }
    EXPECT_EQ(header, QStringLiteral("############"));
    // Starts 24 pixels down so that the unit names are not taken for digits of the amount.
    EXPECT_EQ(l.inkedColumns(l.rect.top() + 24), QStringLiteral(".........###"));
    // Lines after columns 1, 4, 7 black, after 10 red, silver elsewhere,
    // over the whole height.
    for (int i = 1; i < 12; ++i) {
        const int x = l.rect.left() + i * 21 - 1;
        const QRgb want = i == 10 ? qRgb(255, 0, 0) : (i == 1 || i == 4 || i == 7) ? qRgb(0, 0, 0) : qRgb(192, 192, 192);
        EXPECT_EQ(img.pixel(x, l.rect.top()), want) << i;
        EXPECT_EQ(img.pixel(x, l.rect.bottom()), want) << i;
        EXPECT_EQ(img.pixel(x, l.rect.bottom() + 1), qRgb(255, 255, 255)) << i;
    }
}

// Nineteen columns with two decimals leave 17 for whole units. There are names for fifteen of
// them, so the two on the left stay blank instead of reading past the end of the names.
TEST(LedgerAmount, NoUnitNamesBeyondTheFifteenth)
{
    QImage img(19 * 20 + 18, 30, QImage::Format_RGB32);
    img.fill(Qt::white);
    TQelMoneyObject m;
    m.DigitCount = 19;
    m.DecimalCount = 2;
    m.ShowHeader = true;
    // Without line colours the only ink is text, so each # in the result stands for a unit name.
    m.GridColor = m.KiloColor = m.DecimalColor = clNone;
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(14);
    m.Font = f;
    QPainter p(&img);
    m.Draw(p, QRect(0, 0, img.width(), 30));
    p.end();
    QString header;
    for (int c = 0; c < 19; ++c) {
        bool ink = false;
        for (int x = c * 21; x < c * 21 + 20; ++x)
            for (int y = 0; y < 20; ++y)
                if (qGray(img.pixel(x, y)) < 160) ink = true;
        header += ink ? QLatin1Char('#') : QLatin1Char('.');
    }
    // 17 integer columns: the two leftmost have no name.
    EXPECT_EQ(header, QStringLiteral("..#################"));
}

// ---- Sub-reports

class SubReport : public KindCells {
protected:
    void SetUp() override
    {
        // The base must run first: it empties the registries, which would also remove styles
        // registered before it.
        KindCells::SetUp();
        // A measurer that does not depend on the installed fonts keeps row heights, and with them
        // the page breaks, the same on every machine. The previous one is kept and put back in
        // TearDown.
        previous = SetQelMeasurer(std::make_shared<TQelFixedMeasurer>());
        InstallReportParser();
        QelRegisterStyles();
        orders.addField(QStringLiteral("no"));
        items.addField(QStringLiteral("item"));
        for (const char* no : {"A1", "A2"})
            orders.append(QList<rpt::Variant>{rpt::Variant(QString::fromLatin1(no))});
        for (const char* item : {"x", "y", "z"})
            items.append(QList<rpt::Variant>{rpt::Variant(QString::fromLatin1(item))});
    }
    void TearDown() override
    {
        SetQelMeasurer(previous);
        rpt::DetachGlobalParser();
        KindCells::TearDown();
    }
    // Gives a page a list style with a head row and one detail row repeated per record of the
    // named data set; -1 means no head. The page takes over the style made with new. InitBands
    // comes last, since it works from the row numbers and needs the style attached.
    static void listStyle(TQelReport& r, const char* dataset, int headRow, int detailRow)
    {
        auto* style = new TQELStylerList;
        style->RptHeadStart = headRow;
        style->RptDtStart = detailRow;
        style->DetailDataSet = QString::fromLatin1(dataset);
        r.SetStyle(style);
        style->InitBands();
    }
    std::shared_ptr<TQelTextMeasurer> previous;
    rpt::QelMemDataSet orders{QStringLiteral("o")}, items{QStringLiteral("i")};
};

// The detail row runs once per order and each time gives way to the sub-page's rows, one per item.
// Two orders with three items make six rows, plus the head row: seven texts. The order number in
// the same row does not appear, because the whole row is replaced.
TEST_F(SubReport, RowReplacedByTheSubPageRowsPerRecord)
{
    TQelReport r;
    r.NewTable(2, 2);
    r.CellAt(0, 0)->Memo = QStringList{u8("订单")};
    r.CellAt(1, 0)->Memo = QStringList{QStringLiteral("'o.no")};
    // The sub-report cell stands second in its row: the row goes once
    // every cell of it is calculated.
    auto* cell = static_cast<TQELSubReport*>(r.ChangeCellClass(1, 1, TQELSubReport::StaticClass()));
    ASSERT_NE(cell, nullptr);
    cell->SubReportName = u8("明细表");
    listStyle(r, "o", 0, 1);
    auto* sub = new TQelPage;
    // The sub-report cell finds its page by this name alone, so it must equal SubReportName
    // exactly.
    sub->PageName = u8("明细表");
    r.AddPage(sub);
    sub->NewTable(1, 1);
    sub->CellAt(0, 0)->Memo = QStringList{QStringLiteral("'i.item")};
    listStyle(*sub, "i", -1, 0);
    r.DataList().AddDataSet(QStringLiteral("o"), &orders);
    r.DataList().AddDataSet(QStringLiteral("i"), &items);
    r.RecalcLines();

    r.Prepare();
    ASSERT_GE(r.PreparedPages.size(), 1);
    TQelReport first;
    // Prepared pages are kept as saved records, not as live objects, so a page has to be loaded
    // into a report before its cells can be read.
    ASSERT_TRUE(first.LoadFromBlob(r.PreparedPages.at(0)));
    QStringList texts;
    for (int row = 0; row < first.Rows.size(); ++row)
        texts << first.CellAt(row, 0)->GetText();
    EXPECT_EQ(texts, QStringList({u8("订单"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"),
                                  QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
    // The template is untouched.
    EXPECT_EQ(dynamic_cast<TQELSubReport*>(r.CellAt(1, 1))->SubReportName, u8("明细表"));
}

// A name that matches no page is no error: preparation goes on, and the row with the sub-report
// cell stays in place beside the "end" row.
TEST_F(SubReport, AnUnknownSubPageLeavesTheRow)
{
    TQelReport r;
    r.NewTable(1, 2);
    auto* cell = static_cast<TQELSubReport*>(r.ChangeCellClass(0, 0, TQELSubReport::StaticClass()));
    cell->SubReportName = QStringLiteral("none");
    r.CellAt(1, 0)->Memo = QStringList{QStringLiteral("end")};
    r.Prepare(); // the label style
    ASSERT_EQ(r.PreparedPages.size(), 1);
    TQelReport first;
    ASSERT_TRUE(first.LoadFromBlob(r.PreparedPages.at(0)));
    EXPECT_EQ(first.Rows.size(), 2);
}

// The dialog must offer every sub-page, preselect the one the cell names and write the choice back
// on OK. The handler plays the user: it runs when the window of that name opens inside Edit, so it
// has to be installed before Edit is called.
TEST_F(SubReport, DialogListsTheSubPages)
{
    TQelReport r;
    r.NewTable(1, 1);
    auto* cell = static_cast<TQELSubReport*>(r.ChangeCellClass(0, 0, TQELSubReport::StaticClass()));
    for (const char* name : {"甲", "乙"}) {
        auto* sub = new TQelPage;
        sub->PageName = u8(name);
        r.AddPage(sub);
    }
    cell->SubReportName = u8("乙");
    ScopedUiOf<TQelWidgetsUi> ui;
    hooks.onWindow(QStringLiteral("TDlgSubReportEd"), [&](QDialog* dlg) {
        auto* box = dlg->findChild<QComboBox*>(QStringLiteral("CBSubReport"));
        EXPECT_EQ(box->count(), 2);
        EXPECT_EQ(box->currentText(), u8("乙"));
        box->setCurrentIndex(0);
        dlg->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
        // Returning the dialog's own result lets Edit see whether OK or Cancel was pressed.
        return dlg->result();
    });
    cell->Edit();
    EXPECT_EQ(cell->SubReportName, u8("甲"));
}

// Clear acts only on what the dialog holds. After Cancel the cell keeps its picture, and only OK
// carries the emptied one over. The save button follows the dialog's content and goes grey as soon
// as the picture is cleared.
TEST_F(KindCells, PictureDialogClearsAndKeeps)
{
    TQELPicture cell;
    cell.Picture = bitmapPicture(5, 5);
    ScopedUiOf<TQelWidgetsUi> ui;
    hooks.onWindow(QStringLiteral("TQELPicEditor"), [&](QDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), u8("插入图像"));
        EXPECT_TRUE(dlg->findChild<QPushButton*>(QStringLiteral("BtnSave"))->isEnabled());
        dlg->findChild<QPushButton*>(QStringLiteral("BtnClear"))->click();
        EXPECT_FALSE(dlg->findChild<QPushButton*>(QStringLiteral("BtnSave"))->isEnabled());
        dlg->findChild<QPushButton*>(QStringLiteral("BtnCancel"))->click();
        return dlg->result();
    });
    cell.Edit();
    EXPECT_FALSE(cell.Picture.isEmpty()); // cancelled
    hooks.onWindow(QStringLiteral("TQELPicEditor"), [&](QDialog* dlg) {
        dlg->findChild<QPushButton*>(QStringLiteral("BtnClear"))->click();
        dlg->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
        return dlg->result();
    });
    cell.Edit();
    EXPECT_TRUE(cell.Picture.isEmpty());
}

// A preview of a page holding a cell of every kind, saved as a picture when
// QEL_SHOTS_DIR names a folder.
TEST_F(SubReport, PreviewScreenshot)
{
    const QString shots = qEnvironmentVariable("QEL_SHOTS_DIR");
    if (shots.isEmpty()) GTEST_SKIP() << "QEL_SHOTS_DIR not set";
    // The real measurer is put back for this test, as the picture should show the text widths and
    // breaks a user would see.
    SetQelMeasurer(previous);
    TQelReport r;
    r.NewTable(4, 7);
    const char* labels[] = {"数值 ,0.00", "日期/时间", "图像", "条形码 EAN13 / Code128B / Code39"};
    for (int c = 0; c < 4; ++c)
        r.CellAt(0, c)->Memo = QStringList{u8(labels[c])};
    r.Rows[1]->FixedHeight = 90;
    auto* n = static_cast<TQELNumeric*>(r.ChangeCellClass(0, 1, TQELNumeric::StaticClass()));
    n->Memo = QStringList{QStringLiteral("=1234567.891")};
    n->DisplayFormat = QStringLiteral(",0.00");
    auto* d = static_cast<TQELDateTime*>(r.ChangeCellClass(1, 1, TQELDateTime::StaticClass()));
    d->Memo = QStringList{QStringLiteral("2003-07-18 12:01")};
    d->DisplayFormat = QStringLiteral("YYYY-MM-DD HH:MM");
    auto* pic = static_cast<TQELPicture*>(r.ChangeCellClass(2, 1, TQELPicture::StaticClass()));
    {
        QImage img(160, 90, QImage::Format_RGB32);
        img.fill(QColor(0xCF, 0xE6, 0xFF));
        QPainter p(&img);
        p.setBrush(QColor(0x3C, 0x9A, 0x3C));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(-40, 50, 240, 100));
        p.setBrush(QColor(0xF5, 0xC0, 0x20));
        p.drawEllipse(QRect(120, 10, 24, 24));
        // Painting has to end before the image is saved into the buffer.
        p.end();
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "BMP");
        pic->Picture.className = QStringLiteral("TBitmap");
        pic->Picture.data = bytes;
    }
    auto* ean = static_cast<TQELBarC*>(r.ChangeCellClass(3, 1, TQELBarC::StaticClass()));
    ean->Memo = QStringList{QStringLiteral("690123456789")};
    ean->BarType = bcCodeEAN13;
    ean->Checksum = true;
    r.Rows[2]->FixedHeight = 70;
    auto* c128 = static_cast<TQELBarC*>(r.ChangeCellClass(2, 2, TQELBarC::StaticClass()));
    c128->Memo = QStringList{QStringLiteral("Hello, 1,5")};
    c128->BarType = bcCode128B;
    auto* c39 = static_cast<TQELBarC*>(r.ChangeCellClass(3, 2, TQELBarC::StaticClass()));
    c39->Memo = QStringList{QStringLiteral("CODE-39")};
    r.CellAt(2, 0)->Memo = QStringList{u8("中式帐薄 1234.5 / 12345678901234")};
    r.Rows[3]->FixedHeight = 50;
    // Joins columns 0 and 1 of row 3, so the twelve ledger columns get the width of two cells. The
    // merge comes before the class change, which then applies to the joined cell.
    r.MergeCells({r.CellAt(3, 0), r.CellAt(3, 1)});
    auto* money = static_cast<TQELMoney*>(r.ChangeCellClass(0, 3, TQELMoney::StaticClass()));
    money->Memo = QStringList{QStringLiteral("1234.5")};
    auto* stars = static_cast<TQELMoney*>(r.ChangeCellClass(2, 3, TQELMoney::StaticClass()));
    // Fourteen digits do not fit the twelve columns, so this cell shows the stars next to an
    // ordinary amount.
    stars->Memo = QStringList{QStringLiteral("12345678901234")};
    r.CellAt(4, 0)->Memo = QStringList{u8("子报表 (每张订单的明细行):")};
    r.CellAt(5, 1)->Memo = QStringList{QStringLiteral("'o.no")};
    auto* cell = static_cast<TQELSubReport*>(r.ChangeCellClass(0, 5, TQELSubReport::StaticClass()));
    cell->SubReportName = u8("明细表");
    r.CellAt(6, 0)->Memo = QStringList{u8("表尾")};
    auto* style = new TQELStylerList;
    // The bands follow from their first rows: rows 0 to 4 form the head, row 5 repeats once per
    // order and is replaced by the sub-page's rows, and row 6 is the foot.
    style->RptHeadStart = 0;
    style->RptDtStart = 5;
    style->RptFootStart = 6;
    style->DetailDataSet = QStringLiteral("o");
    r.SetStyle(style);
    style->InitBands();
    auto* sub = new TQelPage;
    sub->PageName = u8("明细表");
    r.AddPage(sub);
    sub->NewTable(2, 1);
    sub->CellAt(0, 0)->Memo = QStringList{QStringLiteral("'i.item")};
    sub->CellAt(0, 1)->Memo = QStringList{u8("明细行")};
    listStyle(*sub, "i", -1, 0);
    r.DataList().AddDataSet(QStringLiteral("o"), &orders);
    r.DataList().AddDataSet(QStringLiteral("i"), &items);
    r.RecalcLines();

    QImage shot;
    hooks.onWindow(QStringLiteral("TQelPreviewForm"), [&](QDialog* dlg) {
        dlg->resize(1280, 800);
        dlg->show();
        // Keeps the event loop running so that the preview can lay out and paint its page before
        // it is grabbed. Without the wait the picture could be blank.
        QTest::qWait(1500);
        shot = dlg->grab().toImage();
        dlg->close();
        return 0;
    });
    // The handler above runs during this call and fills shot through its reference, which is why
    // the image is checked only afterwards.
    QelPreviewReport(r);
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(shot.save(shots + QStringLiteral("/preview-cellkinds.png")));
}

// ---- Seed corpus of the page-record fuzz target

TEST_F(KindCells, SeedCorpus)
{
    QTemporaryDir tmp;
    const QString dir = qEnvironmentVariable("QEL_SEED_CORPUS", tmp.path());
    ASSERT_TRUE(QDir().mkpath(dir));
    TQelReport page;
    buildKindsPage(page);
    QFile f(dir + QStringLiteral("/page-cellkinds"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_GT(f.write(saved(page)), 0);
}

} // namespace
