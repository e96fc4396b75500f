// The peak memory of the whole `printreport --list` process over a year's
// records: lists of 4 and 8 columns to PDF, .xls and HTML at 100,000 and
// 1,000,000 records (or the sizes given), each run as a child of its own and
// measured by its own peak resident size, beside the figures the same runs
// had before records were held packed and the file read a record at a time,
// with the growth per 10x records. Then the group and master-detail
// reports of the style benchmarks (groups of 20 records, 8 columns) through
// `printreport --key` to PDF, beside the figures they had before the PDF
// join read its files a window of pages at a time.
//
//   bench_printmemory [SIZE...]   sizes in records; 100000 1000000 when none
// BENCH_PRINTMEMORY_ONLY=TEXT runs only the runs whose names contain TEXT.

#include "stylereports.h"
#include "platform/db.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

QStringList fieldNames(int columns)
{
    QStringList all = {QString::fromUtf8("商品编号"), QString::fromUtf8("商品名称"), QString::fromUtf8("数量"),
                       QString::fromUtf8("金额"),     QString::fromUtf8("规格"),     QString::fromUtf8("单位"),
                       QString::fromUtf8("单价"),     QString::fromUtf8("备注")};
    return all.mid(0, columns);
}

QByteArray rowValues(int i, int columns)
{
    QStringList v = {QStringLiteral("DL-S%1").arg(i, 7, 10, QLatin1Char('0')),
                     QString::fromUtf8("商品名称%1号规格型号甲乙丙丁戊己庚辛壬").arg(i), QString::number(i % 97),
                     QString::number(i * 1.5, 'f', 2),
                     QStringLiteral("M%1").arg(i % 20),
                     QString::fromUtf8("个"),
                     QString::number((i % 500) / 7.0, 'f', 4),
                     i % 3 == 0 ? QString::fromUtf8("备注") : QString()};
    return v.mid(0, columns).join(QLatin1Char(',')).toUtf8() + '\n';
}

bool writeCsv(const QString& path, int rows, int columns)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(fieldNames(columns).join(QLatin1Char(',')).toUtf8() + '\n');
    for (int i = 0; i < rows; ++i)
        f.write(rowValues(i, columns));
    return true;
}

// The group and master-detail templates in a template store in `folder`,
// keys "Group" and "MasterDetail".
bool writeStore(const QString& folder)
{
    GroupReport group(0);
    MasterDetailReport md(0);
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
    return true;
}

// The style benchmarks' records: f0 the group (20 a group), then texts and
// numbers alternating.
bool writeGroupCsv(const QString& path, int rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QStringList names;
    for (int c = 0; c < kListColumns; ++c)
        names << QStringLiteral("f%1").arg(c);
    f.write(names.join(QLatin1Char(',')).toUtf8() + '\n');
    for (int i = 0; i < rows; ++i) {
        QStringList v{QStringLiteral("G%1").arg(i / kGroupSize, 6, 10, QLatin1Char('0'))};
        for (int c = 1; c < kListColumns; ++c)
            v << listValue(i, c).toText();
        f.write(v.join(QLatin1Char(',')).toUtf8() + '\n');
    }
    return true;
}

bool writeMasterCsv(const QString& path, int rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("id,name\n");
    for (int m = 0; m < (rows + kGroupSize - 1) / kGroupSize; ++m)
        f.write(QStringLiteral("G%1,").arg(m, 6, 10, QLatin1Char('0')).toUtf8() +
                QString::fromUtf8("主项%1").arg(m).toUtf8() + '\n');
    return true;
}

// The child's peak resident size in MB; negative when it failed.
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
    return usage.ru_maxrss / 1024.0;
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
    const QString only = qEnvironmentVariable("BENCH_PRINTMEMORY_ONLY");
    // Peak MB of the same runs before: 1,000,000 records of 4 columns, a
    // file of about 89 MB as these rows make.
    const std::map<QString, double> before = {
        {QStringLiteral("list 4 columns to .pdf"), 1190}, {QStringLiteral("list 4 columns to .xls"), 1190},
        {QStringLiteral("list 4 columns to .html"), 1190}};
    QTemporaryDir dir;
    std::map<QString, std::vector<double>> peaks;
    std::printf("peak memory of printreport --list, MB (goal under 500 MB at 1,000,000 records, at most 12x per "
                "10x records)\n");
    const auto listRuns = [&only](int columns) {
        for (const char* ext : {"pdf", "xls", "html"})
            if (only.isEmpty() ||
                QStringLiteral("list %1 columns to .%2").arg(columns).arg(QLatin1String(ext)).contains(only))
                return true;
        return false;
    };
    for (const int columns : {4, 8})
        for (const int rows : listRuns(columns) ? sizes : std::vector<int>()) {
            const QString csv = dir.filePath(QStringLiteral("rows%1x%2.csv").arg(rows).arg(columns));
            if (!writeCsv(csv, rows, columns)) return 1;
            std::printf("  %d records of %d columns: a file of %.1f MB\n", rows, columns,
                        QFile(csv).size() / 1048576.0);
            for (const char* ext : {"pdf", "xls", "html"}) {
                const QString name = QStringLiteral("list %1 columns to .%2").arg(columns).arg(QLatin1String(ext));
                if (!only.isEmpty() && !name.contains(only)) continue;
                const QString out = dir.filePath(QStringLiteral("out.") + QLatin1String(ext));
                const double mb = peakOf({PRINTREPORT_EXE, "--list", csv.toStdString(), "-o", out.toStdString()});
                QFile::remove(out);
                peaks[name].push_back(mb);
                const auto was = before.find(name);
                std::printf("  %-26s %8d records: %7.1f MB", name.toUtf8().constData(), rows, mb);
                if (rows == 1000000 && was != before.end()) std::printf("  (before: %.0f MB)", was->second);
                std::printf("%s\n", mb < 0 ? "  FAILED" : "");
                std::fflush(stdout);
            }
            QFile::remove(csv);
        }
    if (!writeStore(dir.path())) return 1;
    // Peak MB of the same runs at 1,000,000 records before the PDF join
    // read and wrote its files a window of pages at a time, the read back
    // ran on three threads at most and a run kept fewer page objects; and
    // before that, delivered group and master-detail templates of other
    // columns and pages, a landmark only.
    const std::map<QString, std::pair<double, double>> beforeStyles = {
        {QStringLiteral("group to .pdf"), {534, 507}}, {QStringLiteral("master-detail to .pdf"), {591, 564}}};
    for (const int rows : sizes) {
        const QString d = dir.filePath(QStringLiteral("d.csv")), m = dir.filePath(QStringLiteral("m.csv"));
        if (!writeGroupCsv(d, rows) || !writeMasterCsv(m, rows)) return 1;
        const std::string out = dir.filePath(QStringLiteral("out.pdf")).toStdString(), db = dir.path().toStdString();
        for (const bool md : {false, true}) {
            const QString name = md ? QStringLiteral("master-detail to .pdf") : QStringLiteral("group to .pdf");
            if (!only.isEmpty() && !name.contains(only)) continue;
            const double mb = md ? peakOf({PRINTREPORT_EXE, "--key", "MasterDetail", "--db", db, "--data",
                                           "m=" + m.toStdString(), "--data", "dt=" + d.toStdString(), "-o", out})
                                 : peakOf({PRINTREPORT_EXE, "--key", "Group", "--db", db, "--data",
                                           "d=" + d.toStdString(), "-o", out});
            peaks[name].push_back(mb);
            std::printf("  %-26s %8d records: %7.1f MB", name.toUtf8().constData(), rows, mb);
            if (rows == 1000000)
                std::printf("  (before: %.0f MB; earlier, other templates: %.0f MB)", beforeStyles.at(name).first,
                            beforeStyles.at(name).second);
            std::printf("%s\n", mb < 0 ? "  FAILED" : "");
            std::fflush(stdout);
        }
        QFile::remove(d);
        QFile::remove(m);
    }
    if (sizes.size() >= 2)
        for (const auto& [name, mb] : peaks)
            if (mb.size() >= 2 && mb.front() > 0 && mb.back() > 0)
                std::printf("  %-26s grows %.1fx from %d to %d records\n", name.toUtf8().constData(),
                            mb.back() / mb.front(), sizes.front(), sizes.back());
    // A run that failed or a peak past its goal makes the exit status 1.
    bool missed = false;
    for (const auto& [name, mb] : peaks)
        for (size_t i = 0; i < mb.size() && i < sizes.size(); ++i) {
            const bool over = mb[i] < 0 || (sizes[i] >= 1000000 && mb[i] >= 500) ||
                (i > 0 && sizes[i] == 10 * sizes[i - 1] && mb[i - 1] > 0 && mb[i] > 12 * mb[i - 1]);
            if (over) std::printf("  over: %s, %d records: %.1f MB\n", name.toUtf8().constData(), sizes[i], mb[i]);
            missed = missed || over;
        }
    std::printf(missed ? "goals MISSED\n" : "every goal met\n");
    return missed ? 1 : 0;
}
