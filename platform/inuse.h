#pragma once
// The marker that every program holding the books keeps beside them: a
// folder "<books>.inuse" whose one entry "holder" says who holds the books
// (its computer, the computer's machine id and boot id, the user, the
// process by id and start time, and when it was last renewed).
//
// Who holds the books is decided by the file server alone: "holder" is
// created exclusively (O_EXCL), which the server does for one client only,
// and a holder is only ever taken over by renaming that name aside, which
// also succeeds for one client only. Listings and cached attributes are
// never trusted. A holder reads its entry through the server (opening it by
// name) before every commit of the books and renews it at a short interval:
// it writes the entry, opens it by name afresh and reads it back, and only
// that read-back extends its lease. An entry that is gone or names another
// program means the books are lost for good: it is never made again.
//
// Programs of one computer reaching the books on its own disk join one
// holder entry: they keep apart among themselves by a lock of the local
// kernel (flock on the marker folder while joining or leaving, a shared
// flock on "local" while in), and the last to leave gives the books back.
// A program reaching the books through a network folder holds them alone.
//
// Entries are read without following links or blocking, up to a small size,
// and parsed strictly; nothing outside the marker folder is followed,
// changed or removed.

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace plat {

struct BooksHolder {
    QString computer;
    QString machine; // the system's machine id
    QString boot;    // the system's boot id when the entry was made
    QString user;
    qint64 pid = 0;
    qint64 start = 0; // the process's start time, in clock ticks after boot
    QDateTime since;
    QDateTime renewed;
    qint64 renewals = 0;
    bool alone = false; // reaches the books through a network folder
};

void endOnSignal(int sig);

class BooksMarker {
public:
    enum class Result {
        Shared, // held beside other programs of this computer (a local disk)
        Held,   // held alone (a network folder)
        Refused // another program holds the books, or the marker cannot be made
    };

    BooksMarker() = default;
    ~BooksMarker();
    BooksMarker(const BooksMarker&) = delete;
    BooksMarker& operator=(const BooksMarker&) = delete;

    // Takes the marker of the books file. An entry of a program of this
    // computer that is gone (its process, by id and start time) is removed
    // without a word; an entry another program has not renewed for several
    // intervals only when askRemove (when given) answers true for it, and
    // only while it is still that entry. A live holder is refused without a
    // question. Refused gives the text to show in *refusal. Taking it again
    // while held gives the same result.
    Result take(const QString& booksFile, const std::function<bool(const QString& question)>& askRemove,
                QString* refusal);
    // Removes our entry (and the marker folder when it is left empty).
    void release();
    bool held() const { return held_; }
    // Held alone: the books lie on a network folder.
    bool alone() const { return held_ && me_.alone; }
    // Whether the previous holder ended cleanly: it gave the books back
    // (no entry of a gone or stale holder was taken over) and left no
    // journal beside the books.
    bool cleanEnd() const { return cleanEnd_; }
    // Called once when taking has waited half a second (a network folder's
    // cache or a passing error), with true, and with false when it ends.
    void onWaiting(std::function<void(bool)> fn) { onWaiting_ = std::move(fn); }
    // Set when our entry went or names another program: this program must
    // write nothing more, and is to be started again.
    bool lost() const { return lost_; }
    // The text of the last lost or failed renewal while renewals fail;
    // empty while the lease is renewed.
    QString renewalFault() const;
    // Called (as onLost) once renewals have failed for an interval, with the
    // text to show; nothing is written until a renewal succeeds again.
    void onRenewalFailed(std::function<void(const QString&)> fn);
    // How many times the lease was found run out (a commit in progress
    // meanwhile may have been overtaken by another computer).
    qint64 lapses();
    // Called (in the main thread, or in the renewal's when there is no
    // application) once the entry is lost, with the text to show.
    void onLost(std::function<void(const QString&)> fn);
    // Renews our entry now (the renewal does it every interval).
    void renew();
    // Whether the books are still ours, read through the server: the entry
    // "holder" names us. False with the text to show once lost, or when it
    // cannot be read.
    bool stillHeld(QString* why = nullptr);
    // Whether this program may write the books' files now: while the lease
    // of its last confirmed renewal runs (kLeaseIntervals of the renewal
    // interval from the renewal's start, by a clock that counts a stopped
    // process's time) without a word, after it only once a renewal is
    // confirmed again. A stale holder is taken over only after it went
    // unrenewed for longer than a lease, so a program that was stopped and
    // lost the books writes nothing more, not even its own rollback.
    bool mayWrite(QString* why = nullptr);
    // "账本的使用标记被删除了，……请重新启动。"
    static QString lostText();
    // The text for a bill whose saving outlasted the lease.
    static QString outlastedText();

    // The title of the window that shows a takeover's copy of the books.
    void setWorkCaption(const QString& caption);
    // Beside the books: the journal a takeover moved aside while it is not
    // done, and once it is (kept until the next clean end).
    static constexpr const char* kTakingOver = "-journal.taking-over";
    static constexpr const char* kTakenOver = "-journal.taken-over";

    // "<books>.inuse"
    static QString markerPath(const QString& booksFile);
    // The renewal interval; an entry older than kStaleIntervals of them is
    // stale. Tests shorten it.
    static int renewIntervalMs();
    static void setRenewIntervalMs(int ms);
    static constexpr int kStaleIntervals = 6;
    // A lease is shorter than the watch before a stale holder is asked about
    // (two intervals), and the taker of books with a journal beside them
    // waits one out before it opens them.
    static constexpr double kLeaseIntervals = 1.5;

    // Parses an entry's content strictly; false names the fault in *why.
    static bool parseEntry(const QByteArray& content, BooksHolder* holder, QString* why = nullptr);
    static QByteArray entryText(const BooksHolder& holder);
    // The entries of a marker folder that read as entries (tests).
    static QList<BooksHolder> readEntries(const QString& markerFolder);
    // Writes an entry into a marker folder, making the folder (tests make
    // other programs' entries with it).
    static bool writeEntry(const QString& markerFolder, const QString& name, const BooksHolder& holder,
                           QString* error = nullptr);
    // This program as a holder, now.
    static BooksHolder self(bool alone);
    // The start time of a process, or 0 when it is gone.
    static qint64 processStart(qint64 pid);
    // "账本正在被电脑【X】使用（自YYYY-MM-DD HH:MM起）。..."
    static QString refusalText(const BooksHolder& holder);
    // The same for another program of this computer, naming the program.
    static QString programRefusalText(const BooksHolder& holder);
    // The question before a stale entry of another program is removed.
    static QString questionText(const BooksHolder& holder);

    // Tests: called between the making of the marker folder and its opening.
    static void setAfterMakeHook(std::function<void()> hook);
    // Tests: the renewal's thread cannot be made.
    static void setThreadFaultForTests(bool fail);
    // Tests: called at a named point of the marker's work ("renewal-opened":
    // between a renewal's open and its write; "giveback-read": between the
    // give-back's reading of what it moved aside and its removal;
    // "takeover-moved", "takeover-checked", "takeover-replaced": after the
    // steps of a takeover by a copy).
    static void setPointHook(std::function<void(const char* point)> hook);

private:
    enum class Step { Taken, Again, Refused };
    enum class Check { Ours, Lost, Unread };
    Step attempt(bool network, const std::function<bool(const QString&)>& askRemove, QString* refusal);
    Step takeOver(int mfd, const QByteArray& judged, QString* refusal);
    bool startRenewal(QString* why);
    void stopRenewal();
    // Reads "holder" through the server; renew: writes it renewed and reads
    // it back, which alone extends the lease.
    Check checkLocked(bool renew, QString* why);
    Check renewLocked(QString* why);
    // Whether "holder" still names us, read afresh unless lost; false with
    // the text once lost or when it cannot be read.
    bool readOursLocked(QString* why);
    void loseLocked(const QString& text);
    void tellFailureLocked();
    void giveBack();
    bool takeOverBooksFile(bool network, QString* why);
    void removeTakeoverLeftovers(bool cleanEnd);
    QString caption_;
    bool tidyAtEnd_ = false; // the books were opened: a clean end tidies what a takeover left
    bool ours(const BooksHolder& h) const;
    QString lostText_;
    std::function<void(bool)> onWaiting_;
    int guardId_ = -1;
    int membersFd_ = -1; // our shared flock on "local" (a local disk)

    QString books_;
    QString folder_; // the books' folder
    QString name_;   // "<books file name>.inuse"
    BooksHolder me_;
    bool held_ = false;
    bool cleanEnd_ = true;
    bool madeHolder_ = false; // this take made "holder" (joined none)
    // The marker folder is one a program of the books made (this one, or
    // one whose entries it held): removed when left empty.
    bool folderOurs_ = false;
    dev_t folderDev_ = 0; // the marker folder joined (this computer's disk)
    ino_t folderIno_ = 0;
    dev_t localDev_ = 0; // the "local" joined by
    ino_t localIno_ = 0;
    // Until when (CLOCK_BOOTTIME, ns) our last reading of "holder" lets us write.
    std::atomic<qint64> leaseUntil_{0};
    std::atomic<bool> lost_{false};
    std::atomic<qint64> lapses_{0};
    std::atomic<qint64> countedUntil_{0}; // the lease whose running out was counted
    void countLapse(qint64 now);
    std::function<void(const QString&)> onLost_;
    std::function<void(const QString&)> onRenewalFailed_;
    QString renewalFault_;      // the last failed renewal's text
    qint64 failingSince_ = 0;   // CLOCK_BOOTTIME ns of the first failed renewal since the last good one
    bool failureTold_ = false;
    qint64 clockOffsetMs_ = 0; // the program's clock (tests set it) less the system's

    std::mutex mutex_;
    int wakeFd_[2] = {-1, -1};
    bool stop_ = false;
    std::thread renewal_;
    friend void endOnSignal(int);
};

} // namespace plat
