// The peak memory of the whole `printreport` process over a year's records,
// each run a child of its own measured by its peak resident size (wait4):
// lists of 4 and 8 columns to PDF, .xls and HTML (`--list`), and the group
// and master-detail reports of the style benchmarks to PDF (`--key`; on
// landscape paper for the rows of a user's size), at
// 100,000 and 1,000,000 records (or the sizes given). Two kinds of records:
// short rows as the other benchmarks make them, and rows of a user's size:
// names of 2 to 30 characters, Chinese with now and then a character
// outside the basic plane (𪚥), amounts of 11 digits with 2 to 4 decimals, and
// groups and masters of 1 to 40 records. Each run is printed beside its
// figure before and its growth per 10x records.
//
// Goal: every run at 1,000,000 records within 500 MB (500,000,000 bytes),
// growing at most 12x from 100,000 to 1,000,000 records. Every output is
// read back by outside readers (readback.py: pdftotext, xlrd, Python's
// html.parser) and held to the records written: each record once, in order,
// each value whole; the group and master-detail report footers the exact
// sum of every record. A run that fails, reads back wrong or misses a goal
// makes the bench exit 1.
//
//   bench_printmemory [SIZE...]   sizes in records; 100000 1000000 when none
// BENCH_PRINTMEMORY_ONLY=TEXT runs only the runs whose names contain TEXT
// ("user", "short", "8 columns", ".pdf", "group"...); BENCH_PRINTREPORT=FILE
// measures another build of printreport (an older one, for its figures).

#include "benchgoals.h"
#include "stylereports.h"
#include "platform/db.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr double kGoalBytes = 500e6;
constexpr double kGoalGrowth = 12;

QStringList fieldNames(int columns)
{
    QStringList all = {QString::fromUtf8("商品编号"), QString::fromUtf8("商品名称"), QString::fromUtf8("数量"),
                       QString::fromUtf8("金额"),     QString::fromUtf8("规格"),     QString::fromUtf8("单位"),
                       QString::fromUtf8("单价"),     QString::fromUtf8("备注")};
    return all.mid(0, columns);
}

// Texts and figures of a user's size, the same for the same seed.
class UserValues {
public:
    explicit UserValues(unsigned seed) : m_random(seed) { }
    // 2 to 30 characters: mostly common Chinese, some letters and digits,
    // now and then one outside the basic plane.
    QString name()
    {
        static const char32_t rare[] = {0x2A6A5, 0x20000, 0x210C1, 0x24B62, 0x9F98, 0x20BB7};
        const int length = pick(2, 30);
        QString s;
        for (int i = 0; i < length; ++i) {
            const int kind = pick(0, 99);
            if (kind < 4)
                s += QString::fromUcs4(&rare[pick(0, 5)], 1);
            else if (kind < 76)
                s += QChar(char16_t(0x4E00 + pick(0, 20901)));
            else
                s += QLatin1Char("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz0123456789-"[pick(0, 58)]);
        }
        return s;
    }
    // 11 digits, 2 to 4 of them after the point ("123456789.01").
    QString amount()
    {
        const int decimals = pick(2, 4);
        QString s = QString::number(pick(1, 9));
        for (int d = 1; d < 11; ++d) {
            if (d == 11 - decimals) s += QLatin1Char('.');
            s += QChar(u'0' + pick(0, 9));
        }
        return s;
    }
    QString unit()
    {
        return QString::fromUtf8(std::vector<const char*>{"个", "箱", "件", "千克", "套"}[size_t(pick(0, 4))]);
    }
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); }

private:
    std::mt19937 m_random;
};

// A list row: the bench's short row, or one of a user's size.
QByteArray rowValues(int i, int columns, UserValues* user)
{
    QStringList v;
    if (user)
        v = {QStringLiteral("SP%1").arg(i, 9, 10, QLatin1Char('0')),
             user->name(),
             QString::number(user->pick(1, 9999)),
             user->amount(),
             user->name(),
             user->unit(),
             user->amount(),
             user->pick(0, 3) == 0 ? QString() : user->name()};
    else
        v = {QStringLiteral("DL-S%1").arg(i, 7, 10, QLatin1Char('0')),
             QString::fromUtf8("商品名称%1号规格型号甲乙丙丁戊己庚辛壬").arg(i),
             QString::number(i % 97),
             QString::number(i * 1.5, 'f', 2),
             QStringLiteral("M%1").arg(i % 20),
             QString::fromUtf8("个"),
             QString::number((i % 500) / 7.0, 'f', 4),
             i % 3 == 0 ? QString::fromUtf8("备注") : QString()};
    return v.mid(0, columns).join(QLatin1Char(',')).toUtf8() + '\n';
}

bool writeCsv(const QString& path, int rows, int columns, bool userSize)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    UserValues user(7);
    f.write(fieldNames(columns).join(QLatin1Char(',')).toUtf8() + '\n');
    for (int i = 0; i < rows; ++i)
        f.write(rowValues(i, columns, userSize ? &user : nullptr));
    return f.flush();
}

// The group and master-detail templates in a template store in `folder`,
// keys "Group" and "MasterDetail", and the same on landscape paper, keys
// "GroupWide" and "MasterDetailWide": a year's totals of a user's amounts
// (20 characters) need the room.
bool writeStore(const QString& folder)
{
    GroupReport group(0), groupWide(0);
    MasterDetailReport md(0), mdWide(0);
    for (TQelReport* r : {&groupWide.report, &mdWide.report}) {
        r->SetPaper(r->PaperSize, r->PaperHeight, r->PaperWidth, 1, r->Bin);
        widenNumberColumns(*r);
    }
    const QString store = QDir(folder).filePath(QStringLiteral("rpt.mdb"));
    QFile empty(store);
    if (!empty.open(QIODevice::WriteOnly)) return false;
    empty.close();
    plat::Database db;
    if (!db.open(store)) return false;
    db.execScript(QStringLiteral("create table printdbf (id integer primary key, FormClass text, orderid integer, "
                                 "RptDoc blob)"));
    db.query(QStringLiteral("insert into printdbf (FormClass, orderid, RptDoc) values (?, 1, ?)"),
             {QStringLiteral("Group"), group.report.SaveToBlob()});
    db.query(QStringLiteral("insert into printdbf (FormClass, orderid, RptDoc) values (?, 1, ?)"),
             {QStringLiteral("MasterDetail"), md.report.SaveToBlob()});
    db.query(QStringLiteral("insert into printdbf (FormClass, orderid, RptDoc) values (?, 1, ?)"),
             {QStringLiteral("GroupWide"), groupWide.report.SaveToBlob()});
    db.query(QStringLiteral("insert into printdbf (FormClass, orderid, RptDoc) values (?, 1, ?)"),
             {QStringLiteral("MasterDetailWide"), mdWide.report.SaveToBlob()});
    return true;
}

// The style benchmarks' records in `details` (f0 the group, then texts and
// numbers alternating) and their masters in `masters` (id, name): groups
// of 20 short rows, or of 1 to 40 rows of a user's size.
bool writeGroupCsvs(const QString& details, const QString& masters, int rows, bool userSize)
{
    QFile d(details), m(masters);
    if (!d.open(QIODevice::WriteOnly) || !m.open(QIODevice::WriteOnly)) return false;
    QStringList names;
    for (int c = 0; c < kListColumns; ++c)
        names << QStringLiteral("f%1").arg(c);
    d.write(names.join(QLatin1Char(',')).toUtf8() + '\n');
    m.write("id,name\n");
    UserValues user(11);
    int group = -1, left = 0;
    for (int i = 0; i < rows; ++i) {
        if (left == 0) {
            ++group;
            left = userSize ? user.pick(1, 40) : kGroupSize;
            const QString name = userSize ? user.name() : QString::fromUtf8("主项%1").arg(group);
            m.write(QStringLiteral("G%1,").arg(group, 6, 10, QLatin1Char('0')).toUtf8() + name.toUtf8() + '\n');
        }
        --left;
        QStringList v{QStringLiteral("G%1").arg(group, 6, 10, QLatin1Char('0'))};
        for (int c = 1; c < kListColumns; ++c)
            v << (!userSize ? listValue(i, c).toText() : c % 2 ? user.amount() : user.name());
        d.write(v.join(QLatin1Char(',')).toUtf8() + '\n');
    }
    return d.flush() && m.flush();
}

// The child's peak resident size in bytes; negative when it failed.
double peakOf(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss * 1024.0;
}

// Reads `out` back against the records of `csv` ("list" or "report"); the
// reader's line, and whether it held.
std::pair<bool, QString> readBack(const QString& kind, const QString& csv, const QString& out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(READBACK_PY), kind, csv, out});
    if (!p.waitForFinished(-1)) return {false, QStringLiteral("read back: python3 did not run")};
    const QString said = QString::fromUtf8(p.readAll()).trimmed();
    return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, said};
}

double mib(double bytes)
{
    return bytes / 1048576.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {100000, 1000000};
    std::sort(sizes.begin(), sizes.end());
    const QString only = qEnvironmentVariable("BENCH_PRINTMEMORY_ONLY");
    const std::string exe =
        qEnvironmentVariableIsEmpty("BENCH_PRINTREPORT") ? PRINTREPORT_EXE : qgetenv("BENCH_PRINTREPORT").toStdString();
    const auto wanted = [&only](const QString& name) { return only.isEmpty() || name.contains(only); };
    // Peak MiB of the same runs at 1,000,000 records before the packed
    // pages past the budget went to the page file, the second pass gave
    // back the memory of the pages it packed again and a run kept 8 MB of
    // page objects.
    const std::map<QString, double> before = {
        {QStringLiteral("user list 4 columns to .pdf"), 679},   {QStringLiteral("user list 4 columns to .xls"), 677},
        {QStringLiteral("user list 4 columns to .html"), 687},  {QStringLiteral("user list 8 columns to .xls"), 872},
        {QStringLiteral("user list 8 columns to .pdf"), 925},   {QStringLiteral("user list 8 columns to .html"), 925},
        {QStringLiteral("short list 4 columns to .pdf"), 375},  {QStringLiteral("short list 4 columns to .xls"), 375},
        {QStringLiteral("short list 4 columns to .html"), 375}, {QStringLiteral("user group to .pdf"), 499},
        {QStringLiteral("user master-detail to .pdf"), 635},    {QStringLiteral("short group to .pdf"), 330},
        {QStringLiteral("short master-detail to .pdf"), 427}};
    QTemporaryDir dir;
    if (!dir.isValid() || !writeStore(dir.path())) return 1;
    // Peak bytes of each run at each size, in the order of the sizes.
    std::vector<std::pair<QString, std::vector<double>>> peaks;
    const auto record = [&peaks](const QString& name, double bytes) {
        auto at = std::find_if(peaks.begin(), peaks.end(), [&name](const auto& p) { return p.first == name; });
        if (at == peaks.end()) at = peaks.insert(peaks.end(), {name, {}});
        at->second.push_back(bytes);
    };
    // Runs whose outputs did not read back.
    QStringList unread;
    const auto readBackRun = [&unread](const QString& name, const QString& kind, const QString& csv,
                                       const QString& out) {
        const auto [held, said] = readBack(kind, csv, out);
        std::printf("    %s\n", said.toUtf8().constData());
        std::fflush(stdout);
        if (!held) unread << name;
    };
    const auto report = [&](const QString& name, int rows, double bytes) {
        record(name, bytes);
        std::printf("  %-32s %8d records: %7.1f MiB", name.toUtf8().constData(), rows, mib(bytes));
        if (rows == 1000000 && before.count(name)) std::printf("  (before: %.0f MiB)", before.at(name));
        std::printf("%s\n", bytes < 0 ? "  FAILED" : "");
        std::fflush(stdout);
    };
    std::printf("peak memory of printreport, MiB (goal within 500 MB = %.1f MiB at 1,000,000 records, at most %.0fx "
                "per 10x records)\n",
                mib(kGoalBytes), kGoalGrowth);
    for (const bool userSize : {true, false}) {
        const QString kind = userSize ? QStringLiteral("user ") : QStringLiteral("short ");
        for (const int columns : {4, 8}) {
            const QString list = kind + QStringLiteral("list %1 columns to .").arg(columns);
            const QStringList runs = {list + QStringLiteral("pdf"), list + QStringLiteral("xls"),
                                      list + QStringLiteral("html")};
            if (std::none_of(runs.begin(), runs.end(), wanted)) continue;
            for (const int rows : sizes) {
                const QString csv = dir.filePath(QStringLiteral("rows.csv"));
                if (!writeCsv(csv, rows, columns, userSize)) return 1;
                std::printf("  %d %srecords of %d columns: a file of %.1f MiB\n", rows, kind.toUtf8().constData(),
                            columns, mib(double(QFile(csv).size())));
                for (const QString& name : runs) {
                    if (!wanted(name)) continue;
                    const QString out = dir.filePath(QStringLiteral("out.") + name.section(u'.', -1));
                    const double peak = peakOf({exe, "--list", csv.toStdString(), "-o", out.toStdString()});
                    report(name, rows, peak);
                    if (peak >= 0) readBackRun(name, QStringLiteral("list"), csv, out);
                    QFile::remove(out);
                    QDir(dir.filePath(QStringLiteral("out_files"))).removeRecursively();
                }
                QFile::remove(csv);
            }
        }
        const QString group = kind + QStringLiteral("group to .pdf"),
                      md = kind + QStringLiteral("master-detail to .pdf");
        if (!wanted(group) && !wanted(md)) continue;
        for (const int rows : sizes) {
            const QString d = dir.filePath(QStringLiteral("d.csv")), m = dir.filePath(QStringLiteral("m.csv"));
            if (!writeGroupCsvs(d, m, rows, userSize)) return 1;
            const std::string out = dir.filePath(QStringLiteral("out.pdf")).toStdString(),
                              db = dir.path().toStdString();
            const std::string wide = userSize ? "Wide" : "";
            const auto run = [&](const QString& name, const std::vector<std::string>& args) {
                const double peak = peakOf(args);
                report(name, rows, peak);
                if (peak >= 0) readBackRun(name, QStringLiteral("report"), d, QString::fromStdString(out));
                QFile::remove(QString::fromStdString(out));
            };
            if (wanted(group))
                run(group, {exe, "--key", "Group" + wide, "--db", db, "--data", "d=" + d.toStdString(), "-o", out});
            if (wanted(md))
                run(md, {exe, "--key", "MasterDetail" + wide, "--db", db, "--data", "m=" + m.toStdString(), "--data",
                         "dt=" + d.toStdString(), "-o", out});
            QFile::remove(d);
            QFile::remove(m);
        }
    }
    // The goals: every run done, within the bound at 1,000,000 records,
    // growing at most 12x per 10x records.
    std::printf("goals:\n");
    for (const auto& [name, bytes] : peaks) {
        QString said;
        bool ok = std::all_of(bytes.begin(), bytes.end(), [](double b) { return b >= 0; });
        if (!ok) said = QStringLiteral("a run failed");
        if (ok && unread.contains(name)) {
            ok = false;
            said = QStringLiteral("an output did not read back");
        }
        for (size_t i = 0; ok && i < sizes.size(); ++i)
            if (sizes[i] == 1000000) {
                ok = bytes[i] <= kGoalBytes;
                said = QStringLiteral("%1 MiB at 1,000,000 records, %2 500 MB")
                           .arg(mib(bytes[i]), 0, 'f', 1)
                           .arg(ok ? QStringLiteral("within") : QStringLiteral("over"));
            }
        if (ok && bytes.size() >= 2 && sizes.front() > 0) {
            // Growth per 10x records between the smallest and largest size.
            const double growth =
                std::pow(bytes.back() / bytes.front(), std::log(10.0) / std::log(double(sizes.back()) / sizes.front()));
            said += QStringLiteral("%1grows %2x per 10x records")
                        .arg(said.isEmpty() ? QString() : QStringLiteral("; "))
                        .arg(growth, 0, 'f', 1);
            if (growth > kGoalGrowth) {
                ok = false;
                said += QStringLiteral(", over %1x").arg(kGoalGrowth);
            }
        }
        // Bytes, not time: judged on any machine.
        std::printf("  %-32s %s%s\n", name.toUtf8().constData(), said.toUtf8().constData(),
                    BenchGoals::get().verdict(!ok, name.toStdString(), false));
    }
    BenchGoals::get().summary();
    return BenchGoals::get().exitStatus();
}
