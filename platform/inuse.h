#pragma once
// The marker that every program holding the books keeps beside them: a
// folder "<books>.inuse" with one entry (a small file) per holding program,
// naming its computer, the computer's machine id and boot id, the user, the
// process (id and start time) and when the entry was last renewed.
//
// Programs of one computer reaching the books on its own disk share the
// marker (each registers its entry; the engine's locks keep them apart). A
// program reaching the books through a shared network folder, whose locks
// and caches do not reach the other computers, holds it alone. While held,
// the entry is renewed at a short interval in its content, so a live holder
// is told from a dead one without trusting a network folder's file times.
//
// Entries are read without following links or blocking, up to a small size,
// and parsed strictly; nothing outside the books' folder is followed or
// removed.

#include <QDateTime>
#include <QString>
#include <atomic>
#include <condition_variable>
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
    // Whether the previous holders ended cleanly: no entry of a gone or
    // stale holder was removed when the marker was taken.
    bool cleanEnd() const { return cleanEnd_; }
    // Set by the renewal when our entry went and another program holds the
    // books: this program must write nothing more.
    bool lost() const { return lost_; }
    // Called (in the main thread, or in the renewal's when there is no
    // application) once the entry is lost, with the text to show.
    void onLost(std::function<void(const QString&)> fn);
    // Renews our entry now (the renewal does it every interval).
    void renew();
    // Whether the books are still ours: our entry is in place (put back when
    // it went and no other program holds them). False with the text to show
    // once lost.
    bool stillHeld(QString* why = nullptr);

    // "<books>.inuse"
    static QString markerPath(const QString& booksFile);
    // The renewal interval; an entry older than kStaleIntervals of them is
    // stale. Tests shorten it.
    static int renewIntervalMs();
    static void setRenewIntervalMs(int ms);
    static constexpr int kStaleIntervals = 6;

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
    // The question before a stale entry of another program is removed.
    static QString questionText(const BooksHolder& holder);

private:
    enum class Step { Taken, Again, Refused };
    Step attempt(bool network, const std::function<bool(const QString&)>& askRemove, QString* refusal);
    void startRenewal();
    void stopRenewal();
    void renewLocked();
    QString lostText_;

    QString books_;
    QString folder_;     // the books' folder
    QString name_;       // "<books file name>.inuse"
    QString entry_;      // our entry's name
    dev_t entryDev_ = 0; // and the file made under it
    ino_t entryIno_ = 0;
    BooksHolder me_;
    bool held_ = false;
    bool cleanEnd_ = true;
    std::atomic<bool> lost_{false};
    std::function<void(const QString&)> onLost_;
    qint64 clockOffsetMs_ = 0; // the program's clock (tests set it) less the system's

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread renewal_;
};

} // namespace plat
