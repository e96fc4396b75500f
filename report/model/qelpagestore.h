#pragma once
// The prepared pages of a report: one complete page record per output page,
// held in memory or, when the library setting asks for files, in files of
// a private folder of the process. A page handed over as a page object is
// kept as it is while the kept objects stay within a memory budget; its
// record is written when asked for.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TQelReport;

// The process's folder for page files: made on first use with owner-only
// rights under the system's temporary folder, removed when the process
// ends. Making it first removes this user's folders left by processes that
// no longer run.
QString QelPageFolder();
// Removes this user's page folders whose process no longer runs.
void QelRemoveStalePageFolders();
// The record of the page as it is.
QByteArray QelPageRecord(TQelReport& page);

class QelPageStore {
public:
    QelPageStore() = default;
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
    // A new page, in a file when the setting is "file"; raises EQelError
    // when the file cannot be made.
    void append(const QByteArray& record);
    // A new page from a finished page object: kept as it is unless the
    // setting is "file" (then its record in a file) or the kept objects
    // would pass the budget (then its record, compressed).
    void append(std::unique_ptr<TQelReport> page);
    void replace(int i, const QByteArray& record);
    void removeAt(int i);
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
    // 32 MB to 128 MB); pages past it are kept as compressed records.
    static qint64 objectBudget();
    static void setObjectBudget(qint64 bytes);
    // The estimated bytes of the page objects kept now.
    static qint64 objectBytes();

private:
    struct Page {
        QByteArray bytes; // in memory when file is empty
        QString file;
        std::unique_ptr<TQelReport> object;
        qint64 objectSize = 0; // the estimate counted for the object
        bool packed = false;   // bytes compressed (raw deflate)
        qint64 recordSize = 0; // the record's size when packed
    };
    static Page store(const QByteArray& record);
    static void release(Page& page);
    std::vector<Page> m_pages;
};
