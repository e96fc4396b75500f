#pragma once
// Where report styles meet the page: the style base with its template record,
// the label style (which has no record of its own) and the registry that maps
// a template's style class id to a class.

#include "qelobject.h"
#include "qelpagebase.h"

#include <QList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QIODevice;
class TQelReport;
namespace rpt {
class TQelDataList;
class TQelDataItem;
} // namespace rpt

// The generation progress window as the styles see it (the interface's
// NewProgress). Destroying it closes the window.
class QelProgress {
public:
    virtual ~QelProgress();
    // One more page done.
    virtual void StepPage() = 0;
};

// A band on the page: its first row as captured, the style's start-row field
// that follows it, and its name.
struct TQelStyleBandItem {
    TQelReportLine* Line = nullptr;
    qint32* LineRef = nullptr;
    QString Name;
};

class TQelStyle : public TQelObject {
    QEL_DECLARE_CLASS
public:
    TQelStyle() = default;
    ~TQelStyle() override;

    // The owning page; set when the page takes the style.
    TQelPageBase* Report = nullptr;
    TQelReport* Page() const;

    bool ProgressWanted = false;
    bool ProgressShown = false;
    std::unique_ptr<QelProgress> ProgressForm;
    std::vector<TQelStyleBandItem> Bands;

    // Adds the bands of the style's own start rows; true.
    virtual bool InitBands() { return true; }
    // True when there are bands, their start rows increase strictly and lie
    // on the page; otherwise false, with the warning "报表样式设置错误。"
    // when asked.
    virtual bool CheckBands(bool showError);
    virtual void Assign(TQelStyle&) { }
    // Repaints the band-name strip of a grid control showing the page.
    virtual void Invalidate();
    // Generates the prepared pages (the base style generates nothing).
    virtual void Execute();

    bool AddBand(const QString& name, qint32& startLine);
    // The common start of a generating Execute: the base step, then the page
    // with its bands built and checked; nullptr when there is nothing to do.
    TQelReport* BeginExecute();
    // The named data item, reset; nullptr after the warning when missing.
    rpt::TQelDataItem* OpenDataItem(const QString& name, const QString& missingWarning);
    // First and last row of the named band: to the row before the next band
    // of the list, or to the last row.
    bool FindBand(const QString& name, int& first, int& last) const;
    bool GetBandLines(const QString& name, QelBandRange& band) const;
    void ClearBands() { Bands.clear(); }
    rpt::TQelDataList* DataSets() const;
    bool Aborted() const;
    // The first data item whose display name equals the name (any case).
    rpt::TQelDataItem* FindDataItem(const QString& name) const;

    void ShowProgress();
    void StepProgress();
    void HideProgress();
    static void ProcessMessages();

    // The style's own record in the page record. Version tests use the
    // page's Version. Reading only reads fields: the page's rows do not exist
    // yet.
    virtual void SaveToStream(QIODevice&) { }
    virtual void LoadFromStream(QIODevice&) { }
    // Keeps start rows in step with inserted and deleted rows; bands whose
    // first row is gone are dropped. Called at the end of loading.
    virtual void UpdateBands();

    // The id written before the record: the byte sum of the class name.
    qint32 StyleId() const;
};

// The style of every new or cleared page and of unknown ids.
class TQELStyleLabel : public TQelStyle {
    QEL_DECLARE_CLASS
public:
    void Execute() override;
};

// The registered styles, in registration order (the chooser's order): the
// class, its caption and the factory of its settings dialog, which the
// designer fills in (a QObject it owns under the owner given).
using QelStyleEditorFactory = std::function<QObject*(QObject* owner)>;

struct TQELStylerItem {
    const TQelClass* StyleClass = nullptr;
    QString StylerName;
    QelStyleEditorFactory EditOr;
    // The chooser's working style of this class while it is open.
    std::unique_ptr<TQelStyle> Styler;
};

class TQELStylerManager {
public:
    // Appends an item; a class registered already keeps its item.
    void Add(const TQelClass& cls, const QString& name, QelStyleEditorFactory editor = {});
    int Count() const { return int(m_items.size()); }
    TQELStylerItem& Items(int index) { return *m_items.at(size_t(index)); }
    // By caption, any letter case; nullptr when absent.
    TQELStylerItem* FindByName(const QString& name);
    // As FindByName; absent raises "数据列表参数错误！".
    TQELStylerItem& ItemByName(const QString& name);
    TQELStylerItem* FindByClass(const TQelClass& cls);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TQELStylerItem>> m_items;
};

TQELStylerManager& QelStylerManager();

// Shorthands over the registry; the caption defaults to the class name.
void RegisterStyleClass(const TQelClass& cls, const QString& name = QString());
void QelClearStyleClasses();

// The registered class whose StyleClassId is the id; the label style when
// none is.
const TQelClass& StyleClassOfId(qint32 id);
// A new style of the class (the label style when the class makes no style).
TQelStyle* CreateStyleOfClass(const TQelClass& cls);
