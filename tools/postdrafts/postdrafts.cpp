// Posts the drafts of a working database through PostBill, headless, with
// scripted answers; one JSON line per bill on stdout. --reverse red-reverses
// posted bills and --copy copies them into drafts, as the journal does.
//
//   postdrafts DB [--answers FILE.json] [--now "YYYY-MM-DD HH:MM:SS"]
//              [--user NAME] [--pc NAME] [--check] [--shared-folder]
//              [--billid N... | --reverse N... | --copy N...]
//   postdrafts --help
//
// File names are taken as the system gives them, any bytes. The texts of
// the messages in the JSON lines show what a dialog would: characters that
// do not show as themselves written out ("\u202E").
//
// Exit status: 0 when every bill was attempted and none ended in "error"
// (and for --help), 1 when one did or the database could not be used, 2 for
// a bad command line.
// A fault of the disk itself (full, past the size limit, unreadable) stops
// the run at the bill that met it, said once with how far the run got.
// The start check is "pragma quick_check" (a few seconds at most); --check
// runs the full integrity check instead.
// The run holds the books by their marker "DB.inuse" as the program does,
// renewing its entry while it runs: beside programs of this computer on a
// local disk, alone on a shared network folder (--shared-folder: the
// database's folder counts as one, whatever the system says), where it runs
// the full check when the previous holder did not end cleanly. Books another program holds are refused, naming its
// computer (exit 1); should the marker go to another program during the
// run, it stops before the next bill (exit 1).

#include "common/datamodule.h"
#include "common/mainstate.h"
#include "platform/dates.h"
#include "platform/env.h"
#include "platform/errortext.h"
#include "platform/filewriter.h"
#include "platform/fskind.h"
#include "platform/inuse.h"
#include "platform/longwork.h"
#include "platform/safety.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/visibleline.h"
#include "posting/billcopy.h"
#include "posting/dialogs.h"
#include "posting/postbill.h"
#include "posting/redreverse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void err(const QString& text)
{
    std::fprintf(stderr, "postdrafts: %s\n", plat::VisibleText(text).toUtf8().constData());
}

bool isYesNo(const QJsonValue& v)
{
    return v.isString() && (v.toString() == QLatin1String("yes") || v.toString() == QLatin1String("no"));
}

bool isTextOrNull(const QJsonValue& v)
{
    return v.isString() || v.isNull();
}

// Checks one answers entry; returns the fault or an empty text.
QString checkEntry(const QJsonObject& e, const QString& where)
{
    for (auto it = e.begin(); it != e.end(); ++it) {
        const QString k = it.key();
        const QJsonValue v = it.value();
        bool ok = true;
        if (k == QLatin1String("right86")) {
            ok = v.isBool();
        } else if (k == QLatin1String("short_stock")) {
            ok = isYesNo(v);
            if (v.isObject()) {
                ok = true;
                for (const QJsonValue x : v.toObject())
                    ok = ok && isYesNo(x);
            }
        } else if (k == QLatin1String("retry_cost")) {
            ok = isYesNo(v);
            if (v.isArray()) {
                ok = true;
                for (const QJsonValue x : v.toArray())
                    ok = ok && isYesNo(x);
            }
        } else if (k == QLatin1String("cost")) {
            ok = isTextOrNull(v);
            if (v.isArray()) {
                ok = true;
                for (const QJsonValue x : v.toArray())
                    ok = ok && isTextOrNull(x);
            } else if (v.isObject()) {
                ok = true;
                for (const QJsonValue x : v.toObject())
                    ok = ok && isTextOrNull(x);
            }
        } else {
            return QStringLiteral("unknown key \"%1\" in %2").arg(plat::VisibleLine(k), where);
        }
        if (!ok) return QStringLiteral("bad value of \"%1\" in %2").arg(plat::VisibleLine(k), where);
    }
    return {};
}

// Answers one bill's questions and input boxes from its entry and records
// everything shown.
class ScriptedDialogs : public PostDialogs {
public:
    explicit ScriptedDialogs(QJsonObject answers) : a_(std::move(answers)) { }

    void show(const PostPrompt& p) override { record(p, QStringLiteral("message"), QString(), QJsonValue()); }

    bool ask(const PostPrompt& p) override
    {
        QString key = p.key;
        QJsonValue v;
        if (key == QLatin1String("short_stock")) {
            v = a_.value(key);
            if (v.isObject()) {
                const QJsonObject o = v.toObject();
                v = o.contains(QString::number(p.line)) ? o.value(QString::number(p.line))
                                                        : o.value(QStringLiteral("*"));
            }
        } else if (key == QLatin1String("retry_cost")) {
            v = a_.value(key);
            if (v.isArray()) v = v.toArray().at(retries_++);
        } else {
            key = QStringLiteral("other");
        }
        const bool yes = v.toString() == QLatin1String("yes");
        record(p, key, QString(), yes ? QStringLiteral("yes") : QStringLiteral("no"));
        return yes;
    }

    std::optional<QString> input(const PostPrompt& p) override
    {
        QJsonValue v = QJsonValue::Null;
        QString key = QStringLiteral("other");
        if (p.key == QLatin1String("cost")) {
            key = p.key;
            v = a_.value(key);
            if (v.isArray()) {
                v = v.toArray().at(costs_++);
            } else if (v.isObject()) {
                const QJsonObject o = v.toObject();
                v = o.contains(p.ptypeid) ? o.value(p.ptypeid) : o.value(QStringLiteral("*"));
            }
        }
        std::optional<QString> out;
        if (v.isString()) out = v.toString();
        record(p, key, QString(), out ? QJsonValue(*out) : QJsonValue());
        return out;
    }

    // The reason of a bill that ended in error.
    void error(const QString& reason)
    {
        messages.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("error")},
                                    {QStringLiteral("caption"), QString()},
                                    {QStringLiteral("text"), plat::VisibleText(reason)}});
    }

    QJsonArray messages;

private:
    void record(const PostPrompt& p, const QString& key, const QString&, const QJsonValue& answer)
    {
        QJsonObject m;
        const bool message = p.kind == PostPrompt::Message;
        m.insert(QStringLiteral("kind"),
                 message ? QStringLiteral("message")
                         : (p.kind == PostPrompt::Input ? QStringLiteral("input") : QStringLiteral("question")));
        if (!message) {
            m.insert(QStringLiteral("key"), key);
            m.insert(QStringLiteral("answer"), answer);
        }
        // As the dialog shows them.
        m.insert(QStringLiteral("caption"), plat::VisibleText(p.caption));
        m.insert(QStringLiteral("text"), plat::VisibleText(p.text));
        messages.append(m);
    }

    QJsonObject a_;
    int retries_ = 0;
    int costs_ = 0;
};

const char kUsage[] = "usage: postdrafts DB [--answers FILE.json] [--now \"YYYY-MM-DD HH:MM:SS\"] [--user NAME] "
                      "[--pc NAME] [--check] [--shared-folder] [--billid N... | --reverse N... | --copy N...]\n"
                      "       postdrafts --help\n";

int usage(const QString& fault)
{
    err(fault);
    std::fprintf(stderr, "postdrafts: %s", kUsage);
    return 2;
}

void writeLine(const QJsonObject& line)
{
    const QByteArray out = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

QJsonValue idOrNull(long long id)
{
    return id > 0 ? QJsonValue(double(id)) : QJsonValue();
}

enum class Mode { Post, Reverse, Copy };

} // namespace

int main(int argc, char** argv)
{
    plat::IgnoreFileSizeSignal(); // a size limit is a write error, not the end
    QCoreApplication app(argc, argv);
    // File names as the system gives them, any bytes.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << plat::FileNameFromBytes(argv[i]);
    QString dbPath, answersPath, now, user, pc;
    QList<long long> billIds;
    Mode mode = Mode::Post;
    bool modeGiven = false;
    bool fullCheck = false;
    bool shared = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        auto next = [&](QString& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--answers")) {
            if (!next(answersPath)) return usage(QStringLiteral("--answers needs a file"));
        } else if (a == QLatin1String("--now")) {
            // An empty time would leave the wall clock in its place.
            if (!next(now) || now.isEmpty()) return usage(QStringLiteral("--now needs a time"));
        } else if (a == QLatin1String("--user")) {
            if (!next(user)) return usage(QStringLiteral("--user needs a name"));
        } else if (a == QLatin1String("--check")) {
            fullCheck = true;
        } else if (a == QLatin1String("--shared-folder")) {
            shared = true;
        } else if (a == QLatin1String("--pc")) {
            if (!next(pc)) return usage(QStringLiteral("--pc needs a name"));
        } else if (a == QLatin1String("--billid") || a == QLatin1String("--reverse") || a == QLatin1String("--copy")) {
            const Mode m = a == QLatin1String("--billid") ? Mode::Post
                : a == QLatin1String("--reverse")         ? Mode::Reverse
                                                          : Mode::Copy;
            if (modeGiven && m != mode) return usage(QStringLiteral("--billid, --reverse and --copy do not mix"));
            mode = m;
            modeGiven = true;
            QString v;
            bool ok = false;
            if (!next(v)) return usage(a + QStringLiteral(" needs a number"));
            const long long id = v.toLongLong(&ok);
            if (!ok) return usage(a + QStringLiteral(" is not a whole number: ") + v);
            billIds << id;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("unknown option ") + a);
        } else if (dbPath.isEmpty()) {
            dbPath = a;
        } else {
            return usage(QStringLiteral("more than one database given"));
        }
    }
    if (dbPath.isEmpty()) return usage(QStringLiteral("no database given"));
    if (!now.isEmpty()) {
        const QDateTime t = plat::parseDateTime(now);
        if (!t.isValid()) return usage(QStringLiteral("--now is not \"YYYY-MM-DD HH:MM:SS\": ") + now);
        plat::env::setNow(t);
    }
    QJsonObject defaults;
    QJsonObject perBill;
    if (!answersPath.isEmpty()) {
        QByteArray bytes;
        try {
            bytes = plat::ReadUserFile(answersPath);
        } catch (const plat::FileError& e) {
            return usage(QStringLiteral("cannot read the answers file ") + plat::VisibleLine(answersPath) +
                         QLatin1Char('\n') + e.message());
        }
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject())
            return usage(QStringLiteral("the answers file is not a JSON object: ") + pe.errorString());
        const QJsonObject root = doc.object();
        for (auto it = root.begin(); it != root.end(); ++it)
            if (it.key() != QLatin1String("default") && it.key() != QLatin1String("bills"))
                return usage(QStringLiteral("unknown key \"%1\" in the answers file").arg(plat::VisibleLine(it.key())));
        if (root.contains(QStringLiteral("default")) && !root.value(QStringLiteral("default")).isObject())
            return usage(QStringLiteral("\"default\" is not an object"));
        if (root.contains(QStringLiteral("bills")) && !root.value(QStringLiteral("bills")).isObject())
            return usage(QStringLiteral("\"bills\" is not an object"));
        defaults = root.value(QStringLiteral("default")).toObject();
        perBill = root.value(QStringLiteral("bills")).toObject();
        QString fault = checkEntry(defaults, QStringLiteral("\"default\""));
        for (auto it = perBill.begin(); fault.isEmpty() && it != perBill.end(); ++it) {
            bool ok = false;
            it.key().toLongLong(&ok);
            if (!ok)
                fault = QStringLiteral("bill key \"%1\" is not a bill id").arg(plat::VisibleLine(it.key()));
            else if (!it.value().isObject())
                fault = QStringLiteral("bill \"%1\" is not an object").arg(plat::VisibleLine(it.key()));
            else
                fault =
                    checkEntry(it.value().toObject(), QStringLiteral("bill \"%1\"").arg(plat::VisibleLine(it.key())));
        }
        if (!fault.isEmpty()) return usage(fault);
    }

    try {
        plat::CheckRegularFile(dbPath, true);
    } catch (const plat::FileError& e) {
        err(e.message());
        return 1;
    }
    struct stat st {};
    if (::stat(plat::FileNameBytes(dbPath).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        err(QStringLiteral("no database file ") + plat::VisibleLine(dbPath));
        return 1;
    }
    // The trace file goes beside the data folder, as the program's would.
    const QString dbFile = plat::AbsoluteFileName(dbPath);
    QString dir = QDir::cleanPath(dbFile.left(dbFile.lastIndexOf(QLatin1Char('/')) + 1));
    if (dir.endsWith(QLatin1String("/data"))) dir.chop(5);
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    plat::env::setProgramDir(dir);
    if (!pc.isEmpty()) plat::env::setComputerName(pc);
    plat::ui::TestHooks hooks; // nothing is ever shown by a headless run
    plat::ui::setTestHooks(&hooks);

    // Held for the run; another program's entry is never removed here but
    // one of a program of this computer that is gone.
    if (shared) plat::fs::setNetworkFolder(QFileInfo(dbFile).absolutePath());
    // The marker is renewed on a thread of its own while the books are held:
    // without one the run ends before anything is taken.
    if (!plat::ThreadsGranted(1)) {
        err(plat::NoThreadText());
        return 1;
    }
    plat::BooksMarker marker;
    QString refusal;
    const bool network = plat::fs::isNetworkFolder(QFileInfo(dbFile).absolutePath());
    marker.onWaiting([network](bool waiting) {
        if (waiting)
            err(network ? QStringLiteral("waiting for the books' marker on the network folder...")
                        : QStringLiteral("waiting for the books' marker..."));
    });
    const plat::BooksMarker::Result held = marker.take(dbFile, nullptr, &refusal);
    if (held == plat::BooksMarker::Result::Refused) {
        err(refusal);
        return 1;
    }
    // Alone on a network folder after a holder that did not end cleanly (it
    // was taken over, or left a journal): the full check, as the program's
    // login runs it.
    const bool hotJournal = QFileInfo(dbFile + QStringLiteral("-journal")).size() > 0;
    if (held == plat::BooksMarker::Result::Held && (hotJournal || !marker.cleanEnd())) fullCheck = true;

    Tdm tdm;
    dm = &tdm;
    // Nothing is committed once another program holds the books: the
    // marker asks before every commit.
    TMainFrmState state;
    MainFrm = &state;
    // Opened read-write first, as the program does: a journal left by a
    // crashed writer is rolled back here, so the check reads the file as it
    // was before the crash.
    QString why;
    if (!tdm.adocon.open(dbFile, &why)) {
        err(QStringLiteral("cannot open the database: ") + why);
        return 1;
    }
    // A check that takes a while says so on stderr.
    QString bad;
    plat::RunLongWork(QString(),
                      fullCheck ? QStringLiteral("checking the whole database file...")
                                : QStringLiteral("checking the database file..."),
                      [&](plat::LongWork&) {
                          bad = (fullCheck ? plat::checkDatabaseFile : plat::quickCheckDatabaseFile)(
                              dbFile, {QStringLiteral("billindex"), QStringLiteral("sysdata"), QStringLiteral("syscon"),
                                       QStringLiteral("monthproc"), QStringLiteral("goodsstocks"),
                                       QStringLiteral("inout"), QStringLiteral("listtable"), QStringLiteral("b_atype"),
                                       QStringLiteral("b_btype")});
                      });
    if (!bad.isEmpty()) {
        err(QStringLiteral("not a working database: ") + bad);
        return 1;
    }
    QList<QPair<long long, QString>> bills;
    try {
        state.LoadSysData();
        state.LoadSysCon();
        state.CurrentUserName = user;
        state.LoggedIn = true;
        if (billIds.isEmpty()) {
            for (const plat::Row r : tdm.adocon.query(
                     QStringLiteral("select billid, billtype from billindex where ifcheck=0 order by billid")))
                bills.append({r.integer("billid"), r.str("billtype")});
        } else {
            for (long long id : billIds)
                bills.append({id,
                              tdm.adocon.scalar(QStringLiteral("select billtype from billindex where billid=?"), {id})
                                  .toString()});
        }
    } catch (const std::exception& e) {
        err(QStringLiteral("not a working database: ") + QString::fromUtf8(e.what()));
        return 1;
    }

    bool failed = false;
    qsizetype attempted = 0, done = 0;
    QString lastDone; // the last bill done
    const QString doneWord = mode == Mode::Post ? QStringLiteral("posted")
        : mode == Mode::Reverse                 ? QStringLiteral("reversed")
                                                : QStringLiteral("copied");
    // How far the run got, for a stop.
    const auto sofar = [&](qsizetype notAttempted) {
        return QStringLiteral("%1 of %2 bills %3 (the last: %5), %4 not attempted")
            .arg(QString::number(done), QString::number(bills.size()), doneWord, QString::number(notAttempted),
                 lastDone.isEmpty() ? QStringLiteral("none") : QStringLiteral("bill ") + lastDone);
    };
    // The books are lost, or the marker's lease cannot be renewed: nothing
    // more is written.
    const auto markerStop = [&]() -> QString {
        // The renewal's fault is read before the loss: a loss found by the
        // renewal meanwhile is said as a loss.
        const QString fault = marker.renewalFault();
        const bool writable = fault.isEmpty() || marker.mayWrite();
        if (marker.lost())
            return QStringLiteral("the books' marker was removed or names another program; another computer may "
                                  "have used the books, nothing more is written (start again)");
        if (!writable)
            return QStringLiteral("the books' marker could not be renewed, its lease ran out: ") +
                plat::VisibleLine(fault);
        return QString();
    };
    for (const auto& [id, type] : bills) {
        if (const QString why = markerStop(); !why.isEmpty()) {
            err(QStringLiteral("stopped: %1; %2").arg(why, sofar(bills.size() - attempted)));
            failed = true;
            break;
        }
        QJsonObject answers = defaults;
        const QJsonObject own = perBill.value(QString::number(id)).toObject();
        for (auto it = own.begin(); it != own.end(); ++it)
            answers.insert(it.key(), it.value());
        const bool right86 = answers.value(QStringLiteral("right86")).toBool(true);
        state.IsAdmin = right86;
        state.UserRights = QString(90, QLatin1Char('1'));
        if (!right86) state.UserRights[85] = QLatin1Char('0');
        ScriptedDialogs dialogs(answers);
        setPostDialogs(&dialogs);
        QString error, result;
        long long made = 0;
        int diskFault = 0;
        const QString bill = QString::number(id);
        try {
            if (mode == Mode::Post)
                result = PostBill(bill, type) ? QStringLiteral("posted") : QStringLiteral("refused");
            else if (mode == Mode::Reverse) // the journal's red reversal after its confirmation
                result = RedReverseBill(bill, type, &made) ? QStringLiteral("reversed") : QStringLiteral("refused");
            else
                result = CopyBill(bill, type, &made) ? QStringLiteral("copied") : QStringLiteral("refused");
        } catch (const std::exception& e) {
            result = QStringLiteral("error");
            error = plat::ErrorMessageText(e);
            // A write refused once the books went to another program is
            // said as that below.
            diskFault = plat::DiskFault(e) && !marker.lost();
        }
        setPostDialogs(nullptr);
        // A bill whose saving outlasted the lease is never said to be posted.
        const bool outlasted = result == QLatin1String("error") && error.contains(plat::BooksMarker::outlastedText());
        if (outlasted) {
            err(QStringLiteral("bill %1: the books may have been taken over by another computer while this bill "
                               "was being saved; check it on the computer that now holds them\nstopped: %2")
                    .arg(bill, sofar(bills.size() - attempted - 1)));
            diskFault = 1; // said, and the run stops here
            failed = true;
        } else if (result == QLatin1String("error")) {
            failed = true;
            // An error met once the books went to another program (a read of
            // the file that took their place) is that loss: the entry is read
            // through the server now, and the run stops as at a bill's start.
            const bool lostNow = marker.held() && !marker.stillHeld() && marker.lost();
            if (lostNow) {
                err(QStringLiteral("bill %1: not posted\nstopped: %2; %3")
                        .arg(bill, markerStop(), sofar(bills.size() - attempted - 1)));
                diskFault = 1; // said, and the run stops here
            } else if (diskFault)
                err(QStringLiteral("bill %1: %2\nstopped: %3 of %4 bills %5, %6 not attempted")
                        .arg(bill, error, QString::number(done), QString::number(bills.size()), doneWord,
                             QString::number(bills.size() - attempted - 1)));
            else
                err(QStringLiteral("bill %1: %2").arg(bill, error));
            dialogs.error(error);
        } else if (result != QLatin1String("refused")) {
            ++done;
            lastDone = bill;
        }
        QJsonObject line;
        line.insert(QStringLiteral("billid"), double(id));
        if (mode != Mode::Copy) line.insert(QStringLiteral("billtype"), type);
        line.insert(QStringLiteral("result"), result);
        if (mode == Mode::Reverse) line.insert(QStringLiteral("redbillid"), idOrNull(made));
        if (mode == Mode::Copy) line.insert(QStringLiteral("newbillid"), idOrNull(made));
        line.insert(QStringLiteral("messages"), dialogs.messages);
        writeLine(line);
        ++attempted;
        if (diskFault) break;
    }
    plat::ui::setTestHooks(nullptr);
    return failed ? 1 : 0;
}
