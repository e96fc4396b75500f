#pragma once
// Export filters: the page loop over a generated report's prepared pages
// with its hooks, page range and progress window, and the filter registry.

#include "report/model/qelobject.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class TQelReport;
class TQelReportCell;

// The progress window of an export; disables the window that was active
// while it is open and enables it again however it closes.
class TQelExportProgrForm : public QDialog {
public:
    // Not a child of the owner, which it disables while open.
    explicit TQelExportProgrForm(QWidget* owner);
    ~TQelExportProgrForm() override;

    void Start(int totalPages, bool* aborted);
    void ShowPage(int pageNo, int rowCount);
    void ShowRow(int rowNo);
    void AddCount(int n);

    QLabel* Label1;
    QLabel* CntLab;
    QProgressBar* PrgBarPg;
    QProgressBar* PrgBarAll;
    QPushButton* BitBtn1;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void enableOwner();
    // True at most every few tens of milliseconds: the rows are drawn and
    // let events through only then.
    bool due();
    void showBars(int rowNo);
    QPointer<QWidget> m_owner;
    qint64 m_drawnAt = -1; // when the window was last drawn, in coarse milliseconds
    bool* m_aborted = nullptr;
    int m_total = 0;
    int m_count = 0;
    int m_pageNo = 0, m_pageRows = 0;
};

class TQelExport {
public:
    explicit TQelExport(TQelReport* report);
    virtual ~TQelExport();
    TQelExport(const TQelExport&) = delete;
    TQelExport& operator=(const TQelExport&) = delete;

    virtual QString GetDefaultExt() const { return QStringLiteral(".qelr"); }
    // Runs the page loop. A hook's error ends it and reaches the caller; the
    // progress window is closed first.
    virtual void Execute(const QString& fileName);

    virtual void BeginExport() { }
    virtual void EndExport() { }
    virtual void BeginPage(TQelReport& page) { Q_UNUSED(page) }
    virtual void EndPage(TQelReport& page) { Q_UNUSED(page) }
    virtual void ExportCell(int rowIndex, TQelReportCell& cell)
    {
        Q_UNUSED(rowIndex)
        Q_UNUSED(cell)
    }
    virtual void ExportText(const TQelRect& textRect, int x, TQelReportCell& cell, const QString& text, int y)
    {
        Q_UNUSED(textRect)
        Q_UNUSED(x)
        Q_UNUSED(cell)
        Q_UNUSED(text)
        Q_UNUSED(y)
    }

    int ExportPageCount() const;
    void ShowProgress(int totalPages);
    void ProgressPage(int pageNo, int rowCount);
    void ProgressLine(int rowNo);
    void ProgressStep(int count);
    void HideProgress();
    TQelExportProgrForm* ProgressWindow() const { return m_progress; }

    TQelReport* Report;
    int PagesDone = 0;
    int RowsDone = 0;
    bool Aborted = false;
    QString FileName;
    bool RowProgress = true;
    // Whether ExportText is called for each cell (its place is measured).
    bool WantsText = false;
    bool ProgressShown = false;
    QString Caption;
    int RangeFrom = -1, RangeTo = -1;

    // Called after each page's EndPage (tests press "中止" here).
    std::function<void(int pagesDone)> AfterPage;

private:
    QPointer<TQelExportProgrForm> m_progress;
};

using TQelExportClass = std::function<std::unique_ptr<TQelExport>(TQelReport* report)>;

struct TQELExportItem {
    QString Expla;
    QString ExtName;
    TQelExportClass Class;
};

class TQELExportManager {
public:
    // Appends; a mask already registered replaces its item.
    void RegisterExport(const QString& description, const QString& mask, TQelExportClass cls);
    int Count() const { return int(m_items.size()); }
    const TQELExportItem& GetItem(int index) const { return m_items.at(index); }
    const TQELExportItem* FindByMask(const QString& mask) const;
    // Raises EQelError "数据列表参数错误！" for an unknown mask.
    const TQELExportItem& ItemByMask(const QString& mask) const;

private:
    QList<TQELExportItem> m_items;
};

TQELExportManager& QelExportManager();
