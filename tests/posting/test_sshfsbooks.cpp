// Books on a real network folder: one folder served by an ssh server of the
// test's own and mounted twice with sshfs, as two computers see one share;
// the second computer is its own host name and machine id (unshare). Needs
// root, /dev/fuse, sshfs and an ssh server: skipped, saying so, without.
#include "draftgen.h"
#include "postingfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

QString missingForSshfs()
{
    if (::geteuid() != 0) return QStringLiteral("not root");
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) return QStringLiteral("no /dev/fuse");
    for (const char* tool : {"sshfs", "ssh-keygen", "unshare", "fusermount3"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("no %1").arg(QString::fromLatin1(tool));
    if (!QFile::exists(QStringLiteral("/usr/sbin/sshd"))) return QStringLiteral("no ssh server (/usr/sbin/sshd)");
    return QString();
}

int sh(const QString& script)
{
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    if (!p.waitForFinished(120000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class SshfsBooks : public PostingFixture {
protected:
    void SetUp() override
    {
        PostingFixture::SetUp();
        if (const QString missing = missingForSshfs(); !missing.isEmpty())
            GTEST_SKIP() << "books on sshfs not tried: " << missing.toStdString();
        w = path(QStringLiteral("net"));
        port = 20000 + int(::getpid() % 20000);
        ASSERT_TRUE(QDir().mkpath(w + QStringLiteral("/share/data")));
        QDir().mkpath(w + QStringLiteral("/pc1"));
        QDir().mkpath(w + QStringLiteral("/pc2"));
        ASSERT_EQ(sh(QStringLiteral("cd '%1' && ssh-keygen -q -t ed25519 -N '' -f hostkey && "
                                    "ssh-keygen -q -t ed25519 -N '' -f userkey && cp userkey.pub authorized_keys && "
                                    "printf '0123456789abcdef0123456789abcdef\\n' >machine-id-b && "
                                    "printf 'Port %2\\nListenAddress 127.0.0.1\\nHostKey %1/hostkey\\nPidFile "
                                    "%1/sshd.pid\\nAuthorizedKeysFile %1/authorized_keys\\nPasswordAuthentication "
                                    "no\\nPermitRootLogin prohibit-password\\nStrictModes no\\nUsePAM no\\n"
                                    "Subsystem sftp internal-sftp\\n' >sshd_config && mkdir -p /run/sshd && "
                                    "/usr/sbin/sshd -f %1/sshd_config")
                         .arg(w)
                         .arg(port)),
                  0);
        started = true;
        QThread::msleep(500);
    }
    void TearDown() override
    {
        if (started) {
            unmount();
            sh(QStringLiteral("kill $(cat '%1/sshd.pid')").arg(w));
        }
        PostingFixture::TearDown();
    }
    void unmount() { sh(QStringLiteral("fusermount3 -u '%1/pc1'; fusermount3 -u '%1/pc2'").arg(w)); }
    bool mount(const QString& options)
    {
        unmount();
        const QString o = options.isEmpty() ? QString() : QStringLiteral(" -o ") + options;
        const QString one = QStringLiteral("sshfs -p %1 -o IdentityFile=%2/userkey -o StrictHostKeyChecking=no -o "
                                           "UserKnownHostsFile=/dev/null -o LogLevel=ERROR%3 root@127.0.0.1:%2/share ")
                                .arg(port)
                                .arg(w, o);
        return sh(one + w + QStringLiteral("/pc1 && ") + one + w + QStringLiteral("/pc2")) == 0;
    }
    // Books with `drafts` drafts, put on the share.
    void books(int drafts, unsigned seed)
    {
        const QString master = w + QStringLiteral("/master-%1.fdb").arg(drafts);
        if (!QFile::exists(master)) {
            draftgen::generate(db(), drafts, seed);
            ASSERT_TRUE(QFile::copy(db().path(), master));
        }
        QFile::remove(shared());
        QFile::remove(shared() + QStringLiteral("-journal"));
        QDir(shared() + QStringLiteral(".inuse")).removeRecursively();
        ASSERT_TRUE(QFile::copy(master, shared()));
        QFile(shared()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QString shared() const { return w + QStringLiteral("/share/data/kvrdb.fdb"); }
    // postdrafts as computer `pc` on books reached as `file`, with `more`
    // arguments; PC-B in its own namespaces. With `go` (a FIFO of
    // barrier()), it starts once the barrier opens.
    std::unique_ptr<QProcess> start(const QString& pc, const QString& file, const QStringList& more = {},
                                    const QString& go = {})
    {
        auto p = std::make_unique<QProcess>();
        const QStringList args = QStringList{file, QStringLiteral("--pc"), pc, QStringLiteral("--now"),
                                             QStringLiteral("2024-03-05 11:00:00")} +
            more;
        // Waits for the barrier: says it is there, then reads one line.
        const QString wait = go.isEmpty() ? QString() : QStringLiteral("touch \"$0.%1\" && read _ <\"$0\"; ").arg(pc);
        const QString first = go.isEmpty() ? QStringLiteral("-") : go;
        if (pc == QLatin1String("PC-B"))
            p->start(QStringLiteral("unshare"),
                     QStringList({QStringLiteral("--uts"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                  QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("hostname PC-B && mount --bind \"$1\" /etc/machine-id && ") + wait +
                                      QStringLiteral("shift; exec \"$@\""),
                                  first, w + QStringLiteral("/machine-id-b"), QStringLiteral(POSTDRAFTS_EXE)}) +
                         args);
        else
            p->start(QStringLiteral("sh"), QStringList({QStringLiteral("-c"), wait + QStringLiteral("exec \"$@\""),
                                                        first, QStringLiteral(POSTDRAFTS_EXE)}) +
                         args);
        return p;
    }
    // A barrier: a FIFO that the programs started with it wait on; open()
    // lets them all go at once when each is waiting.
    struct Barrier {
        QString fifo;
        int fd = -1;
        ~Barrier()
        {
            if (fd >= 0) ::close(fd);
        }
        bool open(const QStringList& pcs)
        {
            for (int i = 0; i < 500; ++i) {
                bool all = true;
                for (const QString& pc : pcs)
                    all = all && QFile::exists(fifo + QLatin1Char('.') + pc);
                if (all) break;
                QThread::msleep(10);
            }
            for (const QString& pc : pcs)
                if (!QFile::remove(fifo + QLatin1Char('.') + pc)) return false;
            const QByteArray lines(pcs.size(), '\n');
            return ::write(fd, lines.constData(), size_t(lines.size())) == lines.size();
        }
    };
    // Kept open for reading and writing, so that the waiters' opens never
    // block and their reads do until open().
    std::unique_ptr<Barrier> barrier()
    {
        auto b = std::make_unique<Barrier>();
        b->fifo = w + QStringLiteral("/go");
        QFile::remove(b->fifo);
        if (::mkfifo(QFile::encodeName(b->fifo).constData(), 0600) == 0)
            b->fd = ::open(QFile::encodeName(b->fifo).constData(), O_RDWR | O_CLOEXEC);
        return b;
    }
    struct Ended {
        int code;
        QSet<QString> posted;
        QString err;
        QByteArray out;
    };
    static Ended finish(QProcess& p)
    {
        EXPECT_TRUE(p.waitForFinished(120000));
        Ended e{p.exitCode(), {}, QString::fromUtf8(p.readAllStandardError()), p.readAllStandardOutput()};
        for (const QByteArray& l : e.out.split('\n'))
            if (l.contains("\"result\":\"posted\"")) e.posted.insert(QString::fromUtf8(l));
        return e;
    }
    QString w;
    int port = 0;
    bool started = false;
};

// In each caching mode: two computers started at the same moment never both
// post; the marker removed by hand while one posts and the other started at
// once never lets a bill be posted by both; a workstation started right
// after the sharing computer's program ended gets the books.
TEST_F(SshfsBooks, TwoComputersNeverPostTogether)
{
    for (const QString& mode : {QString(), QStringLiteral("dir_cache=no"), QStringLiteral("cache_timeout=600")}) {
        SCOPED_TRACE(mode.toStdString());
        ASSERT_TRUE(mount(mode));
        for (int run = 0; run < 3; ++run) {
            books(6, 1);
            const auto go = barrier();
            ASSERT_GE(go->fd, 0);
            auto a = start(QStringLiteral("PC-A"), w + QStringLiteral("/pc1/data/kvrdb.fdb"), {}, go->fifo);
            auto b = start(QStringLiteral("PC-B"), w + QStringLiteral("/pc2/data/kvrdb.fdb"), {}, go->fifo);
            ASSERT_TRUE(go->open({QStringLiteral("PC-A"), QStringLiteral("PC-B")}));
            const Ended ea = finish(*a), eb = finish(*b);
            EXPECT_TRUE(ea.posted.isEmpty() || eb.posted.isEmpty()) << ea.err.toStdString() << eb.err.toStdString();
            EXPECT_FALSE(ea.posted.isEmpty() && eb.posted.isEmpty());
            // (The folder itself may outlast them a moment, holding a file
            // the client removes once it has closed it.)
            EXPECT_FALSE(QFile::exists(shared() + QStringLiteral(".inuse/holder")));
            EXPECT_FALSE(QFile::exists(shared() + QStringLiteral("-journal")));
        }

        books(80, 2);
        auto a = start(QStringLiteral("PC-A"), w + QStringLiteral("/pc1/data/kvrdb.fdb"));
        for (int i = 0; i < 200 && !QFile::exists(shared() + QStringLiteral(".inuse/holder")); ++i)
            QThread::msleep(20);
        QThread::msleep(300);
        ASSERT_TRUE(QDir(shared() + QStringLiteral(".inuse")).removeRecursively());
        auto b = start(QStringLiteral("PC-B"), w + QStringLiteral("/pc2/data/kvrdb.fdb"));
        const Ended ea = finish(*a), eb = finish(*b);
        QSet<QString> both = ea.posted;
        both.intersect(eb.posted);
        EXPECT_TRUE(both.isEmpty()) << both.size() << " bills posted by both";

        books(4, 3);
        auto server = start(QStringLiteral("SERVER"), shared());
        finish(*server);
        auto next = start(QStringLiteral("PC-B"), w + QStringLiteral("/pc2/data/kvrdb.fdb"));
        const Ended en = finish(*next);
        EXPECT_EQ(en.code, 0) << en.err.toStdString();
    }
}

// A program through one mount ended with a bill half written (its journal
// left, some pages in the file): the next program takes the books over by
// a copy, and a program through a mount that still shows the journal the
// server no longer holds opens them and posts.
TEST_F(SshfsBooks, BooksLeftWithAJournalAreTakenOverByACopy)
{
    // (Mount 1 keeps what it has seen for as long as the test runs.)
    for (const QString& mode : {QStringLiteral("cache_timeout=600")}) {
        SCOPED_TRACE(mode.toStdString());
        ASSERT_TRUE(mount(mode));
        books(4, 4);
        const QString pc1 = w + QStringLiteral("/pc1/data/kvrdb.fdb"), pc2 = w + QStringLiteral("/pc2/data/kvrdb.fdb");
        QStringList drafts;
        {
            plat::Database d;
            ASSERT_TRUE(d.open(shared()));
            for (const plat::Row r : d.query(QStringLiteral("select billid from billindex where ifcheck=0 order by billid")))
                drafts << r.str(0);
        }
        ASSERT_EQ(drafts.size(), 4);
        const pid_t child = ::fork();
        if (child == 0) {
            plat::Database d;
            if (!d.open(pc2)) ::_exit(2);
            try {
                d.exec(QStringLiteral("PRAGMA cache_size=2"));
                d.begin();
                for (int i = 0; i < 50; ++i)
                    d.exec(QStringLiteral("insert into sysdata(subname, subvalue) values(?, ?)"),
                           {QStringLiteral("half%1").arg(i), QString(3000, QLatin1Char('x'))});
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_TRUE(QFile::exists(pc1 + QStringLiteral("-journal"))); // seen (and kept) through mount 1
        struct stat before { };
        ASSERT_EQ(::stat(QFile::encodeName(shared()).constData(), &before), 0);
        const Ended b = finish(*start(QStringLiteral("PC-A"), pc2, {QStringLiteral("--billid"), drafts.first()}));
        EXPECT_EQ(b.code, 0) << b.err.toStdString();
        struct stat after { };
        ASSERT_EQ(::stat(QFile::encodeName(shared()).constData(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino); // a copy
        const Ended a = finish(*start(QStringLiteral("PC-A"), pc1));
        EXPECT_EQ(a.code, 0) << a.err.toStdString();
        EXPECT_EQ(a.posted.size(), 3) << a.err.toStdString();
        plat::Database d;
        ASSERT_TRUE(d.open(shared()));
        EXPECT_EQ(d.scalar(QStringLiteral("pragma integrity_check")).toString(), "ok");
        EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from sysdata where subname like 'half%'")).toInt(), 0);
        EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from billindex where ifcheck=0")).toInt(), 0);
        d.close();
        const QStringList beside =
            QDir(w + QStringLiteral("/share/data")).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(beside, QStringList({"kvrdb.fdb"}));
    }
}

// Every table's rows in rowid order.
std::map<QString, std::vector<QVariantList>> contents(const QString& file)
{
    std::map<QString, std::vector<QVariantList>> out;
    plat::Database d;
    if (!d.open(file)) return out;
    for (const plat::Row t : d.query(QStringLiteral("select name from sqlite_master where type='table'")))
        out[t.str(0)] = d.query(QStringLiteral("select * from \"%1\" order by rowid").arg(t.str(0))).data;
    return out;
}

// The billid of each line whose result is one of `results`, in order.
QStringList billsOf(const QByteArray& out, const QList<QByteArray>& results = {"posted"})
{
    QStringList ids;
    for (const QByteArray& l : out.split('\n'))
        if (std::any_of(results.begin(), results.end(),
                        [&](const QByteArray& r) { return l.contains("\"result\":\"" + r + '"'); })) {
            const qsizetype at = l.indexOf("\"billid\":") + 9;
            ids << QString::fromUtf8(l.mid(at, l.indexOf(',', at) - at));
        }
    return ids;
}

// PC-A posts through one mount; between two bills (blocked writing a line
// to its output, every bill before it committed) it is stopped with SIGSTOP
// for less than its lease; `holder` is removed on the server; PC-B starts
// through the other mount, red-reverses a bill PC-A posted and gives the
// books back; PC-A is continued. It finds its marker lost, writes nothing
// more and exits 1 naming the last bill it posted. The books are then the
// same, table by table, as the same bills posted and the same reversal made
// on a local copy: the reversal is there, every bill posted exactly once,
// nothing else.
TEST_F(SshfsBooks, StoppedHolderWhoseMarkerWasRemovedWritesNothingMore)
{
    const QString master = w + QStringLiteral("/master-150.fdb");
    for (const QString& mode : {QString(), QStringLiteral("cache_timeout=600")}) {
        SCOPED_TRACE(mode.toStdString());
        ASSERT_TRUE(mount(mode));
        books(150, 4);
        // PC-A's output: a FIFO of one page, which it fills in a few dozen
        // bills and then waits on, between two bills.
        const QString fifo = w + QStringLiteral("/a.out");
        QFile::remove(fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const int rd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(rd, 0);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{rd};
        ASSERT_GE(::fcntl(rd, F_SETPIPE_SZ, 4096), 0);
        QByteArray out;
        const auto drain = [&] {
            char buf[4096];
            for (ssize_t n; (n = ::read(rd, buf, sizeof buf)) > 0;)
                out.append(buf, n);
        };
        QProcess a;
        a.setStandardOutputFile(fifo);
        a.start(QStringLiteral(POSTDRAFTS_EXE), {w + QStringLiteral("/pc1/data/kvrdb.fdb"), QStringLiteral("--pc"),
                                                 QStringLiteral("PC-A"), QStringLiteral("--now"),
                                                 QStringLiteral("2024-03-05 11:00:00")});
        ASSERT_TRUE(a.waitForStarted());
        const QString wchan = QStringLiteral("/proc/%1/wchan").arg(a.processId());
        const auto waitingOnOutput = [&] {
            QFile f(wchan);
            return f.open(QIODevice::ReadOnly) && f.readAll().endsWith("pipe_write");
        };
        for (int i = 0; i < 3000 && a.state() == QProcess::Running && !waitingOnOutput(); ++i)
            QThread::msleep(10);
        ASSERT_TRUE(waitingOnOutput()) << a.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(a.processId()), SIGSTOP), 0);
        QElapsedTimer stopped;
        stopped.start();
        drain();
        const QStringList before = billsOf(out);
        ASSERT_FALSE(before.isEmpty());
        ASSERT_FALSE(QFile::exists(shared() + QStringLiteral("-journal")));
        ASSERT_TRUE(QFile::remove(shared() + QStringLiteral(".inuse/holder")));
        const QString reversed = before.first();
        auto b = start(QStringLiteral("PC-B"), w + QStringLiteral("/pc2/data/kvrdb.fdb"),
                       {QStringLiteral("--reverse"), reversed});
        const Ended eb = finish(*b);
        const qint64 stoppedMs = stopped.elapsed();
        ::kill(pid_t(a.processId()), SIGCONT);
        while (!a.waitForFinished(20))
            drain();
        drain();
        const QString err = QString::fromUtf8(a.readAllStandardError());
        EXPECT_EQ(eb.code, 0) << eb.err.toStdString();
        EXPECT_EQ(billsOf(eb.out, {"reversed"}), QStringList{reversed}) << eb.out.toStdString();
        // Under its lease (1.5 renewal intervals of 3 s): otherwise this was
        // the lapsed holder's case.
        EXPECT_LT(stoppedMs, 4500) << "PC-A was stopped past its lease";
        EXPECT_EQ(a.exitCode(), 1) << err.toStdString();
        const QStringList posted = billsOf(out);
        ASSERT_FALSE(posted.isEmpty());
        EXPECT_TRUE(err.contains(QStringLiteral("stopped: the books' marker was removed or names another program")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("(the last: bill %1)").arg(posted.last()))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(shared() + QStringLiteral(".inuse/holder")));

        // The reference: PC-A's bills as it reported them, then PC-B's
        // reversal, on a local copy of the same books.
        const QString ref = w + QStringLiteral("/ref/data/kvrdb.fdb");
        QDir().mkpath(w + QStringLiteral("/ref/data"));
        QFile::remove(ref);
        ASSERT_TRUE(QFile::copy(master, ref));
        QFile(ref).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QStringList again;
        for (const QString& id : billsOf(out, {"posted", "refused"}))
            again << QStringLiteral("--billid") << id;
        auto r1 = start(QStringLiteral("PC-A"), ref, again);
        ASSERT_EQ(finish(*r1).code, 0);
        auto r2 = start(QStringLiteral("PC-B"), ref, {QStringLiteral("--reverse"), reversed});
        const Ended er = finish(*r2);
        ASSERT_EQ(er.code, 0) << er.err.toStdString();

        plat::Database books;
        ASSERT_TRUE(books.open(shared()));
        EXPECT_EQ(books.scalar(QStringLiteral("pragma integrity_check")).toString(), "ok");
        books.close();
        const auto got = contents(shared()), want = contents(ref);
        ASSERT_FALSE(want.empty());
        for (const auto& [table, rows] : want) {
            const auto it = got.find(table);
            ASSERT_NE(it, got.end()) << table.toStdString();
            EXPECT_EQ(it->second.size(), rows.size()) << table.toStdString();
            EXPECT_TRUE(it->second == rows) << table.toStdString() << " differs from the reference";
        }
        EXPECT_EQ(got.size(), want.size());
    }
}

// postdrafts on a network folder whose marker is removed by hand between
// two bills: it stops with exit status 1 naming the last bill it posted,
// never makes the marker again, and every bill it said it posted is posted.
class RemovedMarker : public PostingFixture { };

TEST_F(RemovedMarker, PostdraftsStopsAndNeverMakesItAgain)
{
    const QString folder = path(QStringLiteral("share/data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/kvrdb.fdb");
    draftgen::generate(db(), 300, 7);
    ASSERT_TRUE(QFile::copy(db().path(), file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QProcess p;
    p.start(QStringLiteral(POSTDRAFTS_EXE), {file, QStringLiteral("--pc"), QStringLiteral("PC-A"),
                                             QStringLiteral("--now"), QStringLiteral("2024-03-05 11:00:00"),
                                             QStringLiteral("--shared-folder")});
    QByteArray out;
    // Removed once the first bill is posted.
    for (int i = 0; i < 3000 && !out.contains("\"result\":\"posted\""); ++i) {
        p.waitForReadyRead(10);
        out += p.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("\"result\":\"posted\"")) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::remove(file + QStringLiteral(".inuse/holder")));
    ASSERT_TRUE(p.waitForFinished(120000));
    out += p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("stopped: the books' marker was removed or names another program"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".inuse/holder")));
    QStringList posted;
    for (const QByteArray& l : out.split('\n'))
        if (l.contains("\"result\":\"posted\"")) {
            const qsizetype at = l.indexOf("\"billid\":") + 9;
            posted << QString::fromUtf8(l.mid(at, l.indexOf(',', at) - at));
        }
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_TRUE(err.contains(QStringLiteral("(the last: bill %1)").arg(posted.last()))) << err.toStdString();
    plat::Database books;
    ASSERT_TRUE(books.open(file));
    for (const QString& id : posted)
        EXPECT_EQ(books.scalar(QStringLiteral("select ifcheck from billindex where billid=?"), {id.toLongLong()}).toInt(), 1)
            << id.toStdString();
    EXPECT_EQ(books.scalar(QStringLiteral("pragma integrity_check")).toString(), "ok");
}

} // namespace
