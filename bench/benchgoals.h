#pragma once
// The goals of a benchmark, judged only where the machine lets a time be
// judged. A time or a ratio of times measured while other work runs says
// nothing of the code (a loaded machine slows a program and its floor
// unevenly), so a bench asks quiet() before it judges one:
// - the one-minute load average, read when the bench starts and when it
//   ends, must stay below half the cores;
// - a calibration loop of fixed work must run undisturbed: its wall time
//   within 1.1x its processor time, i.e. the bench was not waiting for a
//   core.
// Neither sees a host that slows some of the cores and not others; the
// summary prints how many cores ran a loop near the fastest at the start,
// and a bench whose timed runs go through FastCores::run holds them to the
// fast cores.
// On a loaded machine a time goal prints its figure with "not judged:
// machine loaded (...)" and does not set the exit status; a goal of
// counts, bytes or exact results is judged on any machine. BENCH_JUDGE=1
// judges the time goals whatever the load (to see them), BENCH_JUDGE=0
// never.
//
// Every goal goes through check(); exitStatus() is 1 when a judged goal
// missed, else 0; summary() prints the verdict and the load.

#include <QByteArray>
#include <QDir>
#include <QtGlobal>

#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

// Holds every thread of the process to the cores that run a fixed loop
// within 1.1x of the fastest when it is made, until it goes. Other work on
// the host slows some cores and not others for seconds at a time (by half
// here), which neither the load average nor the calibration loop sees; a
// time taken on cores whose speed held is comparable with another so
// taken. steady() says whether every held core kept its speed.
class FastCores {
public:
    FastCores()
    {
        CPU_ZERO(&all_);
        CPU_ZERO(&held_);
        if (sched_getaffinity(0, sizeof all_, &all_) != 0) return;
        std::vector<std::pair<int, double>> speeds;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all_)) {
                speeds.emplace_back(c, probe(c));
                fastest_ = std::min(fastest_, speeds.back().second);
                slowest_ = std::max(slowest_, speeds.back().second);
            }
        for (const auto& [c, t] : speeds)
            if (t <= fastest_ * 1.1) CPU_SET(c, &held_);
        sched_setaffinity(0, sizeof all_, &all_);
        count_ = int(speeds.size());
    }
    // Holds them; the holder lets them go when it goes.
    void hold()
    {
        holding_ = CPU_COUNT(&held_) > 0;
        if (holding_) holdAll(held_);
    }
    ~FastCores()
    {
        if (holding_) holdAll(all_);
    }
    FastCores(const FastCores&) = delete;
    FastCores& operator=(const FastCores&) = delete;

    // The cores looked at, those within 1.1x of the fastest, and the
    // slowest's time over the fastest's.
    int cores() const { return count_; }
    int fast() const { return CPU_COUNT(&held_); }
    double spread() const { return fastest_ > 0 && fastest_ < 1e9 ? slowest_ / fastest_ : 1; }

    // Every held core runs the loop within 1.1x of the fastest's time at
    // the start.
    bool steady() const
    {
        bool kept = true;
        for (int c = 0; holding_ && kept && c < CPU_SETSIZE; ++c)
            kept = !CPU_ISSET(c, &held_) || probe(c) <= fastest_ * 1.1;
        if (holding_) sched_setaffinity(0, sizeof held_, &held_);
        return kept;
    }

    // Runs timed() held to the fast cores, again where one of them slowed
    // over it (at most `attempts` runs in all; the last counts).
    template <class F>
    static void run(F&& timed, int attempts = 4)
    {
        ++counts().runs;
        for (int attempt = 1;; ++attempt) {
            FastCores cores;
            cores.hold();
            timed();
            if (attempt == attempts || cores.steady()) return;
            ++counts().retaken;
        }
    }
    struct Counts {
        int runs = 0, retaken = 0;
    };
    static Counts& counts()
    {
        static Counts c;
        return c;
    }

    // The least of two runs of a loop bound by stores and loads (a
    // multiply chain alone is not slowed by a busy neighbour), in ms of
    // processor time on core c; about 3 ms.
    static double probe(int c)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(c, &one);
        sched_setaffinity(0, sizeof one, &one);
        const auto cpu = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
        };
        double least = 1e9;
        for (int round = 0; round < 2; ++round) {
            const double c0 = cpu();
            volatile unsigned long long x = 0;
            for (unsigned long long i = 0; i < 8000000ULL; ++i)
                x = x + i * i;
            least = std::min(least, cpu() - c0);
        }
        return least;
    }

private:
    // Every thread, those started since included (a thread starts with its
    // maker's mask).
    static void holdAll(const cpu_set_t& mask)
    {
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& t : tasks)
            sched_setaffinity(pid_t(t.toInt()), sizeof mask, &mask);
    }

    cpu_set_t all_, held_;
    bool holding_ = false;
    int count_ = 0;
    double fastest_ = 1e9, slowest_ = 0;
};

class BenchGoals {
public:
    static BenchGoals& get()
    {
        static BenchGoals g;
        return g;
    }

    static double loadAverage()
    {
        double load[1] = {0};
        return getloadavg(load, 1) == 1 ? load[0] : -1;
    }

    // Wall over processor time of a fixed loop of about 50 ms; 1 on an
    // idle core, more while the bench waits for one.
    static double calibrationStretch()
    {
        const auto cpu = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        };
        double least = 1e9;
        for (int round = 0; round < 3; ++round) {
            const auto w0 = std::chrono::steady_clock::now();
            const double c0 = cpu();
            volatile unsigned long long x = 1;
            while (cpu() - c0 < 0.05)
                for (int i = 0; i < 10000; ++i)
                    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
            least = std::min(least, wall / (cpu() - c0));
        }
        return least;
    }

    // Whether time goals are judged: the machine quiet at the start and now.
    bool quiet()
    {
        const QByteArray forced = qgetenv("BENCH_JUDGE");
        if (forced == "1") return true;
        if (forced == "0") return false;
        // The machine now, looked at again at most every 10 s.
        const auto now = std::chrono::steady_clock::now();
        if (!lookedAt_ || now - lastLook_ > std::chrono::seconds(10)) {
            quietNow_ = machineQuiet(loadAverage(), calibrationStretch());
            lastLook_ = now;
            lookedAt_ = true;
        }
        return machineQuiet(startLoad_, startStretch_) && quietNow_;
    }

    // A time goal: figure at most goal (what: the figure's words, unit:
    // after both numbers). Met, missed, or not judged on a loaded machine.
    bool checkTime(const std::string& what, double figure, double goal, const char* unit = "x")
    {
        return record(what, figure, goal, unit, true);
    }
    // A goal of counts, bytes or results: judged on any machine.
    bool checkAlways(const std::string& what, double figure, double goal, const char* unit = "")
    {
        return record(what, figure, goal, unit, false);
    }
    // For a bench that prints its own line: records whether `over` misses
    // the goal named by what, and returns what to put after the figure:
    // "", " MISSED" or " (over its goal; not judged: machine loaded)".
    const char* verdict(bool over, const std::string& what, bool time)
    {
        const bool judged = !time || quiet();
        if (!over) {
            if (!judged) ++unjudgedMet_;
            return judged ? "" : " (not judged: machine loaded)";
        }
        if (!judged) {
            unjudged_.push_back(what);
            return " (over its goal; not judged: machine loaded)";
        }
        missed_.push_back(what);
        return " MISSED";
    }
    // A result that must hold (a read-back, a run that must succeed).
    void fail(const std::string& what)
    {
        std::printf("  FAILED: %s\n", what.c_str());
        missed_.push_back(what);
    }

    // The verdict, the load, and every goal missed or not judged.
    void summary() const
    {
        std::printf("\nload average %.1f at the start, %.1f at the end, on %u cores (quiet below %.1f); "
                    "calibration loop %.2fx its processor time at the start; at the start %d of %d cores within "
                    "1.1x of the fastest, the slowest %.2fx\n",
                    startLoad_, loadAverage(), cores(), quietLoad(), startStretch_, startCores_.fast(),
                    startCores_.cores(), startCores_.spread());
        if (FastCores::counts().runs > 0)
            std::printf("%d timed run(s) each with every thread on the cores within 1.1x of the fastest at its "
                        "start, %d of them taken again where one of those cores slowed meanwhile\n",
                        FastCores::counts().runs, FastCores::counts().retaken);
        for (const std::string& m : missed_)
            std::printf("  missed: %s\n", m.c_str());
        for (const std::string& m : unjudged_)
            std::printf("  over, not judged (machine loaded): %s\n", m.c_str());
        if (!missed_.empty())
            std::printf("goals MISSED\n");
        else if (!unjudged_.empty() || unjudgedMet_ > 0)
            std::printf("%zu time goal(s) not judged: machine loaded (%zu of them over, %d within); every judged "
                        "goal met\n",
                        unjudged_.size() + size_t(unjudgedMet_), unjudged_.size(), unjudgedMet_);
        else
            std::printf("every goal met\n");
        std::fflush(stdout);
    }
    int exitStatus() const { return missed_.empty() ? 0 : 1; }

private:
    BenchGoals() : startLoad_(loadAverage()), startStretch_(calibrationStretch()) { }

    static unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }
    static double quietLoad() { return double(cores()) / 2; }
    static bool machineQuiet(double load, double stretch)
    {
        return load >= 0 && load < quietLoad() && stretch <= 1.1;
    }

    bool record(const std::string& what, double figure, double goal, const char* unit, bool time)
    {
        const bool met = figure <= goal;
        const bool judged = !time || quiet();
        std::printf("  %s: %.2f%s (goal at most %.2f%s) %s\n", what.c_str(), figure, unit, goal, unit,
                    met ? (judged ? "met" : "met, not judged: machine loaded")
                        : (judged ? "MISSED" : "over, not judged: machine loaded"));
        std::fflush(stdout);
        char line[400];
        std::snprintf(line, sizeof line, "%s: %.2f%s against %.2f%s", what.c_str(), figure, unit, goal, unit);
        if (!judged && !met)
            unjudged_.push_back(line);
        else if (!judged)
            ++unjudgedMet_;
        else if (!met)
            missed_.push_back(line);
        return met || !judged;
    }

    double startLoad_;
    double startStretch_;
    FastCores startCores_; // looked at, not held
    int unjudgedMet_ = 0;
    bool lookedAt_ = false, quietNow_ = false;
    std::chrono::steady_clock::time_point lastLook_;
    std::vector<std::string> missed_, unjudged_;
};
