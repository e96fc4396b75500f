#include "qelstylework.h"

#include "report/model/qelcell.h"


std::unique_ptr<TQelReport> QelNewWorkPage(TQelReport& page, bool asTemplate)
{
    auto work = std::make_unique<TQelReport>();
    if (asTemplate) work->TemplatePage = &page;
    work->ShareDataOf(page);
    QelRestartWorkPage(*work, page);
    return work;
}

void QelRestartWorkPage(TQelReport& work, TQelReport& page)
{
    work.SetState(0);
    work.CopyFrom(page, false);
    work.SetState(psPreparing);
}

int QelPrintableBottom(const TQelReport& work)
{
    return work.PageHeight - work.MarginPixels[3];
}

int QelLastBottom(const TQelReport& work)
{
    if (work.Rows.isEmpty()) return work.MarginPixels[1];
    const TQelReportLine* last = work.Rows.last();
    return last->Top + last->GetHeight();
}

void QelWritePage(std::unique_ptr<TQelReport>& work, TQelReport& target)
{
    work->CalcObjects();
    // The finished page goes to the store as it is; the work goes on on an
    // empty page the style restarts from the template.
    auto next = std::make_unique<TQelReport>();
    next->TemplatePage = work->TemplatePage;
    next->ShareDataOf(*work);
    next->SetState(work->State);
    work->TemplatePage = nullptr; // as a page read from its record
    target.PreparedPages.append(std::move(work));
    work = std::move(next);
}

int QelRowsHeight(const QList<TQelReportLine*>& rows)
{
    if (rows.isEmpty()) return 0;
    return rows.last()->Top + rows.last()->GetHeight() - rows.first()->Top + 1;
}

void QelWriteLastPage(std::unique_ptr<TQelReport>& w, TQelReport& target, QList<TQelReportLine*>& footRows,
                      int bottom)
{
    TQelReport& work = *w;
    std::unique_ptr<TQelReport> footPage;
    if (!footRows.isEmpty()) {
        if (QelLastBottom(work) + QelRowsHeight(footRows) > bottom) {
            footPage = std::make_unique<TQelReport>();
            footPage->ShareDataOf(target);
            footPage->SetState(psPreparing);
            footPage->AppendLines(footRows);
            footPage->RecalcLines();
            footPage->CalcAll();
            footPage->RecalcLines();
        } else {
            const QelBandRange foot{footRows.first(), footRows.last()};
            work.AppendLines(footRows);
            work.RecalcLines();
            work.CalcBand(foot);
            work.RecalcLines();
        }
    }
    QelWritePage(w, target);
    if (footPage) target.PreparedPages.append(std::move(footPage));
}
