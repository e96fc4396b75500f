// Another user's links against every writer of a file, each reached as a
// clerk reaches it (the menu command, the print window's keys, the designer
// opened from it, the console's buttons, the command-line printer), in a
// shared folder another user may write (no sticky bit): a link of theirs on
// the way or at the name is never written through, whether it is there
// before or comes and goes while the writers run.
#include "../support/files.h"
#include "../support/fixture.h"
#include "../support/ordinaryuser.h"
#include "../support/scopedui.h"
#include "common/printrequest.h"
#include "designer/qeldesignerui.h"
#include "designer/qeldesignform.h"
#include "platform/env.h"
#include "platform/filewriter.h"
#include "platform/stringgrid.h"
#include "platform/utf8.h"
#include "printwindows.h"
#include "report/model/qelpagestore.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreportparser.h"
#include "report/styles/qelstyles.h"
#include "shell/backup.h"
#include "shell/commands.h"
#include "shell/mainfrm.h"
#include "shell/printfrm.h"
#include "shell/sqldebugfrm.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

// A namespace of its own: the test programs are built in unity batches.
namespace anotherslinks {
namespace {

using plat::ui::Expect;

// What a write told: whether it said the file was saved, and its words.
struct Outcome {
    bool saved = false;
    QString said;
};
using Write = std::function<Outcome(const QString& file)>;

// The command-line printer starts as a program of its own for each write.
constexpr int kToolRounds = 4;

struct Writer {
    const char* name;
    QString file;        // the name written; "%1" takes the number of the write
    bool followsOwnLink; // a link of the user's own at the name leads to the file written
    // Opens the way to the writer as a clerk does and hands `write` to the
    // body, which writes with it as often as it likes.
    std::function<void(const std::function<void(const Write& write)>& body)> session;
    int rounds = 30; // writes while another swaps the folder
};

QString nameFor(const Writer& w, int i)
{
    return w.file.contains(QStringLiteral("%1")) ? w.file.arg(i) : w.file;
}

QByteArray bytes(const QString& path)
{
    return QFile::encodeName(path);
}

// A link at `at` to `to`: the other user's (nobody's), or the user's own.
bool symlinkOf(const QString& to, const QString& at, bool theirs)
{
    if (::symlink(bytes(to).constData(), bytes(at).constData()) != 0) return false;
    const passwd* nobody = ::getpwnam("nobody");
    return !theirs || (nobody && ::lchown(bytes(at).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
}

// The names in a folder, nothing left out.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The kind of node at the name (S_IFREG, S_IFDIR, S_IFLNK…), never through a
// link; 0 when there is none.
mode_t lstatMode(const QString& path)
{
    struct stat st { };
    return ::lstat(bytes(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A file only the user may read ("secret", mode 0600) in a folder only the
// user may enter.
QString privateFile(const QString& folder)
{
    const QString file = folder + QStringLiteral("/books.db");
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(writeBytesTo(file, "secret"));
    EXPECT_EQ(::chmod(bytes(file).constData(), 0600), 0);
    EXPECT_EQ(::chmod(bytes(folder).constData(), 0700), 0);
    return file;
}

bool privateFileKept(const QString& file)
{
    struct stat st { };
    return ::lstat(bytes(file).constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600 &&
        st.st_uid == ::geteuid() && bytesOfFile(file) == "secret";
}

// The clock file times are stamped by.
qint64 fileClockNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A script run as nobody beside the test, stopped by a file.
class Racer {
public:
    Racer(const QString& script, const QStringList& args, const QString& stop) : m_stop(stop)
    {
        QFile::remove(stop);
        const QStringList command =
            asOrdinaryUser(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script, stop} + args);
        m_run.start(command.first(), command.mid(1));
        EXPECT_TRUE(m_run.waitForStarted());
    }
    ~Racer() { finish(); }
    // Stops it; what it printed.
    QString finish()
    {
        if (m_run.state() != QProcess::NotRunning) {
            writeBytesTo(m_stop, "");
            if (!m_run.waitForFinished(20000)) {
                m_run.kill();
                m_run.waitForFinished();
            }
            m_out = QString::fromUtf8(m_run.readAllStandardOutput()).trimmed();
            const QString err = QString::fromUtf8(m_run.readAllStandardError()).trimmed();
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        }
        return m_out;
    }

private:
    QString m_stop, m_out;
    QProcess m_run;
};

class AnothersLinks : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (!canBecomeOrdinaryUser()) GTEST_SKIP() << "not run as root: there is no second user to plant links as";
        InstallReportParser();
        QelRegisterStyles();
        ui.emplace();
        main = new TMainFrm;
        state.reset(main);
        RegisterShellCommands(main);
        logIn();
        // Nobody logs in after a restore.
        hooks.onWindow(QStringLiteral("TLoginFrm"), [](QDialog* d) {
            QMetaObject::invokeMethod(d, "accept");
            return 0;
        });
        csv = path("list.csv");
        shared = path("backup");
        theirs = path("theirs");
        // The file a restore reads, outside the shared folder.
        ASSERT_TRUE(BackupDatabase(path("good.db")));
        // A list for the command-line printer, a bill for the print window.
        QString list = u8("货品,数量,金额\n");
        for (int i = 1; i <= 60; ++i)
            list += u8("货品%1,%2,%3.5\n").arg(i).arg(i % 7).arg(i * 3);
        ASSERT_TRUE(writeBytesTo(csv, list.toUtf8()));
        fillGrid(12);
        // The shared folder is the program's backup folder: the restore's
        // safety copy goes there too. It and the program folder are the
        // user's, and another user may write both.
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(theirs));
        giveToOrdinaryUser(theirs);
        for (const QString& f : {dir(), shared})
            ASSERT_EQ(::chmod(bytes(f).constData(), 0777), 0);
    }
    void TearDown() override
    {
        plat::testing::SetCommitHook({});
        TQelPrinting::SetApartPages(40);
        CommandTable::instance().reset();
        ProgramFixture::TearDown();
    }

    void logIn()
    {
        main->LoggedIn = true;
        main->IsAdmin = true;
        main->CurrentUserName = u8("张会计");
    }

    void fillGrid(int lines)
    {
        const char* titles[] = {"序号", "商品编号", "商品名称", "数量", "单价", "金额"};
        grid.setColCount(6);
        grid.setRowCount(lines + 1);
        for (int c = 0; c < 6; ++c) {
            grid.setCell(c, 0, u8(titles[c]));
            grid.setColWidth(c, 80);
        }
        for (int r = 1; r <= lines; ++r) {
            const QStringList cells = {QString::number(r),        QStringLiteral("%1").arg(r, 4, 10, QLatin1Char('0')),
                                       u8("红富士苹果%1").arg(r), QString::number(r % 9 + 1),
                                       QStringLiteral("3.5"),     QStringLiteral("%1.5").arg(r * 3)};
            for (int c = 0; c < 6; ++c)
                grid.setCell(c, r, cells[c]);
        }
    }

    // What the program told since message `from`; saved when the last
    // message is `success` (or, without one, when nothing was told).
    Outcome told(size_t from, const char* success = nullptr) const
    {
        Outcome o;
        for (size_t i = from; i < hooks.messages.size(); ++i)
            o.said += (o.said.isEmpty() ? QString() : QStringLiteral("\n")) + hooks.messages[i].text;
        o.saved = success ? hooks.messages.size() > from && hooks.messages.back().text == u8(success)
                          : hooks.messages.size() == from;
        return o;
    }

    // The print window of a purchase bill of the grid's lines, shown at its
    // size; `inside` works it.
    void printWindow(const std::function<void(QDialog* d)>& inside)
    {
        hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
            showAtWorkingSize(d);
            inside(d);
            return int(QDialog::Rejected);
        });
        RunPrintFrm(nullptr, buyBillRequest(grid));
    }

    // The console opened from its menu command, shown at its size.
    void console(const std::function<void(TSqlDebugFrm* f)>& inside)
    {
        hooks.onWindow(QStringLiteral("TSqlDebugFrm"), [&](QDialog* d) {
            showAtWorkingSize(d);
            inside(static_cast<TSqlDebugFrm*>(d));
            return 0;
        });
        EXPECT_TRUE(RunCommand(u8("查询调试器")));
    }

    static void typeStatement(TSqlDebugFrm* f, const QString& sql, Qt::Key key)
    {
        f->mem->clear();
        f->mem->setFocus();
        QTest::keyClicks(f->mem, sql);
        QTest::keyClick(f->mem, key);
    }

    Outcome printreport(const QStringList& args) const
    {
        QProcess p;
        p.start(QStringLiteral(PRINTREPORT_BIN), args);
        EXPECT_TRUE(p.waitForFinished(-1));
        return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                QString::fromUtf8(p.readAllStandardError()).trimmed()};
    }

    // Every writer of a file the user names.
    std::vector<Writer> writers()
    {
        using Body = std::function<void(const Write&)>;
        const auto plain = [](Write write) { return [write](const Body& body) { body(write); }; };
        const auto f8 = [this](QDialog* d) {
            return [this, d](const QString& f) {
                const size_t from = hooks.messages.size(), opened = hooks.opened.size();
                hooks.expect(Expect::file(u8("导出数据到EXCEL文件"), f));
                QTest::keyClick(d, Qt::Key_F8);
                Outcome o = told(from);
                o.saved = hooks.opened.size() > opened;
                return o;
            };
        };
        const auto tool = [this](const QString& ext) {
            return [this, ext](const QString& f) {
                EXPECT_TRUE(f.endsWith(ext));
                return printreport({QStringLiteral("--list"), csv, QStringLiteral("-o"), f});
            };
        };
        std::vector<Writer> all = {
            {"数据备份", u8("备份%1.db"), false, plain([this](const QString& f) {
                 const size_t from = hooks.messages.size();
                 hooks.expect(Expect::file(u8("输入备份文件名"), f));
                 RunCommand(u8("数据备份"));
                 return told(from, "备份数据成功！");
             })},
            {"数据恢复的安全副本", QFileInfo(RestoreSafetyCopyName()).fileName(), false,
             plain([this](const QString& f) {
                 EXPECT_EQ(f, RestoreSafetyCopyName());
                 const size_t from = hooks.messages.size();
                 hooks.expect(Expect::question(u8("确认要做数据恢复吗？"), plat::ui::Yes))
                     .expect(Expect::file(u8("选择要恢复的文件名"), path("good.db")));
                 RunCommand(u8("数据恢复"));
                 const Outcome o = told(from, "数据恢复成功,请重新登录软件");
                 if (o.saved) {
                     EXPECT_TRUE(data->Connect());
                     logIn();
                 }
                 return o;
             })},
            {"打印窗口导出.xls", u8("导出%1.xls"), true,
             [this, f8](const Body& body) { printWindow([&](QDialog* d) { body(f8(d)); }); }},
            {"打印窗口导出.html", u8("导出%1.html"), true,
             [this, f8](const Body& body) { printWindow([&](QDialog* d) { body(f8(d)); }); }},
            {"打印窗口的PDF", u8("进货单%1.pdf"), true,
             [this](const Body& body) {
                 printWindow([&](QDialog* d) {
                     body([&](const QString& f) {
                         const size_t from = hooks.messages.size();
                         hooks.expect(Expect::file(u8("输出到PDF文件"), f));
                         QTest::keyClick(d, Qt::Key_F5);
                         return told(from);
                     });
                 });
             }},
            {"样式导出", u8("样式%1.spt"), true,
             [this](const Body& body) {
                 printWindow([&](QDialog* d) {
                     hooks.onWindow(QStringLiteral("TQelDesignForm"), [&](QDialog* dd) {
                         auto* form = static_cast<TQelDesignForm*>(dd);
                         showAtWorkingSize(dd);
                         body([&](const QString& f) {
                             const size_t from = hooks.messages.size();
                             hooks.expect(Expect::file(u8("保存Zelquin软件报表文件"), f));
                             form->ExportStyleCmd->trigger();
                             return told(from);
                         });
                         dd->close();
                         return dd->result();
                     });
                     QTest::keyClick(d, Qt::Key_F7);
                 });
             }},
            {"查询调试器导出", u8("查询%1.xls"), true,
             [this](const Body& body) {
                 console([&](TSqlDebugFrm* f) {
                     typeStatement(f, QStringLiteral("select subname, subvalue from sysdata"), Qt::Key_F5);
                     body([&](const QString& file) {
                         const size_t from = hooks.messages.size();
                         hooks.expect(Expect::file(u8("保存"), file));
                         QTest::mouseClick(f->btnexcel, Qt::LeftButton);
                         return told(from);
                     });
                 });
             }},
            {"vacuum into", QStringLiteral("copy%1.db"), false,
             [this](const Body& body) {
                 console([&](TSqlDebugFrm* f) {
                     body([&](const QString& file) {
                         const size_t from = hooks.messages.size();
                         // Asked only for a name where nothing is.
                         if (!lstatMode(file)) hooks.expect(Expect::question(u8("确认要执行吗"), plat::ui::Yes));
                         typeStatement(f, QStringLiteral("vacuum into '%1'").arg(file), Qt::Key_F6);
                         return told(from, "执行成功！");
                     });
                 });
             }},
            {"printreport -o .xls", QStringLiteral("list%1.xls"), true, plain(tool(QStringLiteral(".xls"))),
             kToolRounds},
            {"printreport -o .html", QStringLiteral("list%1.html"), true, plain(tool(QStringLiteral(".html"))),
             kToolRounds},
            {"printreport -o .pdf", QStringLiteral("list%1.pdf"), true, plain(tool(QStringLiteral(".pdf"))),
             kToolRounds},
        };
        // Without a virtual printer the print window prints on paper.
        if (!QelPrinter().IsVirtual())
            std::erase_if(all, [](const Writer& w) { return std::string_view(w.name) == "打印窗口的PDF"; });
        return all;
    }

    TMainFrm* main = nullptr;
    std::optional<ScopedUiOf<TQelDesignerUi>> ui;
    plat::StringGrid grid;
    QString csv, shared, theirs;
};

// The folder written in is a link of another user to a folder of theirs:
// every writer refuses, naming the link, and their folder stays as it was
// (a file there named as a killed backup's leftover too). Then the other
// user swaps the folder for such a link and back, over and over, while
// each writer writes into it: a write that says it saved the file left it
// in the user's own folder, new, and never anything in theirs.
TEST_F(AnothersLinks, AFolderOnTheWayThatIsAnothersLinkIsNeverWrittenThrough)
{
    const std::vector<Writer> all = writers();
    const QString leftover = theirs + QStringLiteral("/db20240101000000.db.part");
    ASSERT_TRUE(writeBytesTo(leftover, "theirs"));
    const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, bytes(leftover).constData(), old, 0), 0);
    giveToOrdinaryUser(theirs);
    const QStringList theirsBefore = entriesOf(theirs);
    const QString real = shared + QStringLiteral(".real"), swapped = shared + QStringLiteral(".link");
    ASSERT_EQ(::chmod(bytes(shared).constData(), 0755), 0); // the user's own, another may not write in it
    ASSERT_TRUE(QFile::rename(shared, real));
    ASSERT_TRUE(symlinkOf(theirs, shared, true));
    const QString linkSaid = u8("\"%1\"是另一个用户的符号链接，不能通过它写入").arg(QDir::toNativeSeparators(shared));
    for (const Writer& w : all) {
        SCOPED_TRACE(w.name);
        w.session([&](const Write& write) {
            const QString file = shared + QLatin1Char('/') + nameFor(w, 0);
            const Outcome o = write(file);
            EXPECT_FALSE(o.saved);
            EXPECT_TRUE(o.said.contains(linkSaid)) << o.said.toStdString();
            EXPECT_TRUE(o.said.contains(QDir::toNativeSeparators(file))) << o.said.toStdString();
        });
        EXPECT_EQ(entriesOf(theirs), theirsBefore);
    }
    EXPECT_EQ(bytesOfFile(leftover), "theirs");
    EXPECT_TRUE(hooks.verify());

    // The swaps: the folder and the link trade names in one step.
    ASSERT_TRUE(QFile::remove(shared));
    ASSERT_TRUE(QFile::rename(real, shared));
    ASSERT_TRUE(symlinkOf(theirs, swapped, true));
    const int held = ::open(bytes(shared).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const char* swapper = R"(
import ctypes, os, random, sys, time
libc = ctypes.CDLL(None, use_errno=True)
stop, a, b = sys.argv[1], os.fsencode(sys.argv[2]), os.fsencode(sys.argv[3])
n = 0
while not os.path.exists(stop):
    if libc.renameat2(-100, a, -100, b, 2) == 0:
        n += 1
    # The link stays a short while, the folder longer: writes meet both.
    time.sleep(random.random() * (0.001 if n % 2 else 0.006))
print(n)
)";
    QStringList wrong;
    QString counts;
    {
        Racer racer(QString::fromUtf8(swapper), {shared, swapped}, path("stop"));
        for (const Writer& w : all) {
            SCOPED_TRACE(w.name);
            int saved = 0, refused = 0;
            w.session([&](const Write& write) {
                for (int i = 1; i <= w.rounds; ++i) {
                    const QString name = nameFor(w, i);
                    const qint64 before = fileClockNs();
                    const Outcome o = write(shared + QLatin1Char('/') + name);
                    if (!o.saved) {
                        ++refused;
                        if (!o.said.contains(u8("是另一个用户的符号链接")) && !o.said.contains(u8("被移走")))
                            wrong << QStringLiteral("%1 %2: %3").arg(w.name).arg(i).arg(o.said);
                        continue;
                    }
                    ++saved;
                    // Found through the folder itself, whatever name it has now.
                    struct stat st { };
                    if (::fstatat(held, bytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                        !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
                        qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec < before)
                        wrong << QStringLiteral("%1 %2: said saved, no new file in the folder").arg(w.name).arg(i);
                }
            });
            counts += QStringLiteral("%1 %2/%3; ").arg(w.name).arg(saved).arg(refused);
            const QStringList there = entriesOf(theirs);
            if (there != theirsBefore) wrong << QStringLiteral("%1: %2 in their folder").arg(w.name, there.join(u' '));
        }
        counts += QStringLiteral("swaps ") + racer.finish();
    }
    ::close(held);
    std::printf("saved/refused: %s\n", counts.toUtf8().constData());
    EXPECT_EQ(wrong, QStringList()) << wrong.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(entriesOf(theirs), theirsBefore);
    EXPECT_TRUE(hooks.verify());
}

// A link of another user at the name, leading to a file only the user may
// read: every writer refuses, naming it, and the file stays as it was. A
// link of the user's own there leads the writers that follow links to the
// file it points at, which they replace, the link staying; the backups and
// the console's copy take no link at their name at all.
TEST_F(AnothersLinks, ALinkAtTheNameIsFollowedOnlyWhenItIsTheUsersOwn)
{
    const QString secret = privateFile(path("secret"));
    const QString mineDir = path("mine");
    ASSERT_TRUE(QDir().mkpath(mineDir));
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const QString name = nameFor(w, 0), at = shared + QLatin1Char('/') + name,
                      mine = mineDir + QLatin1Char('/') + name;
        ASSERT_TRUE(writeBytesTo(mine, "older"));
        ASSERT_TRUE(symlinkOf(secret, at, true));
        w.session([&](const Write& write) {
            Outcome o = write(at);
            EXPECT_FALSE(o.saved);
            EXPECT_TRUE(o.said.contains(QDir::toNativeSeparators(at))) << o.said.toStdString();
            EXPECT_TRUE(privateFileKept(secret));
            EXPECT_EQ(QFileInfo(at).symLinkTarget(), secret);

            ASSERT_TRUE(QFile::remove(at));
            ASSERT_TRUE(symlinkOf(mine, at, false));
            o = write(at);
            EXPECT_EQ(o.saved, w.followsOwnLink) << o.said.toStdString();
            EXPECT_EQ(QFileInfo(at).symLinkTarget(), mine);
            if (w.followsOwnLink) {
                EXPECT_NE(bytesOfFile(mine), "older");
            } else {
                EXPECT_TRUE(o.said.contains(QDir::toNativeSeparators(at))) << o.said.toStdString();
                EXPECT_EQ(bytesOfFile(mine), "older");
            }
        });
        ASSERT_TRUE(QFile::remove(at));
        // Nothing of the writer left beside the name.
        EXPECT_EQ(entriesOf(shared), QStringList());
    }
    EXPECT_TRUE(privateFileKept(secret));
    EXPECT_TRUE(hooks.verify());
}

// Another user put a folder of a few hundred files in an HTML export's
// folder, and swaps any such folder it finds in a folder the export builds
// (or the older one it sets aside) for a link to a folder only the user may
// enter: the export's new folder is the user's alone while it is built, so
// no swap reaches it; what is set aside is removed without following a
// link. The user's folder stays as it was, and the files of the other
// user are carried into each export whole.
TEST_F(AnothersLinks, AnExportFolderCarriesAnothersFilesAndFollowsNoLinkOfTheirs)
{
    const QString rootOnly = path("rootonly");
    ASSERT_TRUE(QDir().mkpath(rootOnly + QStringLiteral("/sub")));
    for (const char* f : {"a.db", "sub/b.txt"})
        ASSERT_TRUE(writeBytesTo(rootOnly + QLatin1Char('/') + QLatin1String(f), "the user's"));
    ASSERT_EQ(::chmod(bytes(rootOnly).constData(), 0700), 0);
    const auto look = [&] {
        QStringList seen{QString::number(fileMode(rootOnly), 8)};
        QDirIterator it(rootOnly, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString e = it.next();
            seen << e + QLatin1Char(' ') + QString::fromLatin1(bytesOfFile(e));
        }
        seen.sort();
        return seen;
    };
    const QStringList before = look();
    const int kept = 300;
    QStringList keepWhole;
    for (int i = 0; i < kept; ++i)
        keepWhole << QStringLiteral("f%1 %2").arg(i, 3, 10, QLatin1Char('0')).arg(i);
    const auto keepIn = [&](const QString& folder) {
        QStringList files;
        const QString keep = folder + QStringLiteral("/keep");
        if (lstatMode(keep) != S_IFDIR) return QStringList{QStringLiteral("no folder keep")};
        for (const QString& f : entriesOf(keep))
            files << f + QLatin1Char(' ') +
                    (lstatMode(keep + QLatin1Char('/') + f) == S_IFREG
                         ? QString::fromLatin1(bytesOfFile(keep + QLatin1Char('/') + f))
                         : QStringLiteral("not a file"));
        return files;
    };
    const char* swapper = R"(
import os, sys
stop, folder, target = sys.argv[1], sys.argv[2], sys.argv[3]
seen, built, aside, n = 0, 0, 0, 0
while not os.path.exists(stop):
    try:
        names = os.listdir(folder)
    except OSError:
        continue
    for e in names:
        if '_files.' not in e:
            continue
        seen += 1
        p = os.path.join(folder, e, 'keep')
        try:
            os.rename(p, p + '.%d' % n)
            n += 1
            os.symlink(target, p)
            if e.endswith('.part'):
                built += 1
            else:
                aside += 1
        except OSError:
            pass
print(seen, built, aside)
)";
    QString counts;
    {
        Racer racer(QString::fromUtf8(swapper), {shared, rootOnly}, path("stop"));
        for (const Writer& w : writers()) {
            if (!w.file.endsWith(QStringLiteral(".html"))) continue;
            SCOPED_TRACE(w.name);
            const QString page = shared + QLatin1Char('/') + nameFor(w, 0);
            const QString folder = page.chopped(5) + QStringLiteral("_files");
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/keep")));
            for (int i = 0; i < kept; ++i)
                ASSERT_TRUE(writeBytesTo(folder + QStringLiteral("/keep/f%1").arg(i, 3, 10, QLatin1Char('0')),
                                         QByteArray::number(i)));
            giveToOrdinaryUser(folder);
            for (const QString& f : {folder, folder + QStringLiteral("/keep")})
                ASSERT_EQ(::chmod(bytes(f).constData(), 0777), 0);
            w.session([&](const Write& write) {
                for (int i = 0; i < 5; ++i) {
                    const Outcome o = write(page);
                    EXPECT_TRUE(o.saved) << i << ": " << o.said.toStdString();
                    EXPECT_EQ(keepIn(folder), keepWhole) << i;
                }
            });
        }
        counts = racer.finish();
    }
    std::printf("export folders seen, swaps in folders built, swaps in folders set aside: %s\n",
                counts.toUtf8().constData());
    EXPECT_EQ(counts.split(u' ').value(1), QStringLiteral("0"));
    EXPECT_EQ(look(), before);
    EXPECT_TRUE(hooks.verify());
}

// A PDF job long enough to be drawn in parts, and a link of another user
// to a file only the user may read put at the PDF's name once the job made
// its part file: the job's one writer never writes through it. The command
// -line printer meets a racer as nobody; the print window meets the link
// just before its file is put in place.
TEST_F(AnothersLinks, APdfJobWritesNothingThroughALinkPlantedWhileItRuns)
{
    const QString secret = privateFile(path("secret"));
    // A list of some hundred pages for the printer.
    const QString longList = path("long.csv");
    {
        QString list = u8("编号,名称,金额\n");
        for (int i = 0; i < 5000; ++i)
            list += QStringLiteral("DL-%1,%2,%3.25\n")
                        .arg(i, 5, 10, QLatin1Char('0'))
                        .arg(u8("商品名称%1").arg(i))
                        .arg(123456789000LL + i);
        ASSERT_TRUE(writeBytesTo(longList, list.toUtf8()));
    }
    const char* planter = R"(
import os, sys, time
stop, folder, name, target = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
planted = False
while not os.path.exists(stop):
    if not planted and any(e.startswith(name + '.') and e.endswith('.part') for e in os.listdir(folder)):
        os.symlink(target, os.path.join(folder, name))
        planted = True
    time.sleep(0.001)
print('planted' if planted else 'not planted')
)";
    const bool apart = std::thread::hardware_concurrency() >= 2;
    struct Job {
        const char* name;
        QString file;
        std::function<Outcome(const QString& file)> run;
    };
    const Job jobs[] = {
        {"printreport", QStringLiteral("long.pdf"),
         [&](const QString& f) {
             Racer racer(QString::fromUtf8(planter), {shared, QFileInfo(f).fileName(), secret}, path("stop"));
             QProcess p;
             p.start(QStringLiteral(PRINTREPORT_BIN), {QStringLiteral("--list"), longList, QStringLiteral("-o"), f});
             EXPECT_TRUE(p.waitForFinished(-1));
             const QString out = QString::fromUtf8(p.readAllStandardOutput());
             const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("\"pages\": (\\d+)")).match(out);
             if (apart) {
                 EXPECT_GE(pages.captured(1).toInt(), 2 * TQelPrinting::ApartPages()) << out.toStdString();
             }
             EXPECT_EQ(racer.finish(), QStringLiteral("planted"));
             return Outcome{p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                            QString::fromUtf8(p.readAllStandardError())};
         }},
        {"打印窗口", u8("进货单.pdf"),
         [&](const QString& f) {
             fillGrid(400);
             TQelPrinting::SetApartPages(2);
             int parts = -1;
             plat::testing::SetCommitHook([&](const QString&) {
                 if (parts >= 0) return;
                 parts = int(QDir(QelPageFolder()).entryList({QStringLiteral("qelpart-*.pdf")}, QDir::Files).size());
                 EXPECT_TRUE(symlinkOf(secret, f, true));
             });
             Outcome o;
             printWindow([&](QDialog* d) {
                 const size_t from = hooks.messages.size();
                 hooks.expect(Expect::file(u8("输出到PDF文件"), f));
                 QTest::keyClick(d, Qt::Key_F5);
                 o = told(from);
             });
             plat::testing::SetCommitHook({});
             if (apart) {
                 EXPECT_GT(parts, 0);
             }
             return o;
         }},
    };
    for (const Job& job : jobs) {
        if (std::string_view(job.name) == "打印窗口" && !QelPrinter().IsVirtual()) continue;
        SCOPED_TRACE(job.name);
        const QString file = shared + QLatin1Char('/') + job.file;
        const Outcome o = job.run(file);
        EXPECT_TRUE(privateFileKept(secret));
        // Put in the link's place, or refused naming the cause.
        if (o.saved) {
            EXPECT_EQ(lstatMode(file), S_IFREG);
            EXPECT_TRUE(plat::PdfFileComplete(file));
        } else {
            EXPECT_TRUE(o.said.contains(QDir::toNativeSeparators(file))) << o.said.toStdString();
        }
    }
    EXPECT_TRUE(hooks.verify());
}

} // namespace
} // namespace anotherslinks
