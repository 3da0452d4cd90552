// The lookup through the Linux stand-in against the least any implementation
// must do on Linux for the same answer: with the guard against a reused id (the
// parent's id as /proc numbers it, its start time against this process's, known
// once, and its exe link) and without it (getppid()'s link alone); and the walk
// up the whole line against the least a guarded walk must do, per step one stat
// record (the creator's start time, and its own creator's id) and one exe link.
// Run under bench/chain, the line is 8 long. After the timings, a million calls
// show what resident memory and descriptors do.
#include "Elderpath.h"
#include "proc.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The stat record at path; all zero when it can't be read.
ProcessStat statRecord(const char *path)
{
    ProcessStat record{};
    if (!readProcessStatAt(AT_FDCWD, path, record))
        record = ProcessStat{};
    return record;
}

unsigned long long startTime(const char *path)
{
    return statRecord(path).startTicks;
}

const unsigned long long ownStart = startTime("/proc/self/stat");

// The parent's id in /proc's numbering, as the lookup takes it; 0 where /proc
// does not show this process.
unsigned long parentInProc()
{
    unsigned long id, creatorId;
    return shownOwnIds(id, creatorId) ? creatorId : 0;
}

bool guardedFloor(char *path)
{
    const unsigned long parent = parentInProc();
    char parentStat[32], exe[32];
    std::snprintf(parentStat, sizeof parentStat, "/proc/%lu/stat", parent);
    std::snprintf(exe, sizeof exe, "/proc/%lu/exe", parent);
    const unsigned long long parentStart = startTime(parentStat);
    if (!parentStart || parentStart > ownStart)
        return false;
    const ssize_t length = readlink(exe, path, ELDERPATH_PATH_SIZE - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return true;
}

bool bareFloor(char *path)
{
    char exe[32];
    std::snprintf(exe, sizeof exe, "/proc/%d/exe", getppid());
    const ssize_t length = readlink(exe, path, ELDERPATH_PATH_SIZE - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return true;
}

// The walk's floor: each creator's stat record gives its start time, checked
// against the one below, and the id of its own creator; then its exe link.
std::size_t guardedLineFloor()
{
    static const ProcessStat own = statRecord("/proc/self/stat");
    unsigned long long below = own.startTicks;
    std::size_t listed = 0;
    for (unsigned long creator = parentInProc();
         creator != 0 && listed < ELDERPATH_MOST_CREATORS;) {
        char stat[32], exe[32], path[ELDERPATH_PATH_SIZE];
        std::snprintf(stat, sizeof stat, "/proc/%lu/stat", creator);
        std::snprintf(exe, sizeof exe, "/proc/%lu/exe", creator);
        const ProcessStat record = statRecord(stat);
        if (record.startTicks == 0 || record.startTicks > below ||
            readlink(exe, path, sizeof path) <= 0)
            break;
        ++listed;
        below = record.startTicks;
        creator = record.creatorId;
    }
    return listed;
}

bool count(void *listed, const char16_t *)
{
    ++*static_cast<std::size_t *>(listed);
    return true;
}

std::size_t line()
{
    static char16_t path[ELDERPATH_WIDE_PATH_SIZE];
    std::size_t listed = 0;
    ElderpathsW(path, count, &listed);
    return listed;
}

// Per step: each iteration walks the whole line, and counts as that many steps.
template <std::size_t (*walk)()> void BM_line(benchmark::State &state)
{
    std::size_t steps = 0;
    for (auto _ : state)
        steps += walk();
    state.counters["steps"] =
        benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}

bool wide(char *)
{
    thread_local char16_t path[ELDERPATH_WIDE_PATH_SIZE];
    return ElderpathW(path);
}

template <bool (*lookup)(char *)> void BM(benchmark::State &state)
{
    char path[ELDERPATH_PATH_SIZE];
    for (auto _ : state)
        if (!lookup(path))
            state.SkipWithError("lookup failed");
}

// The best of the repetitions: on a shared machine, noise only ever adds time.
double fastest(const std::vector<double> &times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM<Elderpath>)->Name("Elderpath")->ComputeStatistics("min", fastest);
BENCHMARK(BM<wide>)->Name("ElderpathW")->ComputeStatistics("min", fastest);
BENCHMARK(BM_line<line>)->Name("ElderpathsW")->ComputeStatistics("min", fastest);
BENCHMARK(BM_line<guardedLineFloor>)->Name("floor/line")->ComputeStatistics("min", fastest);
BENCHMARK(BM<guardedFloor>)->Name("floor/guarded")->ComputeStatistics("min", fastest);
BENCHMARK(BM<bareFloor>)->Name("floor/unguarded")->ComputeStatistics("min", fastest);

// Calls from many threads at once, each its own: all ask about one parent, so
// its /proc records and the process's one descriptor table are what they share.
template <bool (*lookup)(char *)> void BM_threads(benchmark::State &state)
{
    char path[ELDERPATH_PATH_SIZE];
    for (auto _ : state)
        if (!lookup(path))
            state.SkipWithError("lookup failed");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_threads<wide>)->Name("threads/ElderpathW")->ThreadRange(1, 32)->UseRealTime();
BENCHMARK(BM_threads<guardedFloor>)
    ->Name("threads/floor/guarded")
    ->ThreadRange(1, 32)
    ->UseRealTime();
BENCHMARK(BM_threads<bareFloor>)
    ->Name("threads/floor/unguarded")
    ->ThreadRange(1, 32)
    ->UseRealTime();

long residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int openDescriptors()
{
    int count = 0;
    if (DIR *fds = opendir("/proc/self/fd")) {
        while (readdir(fds))
            ++count;
        closedir(fds);
    }
    return count - 3; // ".", ".." and the directory's own descriptor
}

// Prints as usual, and keeps each benchmark's best time for the ratios.
class BestReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.aggregate_name == "min")
                best[run.run_name.str()] = run.GetAdjustedRealTime();
    }

    std::map<std::string, double> best;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    BestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double elderpath = reporter.best["Elderpath"];
    for (const char *floor : {"floor/guarded", "floor/unguarded"})
        if (reporter.best[floor] > 0)
            std::printf("Elderpath / %s: %.2f (best of each)\n", floor,
                        elderpath / reporter.best[floor]);
    const std::size_t steps = line();
    if (steps > 0 && reporter.best["floor/line"] > 0)
        std::printf("ElderpathsW over %zu steps: %.0f ns a step, %.2f x ElderpathW a step, "
                    "%.2f x the line's floor (best of each)\n",
                    steps, reporter.best["ElderpathsW"] / static_cast<double>(steps),
                    reporter.best["ElderpathsW"] / static_cast<double>(steps) /
                        reporter.best["ElderpathW"],
                    reporter.best["ElderpathsW"] / reporter.best["floor/line"]);

    // Warm up first: the first calls and readings fault in code, data and the
    // readers' own buffers, once; growth is what comes after.
    char path[ELDERPATH_PATH_SIZE];
    for (int call = 0; call < 1000; ++call)
        benchmark::DoNotOptimize(Elderpath(path));
    const int descriptorsBefore = openDescriptors();
    const long residentBefore = residentKiB();
    for (int call = 0; call < 1000000; ++call)
        benchmark::DoNotOptimize(Elderpath(path));
    const long residentAfter = residentKiB();
    const int descriptorsAfter = openDescriptors();
    std::printf("1,000,000 calls: resident %ld KiB -> %ld KiB, descriptors %d -> %d\n",
                residentBefore, residentAfter, descriptorsBefore, descriptorsAfter);
    return 0;
}
