/*
 * Ties a report style to the rows of its page and keeps the registry of style classes. A band
 * pairs a captured row pointer with the address of the style's start-row field: UpdateBands
 * refreshes the fields from the rows, CheckBands validates them, and FindBand and GetBandLines
 * turn them into row ranges. BeginExecute prepares a generating run, which can then use the data
 * lookup, progress and abort helpers. Stored style ids lead back to objects through StyleClassOfId
 * and CreateStyleOfClass, both of which fall back to the label style.
 */
#include "qelstyle.h"

#include "qelcell.h"
#include "qelreport.h"
#include "qelstream.h"
#include "qeluibase.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/data/datalist.h"

#include <QCoreApplication>
#include <QElapsedTimer>

QEL_DEFINE_CLASS(TQelStyle, TQelObject)
QEL_DEFINE_CLASS(TQELStyleLabel, TQelStyle)

QelProgress::~QelProgress() = default;

TQelStyle::~TQelStyle() = default;

TQelReport* TQelStyle::Page() const
{
    // Gives nullptr both for a style without a page and for a page that is not a TQelReport, so
    // callers need one test for the two cases.
    return dynamic_cast<TQelReport*>(Report);
}

void TQelStyle::UpdateBands()
{
    // Only an empty list is built from the start-row fields. Once bands exist, the row pointers
    // lead and the fields follow; rebuilding after an insertion would capture the wrong rows.
    if (Bands.empty()) InitBands();
    // Runs backwards because erasing an item shifts the ones after it; the indexes still to be
    // visited stay valid.
    for (auto i = qsizetype(Bands.size()) - 1; i >= 0; --i) {
        TQelStyleBandItem& item = Bands.at(size_t(i));
        // Rows are matched by pointer: one captured at index 4 is found at 6 after two rows are
        // inserted above it, and 6 goes into the style's field.
        const qsizetype row = Report ? Report->Rows.indexOf(item.Line) : -1;
        if (item.Line && row >= 0) {
            *item.LineRef = qint32(row);
        } else {
            *item.LineRef = -1;
            Bands.erase(Bands.begin() + i);
        }
    }
    Invalidate();
}

bool TQelStyle::CheckBands(bool showError)
{
    // Without a page the row count is 0, so every start row fails the range test.
    const int rows = Report ? int(Report->Rows.size()) : 0;
    bool ok = !Bands.empty();
    for (size_t i = 0; ok && i < Bands.size(); ++i) {
        const qint32 start = *Bands.at(i).LineRef;
        if (start < 0 || start >= rows) ok = false;
        // Equal starts fail too: with starts 2, 5, 5 the second band would run from row 5 to row
        // 4.
        if (i > 0 && start <= *Bands.at(i - 1).LineRef) ok = false;
    }
    if (!ok && showError) MsgWarning(QString::fromUtf8("报表样式设置错误。"));
    return ok;
}

void TQelStyle::Invalidate()
{
    if (TQelReport* page = Page()) page->InvalidateRect({0, 0, page->MarginPixels[0], page->PageHeight});
}

void TQelStyle::Execute()
{
    ProgressShown = false;
    ProgressForm.reset();
}

bool TQelStyle::AddBand(const QString& name, qint32& startLine)
{
    // A start row off the page adds nothing. Otherwise the address of startLine is stored, so that
    // variable must live as long as the band.
    if (!Report || startLine < 0 || startLine >= Report->Rows.size()) return false;
    Bands.push_back({Report->Rows.at(startLine), &startLine, name});
    return true;
}

TQelReport* TQelStyle::BeginExecute()
{
    // The qualified name bypasses virtual dispatch; an overriding Execute that calls BeginExecute
    // would otherwise call itself without end.
    TQelStyle::Execute();
    TQelReport* page = Page();
    if (!page) return nullptr;
    if (Bands.empty()) InitBands();
    if (!CheckBands(true)) return nullptr;
    return page;
}

rpt::TQelDataItem* TQelStyle::OpenDataItem(const QString& name, const QString& missingWarning)
{
    rpt::TQelDataItem* item = FindDataItem(name);
    if (!item) {
        MsgWarning(missingWarning);
        return nullptr;
    }
    item->Reset();
    return item;
}

bool TQelStyle::FindBand(const QString& name, int& first, int& last) const
{
    first = 0;
    for (size_t i = 0; i < Bands.size(); ++i) {
        if (Bands.at(i).Name.compare(name, Qt::CaseInsensitive) != 0) continue;
        first = *Bands.at(i).LineRef;
        // Relies on the list being in row order: starts 0, 3 and 5 on a page of 8 rows give 0 to
        // 2, 3 to 4 and 5 to 7. When no name matches, last is left untouched.
        last = i + 1 < Bands.size() ? *Bands.at(i + 1).LineRef - 1 : int(Report->Rows.size()) - 1;
        return true;
    }
    return false;
}

bool TQelStyle::GetBandLines(const QString& name, QelBandRange& band) const
{
    band = {};
    int first = 0, last = 0;
    if (!FindBand(name, first, last)) return false;
    const int rows = int(Report->Rows.size());
    // The start fields may have changed since CheckBands ran, so both ends are tested before they
    // index the rows; on failure the band stays empty.
    if (first < 0 || first >= rows || last < 0 || last >= rows) return false;
    band = {Report->Rows.at(first), Report->Rows.at(last)};
    return true;
}

rpt::TQelDataList* TQelStyle::DataSets() const
{
    TQelReport* page = Page();
    return page ? &page->DataList() : nullptr;
}

rpt::TQelDataItem* TQelStyle::FindDataItem(const QString& name) const
{
    rpt::TQelDataList* list = DataSets();
    if (!list) return nullptr;
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetItem(i).DispName().compare(name, Qt::CaseInsensitive) == 0) return &list->GetItem(i);
    return nullptr;
}

bool TQelStyle::Aborted() const
{
    TQelReport* page = Page();
    return page && page->StopFlag;
}

void TQelStyle::ShowProgress()
{
    if (!ProgressWanted || ProgressShown || !Page()) return;
    ProgressForm = QelUi().NewProgress(*Page());
    // An interface may return no window; the flag then stays false and StepProgress never touches
    // the null pointer.
    ProgressShown = ProgressForm != nullptr;
}

void TQelStyle::StepProgress()
{
    if (ProgressShown) ProgressForm->StepPage();
    ProcessMessages();
}

void TQelStyle::HideProgress()
{
    ProgressForm.reset();
    ProgressShown = false;
}

void TQelStyle::ProcessMessages()
{
    if (!QCoreApplication::instance()) return;
    // Styles call this for every record, in microseconds; a round of events
    // costs more than a record. Events wait at most a few milliseconds.
    static thread_local QElapsedTimer since;
    // The first call on each thread finds the timer invalid and handles events at once. The timer
    // restarts after the round, so the 10 ms count from its end.
    if (since.isValid() && since.elapsed() < 10) return;
    QCoreApplication::processEvents();
    since.start();
}

qint32 TQelStyle::StyleId() const
{
    return StyleClassId(ClassName());
}

void TQELStylerManager::Add(const TQelClass& cls, const QString& name, QelStyleEditorFactory editor)
{
    // A repeated registration is ignored whole, including its new caption and editor.
    if (FindByClass(cls)) return;
    auto item = std::make_unique<TQELStylerItem>();
    item->StyleClass = &cls;
    item->StylerName = name;
    item->EditOr = std::move(editor);
    // Items are held by pointer, so those handed out by the Find methods survive growth of the
    // vector, until Clear.
    m_items.push_back(std::move(item));
}

TQELStylerItem* TQELStylerManager::FindByName(const QString& name)
{
    for (const auto& item : m_items)
        if (item->StylerName.compare(name, Qt::CaseInsensitive) == 0) return item.get();
    return nullptr;
}

TQELStylerItem& TQELStylerManager::ItemByName(const QString& name)
{
    if (TQELStylerItem* item = FindByName(name)) return *item;
    throw EQelError(QString::fromUtf8("数据列表参数错误！"));
}

TQELStylerItem* TQELStylerManager::FindByClass(const TQelClass& cls)
{
    for (const auto& item : m_items)
        if (item->StyleClass == &cls) return item.get();
    return nullptr;
}

TQELStylerManager& QelStylerManager()
{
    // Built on first use, so classes can register during static initialisation in whatever order
    // that happens.
    static TQELStylerManager manager;
    return manager;
}

void RegisterStyleClass(const TQelClass& cls, const QString& name)
{
    QelStylerManager().Add(cls, name.isEmpty() ? QString::fromLatin1(cls.ClassName()) : name);
}

void QelClearStyleClasses()
{
    QelStylerManager().Clear();
}

const TQelClass& StyleClassOfId(qint32 id)
{
    TQELStylerManager& m = QelStylerManager();
    for (int i = 0; i < m.Count(); ++i)
        if (StyleClassId(m.Items(i).StyleClass->ClassName()) == id) return *m.Items(i).StyleClass;
    return TQELStyleLabel::StaticClass();
}

TQelStyle* CreateStyleOfClass(const TQelClass& cls)
{
    if (cls.create && cls.InheritsFrom(TQelStyle::StaticClass())) {
        TQelObject* made = cls.create();
        // An object that turns out not to be a style is deleted and replaced by a label style, so
        // the result is never null.
        if (auto* style = dynamic_cast<TQelStyle*>(made)) return style;
        delete made;
    }
    return new TQELStyleLabel;
}
