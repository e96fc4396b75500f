#pragma once
// The marker that holds books on a shared network folder for one program at
// a time: a folder "<books>.inuse" beside the file, made by one atomic
// mkdir, holding a file that names the computer, the user, the process and
// the time. On a local disk no marker is taken: the engine's locks reach
// every program there.

#include <QDateTime>
#include <QString>
#include <functional>

namespace plat {

struct BooksHolder {
    QString computer;
    QString user;
    qint64 pid = 0;
    QString boot; // the system's boot id when the marker was made
    QDateTime since;
};

class BooksMarker {
public:
    enum class Result {
        Local,  // not a shared network folder: no marker
        Held,   // the marker is ours
        Refused // another program holds the books, or the marker cannot be made
    };

    BooksMarker() = default;
    ~BooksMarker();
    BooksMarker(const BooksMarker&) = delete;
    BooksMarker& operator=(const BooksMarker&) = delete;

    // Takes the marker of the books file when its folder is a shared
    // network folder. A marker of this computer whose process is gone is
    // removed without a word; one of another computer only when
    // removeOthers (when given) answers true for its holder. Refused gives
    // the text to show in *refusal. Taking it again while held is Held.
    Result take(const QString& booksFile, const std::function<bool(const BooksHolder&)>& removeOthers,
                QString* refusal);
    // Removes the marker when it is ours.
    void release();
    bool held() const { return held_; }

    // "<books>.inuse"
    static QString markerPath(const QString& booksFile);
    // The holder named in the marker; false while it cannot be read whole.
    static bool readHolder(const QString& markerFolder, BooksHolder* holder);
    // Writes a marker of the holder (tests make others' markers with it).
    static bool writeMarker(const QString& markerFolder, const BooksHolder& holder, QString* error = nullptr);
    // This program as a holder, now.
    static BooksHolder self();
    // "账本正在被电脑【X】使用（自YYYY-MM-DD HH:MM起）。..."
    static QString refusalText(const BooksHolder& holder);
    // The question before another computer's marker is removed.
    static QString questionText(const BooksHolder& holder);

private:
    QString path_;
    BooksHolder me_;
    bool held_ = false;
};

} // namespace plat
