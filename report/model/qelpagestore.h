#pragma once
// The prepared pages of a report: one complete page record per output page,
// held in memory or, when the library setting asks for files, in files of
// a private folder of the process. A page handed over as a page object is
// kept as it is while the kept objects stay within a memory budget; its
// record is written when asked for. Past the budget a page is packed: as
// the cells in which it differs from an earlier packed page of the same
// grid (its pattern), or whole, when it becomes the pattern of the pages
// after it. Packed pages past a second budget go to a file of the page
// folder, one file per store, and are read from it when asked for.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TQelReport;
class TQelReportCell;
class QelPageReader;

// Where a cell record's texts lie, from the record's start: the memo of
// its view record, and its stored memo and value (one after the other).
// Unknown (-1) for a cell whose record was written otherwise.
struct QelCellTexts {
    qint32 memoFrom = -1, memoTo = -1, textsFrom = -1, textsTo = -1;
    bool known() const { return textsFrom >= 0 && memoFrom >= 0; }
};

// Where the grid lies in a page record: the first row's record, each row's
// record, each cell's record (row by row) and the end of the rows.
struct QelGridLayout {
    qint64 rowsStart = 0, rowsEnd = 0;
    std::vector<qint64> rowStarts;
    std::vector<std::pair<qint64, qint64>> cells; // start, end
    std::vector<QelCellTexts> texts;              // of each cell
};

// The process's folder for page files: made on first use with owner-only
// rights under the system's temporary folder, removed when the process
// ends. Making it first removes this user's folders left by processes that
// no longer run.
QString QelPageFolder();
namespace plat {
class TempFolder;
}
// The same folder, held: page files and parts are made and read through it.
// Raises EQelError naming the temporary folder when it cannot be made (one
// another user may steer is refused).
const plat::TempFolder& QelPageFolderHeld();
// Raises EQelError naming the page folder when its name no longer leads to
// the folder held (moved, or another put in its place).
void QelCheckPageFolder();
// Removes the file `name` of the page folder, when there is one.
void QelRemovePageFile(const QString& name);
// The check sum a page file's bytes are read back against.
quint32 QelPageSum(const QByteArray& bytes);
// The refusal of page `page` (from 0; -1: unknown) of the page file `file`
// that is not read back as written (`cut`: shorter than written).
QString QelPageFileText(const QString& file, int page, bool cut);
// Removes this user's page folders whose process no longer runs.
void QelRemoveStalePageFolders();
// Removes the process's page folder, for a process that ends without its
// destructors; page files held then are lost.
void QelRemovePageFolder();
// The record of the page as it is.
QByteArray QelPageRecord(TQelReport& page);

// Where a prepared page stands in the table it was cut from, for exports
// that put the table together again: a table wider than the paper goes on
// over further pages beside its rows, each page widens its columns for its
// own texts, and pages printed side by side keep each of their lanes at the
// same place in the table.
struct QelPagePlace {
    // 0 starts a row of pages; each further part stands right of the one
    // before it, on the same rows.
    int Part = 0;
    // Cells left of this x on a further part repeat the first part's (the
    // row titles).
    int Titles = 0;
    // Each cell edge: its x on the page and its x in the whole table, from
    // the left margin with no column widened; ordered.
    std::vector<std::pair<int, int>> Edges;
    // Cells (row, index in the row) that only keep a row on paper.
    std::vector<std::pair<int, int>> Blanks;
};

// The place of a page that stands by itself: its own cell edges.
std::shared_ptr<const QelPagePlace> QelOwnPlace(const TQelReport& page);

class QelPageStore {
public:
    QelPageStore();
    ~QelPageStore();
    QelPageStore(const QelPageStore&) = delete;
    QelPageStore& operator=(const QelPageStore&) = delete;

    int size() const { return int(m_pages.size()); }
    bool isEmpty() const { return m_pages.empty(); }
    // Page i's record; raises EQelError when its file cannot be read.
    QByteArray at(int i) const;
    // Page i as a page object when it is kept as one, else none. The page
    // belongs to the store; what changes it changes the page's record.
    TQelReport* object(int i) const;
    // Reads page i into `page` (an object kept is read from its record) as
    // TQelReport::LoadFromStream reads a record.
    bool load(int i, TQelReport& page) const;
    // True when page i is kept as its differences from a pattern page.
    bool isChange(int i) const;
    // A new page, in a file when the setting is "file"; raises EQelError
    // when the file cannot be made.
    void append(const QByteArray& record);
    // A new page from a finished page object: kept as it is unless the
    // setting is "file" (then its record in a file) or the kept objects
    // would pass the budget (then packed).
    void append(std::unique_ptr<TQelReport> page);
    // Page i anew from a record; a packed page stays packed, whole.
    void replace(int i, const QByteArray& record);
    // Page i anew from a page object, packed as append would pack it; a
    // page kept as an object is replaced by the object's record.
    void replace(int i, TQelReport& page);
    // Page i anew from the page `reader` gave for it and that has changed
    // since; the reader reads on from what is kept now.
    void replace(int i, QelPageReader& reader);
    // Calls `change` for every page in order with the page as a page object
    // and keeps what it changes: a page kept as an object is given itself,
    // a packed page is read into a page of the store's readers (in state
    // `readState`) and packed again on a thread of its own while the next
    // are changed. Raises what `change` or packing raised once every page
    // handed on is packed.
    void update(const std::function<void(int, TQelReport&)>& change, int readState);
    void removeAt(int i);
    // The place of page i in the table it was cut from, or none; a page
    // replaced keeps its place.
    const QelPagePlace* place(int i) const { return m_pages.at(size_t(i)).place.get(); }
    void setPlace(int i, std::shared_ptr<const QelPagePlace> place) { m_pages.at(size_t(i)).place = std::move(place); }
    // Page i stands by itself at `own` (QelOwnPlace of it); one equal to the
    // place of the page before is shared.
    void setOwnPlace(int i, std::shared_ptr<const QelPagePlace> own);
    // Moves the other store's pages to the end of this one.
    void takeAll(QelPageStore& other);
    // Frees every page and deletes the page files.
    void clear();
    // The names of the page files held.
    std::vector<QString> files() const;

    // Called after each page is appended (a preview shows pages as they come).
    std::function<void()> onAppend;

    // Bytes of page objects all stores of the process keep at most
    // (estimated from their cells; an eighth of the machine's memory, from
    // 32 MB to 128 MB); pages past it are packed.
    static qint64 objectBudget();
    static void setObjectBudget(qint64 bytes);
    // The estimated bytes of the page objects kept now.
    static qint64 objectBytes();
    // Bytes of packed pages all stores of the process hold in memory at
    // most (as many as the page objects' budget unless set, or set below
    // 0); the pages past it are written to the store's page file.
    static qint64 packedBudget();
    static void setPackedBudget(qint64 bytes);
    // The bytes of packed pages held in memory now.
    static qint64 packedBytes();
    // The store's file of packed pages; empty while it has none.
    QString packedFile() const;

private:
    friend class QelPageReader;
    struct Pattern;
    struct Change;
    class PackedFile;
    struct Page {
        QByteArray bytes; // in memory when file is empty
        QString file;
        std::unique_ptr<TQelReport> object;
        qint64 objectSize = 0; // the estimate counted for the object
        bool packed = false;   // bytes compressed (raw deflate)
        qint64 recordSize = 0; // the size of what bytes hold packed
        qint64 heldSize = 0;   // packed bytes counted as held in memory
        // Packed bytes in the store's page file: where, and how many; bytes
        // is empty then.
        qint64 fileAt = -1, fileSize = 0;
        // The check sum of the bytes in a file (the page file, or the page's
        // own file, which holds fileSize bytes).
        quint32 sum = 0;
        // Set: bytes hold the page's changes to this pattern, packed. The
        // page keeps it, whatever becomes of the page it was made from.
        std::shared_ptr<const Pattern> pattern;
        // With packed: the pattern made from this page, while the store or
        // a page of changes keeps it (a reader then has it read already).
        std::weak_ptr<const Pattern> madePattern;
        std::shared_ptr<const QelPagePlace> place;
    };
    static Page store(const QByteArray& record);
    static void release(Page& page);
    // The page packed: as changes to `pattern` when they are few, else
    // whole as a new pattern, which `pattern` then becomes. With `recent`,
    // the pattern is the one there of the page's grid, and a new pattern
    // joins them.
    // `changed` gets the cells a page of changes changes, with their kind.
    static Page packPage(TQelReport& page, std::shared_ptr<Pattern>& pattern,
                         std::vector<std::shared_ptr<Pattern>>* recent,
                         std::vector<std::pair<int, quint8>>* changed = nullptr);
    void replace(int i, TQelReport& page, std::vector<std::pair<int, quint8>>* changed);
    std::vector<Change> changesOf(const Page& page) const;
    // The packed bytes of a page, from memory or the page file.
    QByteArray packedOf(const Page& page) const;
    // A page just packed (its bytes in memory, not yet counted) is counted
    // as held, or written to the page file when that would pass the
    // budget. `reuse` is the page it replaces: what that holds counts as
    // free, and its place in the file takes the bytes when they fit.
    void holdPacked(Page& page, const Page* reuse = nullptr);
    static void applyChange(TQelReportCell& cell, const Change& change);
    std::vector<Page> m_pages;
    // What pages past the budget are compared with: a pattern of each grid
    // met lately, the last met last.
    std::vector<std::shared_ptr<Pattern>> m_patterns;
    std::unique_ptr<PackedFile> m_file;
};

// Reads the pages of a store one after another into one page of its own:
// the cells a page changes in its pattern are all that is read for it.
class QelPageReader {
public:
    explicit QelPageReader(const QelPageStore& store);
    ~QelPageReader();
    QelPageReader(const QelPageReader&) = delete;
    QelPageReader& operator=(const QelPageReader&) = delete;
    // Page i: the store's object when it keeps one, else the reader's page
    // holding it until the next call. Raises EQelError for a record that
    // cannot be read.
    TQelReport* page(int i);
    // The state the reader's own page reads records in.
    void setState(int flags);

private:
    friend class QelPageStore;
    TQelReport* read(int i);
    const QelPageStore& m_store;
    std::unique_ptr<TQelReport> m_page;
    // The pattern m_page holds, its record, and the cells changed in it
    // (index and kind of change).
    std::shared_ptr<const QelPageStore::Pattern> m_base;
    QByteArray m_baseRecord;
    std::vector<std::pair<int, quint8>> m_changed;
};
