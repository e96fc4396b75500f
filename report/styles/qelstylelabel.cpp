// The label style: the page calculated once and cut into pages by height.
// Style registration.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/model/qelcell.h"

void QelRegisterStyles()
{
    RegisterStyleClass(TQELStylerList::StaticClass(), QString::fromUtf8("清单报表"));
    RegisterStyleClass(TQELStyleLabel::StaticClass(), QString::fromUtf8("标签报表"));
    RegisterStyleClass(TQELStyleGroup::StaticClass(), QString::fromUtf8("分组报表"));
    RegisterStyleClass(TQELStyleCross::StaticClass(), QString::fromUtf8("交叉报表"));
    RegisterStyleClass(TQELStylerMD::StaticClass(), QString::fromUtf8("主细报表"));
}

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
    for (;;) {
        QList<TQelReportLine*> cut;
        const int n = int(w->Rows.size());
        // The first row that does not fit; rows 0 and n - 1 are not tested.
        int f = 1;
        while (f < n - 1 && qint64(w->Rows.at(f)->Top) + w->Rows.at(f)->GetHeight() <= bottom)
            ++f;
        if (f > 1 && f < n - 1) w->ExtractLines(0, f - 1, cut);
        if (cut.isEmpty()) break;
        carrier.FreeLines();
        carrier.AppendLines(cut);
        carrier.RecalcLines();
        page->PreparedPages.append(QelPageRecord(carrier));
    }
    if (!w->IsEmpty()) {
        w->SetState(0);
        page->PreparedPages.append(QelPageRecord(*w));
    }
}
