#pragma once
// The preview: a scroll box showing prepared pages one at a time in a
// read-only grid control, following a generation that may still be adding
// pages, and the preview window with its tool bar.

#include <QDialog>
#include <QScrollArea>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolBar;
class QToolButton;
class TQelPageList;
class TQelReport;
class TQelReportCtrl;
class TQelGenerationFeed;

// A generation as a preview follows it. The generator appends page records
// to the page list it gives the preview and reports each step to the feed
// it was given; the preview asks it to stop. Generation is not re-entrant:
// a preview never starts one and never goes away while one it follows runs.
class TQelGeneration {
public:
    virtual ~TQelGeneration() = default;
    // True from the start until the last page is written or a stop took hold.
    virtual bool Generating() const = 0;
    // Asks the generator to stop after the page being written; it still
    // reports GenerationEnded when it has stopped. The pages made stay.
    virtual void RequestStop() = 0;
    // Where the generator reports; none detaches.
    virtual void SetFeed(TQelGenerationFeed* feed) = 0;
};

// What the generator tells the preview following it. Both are called on the
// GUI thread from inside the generation, which lets the message loop run
// after every page.
class TQelGenerationFeed {
public:
    virtual ~TQelGenerationFeed() = default;
    // Pages were appended to the page list.
    virtual void PagesAppended() = 0;
    // Generation is over: all pages made, or stopped. The generator is
    // forgotten: it is not called again.
    virtual void GenerationEnded() = 0;
};

class TQelPreview : public QScrollArea, public TQelGenerationFeed {
    Q_OBJECT
public:
    explicit TQelPreview(QWidget* parent = nullptr);
    ~TQelPreview() override;

    // Shows the report's prepared pages from the list; with a running
    // generation, pages are shown as they come. None goes back to the empty
    // state with the control hidden. Neither the list nor the generation is
    // owned; both must outlive the showing (or the generation its end).
    void ShowReport(TQelReport* report, TQelPageList* pages, TQelGeneration* generation = nullptr);
    TQelReport* Report() const { return m_report; }
    TQelPageList* Pages() const { return m_pages; }
    TQelReportCtrl* Control() const { return m_ctrl; }
    bool Generating() const;

    // Pages count from 1; the current page is -1 before the first is shown.
    int CurrentPage() const { return m_current; }
    int PageCount() const { return m_count; }
    // For 1 <= page <= the count: loads it into the control keeping the zoom.
    bool ShowPage(int page);
    void NextPage() { ShowPage(m_current + 1); }
    void PriorPage() { ShowPage(m_current - 1); }
    void FirstPage() { ShowPage(1); }
    void LastPage() { ShowPage(m_count); }

    int GetZoom() const;
    void SetZoom(int percent);
    // Zooms so that the page height fits the box; a page that already fits
    // at 100% or more keeps its zoom.
    void FitPageHeight();

    // Asks a running generation to stop and a running print job to cancel.
    void Stop();
    // The page setup of the page shown, without its options; on OK the
    // paper, orientation and margins go to the report, which prints them,
    // and either the pages are made again for it (OnPaperChanged) or they go
    // to every prepared page. False when cancelled.
    bool PageSetup();
    // Columns that lie beyond the paper's width after the page setup changed
    // the paper: the most on one page. Printing asks first when there are any.
    int ColumnsBeyondPaper() const { return m_beyondPaper; }
    // False when the user chose not to print columns that are beyond the
    // paper.
    bool ConfirmPrintWidth();
    // The current page, one copy; false when nothing was printed.
    bool PrintCurrentPage();
    // The current page in the designer's page-edit mode (a double click on
    // the page), written back when the designer closes with OK; a report
    // that does not allow editing gets a warning. False when nothing was
    // written.
    bool EditPage();

    // The window's progress bar, run while a column change goes through the
    // pages.
    QProgressBar* ProgressBar = nullptr;
    // True while a print job started here runs.
    bool Printing() const { return m_printing; }
    void SetPrinting(bool on) { m_printing = on; }

    std::function<void()> AfterZoomChanged, AfterPageChanged, OnShowReport, OnPrepareEnd;
    // Called after page `index` (from 0) was loaded for showing: puts that
    // page's header and footer copies into it.
    std::function<void(int index, TQelReport& page)> OnLoadPage;
    // After the page setup's OK, the report holding the new paper: true when
    // the pages are being made again for it (a fitted template).
    std::function<bool()> OnPaperChanged;

    // TQelGenerationFeed.
    void PagesAppended() override;
    void GenerationEnded() override;

    // Places the control: centred when more than 20 pixels narrower than the
    // box, else at 10; top 1.
    void Relayout();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void pagesChanged();
    void prepareEnded();
    void columnsChanged();
    void detachGeneration();

    QWidget* m_canvas;
    TQelReportCtrl* m_ctrl;
    TQelReport* m_report = nullptr;
    TQelPageList* m_pages = nullptr;
    TQelGeneration* m_generation = nullptr;
    int m_current = -1;
    int m_count = 0;
    bool m_fitPending = false;
    bool m_printing = false;
    int m_beyondPaper = 0;
};

class TQelPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TQelPreviewForm(QWidget* parent = nullptr);
    ~TQelPreviewForm() override;

    // Shows the report in the control, sets the buttons from the report's
    // options and opens the window: modally through the window service when
    // PreviewOptions.Modal (returning when it is closed), else without
    // waiting (the window frees itself on close). A report without pages and
    // without a running generation opens nothing. Returns the modal result.
    int ShowReport(TQelReport* report, TQelPageList* pages, TQelGeneration* generation = nullptr);
    TQelPreview* Preview() const { return m_preview; }

    // Tool bar controls by name.
    QToolButton* Button(const QString& name) const;
    QComboBox* ScaleCombo() const { return m_scale; }
    QLabel* PageLabel() const { return m_pageLabel; }
    QLineEdit* GotoEdit() const { return m_goto; }
    QProgressBar* Progress() const { return m_progress; }
    // True while closing waits for a generation to stop.
    bool ClosePending() const { return m_closePending; }

    // The go-to edit's largest page.
    int GotoMaximum() const { return m_gotoMax; }

    // Closing while a generation runs asks it to stop and closes once it has.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QToolButton* addButton(const QString& name, int tag, const QString& hint, const QString& text = QString());
    void addSeparator();
    void updatePageLabel();
    void zoomChosen(const QString& text);
    void stepZoom(int direction);
    void printAll();
    void printThis();
    void cancelPrint();
    void gotoEntered();

    TQelPreview* m_preview;
    QToolBar* m_bar;
    QComboBox* m_scale;
    QLabel* m_pageLabel;
    QLineEdit* m_goto;
    QProgressBar* m_progress;
    int m_gotoMax = 0;
    bool m_scaleLocked = false;
    bool m_closePending = false;
    bool m_endedEmpty = false;
};
