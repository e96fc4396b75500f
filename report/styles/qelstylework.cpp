/*
 * Gives the report styles their shared page work: a working page copied from the template,
 * measuring against the paper, handing finished pages to the target, and the last page with its
 * report footer. A style fills the working page, may check it with QelFitPage, gives it up in
 * QelWritePage and calls QelRestartWorkPage before it fills the next. Numbers too wide for their
 * cells first widen the columns as far as the right margin, then shrink their font. Content that
 * still does not fit stops the report with an EQelError naming the page, row or record.
 */
#include "qelstylework.h"

#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/expr/functions.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"

#include <algorithm>

std::unique_ptr<TQelReport> QelNewWorkPage(TQelReport& page, bool asTemplate, bool withRows)
{
    auto work = std::make_unique<TQelReport>();
    // A pointer to the caller's page is kept, not a copy; QelWritePage hands it on to each
    // following working page.
    if (asTemplate) work->TemplatePage = &page;
    work->ShareDataOf(page);
    QelRestartWorkPage(*work, page, withRows);
    return work;
}

// Ranges looked up before a restart belong to the old rows, so the style must look up its bands
// again afterwards.
void QelRestartWorkPage(TQelReport& work, TQelReport& page, bool withRows)
{
    work.SetState(0);
    work.CopyFrom(page, false, withRows);
    work.SetState(psPreparing);
}

// Measured from the top of the paper, not from the top margin: a bare height is compared with this
// less MarginPixels[1].
int QelPrintableBottom(const TQelReport& work)
{
    return work.PageHeight - work.MarginPixels[3];
}

void QelAppendPage(TQelReport& target, std::unique_ptr<TQelReport> page, bool widened)
{
    // The page is not in the list yet, hence the + 1 for its number. Pages made for a cell, and
    // pages the caller has widened already, skip the fitting to paper.
    if (!target.PreparingIntoCell && !widened) QelKeepFiguresOnPaper(*page, target.PreparedPages.size() + 1);
    // Must come before the append, which moves the page away and leaves the pointer null.
    std::shared_ptr<const QelPagePlace> place = QelOwnPlace(*page);
    target.PreparedPages.append(std::move(page));
    target.PreparedPages.setOwnPlace(target.PreparedPages.size() - 1, std::move(place));
}

void QelWritePage(std::unique_ptr<TQelReport>& work, TQelReport& target, bool widened)
{
    work->CalcObjects();
    // The finished page goes to the store as it is; the work goes on on an
    // empty page the style restarts from the template.
    auto next = std::make_unique<TQelReport>();
    // Template, shared data and state are taken over while `work` still owns the old page. The new
    // page has no rows until the style restarts it.
    next->TemplatePage = work->TemplatePage;
    next->ShareDataOf(*work);
    next->SetState(work->State);
    work->TemplatePage = nullptr; // as a page read from its record
    QelAppendPage(target, std::move(work), widened);
    work = std::move(next);
}

// What to subtract from a bottom edge when the band's rows will not print, as the slack of
// QelCheckFrameFits; an empty band takes nothing.
int QelRowsSpan(const TQelReport& work, const QelBandRange& band)
{
    return band.IsEmpty() ? 0 : work.BandHeight(band) - 1;
}

// Works on a trial copy that is deleted again, so the band keeps its template content. A band of
// span 40 that calculates to 55 gives 15; one that shrinks gives 0.
int QelBandGrowth(TQelReport& w, const QelBandRange& band, const std::function<void(int, int)>& calc)
{
    if (band.IsEmpty()) return 0;
    const int first = w.BandFirst(band), last = w.BandLast(band);
    const int before = QelRowsSpan(w, band);
    // The copy takes the indexes first to last and pushes the band itself down, so the same
    // indexes now name the copy.
    w.CopyLinesBefore(first, last);
    {
        // Measured with each record placed: its aggregates go on from the last.
        const rpt::QelAggregateMeasure measuring;
        calc(first, last);
    }
    const int after = QelRowsSpan(w, QelBandRange{w.Rows.at(first), w.Rows.at(last)});
    w.DeleteLines(first, last);
    return std::max(after - before, 0);
}

int QelRowsHeight(const QList<TQelReportLine*>& rows)
{
    if (rows.isEmpty()) return 0;
    // Both edge pixels count: a first row at 100 and a last row at 140 of height 20 give 61. The
    // rows must be laid out already.
    return QelPixels(qint64(rows.last()->Top) + rows.last()->GetHeight() - rows.first()->Top + 1);
}

void QelWriteLastPage(std::unique_ptr<TQelReport>& w, TQelReport& target, QList<TQelReportLine*>& footRows,
                      int bottom, bool check)
{
    const int pageNo = int(target.PreparedPages.size()) + 1;
    TQelReport& work = *w;
    std::unique_ptr<TQelReport> footPage;
    if (!footRows.isEmpty()) {
        // First try, with the footer at its uncalculated height: if even that passes the bottom,
        // it goes straight to a page of its own.
        bool ownPage = QelLastBottom(work) + QelRowsHeight(footRows) > bottom;
        if (!ownPage) {
            const int first = int(work.Rows.size());
            const QelBandRange foot{footRows.first(), footRows.last()};
            work.AppendLines(footRows);
            work.RecalcLines();
            work.CalcBand(foot);
            // The values may have changed the row heights, so the rows are laid out again before
            // the bottom is read. With first at 0 the footer is all the page holds, and moving it
            // would only leave an empty page behind.
            work.RecalcLines();
            // Grown past the page by its values: it goes on as calculated.
            if (QelLastBottom(work) > bottom && first > 0) {
                work.ExtractLines(first, int(work.Rows.size()) - 1, footRows);
                ownPage = true;
            }
        }
        if (ownPage) {
            footPage = std::make_unique<TQelReport>();
            footPage->ShareDataOf(target);
            footPage->SetState(psPreparing);
            footPage->AppendLines(footRows);
            footPage->RecalcLines();
            footPage->CalcAll();
            footPage->RecalcLines();
        }
    }
    // Both pages are checked before either is written, so a refusal here adds neither to the
    // target.
    if (check) {
        QelFitPage(work, pageNo);
        // The + 1 matches QelRowsHeight, which counts both edge pixels: with bottom 1000 and a top
        // margin of 50, a footer of 951 still fits.
        if (footPage && QelRowsHeight(footPage->Rows) > bottom - work.MarginPixels[1] + 1)
            throw EQelError(QelFooterTooTallText(pageNo + 1));
    }
    // The page is handed over here and w gets a new one, so `work` must not be used below.
    QelWritePage(w, target);
    if (footPage) QelAppendPage(target, std::move(footPage));
}

namespace {

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also accept the digits of other scripts.
    return c >= u'0' && c <= u'9';
}

// A figure as a cell shows it, a number plain or grouped by threes: a sign,
// a digit, digits and commas, a point with digits, a percent sign; all but
// the first digit may be left out.
bool isFigure(QStringView t)
{
    const qsizetype n = t.size();
    qsizetype i = 0;
    if (i < n && (t[i] == u'-' || t[i] == u'+')) ++i;
    // An empty text, a lone sign and ".5" all end here.
    if (i == n || !isAsciiDigit(t[i])) return false;
    while (i < n && (isAsciiDigit(t[i]) || t[i] == u',')) ++i;
    if (i < n && t[i] == u'.') {
        // A point needs a digit after it: "12." is no figure, "-1,234.50%" is one.
        if (++i == n || !isAsciiDigit(t[i])) return false;
        while (i < n && isAsciiDigit(t[i])) ++i;
    }
    if (i < n && t[i] == u'%') ++i;
    return i == n;
}

// The figure a cell shows, without blanks around it; empty for a cell that
// holds no figure or may not be widened for one.
QString figureText(TQelReportCell& c)
{
    // Cells that belong to a merge are left out, whether covering or covered. Mode 3, set by
    // QelFiguresOnOneLine, still counts as a figure; mode 1, set by shrinkFigure, does not.
    if (c.Master || !c.Merged.isEmpty() || (c.TextMode != 0 && c.TextMode != 3)) return QString();
    // Plain and number cells; the kinds below the styles are known by name.
    if (&c.ClassType() != &TQelReportCell::StaticClass() && c.ClassName() != "TQELNumeric") return QString();
    const QString shown = c.GetDisplayText();
    const QStringView text = QStringView(shown).trimmed();
    if (!isFigure(text)) return QString();
    return text.size() == shown.size() ? shown : text.toString();
}

// The width a figure needs on one line in the cell; 0 for a cell that
// holds no figure or may not be widened for one.
int figureWidth(TQelReportCell& c)
{
    const QString figure = figureText(c);
    // The inverse of `room` in shrinkFigure: a text of 60 with an indent of 3 needs 68.
    return figure.isEmpty() ? 0 : QelMeasurer().TextWidth(c.GetFont(), figure) + 2 * c.Indent + 2;
}

int neededHeight(const TQelReportCell& c)
{
    return std::max(c.Merged.isEmpty() ? c.NeededHeight : c.MergedNeededHeight, c.MinHeight);
}

// The lines the cell's text is drawn in (as the cell measures them).
QStringList drawnLines(TQelReportCell& c)
{
    const int width = c.CellWidth - 2 * c.Indent - (c.Merged.isEmpty() ? 2 : 1);
    return QelBreakLines(QelMeasurer(), c.GetFont(), c.GetDisplayText(), std::max(1, width), true);
}

void setPlainText(TQelReportCell& c, const QString& text)
{
    c.Memo = QelTextLines(text);
    c.SetAsText(text);
    c.CalcHeight();
}

} // namespace

// The first pass only decides and the second changes the page, so false leaves the rows as they
// were. On true, `row` keeps the lines that fit and the row after it holds the rest.
bool QelSplitRow(TQelReport& w, int row, int height)
{
    if (row < 0 || row >= w.Rows.size() || height <= 0) return false;
    TQelReportLine* line = w.Rows.at(row);
    if (line->FixedHeight > height) return false;
    // Lines each cell keeps; -1: the whole cell stays.
    QList<int> keep(line->Cells.size(), -1);
    bool split = false;
    for (int i = 0; i < line->Cells.size(); ++i) {
        TQelReportCell* c = line->Cells.at(i);
        // A covered cell has no text of its own to split. A merge that reaches into another row
        // rules out the split, here and in the check of the merged cells below.
        if (c->Master) {
            if (c->Master->Line != line) return false;
            continue;
        }
        for (const TQelReportCell* m : std::as_const(c->Merged))
            if (m->Line != line) return false;
        if (neededHeight(*c) <= height) continue;
        if (&c->ClassType() != &TQelReportCell::StaticClass() || c->TextMode != 0 || c->MinHeight > height)
            return false;
        const int lineHeight = QelMeasurer().LineHeight(c->GetFont());
        const int frame = c->Borders[sdTop].Width + c->Borders[sdBottom].Width + 2;
        // With height 100, a frame of 4 and lines of 20, 96 / 20 keeps 4 lines; of 7 drawn, 3 go
        // on. No line fitting, or no line left over, refuses the split.
        const int n = lineHeight > 0 ? (height - frame) / lineHeight : 0;
        if (n < 1 || n >= drawnLines(*c).size()) return false;
        keep[i] = n;
        split = true;
    }
    if (!split) return false;

    // The tail starts as a copy of the row, so both have the same cells at the same indexes.
    w.CopyLinesAfter(row, row);
    TQelReportLine* head = w.Rows.at(row);
    TQelReportLine* tail = w.Rows.at(row + 1);
    for (int i = 0; i < head->Cells.size(); ++i) {
        TQelReportCell* c = head->Cells.at(i);
        if (c->Master) continue;
        if (keep.at(i) < 0) {
            // A cell that stays whole leaves a blank plain cell below it, so its content does not
            // print twice. When the class change returns null, the cell already there is emptied
            // instead.
            tail->Cells.at(i)->ClearContents();
            TQelReportCell* empty = tail->ChangeCellClass(i, TQelReportCell::StaticClass());
            if (!empty) empty = tail->Cells.at(i);
            empty->ClearContents();
            empty->CalcHeight();
            continue;
        }
        // Read before setPlainText replaces the text these lines are broken from.
        QStringList lines = drawnLines(*c);
        QStringList rest = lines.mid(keep.at(i));
        lines = lines.mid(0, keep.at(i));
        while (!rest.isEmpty() && QelTrim(rest.first()).isEmpty())
            rest.removeFirst();
        // The drawn breaks become real line breaks, so the kept text holds the lines counted
        // above.
        setPlainText(*c, lines.join(QStringLiteral("\r\n")));
        setPlainText(*tail->Cells.at(i), rest.join(QStringLiteral("\r\n")));
    }
    w.UpdateLines(row, int(w.Rows.size()) - 1);
    return true;
}

void QelCheckRecordFits(const TQelReport& w, int first, int last, int record)
{
    if (first < 0 || last < first || last >= w.Rows.size()) return;
    const qint64 height = qint64(w.Rows.at(last)->Top) + w.Rows.at(last)->GetHeight() - w.Rows.at(first)->Top;
    // A record taller than the space between the margins would fit on no page, so moving it on
    // cannot help.
    if (height > QelPrintableBottom(w) - w.MarginPixels[1])
        throw EQelError(QelRecordTooTallText(record));
}

QString QelRecordTooTallText(int record)
{
    return QString::fromUtf8("第%1条明细记录超出纸张高度，无法打印!").arg(record);
}

QString QelNoRoomText(int pageNo)
{
    return QString::fromUtf8("报表第%1页的表头、页头和页尾超出纸张高度，无法打印!").arg(pageNo);
}

// `slack` is the span of rows that stand on the page but will not print, such as the template
// detail rows.
void QelCheckFrameFits(const TQelReport& w, int slack, int pageNo)
{
    if (qint64(QelLastBottom(w)) - slack > QelPrintableBottom(w)) throw EQelError(QelNoRoomText(pageNo));
}

void QelFitPage(TQelReport& w, int pageNo, int record)
{
    // Goes first, because widening and shrinking recalculate cell heights and so can move the
    // bottom tested below. A record of 0 means there is none to name.
    QelKeepFiguresOnPaper(w, pageNo);
    if (record > 0 && QelLastBottom(w) > QelPrintableBottom(w))
        throw EQelError(QelRecordAndFooterTooTallText(pageNo, record));
    QelCheckPageFits(w, pageNo);
}

QString QelRecordAndFooterTooTallText(int pageNo, int record)
{
    return QString::fromUtf8("报表第%1页第%2条明细记录连同页尾超出纸张高度，无法打印!").arg(pageNo).arg(record);
}

void QelCheckPageFits(const TQelReport& w, int pageNo)
{
    if (QelLastBottom(w) > QelPrintableBottom(w)) throw EQelError(QelNoRoomText(pageNo));
}

QString QelFooterTooTallText(int pageNo)
{
    return QString::fromUtf8("报表第%1页的表尾超出纸张高度，无法打印!").arg(pageNo);
}

void QelFiguresOnOneLine(TQelReport& w, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, int(w.Rows.size()) - 1);
    if (to < from) return;
    for (int r = from; r <= to; ++r)
        for (TQelReportCell* c : std::as_const(w.Rows.at(r)->Cells))
            if (c->TextMode == 0 && figureWidth(*c) > c->CellWidth) {
                // The cell leaves mode 0, so QelSplitRow will no longer split it, while figureText
                // still offers it for widening.
                c->TextMode = 3;
                c->CalcHeight();
            }
    w.UpdateLines(from, int(w.Rows.size()) - 1);
}

QelMovedXs::QelMovedXs(const QMap<qint64, int>& extra)
{
    m_rights.reserve(size_t(extra.size()));
    m_sums.reserve(size_t(extra.size()));
    qint64 sum = 0;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        // Running sums over the map's ascending keys: {100: 5, 200: 10} becomes rights 100, 200
        // and sums 5, 15.
        sum += it.value();
        m_rights.push_back(it.key());
        m_sums.push_back(sum);
    }
}

qint64 QelMovedXs::operator()(qint64 x) const
{
    // An edge moves with its own column: with those sums 99 stays, 100 becomes 105, 150 becomes
    // 155 and 250 becomes 265.
    const auto past = std::upper_bound(m_rights.begin(), m_rights.end(), x);
    return past == m_rights.begin() ? x : x + m_sums[size_t(past - m_rights.begin() - 1)];
}

namespace {

// The columns a page's figures need widened: a widened column's right edge,
// the pixels it gains.
QMap<qint64, int> figureExtras(TQelReport& w)
{
    QMap<qint64, int> extra;
    for (TQelReportLine* line : std::as_const(w.Rows))
        for (TQelReportCell* c : std::as_const(line->Cells)) {
            const int need = figureWidth(*c);
            if (need <= c->CellWidth) continue;
            // Cells with the same right edge share one entry, which starts at 0 and keeps the
            // largest need: 8 and 15 give 15.
            int& more = extra[qint64(c->CellLeft) + c->CellWidth];
            more = std::max(more, need - c->CellWidth);
        }
    return extra;
}

// Widens the columns by `extra`: every cell over a widened column widens.
void widenColumns(TQelReport& w, const QMap<qint64, int>& extra)
{
    const QelMovedXs moved(extra);
    for (TQelReportLine* line : std::as_const(w.Rows))
        for (TQelReportCell* c : std::as_const(line->Cells)) {
            const qint64 left = c->CellLeft, right = left + c->CellWidth;
            // A cell spanning several columns gains all their extras: with {200: 10, 300: 5}, one
            // from 100 to 300 becomes 215 wide.
            c->CellWidth = QelPixels(moved(right) - moved(left));
            c->CalcHeight();
        }
    w.RecalcLines();
}

// A figure that its column, widened as far as the paper lets it, does not
// hold on one line is drawn in a smaller font (shrink to fit), down to
// QelLeastFigurePoints; one that passes the column even then is refused.
void shrinkFigure(TQelReportCell& c, int pageNo, int row)
{
    const QString figure = figureText(c);
    const int room = c.CellWidth - 2 * c.Indent - 2;
    const auto measure = [&](int points) {
        TQelLogFont f = c.LogFont;
        f.SetSize(points);
        return QelMeasurer().TextWidth(LogFontToFont(f), figure);
    };
    // A font already below the least size is its own floor, so it is not refused for its size
    // alone.
    const int least = std::min(QelLeastFigurePoints, c.LogFont.Size());
    const int size = FitFontToWidth(c.LogFont.Size(), room, measure);
    if (size < least || measure(size) > room)
        throw EQelError(QString::fromUtf8("报表第%1页第%2行的数字%3缩小到%4磅后仍超出纸张宽度，无法打印!")
                            .arg(pageNo)
                            .arg(row)
                            .arg(figure)
                            .arg(least));
    c.TextMode = 1;
    c.CalcHeight();
}

} // namespace

QMap<qint64, int> QelWidenForFigures(TQelReport& w, QList<int>& edges)
{
    // Unlike QelKeepFiguresOnPaper this sets no limit at the paper's edge. An empty result means
    // that neither page nor edges changed.
    const QMap<qint64, int> extra = figureExtras(w);
    if (extra.isEmpty()) return extra;
    widenColumns(w, extra);
    const QelMovedXs moved(extra);
    for (int& x : edges)
        x = QelPixels(moved(x));
    return extra;
}

void QelKeepFiguresOnPaper(TQelReport& w, int pageNo)
{
    QMap<qint64, int> extra = figureExtras(w);
    if (extra.isEmpty()) return;
    std::vector<std::pair<int, int>> before;
    qint64 right = 0;
    for (const TQelReportLine* line : std::as_const(w.Rows))
        for (const TQelReportCell* c : line->Cells) {
            // Gathered cell by cell in row order; the second walk below relies on the same order
            // to match its index.
            before.emplace_back(c->CellLeft, QelPixels(qint64(c->CellLeft) + c->CellWidth));
            right = std::max(right, qint64(c->CellLeft) + c->CellWidth);
        }
    // The columns widen together at most as far as the paper: past it each
    // gets its share of the room left.
    const qint64 room = std::max<qint64>(0, qint64(w.PageWidth) - w.MarginPixels[2] - right);
    qint64 wanted = 0;
    for (const int more : std::as_const(extra))
        wanted += more;
    if (wanted > room) {
        for (auto it = extra.begin(); it != extra.end();) {
            // Extras of 40 and 20 with a room of 30 become 20 and 10. Division rounds down, so the
            // sum stays within the room; a share of 0 is dropped.
            if ((it.value() = int(qint64(it.value()) * room / wanted)) == 0)
                it = extra.erase(it);
            else
                ++it;
        }
    }
    if (!extra.isEmpty()) {
        widenColumns(w, extra);
        // Each edge remembers where it stood before the page first widened.
        const std::vector<std::pair<int, int>> earlier = std::move(w.WidenedEdges);
        // Two edges are stored per cell, so a matching size means the page was widened before, and
        // the first positions are kept instead of the current ones.
        const bool again = earlier.size() == 2 * before.size();
        w.WidenedEdges.clear();
        size_t i = 0;
        for (const TQelReportLine* line : std::as_const(w.Rows))
            for (const TQelReportCell* c : line->Cells) {
                w.WidenedEdges.emplace_back(c->CellLeft, again ? earlier[2 * i].second : before[i].first);
                w.WidenedEdges.emplace_back(QelPixels(qint64(c->CellLeft) + c->CellWidth),
                                            again ? earlier[2 * i + 1].second : before[i].second);
                ++i;
            }
    }
    // With enough room each column got its full need, so nothing is left to shrink.
    if (wanted <= room) return;
    bool shrunk = false;
    for (TQelReportLine* line : std::as_const(w.Rows))
        for (TQelReportCell* c : std::as_const(line->Cells))
            if (figureWidth(*c) > c->CellWidth) {
                shrinkFigure(*c, pageNo, int(line->LineIndex) + 1);
                shrunk = true;
            }
    if (shrunk) w.RecalcLines();
}
