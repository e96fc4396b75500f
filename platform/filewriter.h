#pragma once
// The one way files are written: into a part file beside the target, every
// write and the close checked, synced, then renamed over the target. On any
// failure the part file is removed, an older file of the name stays as it
// was, and FileError names the cause in words. An older file nobody may
// write (no write permission at all) is refused, never replaced; its mode
// passes to the new file.
//
// The target's name is walked one folder at a time, each opened from the
// one before; a symbolic link on the way (or at the name) is followed only
// when its owner may steer it: this process's user, or the owner of the
// folder it sits in. Another's link refuses the write, naming it. The
// folder reached is held open from the start: the part is made in it
// (exclusively, never through a link), checked through the handles and
// moved inside it. A folder moved or replaced meanwhile, or a part another
// put in the place of the one written, refuses the write, naming the cause;
// a message says the older file is unchanged only while its name in the
// held folder still holds it.
//
// Part files are named "<name>.<pid>.part", the name cut short with a check
// sum of it when that would pass the system's limit on a file name. A part
// file of the same target left by a run that was killed is removed when the
// file is next written: one whose writer still lives (its process, or its
// lock from another computer) is left alone.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace plat {

class FileError : public std::runtime_error {
public:
    FileError(int error, const QString& message);
    int error() const { return m_error; } // the system's errno, 0 when unknown
    QString message() const { return QString::fromUtf8(what()); }

private:
    int m_error;
};

// A file name as the system gives it, any bytes: UTF-8, each byte that is
// not part of UTF-8 carried as the lone surrogate U+DC80 + its value (shown
// as "\xFF" in messages), so FileNameBytes() gives back the same bytes.
QString FileNameFromBytes(QByteArrayView bytes);
// The bytes of a file name: UTF-8, each lone surrogate U+DC80..U+DCFF back
// as the byte it carries.
QByteArray FileNameBytes(QStringView name);
// A file name as given, made absolute from the working folder's own bytes.
QString AbsoluteFileName(const QString& name);

// The user's text for a file that could not be written: the cause in words
// ("磁盘空间不足…", file too large, no permission, a read-only disk, a name
// too long, a folder missing…) and whether the older file was kept; the
// system's reason follows on a second line for a cause not named here.
QString FileErrorText(int error, const QString& fileName, bool olderKept);

// The user's text for an older file (or folder) that is read-only.
QString ReadOnlyFileText(const QString& fileName, bool folder = false);

// A file the user names is a regular file where it is there: a FIFO, a
// device or a socket (also at the end of links) is refused as the source
// (`reading`) or the target of a write, naming it and what it is, before
// anything opens it. A name that is not there is not refused here.
void CheckRegularFile(const QString& fileName, bool reading);

// The user's text for a node that is no regular file (st_mode `mode`: a
// FIFO, a device, a socket) met where a file was to be read or written.
QString NotRegularFileText(const QString& fileName, unsigned mode, bool reading);

// The file the user named, read whole (at most maxBytes of it when that is
// not negative): a regular file only, opened without waiting, so a FIFO
// put in its place meanwhile is refused as well. Failures name the file
// and the cause in words.
QByteArray ReadUserFile(const QString& fileName, qint64 maxBytes = -1);

// A file the user named, copied for this process alone. The file is opened
// once, when the object is made (a regular file only, opened without
// waiting; refused as ReadUserFile refuses, in its words), and held;
// copyInto() puts its bytes, piece by piece, into a new folder of this
// process's own ("<stem>.<pid>.side-XXXXXX", mode 0700, a name nobody can
// foresee), so whatever reads the copy reads what was copied: another file
// put at the name, or the file rewritten afterwards, reaches none of it.
// The folder goes with the object; one of this user left by a process that
// no longer runs goes when the next of the stem is made.
class PrivateCopy {
public:
    explicit PrivateCopy(const QString& fileName);
    ~PrivateCopy();
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    // The name the file was given by.
    QString source() const { return m_source; }
    // The held file, by a name that reaches it and no other (where the
    // system gives such names; else the name it was given by), and its
    // descriptor.
    QString heldFile() const;
    int fd() const { return m_fd; }
    // Copies the held file, as long as it is then, into a new folder in
    // `folder`; and for each suffix of `along` a regular file
    // "<file><suffix>" beside the file as "<copy><suffix>" (none there:
    // none; a link or any other node there is refused, naming it).
    // Failures name the file and the cause in words.
    void copyInto(const QString& folder, const QString& stem, const QStringList& along = {});
    // The copy, by a name nobody can point elsewhere where the system gives
    // one; empty before copyInto().
    QString fileName() const;

private:
    void copyFile(int from, const QString& shown, const QByteArray& name);
    [[noreturn]] void failCopy(int error) const;

    QString m_source, m_folder, m_dirPath;
    QByteArray m_sideName;
    int m_fd = -1, m_dir = -1, m_side = -1;
    unsigned long long m_sideDev = 0, m_sideIno = 0;
};

// The file a write to fileName replaces: a symbolic link is followed to its
// end, so the link stays and the file it points at is replaced. A link
// another may steer (see FileWriter) raises FileError naming it.
QString FileWriteTarget(const QString& fileName);

class TempFolder;

class FileWriter {
public:
    // Opens the part file; shownName is the name given in messages (the
    // target's by default).
    explicit FileWriter(const QString& fileName, const QString& shownName = QString());
    // The file `name` of a folder of this process's own, made through its
    // handle; shownName names it in messages.
    FileWriter(const TempFolder& folder, const QString& name, const QString& shownName);
    // Removes the part file unless committed.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void write(const char* data, qsizetype n);
    void write(const QByteArray& data) { write(data.constData(), data.size()); }
    // The part file, for a writer that opens a file by its name (the PDF
    // printer); commit() then checks that the name still holds the file
    // made, and refuses another put there meanwhile.
    QString partFileName() const { return m_part; }
    // A name of the part file that reaches the file this writer made, by
    // its open handle, however its folder is renamed or replaced meanwhile.
    QString heldPartName() const;
    // Drops the part file written so far (a reader holding it open keeps
    // it) and opens a new one in the same held folder, for a writer that
    // writes the file again from what it wrote first.
    void startAnew();
    // Flushes to the disk and renames the part file over the target.
    void commit();
    // Drops the part file; the target stays as it was.
    void cancel();
    // Drops the part file and raises the error named.
    [[noreturn]] void fail(int error);
    // Drops the part file and raises the reason a writer that opened the
    // part file by name could not finish it: the disk is tried for room.
    [[noreturn]] void failIncomplete();
    // Drops the part file and raises a failure of what was written, not of
    // the disk: the file not saved, `cause` (in words) on the second line.
    [[noreturn]] void fail(const QString& cause);

private:
    friend class FolderWriter;
    // The file `name` of a folder being built, held as `dir`: `olderName`
    // of the folder held as `olderDir` (-1: none) is the file it takes the
    // place of once the folder is swapped in; its rules and mode apply.
    FileWriter(int dir, const QString& dirPath, const QByteArray& name, const QString& shownName, int olderDir,
               const QByteArray& olderName);
    void open(int olderDir, const QByteArray& olderName, bool inNewFolder);
    void makePart();
    QString olderText() const;

    QString m_target, m_shown, m_part, m_dirPath, m_stem;
    QByteArray m_partName, m_targetName, m_olderName;
    int m_fd = -1, m_dir = -1, m_olderDir = -1, m_olderFile = -1, m_slot = -1;
    bool m_existed = false;
    unsigned m_mode = 0;
    unsigned long long m_partDev = 0, m_partIno = 0, m_olderDev = 0, m_olderIno = 0;
};

// A file made new for a writer that opens it by its name (the database
// engine): inside a folder of this process's own beside the target, mode
// 0700, under a name nobody can foresee ("<name>.<pid>.side-XXXXXX"; one
// of this user left by a process that no longer runs goes), created
// exclusively and never through a link, so no one else can put a link or
// a file in its way. The target's folder and the side folder are held open
// from the start, and the file is named to the engine through the side
// folder's handle, so renaming either folder reaches nothing written.
// commit() puts it in the target's place only while the target is still
// what it was when the side file was made: not there, or the same regular
// file; and only while both folders are still where they were, else the
// write is refused, naming what changed. A link, a FIFO, a device or a
// folder at the target is refused before anything is made, naming it; so
// is a file nobody may write, as FileWriter does. The folder goes with the
// object.
class SideFile {
public:
    // Replace: the target is replaced as above. NewOnly: the target must
    // not be there, now nor when the file is put in its place.
    enum class Mode { Replace, NewOnly };
    explicit SideFile(const QString& target, const QString& shownName = QString(), Mode mode = Mode::Replace);
    ~SideFile();
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    // The new file by a name nobody can point elsewhere (through the side
    // folder's handle, where the system gives one), and its descriptor (-1
    // once closed). A writer that opens it by name keeps it open while the
    // descriptor lives, or the descriptor is closed first.
    QString fileName() const;
    int fd() const { return m_fd; }
    // Closes the descriptor.
    void closeFile();
    // A regular file "<target><suffix>" beside the target is removed (a
    // journal a killed writer left); a link, a FIFO or another node there
    // refuses the file, naming it.
    void removeBeside(const QString& suffix);
    // Syncs the file and moves it over the target, checked as above.
    void commit();

private:
    [[noreturn]] void fail(int error);
    [[noreturn]] void refuse(const QString& why);
    void removeSide();
    QString olderText() const;

    QString m_target, m_shown, m_folder, m_file, m_dirPath;
    QByteArray m_name, m_sideName;
    int m_fd = -1, m_dir = -1, m_side = -1, m_older = -1;
    bool m_existed = false, m_newOnly = false;
    unsigned long long m_dev = 0, m_ino = 0, m_sideDev = 0, m_sideIno = 0, m_partDev = 0, m_partIno = 0;
};

// Removes the folder `path` with all it holds. Links are removed as links,
// never followed; nothing outside the folder is touched, nor a disk mounted
// inside it; a link given as `path` is left. onlyMine: only a folder of
// this process's user. Returns what it could not remove (empty when the
// folder is gone, or was never there).
QStringList RemoveFolder(const QString& path, bool onlyMine = false);

// Removes the folder `path` as RemoveFolder does, only when `check` passes
// it: `check` is given a name of the folder that reaches it by its held
// handle, so what is checked is what goes, whatever is put at the name
// meanwhile. Returns false when nothing was removed.
bool RemoveFolderIf(const QString& path, const std::function<bool(const QString& held)>& check);

// Leftovers of runs that were killed, in `folder`: the entries whose names
// match one of `patterns` (wildcards) and that were last changed before
// `before` (seconds since the epoch): regular files, or with `folders`
// folders of this user's own with all they hold. The folder is walked as
// FileWriter's is, so through a link another may steer nothing goes;
// everything after is done through its handle, no link followed.
void RemoveLeftovers(const QString& folder, const QStringList& patterns, qint64 before, bool folders);

// A folder written whole: its files go into a new folder beside it (made
// for this user alone, opened to others only once it is swapped in), which
// is swapped in for the older one in one step, or not at all. The folder it
// sits in is walked as FileWriter's is and held; the older folder is held
// from the first look, and everything in both is done through handles. The older
// folder follows FileWriter's rules (read-only refused, its mode kept), and
// so does each older file the new one replaces; a link in the folder's
// place is refused, never written through. The older folder is read whole
// before anything is made: an entry the user cannot read (or a folder in it
// that could not be emptied) is refused, naming it. Entries of the older
// folder that the writer keeps are carried into the new one; everything
// else of the older folder goes with it.
class FolderWriter {
public:
    explicit FolderWriter(const QString& folder);
    // Drops the new folder; one swapped in but not finished is swapped back,
    // and when that fails both folders stay.
    ~FolderWriter();
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

    // The folder written.
    QString folder() const { return m_folder; }
    // The names in the older folder (none when there is none).
    QStringList olderEntries() const;
    // Whether the older folder's entry `name` is a regular file (no link).
    bool olderIsFile(const QString& name) const;
    // The file `name` of the new folder.
    void write(const QString& name, const QByteArray& data);
    // The same, its bytes written by `fill` piece by piece.
    void write(const QString& name, const std::function<void(FileWriter& file)>& fill);
    // Carries the older folder's entry `name` into the new folder as it is.
    void keep(const QString& name);
    // Swaps the new folder in; the older one waits beside it until finish(),
    // from the swap on as "<name>.<pid>.older", a name no later run's
    // clean-up takes. A folder another writer put in the place meanwhile is
    // left, naming it.
    void commit();
    // After commit(), the step that failed with `why` on `file` undone: the
    // older folder swapped back and `why` raised. When the older folder
    // cannot go back, both stay (the older one as "<name>.<pid>.older")
    // and the error says where it is.
    [[noreturn]] void undo(const FileError& why, const QString& file);
    // Removes the older folder: the new one stays. Returns what of the older
    // folder could not be removed.
    QStringList finish();

private:
    [[noreturn]] void fail(int error, const QString& shown) const;
    void checkWhole() const;
    void checkUnchanged() const;
    void carry(int from, int to, const QString& toPath, const QByteArray& name, const QString& shown);
    QString olderFolderText() const;
    QString movedText(const QString& name, const std::function<void()>& before = {}) const;
    int revert();
    int renameIn(const QString& from, const QString& to, unsigned flags = 0) const;
    bool builtAt(const QString& name) const;

    QString m_folder, m_build, m_aside, m_parentPath;
    QByteArray m_name;
    int m_lock = -1, m_parent = -1, m_older = -1;
    unsigned long long m_buildDev = 0, m_buildIno = 0;
    bool m_existed = false, m_committed = false;
    unsigned m_mode = 0;
    // The older folder as found: disk and inode.
    unsigned long long m_dev = 0, m_ino = 0;
};

// A folder made fresh for this process alone in the system's temporary
// folder (or `parent`): "<prefix>XXXXXX", mode 0700, of this user, held by
// its handle from the first look. Everything in it is made and read through
// that handle, never through a link, files with mode 0600; its name is
// looked at again only to say whether it still leads to the folder held.
// A temporary folder another user may steer (neither this user's nor the
// system's, or one others may write without the sticky bit) is refused,
// naming it, before anything is made in it. The folder goes with the
// object, emptied through its handle; while it lives, a SIGTERM, SIGINT or
// SIGHUP handled by RemoveOwnFilesOnSignal() removes it and what it holds.
// It holds a mark from its making: a file of the folder's own name saying
// that name, by which a later run's clean-up knows it as one this program
// made (RemoveEndedTempFolders).
class TempFolder {
public:
    explicit TempFolder(const QString& prefix, const QString& parent = QString());
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's name as the user knows it.
    QString path() const { return m_path; }
    // A name that reaches the held folder whatever is done to its name (where
    // the system gives one; else path()), for writers that open files by name.
    QString heldPath() const;
    int fd() const { return m_fd; }
    // A new file made in it exclusively (`name` with "XXXXXX" gets a free
    // name nobody can foresee, given back in `made`), opened for reading and
    // writing; the descriptor is the caller's.
    int makeFile(const QString& name, QString* made = nullptr) const;
    // The regular file `name` in it, opened for reading (never through a
    // link, never waiting on a FIFO put there); -1 with errno when not.
    int openFile(const QString& name) const;
    void removeFile(const QString& name) const;
    // Raises FileError naming the folder when its name no longer leads to the
    // folder held (moved away, or another node put in its place).
    void checkInPlace() const;

private:
    QString m_path, m_parentPath;
    QByteArray m_name;
    int m_parent = -1, m_fd = -1, m_slot = -1;
    unsigned long long m_dev = 0, m_ino = 0;
};

// Removes the folders TempFolder made in the system's temporary folder that
// `ended` passes by name (runs that ended without removing theirs), with
// their files, and only where the temporary folder is one TempFolder would
// use (no other user may steer it). Only a folder left as TempFolder made
// it goes: this user's, mode 0700, holding the mark written at its making
// and otherwise only regular files of this user's whose names `own`
// passes. Anything else is left whole, and nothing is followed.
void RemoveEndedTempFolders(const std::function<bool(const QString& name)>& ended,
                            const std::function<bool(const QString& file)>& own);

// SIGTERM, SIGINT and SIGHUP end the process after removing what it made
// and has not finished: the part files of FileWriter and the TempFolders
// with all they hold. Async-signal-safe: the handler unlinks names kept
// beforehand.
void RemoveOwnFilesOnSignal();

// The system's temporary folder as the environment names it: TMPDIR as
// written (its links not resolved, so that the walk judges each), else /tmp.
QString SystemTempPath();

// The whole file in one go through FileWriter.
void WriteFileWhole(const QString& fileName, const QByteArray& data, const QString& shownName = QString());

// A PDF file ends with a cross-reference table at the offset its trailer
// names; a write lost on the way leaves it elsewhere.
bool PdfFileComplete(const QString& fileName);

// A file grown past the size limit then fails with EFBIG instead of ending
// the process.
void IgnoreFileSizeSignal();

namespace testing {
// Files written through FileWriter may not grow past `bytes` (the disk is
// full there, ENOSPC); negative: no limit.
void SetFileRoom(qint64 bytes);
// Every rename of the file writers asks `fault` first: a non-zero answer
// fails it with that errno. An empty function: no faults.
void SetRenameFault(std::function<int(const QString& from, const QString& to)> fault);
// Every commit of the writers calls `hook` with the part written (the new
// folder of a folder writer) once it is whole and before anything is
// checked or moved. An empty function: none.
void SetCommitHook(std::function<void(const QString& part)> hook);
} // namespace testing

} // namespace plat
