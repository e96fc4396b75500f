// The label style: the page calculated once and cut into pages by height.
// Style registration.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/model/qelcell.h"

#include <QBuffer>
#include <QSet>
#include <optional>

void QelRegisterStyles()
{
    RegisterStyleClass(TQELStylerList::StaticClass(), QString::fromUtf8("清单报表"));
    RegisterStyleClass(TQELStyleLabel::StaticClass(), QString::fromUtf8("标签报表"));
    RegisterStyleClass(TQELStyleGroup::StaticClass(), QString::fromUtf8("分组报表"));
    RegisterStyleClass(TQELStyleCross::StaticClass(), QString::fromUtf8("交叉报表"));
    RegisterStyleClass(TQELStylerMD::StaticClass(), QString::fromUtf8("主细报表"));
}

namespace {

constexpr int kRowsARun = 64;

QString tooTallText(int row, qint64 height, int room)
{
    return QString::fromUtf8("标签报表第%1行高%2像素，超出纸张可打印的高度%3像素，无法打印!").arg(row).arg(height).arg(room);
}

// The first of rows 0 .. f - 1 that holds a merge going on below row f - 1;
// f when none does. A page never ends inside a merge.
int firstRowOfCutMerge(const TQelReport& w, int f)
{
    QSet<const TQelReportLine*> above;
    for (int r = 0; r < f; ++r)
        for (const TQelReportCell* c : std::as_const(w.Rows.at(r)->Cells))
            for (const TQelReportCell* m : std::as_const(c->Merged)) {
                if (above.isEmpty())
                    for (int i = 0; i < f; ++i)
                        above.insert(w.Rows.at(i));
                if (!above.contains(m->Line)) return r;
            }
    return f;
}

// The height of rows 0 to the lowest row of the merges starting in row 0.
qint64 mergedHeight(const TQelReport& w)
{
    QSet<const TQelReportLine*> lines;
    for (const TQelReportCell* c : std::as_const(w.Rows.at(0)->Cells))
        for (const TQelReportCell* m : std::as_const(c->Merged))
            lines.insert(m->Line);
    qint64 height = 0;
    for (int r = 0; r < w.Rows.size() && !lines.isEmpty(); ++r) {
        height += w.Rows.at(r)->GetHeight();
        lines.remove(w.Rows.at(r));
    }
    return height;
}

} // namespace

// The template's rows, copied a run at a time through their record as the
// whole page is copied, on pages of their own (a row's record holds nothing
// of its page's settings): a run never ends inside a merge.
class TemplateRows {
public:
    explicit TemplateRows(TQelReport& page) : m_page(page) { }
    bool done() const { return m_next >= m_page.Rows.size(); }
    // Appends copies of at least `count` further rows (fewer at the end).
    void appendTo(TQelReport& work, int count)
    {
        const int n = int(m_page.Rows.size());
        int to = std::min(m_next + count, n) - 1;
        for (int r = m_next; r <= to; ++r)
            for (const TQelReportCell* c : std::as_const(m_page.Rows.at(r)->Cells)) {
                const TQelReportCell* master = c->Master ? c->Master : c;
                for (const TQelReportCell* m : std::as_const(master->Merged))
                    to = std::max(to, rowOf(m));
                to = std::max(to, rowOf(master));
            }
        QList<TQelReportLine*> lines = m_page.Rows.mid(m_next, to - m_next + 1);
        for (TQelReportLine* line : std::as_const(lines))
            line->Page = &m_slice;
        m_slice.Rows = lines;
        // One record buffer for every run: its memory is taken once.
        m_record.resize(0);
        QBuffer out(&m_record);
        out.open(QIODevice::WriteOnly);
        try {
            m_slice.SaveToStream(out);
        } catch (...) {
            putBack(lines);
            throw;
        }
        putBack(lines);
        out.close();
        QBuffer in(&m_record);
        in.open(QIODevice::ReadOnly);
        m_copy.LoadFromStream(in);
        QList<TQelReportLine*> copies;
        m_copy.ExtractLines(0, int(m_copy.Rows.size()) - 1, copies, false);
        work.AppendLines(copies);
        m_next = to + 1;
    }

private:
    void putBack(const QList<TQelReportLine*>& lines)
    {
        m_slice.Rows.clear();
        for (TQelReportLine* line : lines)
            line->Page = &m_page;
    }
    int rowOf(const TQelReportCell* cell) const
    {
        const TQelReportLine* line = cell->Line;
        if (!line) return m_next;
        const int i = line->LineIndex;
        if (i >= 0 && i < m_page.Rows.size() && m_page.Rows.at(i) == line) return i;
        return int(m_page.Rows.indexOf(const_cast<TQelReportLine*>(line)));
    }
    TQelReport& m_page;
    TQelReport m_slice, m_copy;
    QByteArray m_record;
    int m_next = 0;
};

void TQELStyleLabel::Execute()
{
    TQelStyle::Execute();
    TQelReport* page = Page();
    if (!page) return;
    // The page script runs once every row is calculated, and may change the
    // paper the rows are cut to; a sub-report lays out again the rows after
    // its own. With either the form is copied and calculated whole before it
    // is cut; otherwise a run of rows at a time, as the pages need them, so
    // that a form of many rows is never held twice.
    const bool whole = !QelTrim(QelLinesJoined(page->PageScript)).isEmpty() || !page->SubPages.isEmpty();
    std::unique_ptr<TQelReport> w = QelNewWorkPage(*page, true, whole);
    std::optional<TemplateRows> source;
    if (whole)
        w->CalcAll();
    else
        source.emplace(*page);
    // Until the first page is cut off, the rows stand where the template put
    // them; then they are laid out once, and each page after is measured from
    // its first row down without laying out the rest again.
    bool laidOut = false;
    auto more = [&] {
        const int first = int(w->Rows.size());
        source->appendTo(*w, kRowsARun);
        w->CalcLines(first, int(w->Rows.size()) - 1);
        // Rows after the first cut are laid out as the rows left at it were.
        if (laidOut) w->UpdateLines(first, int(w->Rows.size()) - 1);
    };
    // Each cut page is the form without its rows, given the rows cut.
    const QByteArray form = page->CopyRecord(false, false);
    std::unique_ptr<TQelReport> single; // a row taller than a page is split here
    const int bottom = QelPrintableBottom(*w);
    const int top = w->MarginPixels[1];
    const int room = bottom - top;
    int rowsBefore = 0; // rows of the form on the pages before
    // A page ends before each row that passes the printable bottom, the
    // last row too; a row taller than a page by itself goes on over pages
    // line by line.
    for (;;) {
        int n = int(w->Rows.size());
        int f = 0;
        for (qint64 y = top;;) {
            if (!laidOut) {
                while (f < n && qint64(w->Rows.at(f)->Top) + w->Rows.at(f)->GetHeight() <= bottom)
                    ++f;
            } else {
                for (; f < n && y + w->Rows.at(f)->GetHeight() <= bottom; ++f)
                    y += w->Rows.at(f)->GetHeight();
            }
            if (f < n || !source || source->done()) break;
            more();
            n = int(w->Rows.size());
        }
        if (f == n) break;
        if (f > 0) {
            f = firstRowOfCutMerge(*w, f);
            if (f == 0) throw EQelError(tooTallText(rowsBefore + 1, mergedHeight(*w), room));
        }
        if (f == 0) {
            if (!laidOut) w->RecalcLines();
            laidOut = true;
            if (!single) single = QelNewWorkPage(*page, true, false);
            QList<TQelReportLine*> row;
            w->ExtractLines(0, 0, row, false);
            single->AppendLines(row);
            single->RecalcLines();
            if (!QelSplitRow(*single, 0, room))
                throw EQelError(tooTallText(rowsBefore + 1, single->Rows.at(0)->GetHeight(), room));
            QList<TQelReportLine*> parts;
            single->ExtractLines(0, int(single->Rows.size()) - 1, parts, false);
            for (qsizetype i = parts.size() - 1; i >= 0; --i) {
                parts.at(i)->Page = w.get();
                w->Rows.prepend(parts.at(i));
            }
            continue;
        }
        QList<TQelReportLine*> cut;
        w->ExtractLines(0, f - 1, cut, !laidOut);
        laidOut = true;
        rowsBefore += f;
        auto carrier = std::make_unique<TQelReport>();
        carrier->CopyFromRecord(form);
        carrier->AppendLines(cut);
        carrier->RecalcLines();
        QelAppendPage(*page, std::move(carrier), false);
        if (Aborted()) return;
    }
    if (source) w->CalcObjects();
    if (!w->IsEmpty()) {
        if (laidOut) w->RecalcLines();
        w->SetState(0);
        w->TemplatePage = nullptr; // as a page read from its record
        QelAppendPage(*page, std::move(w), false);
    }
}
