// Report preparation: dialog pages, generation by the page's style, report
// sub-pages, columns, the second pass, the paper height of the last page
// and the header and footer copies.

#include "qelstylework.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/expr/environment.h"
#include "report/model/qelcell.h"

#include <QBuffer>
#include <cmath>

namespace {

// Counts the PrepareGuards alive in the process. A report whose sub-page is being prepared stands
// at 2, and the count is back at 0 when the outermost guard goes.
int& generationDepth()
{
    static int depth = 0;
    return depth;
}

// Saves the run state and the template; puts both back when it goes, also
// when generation fails.
class PrepareGuard {
public:
    // The globals and the state are copied before the body runs, so a guard has to be built before
    // Prepare changes any of them. The count rises last: when saving throws, no destructor runs,
    // and a count raised earlier would leave Generating() true for good.
    explicit PrepareGuard(TQelReport& report)
        : m_report(report), m_state(report.State), m_curReport(rpt::CurReport), m_curPage(rpt::CurPage),
          m_curCell(rpt::CurCell), m_getValue(rpt::GlobalParser().OnGetValue),
          m_function(rpt::GlobalParser().OnFunction), m_printMode(QelPrintMode)
    {
        QBuffer out(&m_template);
        out.open(QIODevice::WriteOnly);
        if (!report.SaveToStream(out)) throw EQelError(QString::fromUtf8("报表模板无法保存"));
        ++generationDepth();
    }
    // The template is loaded first and the state set after it, so the saved state is what remains
    // whatever the load did to it. An exception must not leave a destructor, hence the catch
    // around the load.
    ~PrepareGuard()
    {
        --generationDepth();
        try {
            QBuffer in(&m_template);
            in.open(QIODevice::ReadOnly);
            m_report.LoadFromStream(in);
        } catch (const std::exception&) {
            // The saved template was written by this process: it reads.
        }
        m_report.SetState(m_state);
        rpt::CurReport = m_curReport;
        rpt::CurPage = m_curPage;
        rpt::CurCell = m_curCell;
        rpt::GlobalParser().OnGetValue = m_getValue;
        rpt::GlobalParser().OnFunction = m_function;
        QelPrintMode = m_printMode;
    }
    PrepareGuard(const PrepareGuard&) = delete;
    PrepareGuard& operator=(const PrepareGuard&) = delete;

private:
    TQelReport& m_report;
    QByteArray m_template;
    int m_state;
    rpt::QelReportHost* m_curReport;
    rpt::QelPageHost* m_curPage;
    rpt::QelScriptObject* m_curCell;
    rpt::TGetPValueEvent m_getValue;
    rpt::TFunctionEvent m_function;
    bool m_printMode;
};

// Switches the datasets' controls off for its lifetime.
class ControlsOff {
public:
    explicit ControlsOff(TQelReport& r) : m_report(r) { r.SetControlsEnabled(false); }
    ~ControlsOff() { m_report.SetControlsEnabled(true); }

private:
    TQelReport& m_report;
};

// QBuffer takes a pointer to a non-const array, so the record is read through a local copy, which
// shares its bytes.
void loadRecord(TQelReport& page, const QByteArray& record)
{
    QByteArray bytes = record;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    page.LoadFromStream(in);
}

} // namespace

// Empty until a caller assigns a runner through the returned reference. The runner returns true
// when the user cancels.
QelDialogRunner& QelDialogHook()
{
    static QelDialogRunner hook;
    return hook;
}

// True while any report in the process is being prepared, not just this one.
bool TQelReport::Generating() const
{
    return generationDepth() > 0;
}

void TQelReport::Prepare()
{
    // Only a report without a parent is refused. Sub-pages are prepared from DoPrepare while the
    // root's guard already holds the count at 1, and they must pass.
    if (!Parent && Generating()) throw EQelError(QString::fromUtf8("报表正在生成，请稍候。"));
    PrepareGuard guard(*this);
    rpt::CurReport = this;
    SetState(State | psPreparing);
    QelPrintMode = true;
    AttachParser();

    CancelFlag = 0;
    bool cancelled = false;
    if (!Parent)
        for (TQelPageBase* sub : std::as_const(SubPages)) {
            auto* page = dynamic_cast<TQelReport*>(sub);
            if (!page || page->Type != ptDialog) continue;
            page->RunDialog();
            if (page->CancelFlag || CancelFlag) {
                cancelled = true;
                break;
            }
        }
    // Every dialog page is closed, also after a cancel, so that DialogDone is 0 again before the
    // early return below.
    for (TQelPageBase* sub : std::as_const(SubPages))
        if (auto* page = dynamic_cast<TQelReport*>(sub); page && page->Type == ptDialog) page->CloseDialog();
    if (cancelled) return;
    DataList().RemoveTempItems();
    DoPrepare();
}

// A report page only has its scripts compiled here. Any other page is shown through the hook, or
// just runs its script when there is no hook or the page is not visible; ModalResult 2 then counts
// as cancel.
void TQelReport::RunDialog()
{
    if (State & psSecondPass) return;
    if (Type == ptReport) {
        CompileScripts();
        return;
    }
    rpt::CurPage = &PageHost();
    ModalResult = 0;
    bool cancel = false;
    if (QelDialogHook() && Visible)
        cancel = QelDialogHook()(*this);
    else {
        RunPageScript();
        cancel = ModalResult == 2;
    }
    if (cancel) {
        CancelFlag = 1;
        // The flag is set on the root as well, since the loop in Prepare checks both the page's
        // flag and its own.
        if (TQelReport* root = Root()) root->CancelFlag = 1;
    }
    DialogDone = 1;
}

void TQelReport::CloseDialog()
{
    if (State & psSecondPass) return;
    DialogDone = 0;
}

void TQelReport::DoPrepare()
{
    if (Type == ptDialog) return;
    RunDialog();
    for (TQelPageBase* sub : std::as_const(SubPages))
        if (auto* page = dynamic_cast<TQelReport*>(sub); page && page->Type == ptReport) page->RunDialog();
    if (BeforePrepare) BeforePrepare(this);
    // Without a style no page is generated and the earlier pages are not cleared, yet AfterPrepare
    // still fires.
    if (!Style) {
        if (AfterPrepare) AfterPrepare(this);
        return;
    }
    ClearPreparedPages();
    StopFlag = 0;
    CancelFlag = 0;
    {
        ControlsOff off(*this);
        rpt::CurCell = nullptr;
        try {
            // Paper and margins that leave nothing to print on would make
            // every page without room for a row.
            if (!Parent)
                if (const QString fault = QelPaperFault(*this); !fault.isEmpty()) throw EQelError(fault);
            Style->Execute();
            for (TQelPageBase* sub : std::as_const(SubPages)) {
                auto* page = dynamic_cast<TQelReport*>(sub);
                if (!page || page->Type != ptReport) continue;
                // Runs the whole preparation for the sub-page under its own guard. Its finished
                // pages are then appended behind those already here, in the order of SubPages.
                page->Prepare();
                PreparedPages.takeAll(page->PreparedPages);
                page->ClearPreparedPages();
            }
        } catch (const std::exception& e) {
            // The error is shown and not passed on, so pages added before it still go through the
            // steps below and get their headers and footers.
            Style->HideProgress();
            MsgInfo(QString::fromUtf8("生成报表出错!\r\n具体信息:") + QString::fromUtf8(e.what()));
        }
        Style->HideProgress();
        // Columns are joined before the second pass so that PageCount is the number of sheets, not
        // of single columns.
        MergeColumns();
        if (TwoPass && !PreparedPages.isEmpty()) {
            SetState(psPreparing | psSecondPass);
            rpt::TQELGlobalVar& globals = rpt::QelGlobalVar();
            globals.PageCount = PreparedPages.size();
            for (int i = 0; i < PreparedPages.size(); ++i) {
                globals.PageNo = i + 1;
                // A page still held as an object is recalculated in place and gets its state back.
                // Otherwise its record is loaded into a scratch report, recalculated and written
                // back.
                if (TQelReport* kept = PreparedPages.object(i)) {
                    const int state = kept->State;
                    kept->ShareDataOf(*this);
                    kept->SetState(psPreparing | psSecondPass);
                    kept->CalcAll();
                    kept->SetState(state);
                    continue;
                }
                TQelReport scratch;
                scratch.ShareDataOf(*this);
                scratch.SetState(psPreparing | psSecondPass);
                loadRecord(scratch, PreparedPages.at(i));
                scratch.CalcAll();
                PreparedPages.replace(i, QelPageRecord(scratch));
            }
            globals.Reset();
            SetState(0);
        }
        if (AutoPaperHeight && !PreparedPages.isEmpty()) {
            const int last = PreparedPages.size() - 1;
            if (TQelReport* kept = PreparedPages.object(last)) {
                const int state = kept->State;
                kept->SetState(psPreparing);
                kept->FitPaperHeight();
                kept->SetState(state);
            } else {
            TQelReport scratch;
            scratch.SetState(psPreparing);
            loadRecord(scratch, PreparedPages.at(last));
            scratch.FitPaperHeight();
            PreparedPages.replace(last, QelPageRecord(scratch));
            }
        }
    }
    // Counted after merging and after the sub-pages' pages were taken over, so numbering runs
    // through the whole result, with one header and one footer for each page.
    const int n = PreparedPages.size();
    for (int i = 0; i < n; ++i) {
        TQelPgHeadFoot header(this), footer(this);
        header.AssignPageCopy(Header, i + 1, n);
        footer.AssignPageCopy(Footer, i + 1, n);
        PageHeaders.append(header);
        PageFooters.append(footer);
    }
    if (AfterPrepare) AfterPrepare(this);
}

// Joins each run of Columns pages into its first page. With Columns 2 and 5 pages, pages 1 and 2
// join, then 3 and 4, and the fifth stays alone: 3 pages remain.
void TQelReport::MergeColumns()
{
    if (Columns < 2 || PreparedPages.isEmpty()) return;
    for (int first = 0; first < PreparedPages.size(); ++first) {
        // The sum is made in 64 bits because a very large Columns would overflow an int.
        const int last = int(std::min<qint64>(qint64(first) + Columns, PreparedPages.size())) - 1;
        if (last == first) continue;
        TQelReport joined;
        joined.SetState(psPreparing);
        loadRecord(joined, PreparedPages.at(first));
        for (int i = first + 1; i <= last; ++i) {
            TQelReport next;
            next.SetState(psPreparing);
            loadRecord(next, PreparedPages.at(i));
            joined.AppendColumn(next);
        }
        PreparedPages.replace(first, QelPageRecord(joined));
        // Removed from the back, so the indexes of the pages still to go do not shift.
        for (int i = last; i > first; --i)
            PreparedPages.removeAt(i);
    }
}

// Only ever shortens the paper: a page whose content needs the full height or more is left as it
// is.
void TQelReport::FitPaperHeight()
{
    if (!AutoPaperHeight || Rows.isEmpty()) return;
    const int needed = QelLastBottom(*this) + MarginPixels[3] + 10;
    if (needed >= PageHeight) return;
    // Pixels to tenths of a millimetre, rounded to the nearest. At 96 pixels per inch, 500 pixels
    // give 1322.9, so 1323.
    const qint32 height = qint32(std::trunc(double(needed) / QelPixelsPerInch * 254 + 0.5));
    SetPaper(256, PaperWidth, height, Orientation, Bin);
}
