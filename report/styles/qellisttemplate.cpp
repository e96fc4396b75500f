// The plain list template and its fitting to the datasets.

#include "qellisttemplate.h"

#include "qelstyles.h"
#include "report/data/datalist.h"
#include "report/data/dataset.h"
#include "report/common/qelthreads.h"
#include "report/expr/functions.h"
#include "report/model/qelcell.h"
#include "report/model/qelfont.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "platform/numbers.h"
#include "platform/utf8.h"

#include <QHash>
#include <algorithm>
#include <exception>
#include <functional>
#include <numeric>
#include <thread>

namespace {

const TQelCellBorder kNoBorder{1, lsNone, clBlack};
const TQelCellBorder kRule{1, lsSolid, clBlack};

// Cells in the table keep this much room for their text.
constexpr int kRowHeight = 24;

class Builder {
public:
    explicit Builder(TQelReport& r) : r_(r) { }

    // A row of cells with the relative widths given over the printable width.
    TQelReportLine* row(const QList<int>& widths, int height = kRowHeight)
    {
        const int printable = r_.PageWidth - r_.MarginPixels[0] - r_.MarginPixels[2];
        qint64 sum = 0;
        for (int w : widths)
            sum += std::max(1, w);
        QList<int> pixels;
        qint64 acc = 0;
        int used = 0;
        for (int i = 0; i < widths.size(); ++i) {
            acc += std::max(1, widths.at(i));
            const int right = i + 1 == widths.size() ? printable : int(printable * acc / sum);
            pixels << right - used;
            used = right;
        }
        return cells(pixels, height);
    }

    // A row of cells of these pixel widths from the left margin, side by
    // side: a cell never narrower than a cell can be, none over another.
    TQelReportLine* cells(const QList<int>& pixels, int height = kRowHeight)
    {
        auto* line = new TQelReportLine(&r_);
        line->LineIndex = int(r_.Rows.size());
        r_.Rows.append(line);
        int left = r_.MarginPixels[0];
        for (int i = 0; i < pixels.size(); ++i) {
            auto* cell = line->AddCell(new TQelReportCell);
            cell->CellIndex = i;
            cell->SetCellLeft(left);
            cell->SetCellWidth(pixels.at(i));
            for (int side = 0; side < 4; ++side)
                cell->SetBorder(side, kNoBorder);
            TQelLogFont font = QelDefaultCellFont();
            font.Height = -13;
            cell->SetLogFont(font);
            left += cell->CellWidth;
        }
        line->FixedHeight = height;
        line->UpdateLine();
        return line;
    }

    static void text(TQelReportCell* c, const QString& s, quint8 align = 0, bool bold = false, int px = 13)
    {
        c->Memo = QelTextLines(s);
        c->HAlign = align;
        TQelLogFont font = c->LogFont;
        font.Height = -px;
        font.Weight = bold ? 700 : 400;
        c->SetLogFont(font);
        // Plain texts are measured now; fields and formulas when calculated.
        const bool plain = !s.startsWith(QLatin1Char('=')) && !s.startsWith(QLatin1Char('\''));
        c->SetAsText(plain ? s : QString());
        c->CalcHeight();
        if (c->Line) c->Line->UpdateLine();
    }

    static void ruled(TQelReportLine* line)
    {
        for (TQelReportCell* c : std::as_const(line->Cells))
            for (int side = 0; side < 4; ++side)
                c->SetBorder(side, kRule);
    }

    // Label/value pairs, `perRow` to a row; with the values' texts known,
    // at most `perRow` and the widths laid out to hold them (`lay`).
    void pairs(const QList<std::pair<QString, QString>>& items, int perRow,
               const std::function<QList<int>(int& perRow)>& lay = {})
    {
        const QList<int> pixels = lay ? lay(perRow) : QList<int>();
        for (int i = 0; i < items.size(); i += perRow) {
            QList<int> widths;
            for (int k = 0; k < perRow; ++k)
                widths << 9 << 16;
            TQelReportLine* line = pixels.isEmpty() ? row(widths, 22) : cells(pixels, 22);
            for (int k = 0; k < perRow && i + k < items.size(); ++k) {
                text(line->Cells.at(2 * k), items.at(i + k).first + u8("："), 2);
                text(line->Cells.at(2 * k + 1), items.at(i + k).second);
            }
        }
    }

private:
    TQelReport& r_;
};

QString ref(const char* dataSet, const QString& field)
{
    return QLatin1Char('\'') + QString::fromUtf8(dataSet) + QLatin1Char('.') + field;
}

// Pixel widths over `printable` in proportion to `rel`, none under its
// `min` where the page holds every minimum (else in proportion to them).
QList<int> distribute(QList<int> rel, const QList<int>& min, int printable)
{
    const int n = int(rel.size());
    qint64 sumMin = 0;
    for (int i = 0; i < n; ++i)
        sumMin += std::max(0, min.value(i));
    if (sumMin == 0) return rel;
    if (sumMin >= printable) {
        for (int i = 0; i < n; ++i)
            rel[i] = std::max(1, min.value(i));
        return rel;
    }
    QList<bool> fixed(n, false);
    QList<double> w(n, 0);
    for (bool again = true; again;) {
        again = false;
        double free = printable, weight = 0;
        for (int i = 0; i < n; ++i) {
            if (fixed.at(i))
                free -= min.value(i);
            else
                weight += std::max(1, rel.at(i));
        }
        for (int i = 0; i < n; ++i) {
            if (fixed.at(i)) continue;
            w[i] = weight > 0 ? free * std::max(1, rel.at(i)) / weight : 0;
            if (w.at(i) < min.value(i)) {
                fixed[i] = true;
                w[i] = min.value(i);
                again = true;
            }
        }
    }
    // Whole pixels, the rounding carried along.
    QList<int> out;
    double acc = 0;
    int used = 0;
    for (int i = 0; i < n; ++i) {
        acc += w.at(i);
        const int right = int(acc + 0.5);
        out << std::max(1, right - used);
        used = right;
    }
    return out;
}

// The table's font: this size, stepped down to the smallest when the whole
// columns pass the paper.
constexpr int kTablePx = 13;
constexpr int kSmallestPx = 8;
// The text margins of a cell at the table's font: its indent on both
// sides and a pixel each; a smaller font, a smaller indent.
int indentAt(int px)
{
    return std::max(2, (5 * px + 6) / 13);
}
int marginsAt(int px)
{
    return 2 * indentAt(px) + 2;
}
// Text columns are narrowed to no less than this many wide characters.
constexpr int kLegibleChars = 4;
// Values counted in a text column's width, and the longest value a whole
// column holds.
constexpr int kCountedChars = 20;
constexpr int kWholeChars = 40;

QFont tableFont(int px, bool bold)
{
    TQelLogFont f = QelDefaultCellFont();
    f.Height = -px;
    f.Weight = bold ? 700 : 400;
    return LogFontToFont(f);
}

// The table's font and column widths in pixels; a refusal when no font
// holds the whole columns on the paper.
struct TableLayout {
    int px = kTablePx;
    QList<int> widths;
    // The columns of each line of a record: one line unless the columns
    // pass the paper at the smallest font.
    QList<QList<int>> lines;
    QString refusal;
};
// A record of a table too wide for the paper takes up to this many lines,
// at this font.
constexpr int kMostLines = 4;
constexpr int kLinesPx = 10;

// Widths between each column's floor and its need: the whole columns at
// their need, the text columns giving way in proportion to what they can
// give. Where every need fits, the room left goes by the relative widths.
QList<int> spread(const QList<int>& rel, const QList<int>& need, const QList<int>& floor,
                  const QList<bool>& whole, int printable)
{
    const int n = int(need.size());
    qint64 sumNeed = 0;
    for (int w : need)
        sumNeed += w;
    if (sumNeed <= printable) return distribute(rel, need, printable);
    // Texts give way first; only when they are down to their floor do the
    // long titles of the whole columns take a second line.
    qint64 room = printable, giveTexts = 0, giveTitles = 0;
    for (int i = 0; i < n; ++i) {
        room -= floor.at(i);
        (whole.at(i) ? giveTitles : giveTexts) += need.at(i) - floor.at(i);
    }
    const qint64 toTexts = std::min(room, giveTexts), toTitles = std::min(room - toTexts, giveTitles);
    QList<int> out;
    double accTexts = 0, accTitles = 0;
    qint64 usedTexts = 0, usedTitles = 0;
    for (int i = 0; i < n; ++i) {
        double& acc = whole.at(i) ? accTitles : accTexts;
        qint64& used = whole.at(i) ? usedTitles : usedTexts;
        const qint64 give = whole.at(i) ? giveTitles : giveTexts, to = whole.at(i) ? toTitles : toTexts;
        // Whole pixels, the rounding carried along.
        acc += give > 0 ? double(need.at(i) - floor.at(i)) * double(to) / double(give) : 0;
        const qint64 right = qint64(acc + 0.5);
        out << floor.at(i) + int(right - used);
        used = right;
    }
    return out;
}

// A title of four or more characters may take two lines, split in halves
// (the first the longer, a surrogate pair kept whole); a shorter one stays
// on one line.
qsizetype titleHalf(const QString& title)
{
    if (title.size() < 4) return title.size();
    qsizetype half = (title.size() + 1) / 2;
    if (title.at(half - 1).isHighSurrogate()) ++half;
    return half;
}
// The wider of its halves.
int titleFloor(const TQelTextMeasurer& m, const QFont& bold, const QString& title)
{
    const qsizetype half = titleHalf(title);
    return std::max(m.TextWidth(bold, title.left(half)), m.TextWidth(bold, title.mid(half)));
}
// The title as its cell of this width prints it: on one line where it
// fits, else in its halves, never one character alone on a line.
QString titleText(const QString& title, int width, int px)
{
    const QFont bold = tableFont(px, true);
    if (QelMeasurer().TextWidth(bold, title) <= width - marginsAt(px)) return title;
    const qsizetype half = titleHalf(title);
    if (half >= title.size()) return title;
    return title.left(half) + QLatin1Char('\n') + title.mid(half);
}

TableLayout layTable(const QelListTemplate& t, const QStringList& columns, int printable)
{
    TableLayout lay;
    const int n = int(columns.size());
    QList<int> rel = t.columnWidths;
    while (rel.size() < n)
        rel << 100;
    rel = rel.mid(0, n);
    if (t.minWidths.isEmpty()) {
        lay.widths = rel;
        return lay;
    }
    const TQelTextMeasurer& m = QelMeasurer();
    QList<int> need(n), floor(n);
    QList<bool> whole(n);
    for (int c = 0; c < n; ++c)
        whole[c] = t.wholeColumns.value(c, t.rightAligned.value(c)) || !t.totalTexts.value(c).isEmpty();
    auto measure = [&](int px) {
        const QFont font = tableFont(px, false), bold = tableFont(px, true);
        const int cap = m.TextWidth(font, QString(kCountedChars, QLatin1Char('0')));
        const int margins = marginsAt(px);
        const int legible = m.TextWidth(font, QString(kLegibleChars, QChar(0x6C49))) + margins;
        qint64 sumFloor = 0;
        for (int c = 0; c < n; ++c) {
            // The title, and in the first column the total row's "合计".
            int title = m.TextWidth(bold, columns.at(c)) + margins;
            int shortTitle = titleFloor(m, bold, columns.at(c)) + margins;
            if (c == 0) {
                title = std::max(title, m.TextWidth(bold, u8("合计")) + margins);
                shortTitle = std::max(shortTitle, m.TextWidth(bold, u8("合计")) + margins);
            }
            // Measured bold: a total is, and a value is no wider.
            int value = px == kTablePx ? t.minWidths.value(c)
                                       : std::max(m.TextWidth(bold, t.widestTexts.value(c)),
                                                  m.TextWidth(bold, t.totalTexts.value(c))) +
                    margins;
            if (px != kTablePx && !whole.at(c)) value = std::min(value, cap + margins);
            need[c] = std::max(title, value);
            floor[c] = whole.at(c) ? std::max(shortTitle, value)
                                   : std::max(shortTitle, std::min(need.at(c), legible));
            sumFloor += floor.at(c);
        }
        return sumFloor;
    };
    QList<int> all(n);
    std::iota(all.begin(), all.end(), 0);
    for (int px = kTablePx; px >= kSmallestPx; --px)
        if (measure(px) <= printable) {
            lay.px = px;
            lay.widths = spread(rel, need, floor, whole, printable);
            lay.lines = {all};
            return lay;
        }
    // Too wide for one line: the columns in order over up to kMostLines
    // lines a record, each line spread over the paper.
    lay.px = kLinesPx;
    measure(kLinesPx);
    lay.widths = floor;
    QList<int> line;
    qint64 used = 0;
    for (int c = 0; c < n && !lay.refusal.size(); ++c) {
        if (!line.isEmpty() && used + floor.at(c) > printable) {
            lay.lines << line;
            line.clear();
            used = 0;
        }
        line << c;
        used += floor.at(c);
        if (used > printable || lay.lines.size() >= kMostLines) lay.refusal = u8("表格的%1列用最小的字号也超出纸张宽度，无法打印!").arg(n);
    }
    if (!lay.refusal.isEmpty()) {
        lay.px = kSmallestPx;
        lay.lines = {all};
        return lay;
    }
    lay.lines << line;
    for (const QList<int>& cols : std::as_const(lay.lines)) {
        QList<int> r, nd, fl;
        QList<bool> wh;
        for (int c : cols) {
            r << rel.at(c);
            nd << need.at(c);
            fl << floor.at(c);
            wh << whole.at(c);
        }
        const QList<int> w = spread(r, nd, fl, wh, printable);
        for (int i = 0; i < cols.size(); ++i)
            lay.widths[cols.at(i)] = w.at(i);
    }
    return lay;
}

// A value that may wrap: East Asian characters, words parted by blanks, or
// longer than a code or a figure is.
bool textValue(const QString& s)
{
    if (s.size() > kWholeChars) return true;
    bool blank = false, letter = false;
    for (const QChar ch : s) {
        if (ch.unicode() >= 0x2E80) return true; // wide characters (and those beyond the basic plane)
        blank = blank || ch.isSpace();
        letter = letter || ch.isLetter();
    }
    return blank && letter;
}

// The pixel widths of the label and value cells of `items` laid `perRow`
// to a row, each label and value column as wide as its texts need: values
// that are codes, dates or figures and the labels keep their width, texts
// give way to four characters. Fewer pairs go to a row (perRow is lowered)
// while the whole ones do not fit side by side.
QList<int> pairSlots(const QList<std::pair<QString, QString>>& items, const QHash<QString, QString>& values,
                     int& perRow, int printable)
{
    const TQelTextMeasurer& m = QelMeasurer();
    const QFont font = tableFont(kTablePx, false);
    const int margins = marginsAt(kTablePx);
    const int cap = m.TextWidth(font, QString(kCountedChars, QLatin1Char('0')));
    const int legible = m.TextWidth(font, QString(kLegibleChars, QChar(0x6C49))) + margins;
    for (int per = std::max(1, perRow);; --per) {
        QList<int> rel, need(2 * per, margins), floor(2 * per, margins);
        QList<bool> whole(2 * per, true);
        for (int k = 0; k < per; ++k)
            rel << 9 << 16;
        for (int i = 0; i < items.size(); ++i) {
            const int k = 2 * (i % per);
            const QString label = items.at(i).first + u8("："), value = values.value(items.at(i).second.mid(1));
            need[k] = std::max(need.at(k), m.TextWidth(font, label) + margins);
            floor[k] = need.at(k);
            const bool text = textValue(value);
            const int width = m.TextWidth(font, value);
            need[k + 1] = std::max(need.at(k + 1), (text ? std::min(width, cap) : width) + margins);
            floor[k + 1] = std::max(floor.at(k + 1), text ? std::min(width + margins, legible) : width + margins);
            if (text) whole[k + 1] = false;
        }
        const qint64 sumFloor = std::accumulate(floor.cbegin(), floor.cend(), qint64(0));
        if (sumFloor <= printable) {
            perRow = per;
            return spread(rel, need, floor, whole, printable);
        }
        if (per == 1) {
            perRow = 1;
            return distribute(rel, floor, printable);
        }
    }
}

QString pageNumberText()
{
    return u8("='第' + STR(页码#) + '页/共' + STR(总页数#) + '页'");
}

// The rows and the list style of the template on the report's page as it
// is set up.
TQELStylerList* buildRows(TQelReport& r, const QelListTemplate& t)
{
    r.TwoPass = true;
    Builder b(r);

    // Report header: the title, the header pairs, the partner card.
    Builder::text(b.row({1}, 44)->Cells.at(0), t.title, 1, true, 24);
    const int perRow = t.landscape ? 4 : 3;
    QList<std::pair<QString, QString>> items;
    const bool allHeader = t.headerFields == QStringList{QStringLiteral("*")};
    if (allHeader)
        items.append({QStringLiteral("*"), ref(QelHeaderDataSet, QStringLiteral("*"))});
    else
        for (const QString& f : t.headerFields)
            items.append({f, ref(QelHeaderDataSet, f)});
    const int printable = r.PageWidth - r.MarginPixels[0] - r.MarginPixels[2];
    const auto laid = [&](const QList<std::pair<QString, QString>>& pairs) {
        if (t.pairValues.isEmpty()) return std::function<QList<int>(int&)>();
        return std::function<QList<int>(int&)>(
            [&t, pairs, printable](int& per) { return pairSlots(pairs, t.pairValues, per, printable); });
    };
    b.pairs(items, perRow, laid(items));
    if (!t.partner.isEmpty()) {
        items.clear();
        const char* card[] = {"单位名称", "联系人", "电话", "手机", "传真", "地址"};
        for (const char* f : card)
            items.append({u8(f), ref(QelPartnerDataSet, u8(f))});
        const QString arap = t.partner == QStringLiteral("Ar") ? u8("应收款") : u8("应付款");
        items.append({arap, ref(QelPartnerDataSet, arap)});
        b.pairs(items, perRow, laid(items));
    }
    const int pageHead = int(r.Rows.size());

    // The table: column titles on every page, one row per record.
    const QStringList columns = t.columns.isEmpty() ? QStringList{QStringLiteral("*")} : t.columns;
    const TableLayout lay = layTable(t, columns, r.PageWidth - r.MarginPixels[0] - r.MarginPixels[2]);
    QList<QList<int>> lines = lay.lines;
    if (lines.isEmpty()) {
        lines << QList<int>(columns.size());
        std::iota(lines[0].begin(), lines[0].end(), 0);
    }
    // Where each column is: its line and its cell there.
    QList<std::pair<int, int>> at(columns.size());
    for (int l = 0; l < lines.size(); ++l)
        for (int i = 0; i < lines.at(l).size(); ++i)
            at[lines.at(l).at(i)] = {l, i};
    const bool pixels = !t.minWidths.isEmpty();
    // One table row a line of a record.
    auto tableRows = [&](int height) {
        QList<TQelReportLine*> rows;
        for (const QList<int>& cols : std::as_const(lines)) {
            QList<int> widths;
            for (int c : cols)
                widths << lay.widths.at(c);
            TQelReportLine* line = pixels ? b.cells(widths, height) : b.row(widths, height);
            for (TQelReportCell* c : std::as_const(line->Cells)) {
                // Every cell at the table's font, an empty one too.
                TQelLogFont font = c->LogFont;
                font.Height = -lay.px;
                c->SetLogFont(font);
                c->SetIndent(indentAt(lay.px));
            }
            Builder::ruled(line);
            rows << line;
        }
        return rows;
    };
    auto cell = [&](const QList<TQelReportLine*>& rows, int c) {
        return rows.at(at.at(c).first)->Cells.at(at.at(c).second);
    };
    // A long title may take a second line: the row grows with it.
    const QList<TQelReportLine*> titles = tableRows(kRowHeight);
    // Records take the height their text needs: more of them to a page.
    const QList<TQelReportLine*> detail = tableRows(0);
    for (int c = 0; c < columns.size(); ++c) {
        Builder::text(cell(titles, c), pixels ? titleText(columns.at(c), lay.widths.at(c), lay.px) : columns.at(c), 1,
                      true, lay.px);
        Builder::text(cell(detail, c), columns.at(c).isEmpty() ? QString() : ref(QelBodyDataSet, columns.at(c)), 0,
                      false, lay.px);
        if (t.totals.contains(columns.at(c)) || t.right.contains(columns.at(c)) || t.rightAligned.value(c))
            cell(detail, c)->HAlign = 2;
    }

    // Page footer on every page but the last; the last page ends with the
    // total row and its own page line.
    const int pageFoot = int(r.Rows.size());
    Builder::text(b.row({1})->Cells.at(0), pageNumberText(), 1);
    const int rptFoot = int(r.Rows.size());
    // A total row sums a column or shows the data's own total, else there
    // is none: never a row of blanks.
    bool summed = false;
    for (int c = 1; c < columns.size(); ++c)
        summed = summed || !t.totalTexts.value(c).isEmpty() || t.totals.contains(columns.at(c));
    if (columns == QStringList{QStringLiteral("*")}) {
        // Kept for the fitting: the totals asked for.
        const QList<TQelReportLine*> total = tableRows(kRowHeight);
        Builder::text(cell(total, 0), QStringLiteral("*") + t.totals.join(QLatin1Char(',')));
    } else if (summed) {
        const QList<TQelReportLine*> total = tableRows(kRowHeight);
        Builder::text(cell(total, 0), u8("合计"), 1, true, lay.px);
        for (int c = 1; c < columns.size(); ++c)
            if (!t.totalTexts.value(c).isEmpty()) {
                Builder::text(cell(total, c), t.totalTexts.value(c), 2, true, lay.px);
            } else if (t.totals.contains(columns.at(c))) {
                const QString f = QString::fromUtf8(QelBodyDataSet) + QLatin1Char('.') + columns.at(c);
                QString sum = QStringLiteral("sum(%1, %2)").arg(QString::fromUtf8(QelBodyDataSet), f);
                // Written like the column's values: "640.50" lines sum to "26092.50".
                const QString format = t.totalFormats.value(c);
                if (!format.isEmpty()) sum = QStringLiteral("FormatFloat('%1', %2)").arg(format, sum);
                Builder::text(cell(total, c), QLatin1Char('=') + sum, 2, true, lay.px);
            }
    }
    Builder::text(b.row({1})->Cells.at(0), pageNumberText(), 1);

    auto* style = new TQELStylerList;
    style->RptHeadStart = 0;
    style->PageHeadStart = pageHead;
    style->RptDtStart = pageHead + int(lines.size());
    style->PageFootStart = pageFoot;
    style->RptFootStart = rptFoot;
    style->DisableFootAtLast = 1;
    style->DetailDataSet = QString::fromUtf8(QelBodyDataSet);
    style->Refusal = lay.refusal;
    r.SetStyle(style);
    style->InitBands();
    r.RecalcLines();
    return style;
}

// What a bold total needs, with the cell's margins.
int totalWidth(const QString& text)
{
    TQelLogFont logFont = QelDefaultCellFont();
    logFont.Height = -13;
    logFont.Weight = 700;
    return QelMeasurer().TextWidth(LogFontToFont(logFont), text) + 12;
}

} // namespace

void QelBuildListTemplate(TQelReport& r, const QelListTemplate& t)
{
    r.Clear();
    r.SetPaper(9, t.landscape ? 2970 : 2100, t.landscape ? 2100 : 2970, t.landscape ? 1 : 0, 0);
    r.LeftMargin = r.RightMargin = 120;
    r.TopMargin = r.BottomMargin = 150;
    r.UpdatePageSize();
    buildRows(r, t);
}

QelColumnNeeds QelMeasureColumns(rpt::QelDataSet& body, const QStringList& columns, const QStringList& totals)
{
    const QFont font = tableFont(kTablePx, false), bold = tableFont(kTablePx, true);
    const TQelTextMeasurer& m = QelMeasurer();
    const int cap = m.TextWidth(font, QString(kCountedChars, QLatin1Char('0')));
    const int margins = marginsAt(kTablePx);

    QelColumnNeeds needs;
    QList<int> fields, decimals, titles, widest;
    QList<bool> grouped;
    // The totals as sum() will print them, exact in their digits.
    std::vector<plat::num::DecimalSum> sums;
    for (const QString& c : columns) {
        int f = -1;
        for (int i = 0; i < body.fieldCount(); ++i)
            if (body.field(i).name.compare(c, Qt::CaseInsensitive) == 0) f = i;
        fields << f;
        titles << m.TextWidth(bold, c) + margins;
        widest << 0;
        needs.numeric << (f >= 0);
        needs.whole << true;
        needs.widest << QString();
        decimals << 0;
        grouped << false;
        sums.emplace_back();
    }
    if (!body.isOpen()) body.open();
    // Columns of number fields are numbers whatever their texts read as.
    QList<bool> numberField;
    for (int f : std::as_const(fields))
        numberField << (f >= 0 && body.field(f).kind == rpt::QelFieldKind::Number);
    bool any = false;
    // The values are measured ahead for the report to find their widths
    // again, while the font keeps them all; past that (a year's records)
    // the report measures each as it goes, and a table of them would only
    // hold memory.
    qint64 values = 0;
    const qint64 perRecord = std::count_if(fields.begin(), fields.end(), [](int f) { return f >= 0; });
    for (body.first(); !body.eof() && values <= QelMostKeptTextWidths; body.next())
        values += perRecord;
    const bool keep = values <= QelMostKeptTextWidths;
    // The values of a block of rows are read first and measured together.
    constexpr int kBlockRows = 16384;
    QList<QString> block;
    body.first();
    while (!body.eof()) {
        block.clear();
        for (int r = 0; r < kBlockRows && !body.eof(); ++r, body.next()) {
            any = true;
            for (int c = 0; c < columns.size(); ++c)
                if (fields.at(c) >= 0) block << body.displayText(fields.at(c));
        }
        // What the values are (numbers, their decimals and sums; texts
        // that wrap) is read on a thread of its own while they are measured.
        std::exception_ptr failed;
        const auto read = [&] {
            try {
                qsizetype at = 0;
                while (at < block.size()) {
                    for (int c = 0; c < columns.size(); ++c) {
                        if (fields.at(c) < 0) continue;
                        const QString& text = block.at(at++);
                        if (needs.whole.at(c) && !needs.numeric.at(c) && textValue(text)) needs.whole[c] = false;
                        if (!needs.numeric.at(c) || text.isEmpty()) continue;
                        if (!numberField.at(c)) {
                            bool ok = false;
                            static_cast<void>(QString(text).remove(QLatin1Char(',')).toDouble(&ok));
                            if (!ok) {
                                needs.numeric[c] = false;
                                if (textValue(text)) needs.whole[c] = false;
                                continue;
                            }
                        }
                        sums[size_t(c)].addCell(text);
                        decimals[c] = std::max(decimals.at(c), rpt::writtenDecimals(text));
                        if (text.contains(QLatin1Char(','))) grouped[c] = true;
                    }
                }
            } catch (...) {
                failed = std::current_exception();
            }
        };
        // Without a thread to be had, read here before measuring.
        std::thread reading = QelStartThread(read);
        if (!reading.joinable()) read();
        QList<int> blockWidths;
        try {
            blockWidths = m.TextWidths(font, block, keep);
        } catch (...) {
            if (reading.joinable()) reading.join();
            throw;
        }
        if (reading.joinable()) reading.join();
        if (failed) std::rethrow_exception(failed);
        qsizetype at = 0;
        while (at < block.size()) {
            for (int c = 0; c < columns.size(); ++c) {
                if (fields.at(c) < 0) continue;
                const int width = blockWidths.at(at);
                if (width > widest.at(c)) {
                    widest[c] = width;
                    needs.widest[c] = block.at(at);
                }
                ++at;
            }
        }
    }
    body.first();
    if (!any)
        for (int c = 0; c < columns.size(); ++c)
            needs.numeric[c] = fields.at(c) >= 0 && body.field(fields.at(c)).kind == rpt::QelFieldKind::Number;
    for (int c = 0; c < columns.size(); ++c) {
        // Numbers are whole; the values of a text column are counted up to
        // 20 characters.
        if (needs.numeric.at(c)) needs.whole[c] = true;
        int value = needs.whole.at(c) ? widest.at(c) : std::min(cap, widest.at(c));
        QString format;
        if (any && needs.numeric.at(c)) {
            format = (grouped.at(c) ? QStringLiteral(",0") : QStringLiteral("0"));
            if (decimals.at(c) > 0) format += QLatin1Char('.') + QString(decimals.at(c), QLatin1Char('0'));
            if (totals.contains(columns.at(c))) {
                const QString total = rpt::FormatFloatText(format, sums[size_t(c)].value(), sums[size_t(c)].text());
                const int totalWidth = m.TextWidth(bold, total);
                if (totalWidth > value) {
                    value = totalWidth;
                    needs.widest[c] = total;
                }
            }
        }
        needs.widths << std::max(titles.at(c), value + margins);
        needs.formats << format;
    }
    return needs;
}

void QelUseColumnNeeds(QelListTemplate& t, const QelColumnNeeds& needs)
{
    t.minWidths = needs.widths;
    t.rightAligned = needs.numeric;
    t.totalFormats = needs.formats;
    t.wholeColumns = needs.whole;
    t.widestTexts = needs.widest;
}

namespace {

// The cell of an unfitted list template that keeps the totals asked for,
// in the total row below the body's mark (the "*：" above it labels the
// header's fields).
bool isTotalsMark(const QString& s)
{
    return s.startsWith(QLatin1Char('*')) && s.size() > 1 && !s.startsWith(QStringLiteral("*'"));
}

} // namespace

QStringList QelListTemplateTotals(const TQelReport& r)
{
    const QString bodyMark = ref(QelBodyDataSet, QStringLiteral("*"));
    bool fitted = false;
    QStringList totals;
    for (const TQelReportLine* line : std::as_const(r.Rows))
        for (const TQelReportCell* c : std::as_const(line->Cells)) {
            const QString s = c->GetText();
            if (s == bodyMark)
                fitted = true;
            else if (fitted && isTotalsMark(s))
                totals = s.mid(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
    return fitted ? totals : QStringList();
}

bool QelFitListTemplate(TQelReport& r, const QStringList& headerFields, const QStringList& columns,
                        const QList<int>& widths, const QStringList& right, rpt::QelDataSet* body,
                        const QStringList& totalTexts, bool sumShown)
{
    const QString bodyMark = ref(QelBodyDataSet, QStringLiteral("*"));
    const QString headMark = ref(QelHeaderDataSet, QStringLiteral("*"));
    const QString headPrefix = ref(QelHeaderDataSet, QString());
    bool fitted = false, allHeader = false;
    QelListTemplate t;
    t.title = r.Rows.isEmpty() || r.Rows.first()->Cells.isEmpty() ? QString() : r.CellAt(0, 0)->GetText();
    t.landscape = r.Orientation == 1;
    for (TQelReportLine* line : std::as_const(r.Rows))
        for (TQelReportCell* c : std::as_const(line->Cells)) {
            const QString s = c->GetText();
            if (s == bodyMark)
                fitted = true;
            else if (s == headMark)
                allHeader = true;
            else if (s.startsWith(headPrefix))
                t.headerFields << s.mid(headPrefix.size());
            else if (s == ref(QelPartnerDataSet, u8("应收款")))
                t.partner = QStringLiteral("Ar");
            else if (s == ref(QelPartnerDataSet, u8("应付款")))
                t.partner = QStringLiteral("Ap");
            else if (fitted && isTotalsMark(s))
                t.totals = s.mid(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
    if (!fitted) return false;
    if (allHeader) t.headerFields = headerFields;
    t.columns = columns;
    t.columnWidths = widths;
    t.right = right;
    t.totalTexts = totalTexts;
    if (body) {
        QelColumnNeeds needs = QelMeasureColumns(*body, columns, t.totals);
        if (sumShown) {
            const qsizetype asked = t.totals.size();
            for (int c = 0; c < columns.size() && c < totalTexts.size(); ++c)
                if (!totalTexts.at(c).isEmpty() && needs.numeric.value(c)) {
                    t.totalTexts[c].clear();
                    if (!t.totals.contains(columns.at(c))) t.totals << columns.at(c);
                }
            if (t.totals.size() != asked) needs = QelMeasureColumns(*body, columns, t.totals);
        }
        if (t.columnWidths.isEmpty()) t.columnWidths = needs.widths;
        QelUseColumnNeeds(t, needs);
    }
    // The header's and the partner's values as they print: the pairs are laid to hold them.
    for (const char* name : {QelHeaderDataSet, QelPartnerDataSet}) {
        rpt::TQelDataItem* item = r.DataList().FindItem(QString::fromUtf8(name));
        rpt::QelDataSet* ds = item ? item->DataSet() : nullptr;
        if (!ds) continue;
        if (!ds->isOpen()) ds->open();
        ds->first();
        if (ds->eof()) continue;
        for (int f = 0; f < ds->fieldCount(); ++f)
            t.pairValues.insert(QString::fromUtf8(name) + QLatin1Char('.') + ds->field(f).name, ds->displayText(f));
    }
    if (!t.minWidths.isEmpty())
        for (int c = 0; c < totalTexts.size() && c < t.minWidths.size(); ++c)
            if (!totalTexts.at(c).isEmpty()) t.minWidths[c] = std::max(t.minWidths.at(c), totalWidth(totalTexts.at(c)));
    // The first column carries "合计" unless it is summed itself.
    if (t.columns.isEmpty()) t.columns << QString();

    // Only the rows and the bands are rebuilt: the paper, the margins, the
    // header and footer, the background, the free objects, the sub-pages and
    // the list settings stay as the template has them.
    TQelPgHeadFoot header, footer;
    header.Assign(r.Header);
    footer.Assign(r.Footer);
    const TQelPicture background = r.Background;
    const qint32 columnsPerPage = r.Columns;
    QList<TQelView*> objects;
    objects.swap(r.Objects);
    QList<TQelPageBase*> pages;
    pages.swap(r.SubPages);
    const auto* list = dynamic_cast<const TQELStylerList*>(r.Style.get());
    const bool fillEmpty = list && list->AutoFillEmpty;
    const qint32 perPage = list ? list->DtCount : 0;
    r.Clear();
    r.UpdatePageSize();
    TQELStylerList* style = buildRows(r, t);
    r.Header.Assign(header);
    r.Footer.Assign(footer);
    r.Background = background;
    r.Columns = columnsPerPage;
    r.Objects = std::move(objects);
    r.SubPages = std::move(pages);
    style->AutoFillEmpty = fillEmpty;
    style->DtCount = perPage;
    return true;
}
