// Cell layout with the fixed-width measurer, and cells drawn into images.
#include "report/model/qelcell.h"
#include "report/model/qeldraw.h"
#include "report/model/qellayout.h"
#include "report/model/qelpagebase.h"
#include "report/model/qelwidthtable.h"
#include "report/model/qelprint.h"
#include "pdfwords.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// The default cell font is 13 pixels: characters 7 wide (14 for wide
// ones), lines 15 high.
constexpr int kLine = 15;

class FixedMeasurer : public ::testing::Test {
protected:
    void SetUp() override { previous = SetQelMeasurer(std::make_shared<TQelFixedMeasurer>()); }
    void TearDown() override { SetQelMeasurer(previous); }
    std::shared_ptr<TQelTextMeasurer> previous;
};

// A page of rows of cells 80 wide; rows 22 high at tops 0, 22, 44, ...
struct LayoutGrid {
    TQelPageBase page;
    LayoutGrid(int rows, int cols)
    {
        for (int r = 0; r < rows; ++r) {
            auto* line = new TQelReportLine(&page);
            page.Rows << line;
            line->FixedHeight = 22;
            line->Top = 22 * r;
            for (int c = 0; c < cols; ++c) {
                TQelReportCell* cell = line->AddCell(new TQelReportCell);
                cell->CellLeft = 80 * c;
                cell->CellWidth = 80;
            }
        }
    }
    TQelReportCell* at(int r, int c) { return page.CellAt(r, c); }
};

// A cell whose display text is exactly what it is given.
class RawCell : public TQelReportCell {
public:
    QString raw;
    QString GetDisplayText() override { return raw; }
};

TEST_F(FixedMeasurer, LineBreaks)
{
    const QFont font = LogFontToFont(QelDefaultCellFont());
    const TQelTextMeasurer& m = QelMeasurer();
    struct Case {
        const char* text;
        int width;
        bool wrap;
        QStringList lines;
    } cases[] = {
        {"aaa bbb ccc", 35, true, {"aaa", "bbb", "ccc"}},
        {"aaa bbb ccc", 49, true, {"aaa bbb", "ccc"}},
        {"abcdefghijkl", 35, true, {"abcde", "fghij", "kl"}},
        {"ab cdefghijkl", 35, true, {"ab", "cdefg", "hijkl"}},
        {"汉字汉字汉", 30, true, {"汉字", "汉字", "汉"}},
        {"ab汉字", 30, true, {"ab汉", "字"}},
        {"ab    cd", 14, true, {"ab", "cd"}},
        {"a\r\n\r\nb", 100, true, {"a", "", "b"}},
        {"a\nb\rc", 100, false, {"a", "b", "c"}},
        {"aaa bbb ccc", 35, false, {"aaa bbb ccc"}},
        {"abc\r\n", 100, true, {"abc"}},
        {"", 100, true, {""}},
        {"abc", 0, true, {"a", "b", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QelBreakLines(m, font, QString::fromUtf8(c.text), c.width, c.wrap), c.lines) << c.text;

    // A long name in a narrow column: each prefix of a line is measured
    // once, not again with every character added to it.
    struct Counting : TQelFixedMeasurer {
        mutable int calls = 0;
        int TextWidth(const QFont& f, const QString& text) const override
        {
            ++calls;
            return TQelFixedMeasurer::TextWidth(f, text);
        }
    } counting;
    QString name, word;
    for (int i = 0; i < 100; ++i)
        name += QString::fromUtf8(i % 10 == 9 ? "𪚥" : "商品名称");
    for (int i = 0; i < 200; ++i)
        word += QLatin1Char(char('a' + i % 26));
    const QString narrow = QString::fromUtf8("汉").repeated(10);
    const int width = counting.TextWidth(font, narrow);
    for (const QString& text : {name, word, word + QLatin1Char(' ') + name}) {
        counting.calls = 0;
        const QStringList lines = QelBreakLines(counting, font, text, width, true);
        EXPECT_EQ(lines.join(QString()).remove(u' '), QString(text).remove(u' '));
        for (const QString& line : lines)
            EXPECT_LE(counting.TextWidth(font, line), width) << line.toStdString();
        EXPECT_LE(counting.calls, 3 * text.size() + 10 * lines.size()) << text.size();
    }
}

TEST_F(FixedMeasurer, AlignmentRectangles)
{
    const QFont font = LogFontToFont(QelDefaultCellFont());
    const QRect rect(10, 5, 70, 100);
    struct Case {
        int align;
        int x0, x1;
    } cases[] = {{0, 10, 10}, {1, 38, 31}, {2, 66, 52}};
    for (const Case& c : cases) {
        const auto lines = QelLayoutText(QelMeasurer(), font, QStringLiteral("ab\r\nabcd"), rect, c.align, true);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0].Rect, QRect(c.x0, 5, 14, kLine)) << c.align;
        EXPECT_EQ(lines[1].Rect, QRect(c.x1, 5 + kLine, 28, kLine)) << c.align;
    }
}

TEST_F(FixedMeasurer, HeightsOfEveryTextMode)
{
    // The text measure width is 80 - 2 x 5 = 70: ten narrow characters.
    const QString longText = QStringLiteral("aaaa bbbb cccc dddd eeee");
    struct Case {
        quint8 mode;
        int lines;
    } cases[] = {{0, 3}, {1, 1}, {2, 1}, {3, 1}};
    for (const Case& c : cases) {
        LayoutGrid g(1, 1);
        TQelReportCell* cell = g.at(0, 0);
        cell->TextMode = c.mode;
        cell->ValueText = longText;
        cell->CalcHeight();
        EXPECT_EQ(cell->NeededHeight, 1 + c.lines * kLine + 1 + 2) << int(c.mode);
    }

    // An empty cell asks for one line; the fixed height wins when larger.
    LayoutGrid g(1, 2);
    g.at(0, 0)->CalcHeight();
    EXPECT_EQ(g.at(0, 0)->NeededHeight, 1 + kLine + 1 + 2);
    g.page.Rows[0]->UpdateLine();
    EXPECT_EQ(g.page.Rows[0]->GetHeight(), 22);
    // Wider borders count.
    g.at(0, 1)->Borders[sdTop].Width = 3;
    g.at(0, 1)->Borders[sdBottom].Width = 4;
    g.at(0, 1)->CalcHeight();
    EXPECT_EQ(g.at(0, 1)->NeededHeight, 3 + kLine + 4 + 2);
    g.page.Rows[0]->UpdateLine();
    EXPECT_EQ(g.page.Rows[0]->GetHeight(), 24);

    // Too narrow for its indent: topW + botW + 5 whatever the text.
    g.at(0, 0)->CellWidth = 10;
    g.at(0, 0)->ValueText = longText;
    g.at(0, 0)->CalcHeight();
    EXPECT_EQ(g.at(0, 0)->NeededHeight, 7);

    // A closing CR LF asks for one more line.
    RawCell raw;
    raw.CellWidth = 80;
    raw.raw = QStringLiteral("ab");
    raw.CalcHeight();
    const int plain = raw.NeededHeight;
    raw.raw = QStringLiteral("ab\r\n");
    raw.CalcHeight();
    EXPECT_EQ(raw.NeededHeight, plain + kLine);
}

TEST(CellLayout, TextFitsAtTheWidthThatMeasuredIt)
{
    // With either measurer, a cell exactly as wide as its text (or a few
    // pixels wider) draws the lines it was measured for: no tail wraps
    // below the row and is clipped.
    const std::shared_ptr<TQelTextMeasurer> measurers[] = {std::make_shared<TQelFontMetricsMeasurer>(),
                                                           std::make_shared<TQelFixedMeasurer>()};
    for (const auto& measurer : measurers) {
        const auto previous = SetQelMeasurer(measurer);
        for (const char* text : {"12.3456", "DL-S01", "序号", "合计", "预设售价1"}) {
            LayoutGrid probe(1, 1);
            const QFont font = probe.at(0, 0)->GetFont();
            const int textWidth = measurer->TextWidth(font, QString::fromUtf8(text));
            for (int extra = 0; extra <= 4; ++extra) {
                LayoutGrid g(1, 1);
                TQelReportCell* cell = g.at(0, 0);
                cell->ValueText = QString::fromUtf8(text);
                cell->CellWidth = textWidth + 2 * cell->Indent + extra;
                cell->CalcHeight();
                g.page.Rows[0]->FixedHeight = 0;
                g.page.Rows[0]->UpdateLine();
                const int lh = measurer->LineHeight(font);
                const int measured = (cell->NeededHeight - 2) / lh;
                const auto drawn =
                    QelLayoutText(*measurer, font, cell->ValueText, QelToQRect(cell->TextRect), cell->HAlign, true);
                EXPECT_EQ(drawn.size(), measured) << text << " +" << extra;
                EXPECT_LE(drawn.size() * lh, cell->TextRect.height() + 1) << text << " +" << extra;
                if (extra >= 2) {
                    EXPECT_EQ(drawn.size(), 1) << text << " +" << extra;
                }
            }
        }
        SetQelMeasurer(previous);
    }
}

TEST_F(FixedMeasurer, RowLayoutAndTextRectangles)
{
    LayoutGrid g(2, 3);
    TQelReportLine* row = g.page.Rows[1];
    row->Cells[0]->CellLeft = 40;
    row->Cells[1]->CellWidth = 50;
    row->Cells[2]->MinHeight = 30;
    row->Cells[0]->ValueText = QStringLiteral("aaaa bbbb cccc");
    for (TQelReportCell* c : row->Cells)
        c->CalcHeight();
    row->UpdateLine();
    // The first cell starts at the page's left margin (0 here).
    EXPECT_EQ(row->Cells[0]->CellLeft, 0);
    EXPECT_EQ(row->Cells[1]->CellLeft, 80);
    EXPECT_EQ(row->Cells[2]->CellLeft, 130);
    EXPECT_EQ(row->Cells[2]->CellIndex, 2);
    EXPECT_EQ(row->NeededHeight, 34); // two lines beat MinHeight 30
    EXPECT_EQ(row->GetHeight(), 34);

    TQelReportCell* c = row->Cells[1]; // one line in a 34-high row
    EXPECT_EQ(c->CellRect, (TQelRect{80, 22, 130, 56}));
    struct Case {
        quint8 valign;
        int shift;
    } cases[] = {{0, 0}, {1, 8}, {2, 15}};
    for (const Case& k : cases) {
        c->VAlign = k.valign;
        c->CalcTextRect();
        EXPECT_EQ(c->TextRect, (TQelRect{86, 24 + k.shift, 124, 22 + 19 - 2 + k.shift})) << int(k.valign);
    }
}

TEST_F(FixedMeasurer, FreeCellRectangles)
{
    TQelPageBase page;
    TQelReportCell cell;
    cell.Page = &page;
    cell.Left = 10;
    cell.Top = 20;
    cell.Width = 100;
    cell.Height = 40;
    struct Case {
        quint8 valign;
        int shift;
    } cases[] = {{0, 0}, {1, 13}, {2, 25}};
    for (const Case& k : cases) {
        cell.VAlign = k.valign;
        cell.CalcTextRect();
        EXPECT_EQ(cell.CellRect, (TQelRect{10, 20, 110, 60}));
        EXPECT_EQ(cell.TextRect, (TQelRect{16, 22 + k.shift, 105, 37 + k.shift})) << int(k.valign);
    }
    // Neither row nor page: the rectangles stay.
    TQelReportCell lone;
    lone.TextRect = {1, 2, 3, 4};
    lone.CalcTextRect();
    EXPECT_EQ(lone.TextRect, (TQelRect{1, 2, 3, 4}));
}

TEST_F(FixedMeasurer, MergesGrowTheLowestRow)
{
    // A master over three rows whose six lines need 94 pixels: the lowest
    // row asks for 22 + 94 - 44 - 22 = 50.
    LayoutGrid g(3, 2);
    TQelReportCell* master = g.at(0, 0);
    for (int r : {1, 2}) {
        master->Merged << g.at(r, 0);
        g.at(r, 0)->Master = master;
    }
    master->ValueText = QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6");
    master->CalcHeight();
    EXPECT_EQ(master->MergedNeededHeight, 94);
    EXPECT_EQ(master->NeededHeight, 7);
    EXPECT_EQ(g.at(1, 0)->NeededHeight, 7);
    EXPECT_EQ(g.at(2, 0)->NeededHeight, 50);
    EXPECT_EQ(g.page.Rows[0]->GetHeight() + g.page.Rows[1]->GetHeight() + g.page.Rows[2]->GetHeight(), 94);
    // The same result when a merged cell is recomputed first.
    g.at(1, 0)->CalcHeight();
    EXPECT_EQ(g.at(2, 0)->NeededHeight, 50);

    master->VAlign = 0;
    master->CalcTextRect();
    EXPECT_EQ(master->CellRect, (TQelRect{0, 0, 80, 94}));
    EXPECT_EQ(master->TextRect, (TQelRect{6, 2, 75, 92}));

    // A text that fits leaves the rows alone.
    master->ValueText = QStringLiteral("1");
    master->CalcHeight();
    EXPECT_EQ(g.at(2, 0)->NeededHeight, 7);
    EXPECT_EQ(g.page.Rows[2]->GetHeight(), 22);

    // Across a row: the merged cell of the master's row grows that row.
    LayoutGrid h(1, 2);
    h.at(0, 0)->Merged << h.at(0, 1);
    h.at(0, 1)->Master = h.at(0, 0);
    h.at(0, 0)->ValueText = QStringLiteral("1\r\n2\r\n3");
    h.at(0, 0)->CalcHeight();
    EXPECT_EQ(h.at(0, 0)->MergedNeededHeight, 49);
    EXPECT_EQ(h.page.Rows[0]->GetHeight(), 49);
}

// ---- Drawing

QImage drawCell(TQelReportCell& cell, bool printing, QSize size = QSize(120, 60))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    DrawCellFrame(cell, p, printing);
    cell.Paint(p);
    return img;
}

QColor at(const QImage& img, int x, int y)
{
    return QColor(img.pixel(x, y));
}

bool anyDark(const QImage& img, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128) return true;
    return false;
}

TEST(CellDrawing, BordersGuidesFillAndDiagonals)
{
    LayoutGrid g(1, 1);
    g.page.Rows[0]->Top = 10;
    g.page.Rows[0]->FixedHeight = 40;
    TQelReportCell* cell = g.at(0, 0);
    cell->CellLeft = 10;
    cell->CellWidth = 100;
    for (TQelCellBorder& b : cell->Borders)
        b.Style = lsNone;
    cell->CalcHeight();
    cell->CalcTextRect();
    ASSERT_EQ(cell->CellRect, (TQelRect{10, 10, 110, 50}));

    // Screen: grey guides on every side; printed: nothing.
    QImage img = drawCell(*cell, false);
    EXPECT_EQ(at(img, 10, 30), QColor(0xD5, 0xD5, 0xD5));
    EXPECT_EQ(at(img, 60, 10), QColor(0xD5, 0xD5, 0xD5));
    EXPECT_EQ(at(img, 110, 30), QColor(0xD5, 0xD5, 0xD5));
    EXPECT_EQ(at(img, 60, 50), QColor(0xD5, 0xD5, 0xD5));
    img = drawCell(*cell, true);
    EXPECT_EQ(at(img, 10, 30), QColor(Qt::white));
    EXPECT_EQ(at(img, 60, 50), QColor(Qt::white));

    // A red left border 2 wide, a double bottom border, a blue fill.
    cell->Borders[sdLeft] = {2, lsSolid, 0x0000FF};
    cell->Borders[sdBottom] = {1, lsDouble, clBlack};
    cell->FillColor = 0xFF0000;
    img = drawCell(*cell, true);
    EXPECT_EQ(at(img, 10, 30), QColor(Qt::red));
    EXPECT_EQ(at(img, 60, 49), QColor(Qt::black));
    EXPECT_EQ(at(img, 60, 51), QColor(Qt::black));
    EXPECT_EQ(at(img, 60, 30), QColor(Qt::blue));
    EXPECT_EQ(at(img, 60, 5), QColor(Qt::white));

    // White is no fill; a selected cell is shaded.
    cell->FillColor = clWhite;
    cell->GridSelected = true;
    img = drawCell(*cell, true);
    EXPECT_EQ(at(img, 60, 30), QColor(0xCD, 0xD7, 0xE2));
    cell->GridSelected = false;

    // Diagonals: corner to corner, and to the middle of the bottom edge.
    cell->Diagonal = {0x1 | 0x400, 0x00FF00, 1, lsSolid};
    img = drawCell(*cell, true);
    EXPECT_EQ(at(img, 11, 11), QColor(Qt::green));
    EXPECT_EQ(at(img, 60, 30), QColor(Qt::green));
    EXPECT_EQ(at(img, 108, 49), QColor(Qt::green));
    EXPECT_EQ(at(img, 109, 11), QColor(Qt::green));
    EXPECT_EQ(at(img, 30, 40), QColor(Qt::white));
    EXPECT_EQ(at(img, 109, 47), QColor(Qt::white));

    // A merged cell draws nothing.
    TQelReportCell master;
    cell->Master = &master;
    img = drawCell(*cell, true);
    EXPECT_EQ(at(img, 10, 30), QColor(Qt::white));
    cell->Master = nullptr;
}

TEST(CellDrawing, TextModesAndMarks)
{
    LayoutGrid g(1, 1);
    g.page.Rows[0]->FixedHeight = 40;
    TQelReportCell* cell = g.at(0, 0);
    cell->CellWidth = 100;
    for (TQelCellBorder& b : cell->Borders)
        b.Style = lsNone;
    cell->ValueText = QStringLiteral("WWWW WWWW WWWW WWWW WWWW WWWW WWWW");
    cell->VAlign = 0;

    // Cut: the text stays inside its rectangle.
    cell->TextMode = 2;
    cell->CalcHeight();
    g.page.Rows[0]->UpdateLine();
    QImage img = drawCell(*cell, true, QSize(220, 60));
    const QRect text = QelToQRect(cell->TextRect);
    EXPECT_TRUE(anyDark(img, text));
    EXPECT_FALSE(anyDark(img, QRect(text.right() + 1, 0, 220 - text.right() - 1, 60)));
    EXPECT_FALSE(anyDark(img, QRect(0, text.bottom() + 1, 220, 60 - text.bottom() - 1)));

    // None: one line, not clipped.
    cell->TextMode = 3;
    img = drawCell(*cell, true, QSize(220, 60));
    EXPECT_TRUE(anyDark(img, QRect(text.right() + 1, 0, 220 - text.right() - 1, 60)));

    // Shrink: one line that fits the width.
    cell->TextMode = 1;
    img = drawCell(*cell, true, QSize(220, 60));
    EXPECT_TRUE(anyDark(img, text));
    EXPECT_FALSE(anyDark(img, QRect(text.right() + 1, 0, 220 - text.right() - 1, 60)));

    // A failed value: the error mark only while designing.
    cell->ValueError = true;
    img = drawCell(*cell, true);
    EXPECT_FALSE(anyDark(img, QRect(0, 0, 120, 60)));
    g.page.State = psDesigning;
    img = drawCell(*cell, true);
    EXPECT_EQ(at(img, 34 + 3, 10 + 8).red(), 0xD0); // left of the mark's centre
    cell->ValueError = false;

    // Formula placeholders while designing; nothing in the preview.
    cell->ValueText.clear();
    cell->Memo = QStringList{QStringLiteral("=1+1")};
    cell->TextMode = 0;
    img = drawCell(*cell, true);
    EXPECT_TRUE(anyDark(img, QelToQRect(cell->TextRect)));
    g.page.State = 0;
    img = drawCell(*cell, true);
    EXPECT_FALSE(anyDark(img, QRect(0, 0, 120, 60)));
}

// Lines drawn at their baseline land where the formatted path puts them:
// Latin, Chinese (a fallback font with its own ascent), mixed, a tab; on a
// fine device like a printer's, where a fallback font's ascent shows.
TEST(CellDrawing, LinesDrawWhereTheFormattedPathDoes)
{
    const QStringList texts{QStringLiteral("DL-S00042 Wg"), QString::fromUtf8("商品名称"),
                            QString::fromUtf8("M12 个 备注"), QStringLiteral("a\tb")};
    for (const int points : {9, 14}) {
        QFont font(QStringLiteral("Sans"));
        font.setPointSize(points);
        QImage mine(900, 150 * int(texts.size()), QImage::Format_RGB32);
        mine.setDotsPerMeterX(23622); // 600 dpi
        mine.setDotsPerMeterY(23622);
        mine.fill(Qt::white);
        QImage theirs = mine;
        QPainter a(&mine), b(&theirs);
        a.setFont(font);
        b.setFont(font);
        QList<TQelTextLine> lines;
        for (int i = 0; i < texts.size(); ++i) {
            const QRect r(5, 3 + 150 * i, 800, 140);
            lines.append({texts.at(i), r});
            b.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, texts.at(i));
        }
        QelDrawTextLines(a, lines);
        a.end();
        b.end();
        EXPECT_EQ(mine, theirs) << points;
    }
}

// On a PDF page at a printer's resolution, texts drawn again (from the
// glyph runs they were shaped into once) read back as the formatted path
// draws them, at the same places: kerning pairs, a fallback font, mixed
// scripts, right-to-left text and a combining mark, each met three times.
TEST(CellDrawing, TextsDrawnAgainReadBackAsDrawnText)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext is not installed";
    const QStringList texts{QStringLiteral("AVAVA To Wa"), QStringLiteral("DL-S00042 Wg"),
                            QString::fromUtf8("商品名称12"), QString::fromUtf8("M12 个 备注"),
                            QString::fromUtf8("שלום 12"), QString::fromUtf8("Cafe\u0301 x")};
    QTemporaryDir dir;
    const auto write = [&](const QString& name, bool ours) {
        QPdfWriter pdf(dir.filePath(name));
        pdf.setResolution(1200);
        QPainter p(&pdf);
        QelSetCanvasScale(p, 794, 1123, pdf.width(), pdf.height());
        QFont font(QStringLiteral("Sans"));
        font.setPixelSize(13);
        p.setFont(font);
        int y = 10;
        for (int round = 0; round < 3; ++round)
            for (const QString& text : texts) {
                const QRect r(20 + 7 * round, y, 700, 20);
                y += 24;
                if (ours)
                    QelDrawTextLines(p, {{text, r}});
                else
                    p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, text);
            }
        p.end();
        return pdfWords(dir.filePath(name));
    };
    const QList<PdfWord> theirs = write(QStringLiteral("theirs.pdf"), false);
    const QList<PdfWord> mine = write(QStringLiteral("mine.pdf"), true);
    ASSERT_GE(theirs.size(), 3 * texts.size());
    ASSERT_EQ(mine.size(), theirs.size());
    for (qsizetype i = 0; i < mine.size(); ++i) {
        EXPECT_EQ(mine[i].text, theirs[i].text) << i;
        EXPECT_EQ(mine[i].box, theirs[i].box) << mine[i].text.toStdString();
    }
}

} // namespace

namespace {

// Widths measured together on worker threads are the widths this thread
// measures, also when asked again one by one: Latin with kerning pairs,
// digits, wide characters, repeated texts.
TEST(CellLayout, WidthsMeasuredAheadMatchThisThread)
{
    TQelFontMetricsMeasurer measurer;
    QFont font(QStringLiteral("sans-serif"));
    font.setPixelSize(17);
    QList<QString> texts;
    for (int i = 0; i < 20000; ++i)
        texts << QStringLiteral("AVTo%1").arg(i) << QString::fromUtf8("商品名称%1").arg(i % 300)
              << QString::number(i * 1.37, 'f', 2);
    const QList<int> widths = measurer.TextWidths(font, texts);
    ASSERT_EQ(widths.size(), texts.size());
    const QFontMetrics metrics(font);
    for (qsizetype i = 0; i < texts.size(); i += 7) {
        ASSERT_EQ(widths.at(i), metrics.horizontalAdvance(texts.at(i))) << texts.at(i).toStdString();
        ASSERT_EQ(measurer.TextWidth(font, texts.at(i)), widths.at(i)) << texts.at(i).toStdString();
    }
    // Past what a font keeps after the printing, its table starts again and
    // every width stays the font's own.
    QelTrimTextWidths();
    for (int i = 0; i < 140000; ++i) {
        const QString text = QStringLiteral("W%1i").arg(i * 7919 % 140000);
        const int width = measurer.TextWidth(font, text);
        if (i % 997 == 0) {
            ASSERT_EQ(width, metrics.horizontalAdvance(text)) << text.toStdString();
        }
    }
    for (qsizetype i = 0; i < texts.size(); i += 701)
        ASSERT_EQ(measurer.TextWidth(font, texts.at(i)), metrics.horizontalAdvance(texts.at(i)));
}

} // namespace

namespace {

// Texts a width table must tell apart by their units alone: empty, NUL,
// as long as a slot holds and one longer, surrogate pairs, shared prefixes
// (every prefix of a wrapped line), long texts differing at the end.
QStringList oddTexts()
{
    const QChar nul(0);
    QStringList texts = {QString(),
                         QStringLiteral(" "),
                         QStringLiteral("a"),
                         QString(nul),
                         QStringLiteral("a") + nul,
                         QStringLiteral("a") + nul + QStringLiteral("b"),
                         QStringLiteral("12345678901"),
                         QStringLiteral("123456789012"),
                         QStringLiteral("1234567890123"),
                         QStringLiteral("123456789012.00"),
                         QString::fromUtf8("𪚥"),
                         QString::fromUtf8("𪚥𪚥𪚥𪚥𪚥"),
                         QString::fromUtf8("𪚥𪚥𪚥𪚥𪚥𪚥"),
                         QString::fromUtf8("商品名称12345"),
                         QString::fromUtf8("商品名称12346"),
                         QStringLiteral("x").repeated(300),
                         QStringLiteral("x").repeated(301),
                         QStringLiteral("x").repeated(299) + QStringLiteral("y")};
    const QString line = QString::fromUtf8("很长的备注文字 that wraps, 第1行 𪚥 ") + nul + QStringLiteral("end");
    for (qsizetype k = 1; k <= line.size(); ++k)
        texts << line.left(k);
    texts.removeDuplicates();
    return texts;
}

QFont widthsFont()
{
    QFont font(QStringLiteral("sans-serif"));
    font.setPixelSize(17);
    return font;
}

// Given equal hashes (or a few, in neighbouring slots and past the table's
// end), texts are found by their units: each with its own width.
TEST(TextWidthTable, TextsOfEqualHashStayApart)
{
    const QFontMetrics metrics(widthsFont());
    const QStringList texts = oddTexts();
    using Key = TQelWidthTable::Key;
    struct Case {
        const char* name;
        quint64 (*hash)(const QString&);
    } cases[] = {
        {"one hash, first slot", [](const QString&) { return quint64(0); }},
        {"one hash, last slot", [](const QString&) { return ~quint64(0); }},
        {"three hashes", [](const QString& t) { return quint64(t.size() % 3); }},
        {"own hash", [](const QString& t) { return TQelWidthTable::Hash(t); }},
    };
    const QStringList absent = {QStringLiteral("b"), QStringLiteral("1234567890"), QString(QChar(0)).repeated(2),
                                QStringLiteral("x").repeated(302), QString::fromUtf8("𪚥𪚥𪚥𪚥𪚥𪚥𪚥")};
    for (const Case& c : cases) {
        TQelWidthTable table;
        for (const QString& text : texts)
            table.insert(Key(text, c.hash(text)), metrics.horizontalAdvance(text));
        ASSERT_EQ(table.size(), texts.size()) << c.name;
        for (const QString& text : texts) {
            const int* width = table.find(Key(text, c.hash(text)));
            ASSERT_TRUE(width) << c.name << ": " << text.toStdString();
            EXPECT_EQ(*width, metrics.horizontalAdvance(text)) << c.name << ": " << text.toStdString();
        }
        for (const QString& text : absent)
            EXPECT_FALSE(table.find(Key(text, c.hash(text)))) << c.name << ": " << text.toStdString();
        // Kept again, a text takes the new width and no second slot.
        for (const QString& text : {texts.at(3), texts.at(16)})
            table.insert(Key(text, c.hash(text)), -7);
        EXPECT_EQ(table.size(), texts.size()) << c.name;
        // Copied slot by slot, every text is found in the copy.
        TQelWidthTable copy;
        table.forEach([&copy](const Key& key, int width) { copy.insert(key, width); });
        ASSERT_EQ(copy.size(), texts.size()) << c.name;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const int* width = copy.find(Key(texts.at(i), c.hash(texts.at(i))));
            ASSERT_TRUE(width) << c.name << ": " << texts.at(i).toStdString();
            EXPECT_EQ(*width, i == 3 || i == 16 ? -7 : metrics.horizontalAdvance(texts.at(i))) << c.name;
        }
    }
}

// A copy read on other threads keeps its widths while the table it was
// taken from is changed, cleared and filled again.
TEST(TextWidthTable, CopyReadWhileItsOwnerChanges)
{
    using Key = TQelWidthTable::Key;
    QStringList texts;
    for (int i = 0; i < 20000; ++i)
        texts << (i % 10 ? QStringLiteral("W%1").arg(i) : QStringLiteral("long text number %1").arg(i));
    TQelWidthTable owner;
    for (qsizetype i = 0; i < texts.size(); ++i)
        owner.insert(Key(texts.at(i)), int(i));
    const TQelWidthTable copy = owner;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            for (int round = 0; round < 5; ++round)
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    const int* width = copy.find(Key(texts.at(i)));
                    if (!width || *width != int(i)) ++wrong;
                }
        });
    for (qsizetype i = 0; i < texts.size(); i += 3)
        owner.insert(Key(texts.at(i)), -1);
    owner.clear();
    for (qsizetype i = 0; i < texts.size(); ++i)
        owner.insert(Key(texts.at(i)), -2);
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
    for (qsizetype i = 0; i < texts.size(); i += 97) {
        ASSERT_TRUE(owner.find(Key(texts.at(i))));
        EXPECT_EQ(*owner.find(Key(texts.at(i))), -2);
    }
}

// The measurer gives the font's own widths for texts of every kind: when
// first measured and when found again, measured ahead on threads, and read
// by a drawing thread from the widths this thread shared before dropping
// its own and measuring others.
TEST(CellLayout, OddTextsMeasureAsTheFontDoes)
{
    QelForgetTextWidths();
    TQelFontMetricsMeasurer measurer;
    const QFont font = widthsFont();
    const QFontMetrics metrics(font);
    const QStringList odd = oddTexts();
    for (int round = 0; round < 2; ++round)
        for (const QString& text : odd)
            ASSERT_EQ(measurer.TextWidth(font, text), metrics.horizontalAdvance(text))
                << round << ": " << text.toStdString();
    QList<QString> many;
    for (int i = 0; i < 30000; ++i)
        many << odd.at(i % odd.size()) + QString::number(i / odd.size());
    const QList<int> widths = measurer.TextWidths(font, many);
    for (qsizetype i = 0; i < many.size(); i += 13)
        ASSERT_EQ(widths.at(i), metrics.horizontalAdvance(many.at(i))) << many.at(i).toStdString();
    // This thread keeps its widths (they are few), measures more, then
    // drops them and measures others, while the drawing thread reads; it
    // reads the shared widths too, as a job drawing its own run does.
    std::shared_ptr<const QelSharedTextWidths> shared = QelShareTextWidths();
    QelTrimTextWidths();
    QelReadSharedTextWidths(shared);
    int wrong = 0;
    std::thread drawing([&] {
        QelKeepFewTextWidths(shared);
        for (int round = 0; round < 2; ++round)
            for (qsizetype i = round; i < many.size(); i += 7)
                if (measurer.TextWidth(font, many.at(i)) != metrics.horizontalAdvance(many.at(i))) ++wrong;
        for (const QString& text : odd)
            if (measurer.TextWidth(font, text) != metrics.horizontalAdvance(text)) ++wrong;
    });
    for (int i = 0; i < 3000; ++i)
        measurer.TextWidth(font, QStringLiteral("Z%1").arg(i));
    QelForgetTextWidths();
    for (int i = 0; i < 3000; ++i)
        measurer.TextWidth(font, QStringLiteral("Y%1").arg(i));
    int wrongHere = 0;
    for (qsizetype i = 3; i < many.size(); i += 11)
        if (measurer.TextWidth(font, many.at(i)) != metrics.horizontalAdvance(many.at(i))) ++wrongHere;
    drawing.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongHere, 0);
    // Let go: the shared widths are no longer read here.
    QelReadSharedTextWidths({});
    shared.reset();
    for (qsizetype i = 5; i < many.size(); i += 101)
        ASSERT_EQ(measurer.TextWidth(font, many.at(i)), metrics.horizontalAdvance(many.at(i))) << many.at(i).toStdString();
    for (const QString& text : odd)
        ASSERT_EQ(measurer.TextWidth(font, text), metrics.horizontalAdvance(text)) << text.toStdString();
    QelForgetTextWidths();
}

} // namespace
