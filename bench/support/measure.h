// What the benchmarks measure alike: a scratch folder, the cost of one thread as /proc counts
// it, a thread idle in poll on a pty as the baseline of a quiet line, and latency summaries.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace qvbench {

// A fresh folder under /tmp, removed with everything in it.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct ThreadCost {
    long voluntary = 0;
    long involuntary = 0;
    long ticks = 0;  // user + system, in clock ticks
};

// The cost of a thread of this process so far.
ThreadCost CostOf(pid_t tid);
// Counters of what a thread cost between two readings.
void Report(benchmark::State& state, ThreadCost before, ThreadCost after);
// A thread blocked in poll on a pty for the benchmark's iterations (10 s each): the least a
// quiet line can cost.
void MeasureQuietPoll(benchmark::State& state);

// Closing the handle of a thread that has ended, after a zero wait for it: the least that
// stopping a reader thread can cost. Milliseconds as stop_median_ms and so on.
void MeasureCloseEndedThread(benchmark::State& state);

// Median, 90th percentile and least of the milliseconds measured.
void Summarise(benchmark::State& state, std::vector<double> ms, const char* prefix = "");

}  // namespace qvbench
