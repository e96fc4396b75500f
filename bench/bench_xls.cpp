// A 10,000-row grid written as a spreadsheet file, in cells per second,
// beside the same cells written by Python's xlwt in the same run.
#include "platform/stringgrid.h"
#include "report/output/qelgridxls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 10;

// The text depends on column and row alone, so each run exports the same cells: column 0 the row
// number, column 1 a padded code (row 42 gives SP000042), column 2 a name and a number, column 3
// one constant.
QString cellText(int c, int r)
{
    static const QStringList names = {QStringLiteral("苹果"), QStringLiteral("香蕉"), QStringLiteral("螺丝钉 M4"),
                                      QStringLiteral("办公桌椅套装"), QStringLiteral("A4复印纸")};
    switch (c) {
    case 0:
        return QString::number(r);
    case 1:
        return QStringLiteral("SP%1").arg(r, 6, 10, QLatin1Char('0'));
    case 2:
        return names[r % names.size()] + QString::number(r % 97);
    case 3:
        return QStringLiteral("箱");
    default:
        // The modulo is done in int, the division in double: row 1, column 4 gives (7919 + 418916)
        // % 100000 = 26835, so "268.35". The largest sum, about 80 million, fits an int.
        return QString::number((r * 7919 + c * 104729) % 100000 / 100.0, 'f', 2);
    }
}

// Filled once, on the first call, and shared by both benchmarks. It is never deleted, so no
// destructor of it runs while the process ends.
plat::StringGrid& grid()
{
    static plat::StringGrid* g = [] {
        auto* g = new plat::StringGrid;
        g->setFixedCols(0);
        g->beginUpdate();
        g->setColCount(kCols);
        g->setRowCount(kRows);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                g->setCell(c, r, cellText(c, r));
        g->endUpdate();
        return g;
    }();
    return *g;
}

// Static, so the files in it last across benchmark runs; the directory is removed when the process
// ends.
QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_ExportGridToXls(benchmark::State& state)
{
    // The grid and the path are made before the loop, so building 100,000 cells is not timed.
    const plat::StringGrid& g = grid();
    const QString file = tempDir().filePath(QStringLiteral("grid.xls"));
    for (auto _ : state)
        ExportGridToXls(g, file);
    // The total over all iterations; kIsRate divides it by the measured time.
    state.counters["cells_per_s"] =
        benchmark::Counter(double(kRows) * kCols * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(QFile(file).size());
}
BENCHMARK(BM_ExportGridToXls)->Unit(benchmark::kMillisecond);

// The system's Python 3 with xlwt, or empty.
QString pythonWithXlwt()
{
    // execute() gives the exit code, or a negative number when the program cannot be started, so 0
    // means that xlwt was really imported. The fixed path is tried before the one found through
    // PATH.
    for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (QProcess::execute(py, {QStringLiteral("-c"), QStringLiteral("import xlwt")}) == 0) return py;
    return QString();
}

// xlwt writes the same cells; the time is measured inside Python, without
// the interpreter's start and reading the cells.
void BM_XlwtSameCells(benchmark::State& state)
{
    // Looked up once, since each try starts an interpreter.
    static const QString python = pythonWithXlwt();
    if (python.isEmpty()) {
        state.SkipWithError("python3-xlwt is not installed");
        return;
    }
    const QString cells = tempDir().filePath(QStringLiteral("cells.json"));
    // The cells are written once and read again by later runs. The file object closes at the end
    // of this block, which flushes it before Python opens it.
    if (!QFile::exists(cells)) {
        QJsonArray rows;
        for (int r = 0; r < kRows; ++r) {
            QJsonArray row;
            for (int c = 0; c < kCols; ++c)
                row.append(grid().cell(c, r));
            rows.append(row);
        }
        QFile f(cells);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }
    // With -c, sys.argv[0] is "-c", so the cells file is argv[1] and the output argv[2]. The clock
    // starts after the JSON is loaded and stops after the save.
    const QString script = QStringLiteral("import sys, json, time, xlwt\n"
                                          "rows = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                          "t = time.perf_counter()\n"
                                          "b = xlwt.Workbook(encoding='utf-8')\n"
                                          "s = b.add_sheet('Sheet1')\n"
                                          "for c in range(len(rows[0])):\n"
                                          "    for r, row in enumerate(rows):\n"
                                          "        s.write(r, c, row[c])\n"
                                          "b.save(sys.argv[2])\n"
                                          "print(time.perf_counter() - t)\n");
    for (auto _ : state) {
        QProcess py;
        py.start(python, {QStringLiteral("-c"), script, cells, tempDir().filePath(QStringLiteral("xlwt.xls"))});
        // Waits up to ten minutes; a process that did not start or finish, or that failed, ends
        // the benchmark without a time.
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            state.SkipWithError("xlwt failed");
            return;
        }
        // The script prints only its seconds, the unit SetIterationTime takes.
        state.SetIterationTime(py.readAllStandardOutput().trimmed().toDouble());
    }
    state.counters["cells_per_s"] =
        benchmark::Counter(double(kRows) * kCols * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Manual time makes the script's own figure the result; three iterations are fixed, as each starts
// a Python process.
BENCHMARK(BM_XlwtSameCells)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which chooses its platform plugin as it is made; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
