#pragma once
// Printing prepared pages: the list of page records printing and the
// preview read, the target a job is drawn on, and the page painting they
// share.

#include "report/model/qelpagestore.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TQelPage;
class TQelReport;

// Prepared pages as printing and the preview see them: one page record
// (LoadFromStream of TQelReport) per page, counted from 0.
class TQelPageList {
public:
    virtual ~TQelPageList() = default;
    virtual int Count() const = 0;
    virtual QByteArray Page(int index) const = 0;
    virtual void SetPage(int index, const QByteArray& record) = 0;
    // Page `index` as a page object when the list keeps it as one; drawing
    // it leaves it as it is.
    virtual TQelReport* PageObject(int) const { return nullptr; }
    // Reads page `index` into the page; false when the record is of an
    // unknown format (a damaged record raises EQelError).
    virtual bool LoadPage(int index, TQelReport& page) const;
    // Page `index` read for drawing into a page the list holds until the
    // next call; read in order, a page reads only what differs from the one
    // before. None when the list reads no pages so (LoadPage then); raises
    // EQelError for a record that cannot be read.
    virtual TQelReport* ReadPage(int) { return nullptr; }
    // The same pages through a list of their own, read on another thread
    // while this list stays unchanged; none when they cannot be read so.
    virtual std::unique_ptr<TQelPageList> Apart() { return nullptr; }
};

// Pages kept in a list of records, such as a report's PreparedPages.
class TQelMemoryPageList : public TQelPageList {
public:
    explicit TQelMemoryPageList(QList<QByteArray>& pages) : m_pages(pages) { }
    int Count() const override { return int(m_pages.size()); }
    QByteArray Page(int index) const override { return m_pages.value(index); }
    void SetPage(int index, const QByteArray& record) override
    {
        if (index >= 0 && index < m_pages.size()) m_pages[index] = record;
    }

private:
    QList<QByteArray>& m_pages;
};

// Pages kept in a page store, such as a report's prepared pages.
class TQelStorePageList : public TQelPageList {
public:
    explicit TQelStorePageList(QelPageStore& store) : m_store(store) { }
    int Count() const override { return m_store.size(); }
    QByteArray Page(int index) const override { return m_store.at(index); }
    TQelReport* PageObject(int index) const override
    {
        return index >= 0 && index < m_store.size() ? m_store.object(index) : nullptr;
    }
    bool LoadPage(int index, TQelReport& page) const override;
    TQelReport* ReadPage(int index) override;
    std::unique_ptr<TQelPageList> Apart() override { return std::make_unique<TQelStorePageList>(m_store); }
    void SetPage(int index, const QByteArray& record) override
    {
        if (index < 0 || index >= m_store.size()) return;
        m_reader.reset();
        m_store.replace(index, record);
    }

private:
    QelPageStore& m_store;
    std::unique_ptr<QelPageReader> m_reader;
};

// Loads page record `index` into the page; false for an index outside the
// list or a record that cannot be read (a damaged record raises EQelError).
bool QelLoadPreparedPage(const TQelPageList& pages, int index, TQelReport& page);

QString QelPrintJobTitle(); // "Zelquin软件报表"

// Where a job goes: a printer, a PDF file, or a recorder in tests.
class TQelPrintTarget {
public:
    virtual ~TQelPrintTarget() = default;
    // Begins a job on the printer's current paper; false when it cannot.
    virtual bool BeginJob(const QString& title) = 0;
    virtual bool NewSheet() = 0;
    virtual void EndJob() = 0;
    // Whether the job that ended holds every page it was given; a part
    // whose file could not be written says no.
    virtual bool JobComplete() const { return true; }
    virtual void AbortJob() = 0;
    virtual QPainter* Painter() = 0;
    // The printable page in device pixels.
    virtual QSize CanvasSize() const = 0;
    // Page `index` of the list is drawn; lets the message loop run.
    virtual void PageDone(int) { }
    // Starts the next sheet of the running job on the printer's current
    // paper. False when the target cannot change paper within a job; the
    // page then goes in a job of its own.
    virtual bool NewSheetOnCurrentPaper() { return false; }
    // Paints page `index` of the list again on another painter, whose
    // canvas has the size given; set by the printing while it runs.
    std::function<void(int index, QPainter& painter, QSize canvas)> RepaintPage;
    // A target of the running job's paper on which a run of pages is drawn
    // on a thread of its own (BeginJob to EndJob there, PageDone without
    // the message loop), to follow the job's pages; none when the target
    // draws every page in the job itself.
    virtual std::unique_ptr<TQelPrintTarget> NewPart() { return nullptr; }
    // A part ended: its pages follow the job's, in the order parts are
    // added, when the job ends.
    virtual void AddPart(std::unique_ptr<TQelPrintTarget>) { }
    // The parts made are about to be drawn.
    virtual void PartsStart() { }
};

// Prints pages of a list for a report: its events, CancelFlag and
// AutoPaperHeight, its printer and paper.
class TQelPrinting {
public:
    TQelPrinting(TQelReport& report, TQelPageList& pages, TQelPrintTarget& target)
        : m_report(report), m_pages(pages), m_target(target)
    {
    }
    // Pages from..to (from 0) in `copies` copies. True when the job ended;
    // false when cancelled or when the job failed. Either way the print-mode
    // flag is clear afterwards; AfterPrint runs only for an ended job.
    bool PrintPages(int from, int to, int copies);
    // One page on the running job; nothing outside the list.
    void PrintPage(int index);
    // Pages a thread of its own draws at least, when the target takes parts.
    static int ApartPages();
    static void SetApartPages(int pages);

private:
    struct Part;
    // Starts threads drawing the last runs of pages from..to on parts of
    // the target; the last page the job draws itself.
    int startParts(int from, int to, std::vector<std::unique_ptr<Part>>& parts, std::atomic<bool>& stop);
    // Draws a part's run of pages on its thread.
    void drawPart(Part& part);
    // Page `index`: its object, or `loaded` read from its record; nullptr
    // when the record cannot be read.
    TQelReport* pageAt(int index, std::unique_ptr<TQelPage>& loaded);
    // Page `index` of the list: with `asKept`, its object or the page its
    // reader holds when there is one; else `loaded` read from its record.
    static TQelReport* pageOf(TQelPageList& pages, int index, bool asKept, std::unique_ptr<TQelPage>& loaded);
    // Page `index` drawn on a canvas of the size given.
    void paintPage(int index, TQelReport& page, QPainter& painter, QSize canvas);
    bool m_inJob = false;
    bool m_failed = false;
    int m_sheetsInJob = 0;     // pages drawn on the running job
    bool m_paperShortened = false; // the job runs on the last page's paper
    TQelReport& m_report;
    TQelPageList& m_pages;
    TQelPrintTarget& m_target;
};

// Isotropic mapping of the page's pixels onto a width x height canvas from
// its top-left corner.
void QelSetCanvasScale(QPainter& painter, int pageWidth, int pageHeight, int width, int height);
// The page's background picture: once at (BackgroundX, BackgroundY) for
// mode 2, stretched for 1, tiled from the corner for 0.
void QelPaintBackground(TQelReport& page, QPainter& painter);
// Cells (frame, then content; merged cells left out) and free objects, as
// printed.
void QelPaintPage(TQelReport& page, QPainter& painter);
// The header and footer bands of a page in page pixels.
QRect QelHeaderBand(const TQelReport& page);
QRect QelFooterBand(const TQelReport& page);
