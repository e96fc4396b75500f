// 100,000 × 10 cells (two sheets of 50,000 rows, the most rows a sheet of
// the format holds being 65,536) written as .xls, beside python3-xlwt and
// the C library's .xlsx in the same run: cells per second and the peak
// memory of each writer, each run in a child process of its own.
#include "report/export/bixworkbook.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kSheets = 2;
constexpr int kRows = 50000;
// Comes to 2 x 50,000 x 10 = 1,000,000 cells; the 10 stands again in the column loops of writeOurs
// and the xlwt script, so the three must change together.
constexpr double kCells = double(kSheets) * kRows * 10;

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Prints its seconds on stdout, where inChild picks them up; they cover building the cells and
// saving, but not the fork or the destruction of book.
void writeOurs(const QString& file)
{
    const double t0 = now();
    TBixXLSWorkbook book;
    const QString goods = QStringLiteral("商品");
    for (int s = 0; s < kSheets; ++s) {
        TBixXLSWorksheet* sheet = book.AddSheet();
        for (int r = 0; r < kRows; ++r) {
            // The numbering runs on over the sheets: row 0 of the second sheet gives 50000, so its
            // texts don't repeat the first sheet's, and its cell at c = 1 holds 75001.
            const int row = s * kRows + r;
            for (int c = 0; c < 10; ++c) {
                TBixXLSRange* range = sheet->AddRange(c, r, c, r);
                if (c % 2 == 0)
                    range->SetValue(goods + QString::number(row));
                else
                    range->SetValue(row * 1.5 + c);
            }
        }
    }
    book.SaveAsXLS(file);
    std::printf("%.6f\n", now() - t0);
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

// Runs fn in a child whose stdout carries its seconds; the peak memory
// comes from the child's resource usage.
template <typename Fn> Run inChild(Fn fn)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Done before fn, since a program started by execl keeps descriptor 1 and so writes its
        // seconds into the pipe too.
        dup2(fds[1], 1);
        close(fds[0]);
        fn();
        // Output to a pipe is buffered and _exit doesn't flush it; _exit is used because a normal
        // exit would run the static destructors and remove the parent's temporary directory.
        std::fflush(stdout);
        _exit(0);
    }
    // While the parent held a write end, the read loop below would never see the end of the data.
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    rusage use{};
    // Waits only after reading to the end, so a child blocked on a full pipe can't hang both; use
    // then describes this child alone.
    wait4(pid, &status, 0, &use);
    Run r;
    // Empty output counts as failure even with status 0, which also covers a failed fork, where
    // status keeps its 0.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty();
    r.seconds = std::atof(out.c_str());
    // Linux gives ru_maxrss in kilobytes: 204,800 becomes 200 MB.
    r.peakMb = double(use.ru_maxrss) / 1024.0;
    return r;
}

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

void report(benchmark::State& state, const Run& r)
{
    if (!r.ok) {
        state.SkipWithError("the writer failed");
        return;
    }
    state.SetIterationTime(r.seconds);
    state.counters["cells_per_s"] = kCells / r.seconds;
    state.counters["peak_MB"] = r.peakMb;
}

void BM_OursXls(benchmark::State& state)
{
    const QString file = tempDir().filePath(QStringLiteral("ours.xls"));
    for (auto _ : state)
        report(state, inChild([&] { writeOurs(file); }));
}
BENCHMARK(BM_OursXls)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Xlwt(benchmark::State& state)
{
    if (std::system("/usr/bin/python3 -c 'import xlwt' 2>/dev/null") != 0) {
        state.SkipWithError("python3-xlwt is not installed");
        return;
    }
    const std::string file = tempDir().filePath(QStringLiteral("xlwt.xls")).toStdString();
    const std::string rows = std::to_string(kRows), sheets = std::to_string(kSheets);
    // The clock starts after the imports, so the interpreter's start isn't in the seconds, though
    // its memory is in the peak.
    const char* script = "import sys, time, xlwt\n"
                         "t = time.perf_counter()\n"
                         "n, rows = int(sys.argv[2]), int(sys.argv[3])\n"
                         "b = xlwt.Workbook(encoding='utf-8')\n"
                         "for s in range(n):\n"
                         "    sh = b.add_sheet('Sheet%d' % (s + 1))\n"
                         "    for r in range(rows):\n"
                         "        row = s * rows + r\n"
                         "        for c in range(10):\n"
                         "            sh.write(r, c, '\\u5546\\u54c1%d' % row if c % 2 == 0 else row * 1.5 + c)\n"
                         "b.save(sys.argv[1])\n"
                         "print(time.perf_counter() - t)\n";
    for (auto _ : state)
        report(state, inChild([&] {
                   execl("/usr/bin/python3", "python3", "-c", script, file.c_str(), sheets.c_str(), rows.c_str(),
                         static_cast<char*>(nullptr));
                   // Reached only if execl fails; status 1 then makes the run not ok.
                   _exit(1);
               }));
}
BENCHMARK(BM_Xlwt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_LibXlsxwriter(benchmark::State& state)
{
    const std::string peer = BIX_XLSX_PEER;
    if (peer.empty()) {
        state.SkipWithError("libxlsxwriter-dev is not installed: the C peer was not built");
        return;
    }
    const std::string file = tempDir().filePath(QStringLiteral("peer.xlsx")).toStdString();
    const std::string rows = std::to_string(kRows), sheets = std::to_string(kSheets);
    for (auto _ : state)
        report(state, inChild([&] {
                   // The path is given twice, as the program to run and as its argv[0]; file,
                   // sheets and rows follow in the order of the xlwt run.
                   execl(peer.c_str(), peer.c_str(), file.c_str(), sheets.c_str(), rows.c_str(),
                         static_cast<char*>(nullptr));
                   _exit(1);
               }));
}
BENCHMARK(BM_LibXlsxwriter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
