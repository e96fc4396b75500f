// The label style: the page calculated once and cut into pages by height.
// Style registration.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/common/qelerror.h"
#include "report/model/qelcell.h"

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

} // namespace

void TQELStyleLabel::Execute()
{
    TQelStyle::Execute();
    TQelReport* page = Page();
    if (!page) return;
    std::unique_ptr<TQelReport> w = QelNewWorkPage(*page, true);
    w->CalcAll();
    TQelReport carrier;
    carrier.CopyFrom(*page, false);
    const int bottom = QelPrintableBottom(*w);
    const int room = bottom - w->MarginPixels[1];
    int rowsBefore = 0; // rows of the form on the pages before
    // A page ends before each row that passes the printable bottom, the
    // last row too; a row taller than a page by itself goes on over pages
    // line by line.
    for (;;) {
        const int n = int(w->Rows.size());
        int f = 0;
        while (f < n && qint64(w->Rows.at(f)->Top) + w->Rows.at(f)->GetHeight() <= bottom)
            ++f;
        if (f == n) break;
        if (f == 0) {
            if (!QelSplitRow(*w, 0, room))
                throw EQelError(QString::fromUtf8("标签报表第%1行高%2像素，超出纸张可打印的高度%3像素，无法打印!")
                                    .arg(rowsBefore + 1)
                                    .arg(w->Rows.at(0)->GetHeight())
                                    .arg(room));
            continue;
        }
        QList<TQelReportLine*> cut;
        w->ExtractLines(0, f - 1, cut);
        rowsBefore += f;
        carrier.FreeLines();
        carrier.AppendLines(cut);
        carrier.RecalcLines();
        appendRecord(*page, carrier);
        if (Aborted()) return;
    }
    if (!w->IsEmpty()) {
        w->SetState(0);
        appendRecord(*page, *w);
    }
}
