// The label style: the page calculated once and cut into pages by height.
// Style registration.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/common/qelerror.h"
#include "report/model/qelcell.h"

#include <QSet>

void QelRegisterStyles()
{
    RegisterStyleClass(TQELStylerList::StaticClass(), QString::fromUtf8("清单报表"));
    RegisterStyleClass(TQELStyleLabel::StaticClass(), QString::fromUtf8("标签报表"));
    RegisterStyleClass(TQELStyleGroup::StaticClass(), QString::fromUtf8("分组报表"));
    RegisterStyleClass(TQELStyleCross::StaticClass(), QString::fromUtf8("交叉报表"));
    RegisterStyleClass(TQELStylerMD::StaticClass(), QString::fromUtf8("主细报表"));
}

namespace {

void appendRecord(TQelReport& target, TQelReport& page)
{
    if (!target.PreparingIntoCell) QelKeepFiguresOnPaper(page, target.PreparedPages.size() + 1);
    std::shared_ptr<const QelPagePlace> place = QelOwnPlace(page);
    target.PreparedPages.append(QelPageRecord(page));
    target.PreparedPages.setOwnPlace(target.PreparedPages.size() - 1, std::move(place));
}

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

void TQELStyleLabel::Execute()
{
    TQelStyle::Execute();
    TQelReport* page = Page();
    if (!page) return;
    std::unique_ptr<TQelReport> w = QelNewWorkPage(*page, true);
    w->CalcAll();
    // The form's rows are many; the carrier's are replaced page by page.
    TQelReport carrier;
    carrier.CopyFrom(*page, false, false);
    std::unique_ptr<TQelReport> single; // a row taller than a page is split here
    const int bottom = QelPrintableBottom(*w);
    const int top = w->MarginPixels[1];
    const int room = bottom - top;
    int rowsBefore = 0; // rows of the form on the pages before
    // Until the first page is cut off, the rows stand where the template put
    // them; then they are laid out once, and each page after is measured from
    // its first row down without laying out the rest again.
    bool laidOut = false;
    // A page ends before each row that passes the printable bottom, the
    // last row too; a row taller than a page by itself goes on over pages
    // line by line.
    for (;;) {
        const int n = int(w->Rows.size());
        int f = 0;
        if (!laidOut) {
            while (f < n && qint64(w->Rows.at(f)->Top) + w->Rows.at(f)->GetHeight() <= bottom)
                ++f;
        } else {
            for (qint64 y = top; f < n && y + w->Rows.at(f)->GetHeight() <= bottom; ++f)
                y += w->Rows.at(f)->GetHeight();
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
        carrier.FreeLines();
        carrier.AppendLines(cut);
        carrier.RecalcLines();
        appendRecord(*page, carrier);
        if (Aborted()) return;
    }
    if (!w->IsEmpty()) {
        if (laidOut) w->RecalcLines();
        w->SetState(0);
        appendRecord(*page, *w);
    }
}
