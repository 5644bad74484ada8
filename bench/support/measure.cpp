/*
 * Holds shared benchmark helpers. Folder is a temporary directory that is removed with its
 * contents. CostOf reads one thread's context switches and CPU ticks from /proc, and Report turns
 * two readings into counters. MeasureQuietPoll uses these to time a thread parked in poll on a
 * simulated device. MeasureCloseEndedThread collects per-iteration stop latencies and passes them
 * to Summarise, which sorts them and publishes the median, 90th-percentile and minimum values.
 */
#include "bench/support/measure.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/win32/thread.h"
#include "tools/irsim/irsim.h"

namespace qvbench {

using namespace std::chrono_literals;

Folder::Folder() {
    char pattern[] = "/tmp/qvbench.XXXXXX";
    // mkdtemp fills in the six X characters in place, so pattern holds the created directory's
    // name.
    path_ = ::mkdtemp(pattern);
}

Folder::~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }

ThreadCost CostOf(pid_t tid) {
    ThreadCost cost;
    std::string base = "/proc/self/task/" + std::to_string(tid);
    std::ifstream status(base + "/status");
    std::string line;
    // Fields are matched as line prefixes, so the 24 and 27 offsets are the lengths of the two
    // labels. The "voluntary" label does not match the "nonvoluntary" line, because rfind at
    // position 0 only tests for a prefix.
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            cost.voluntary = std::atol(line.c_str() + 24);
        if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            cost.involuntary = std::atol(line.c_str() + 27);
    }
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The thread name in stat is in parentheses and may contain spaces or ')', so parsing starts
    // after the last ')'. fields[0] is then the state field.
    std::size_t close = text.rfind(')');
    std::vector<std::string> fields;
    std::size_t pos = close + 2;
    while (pos < text.size()) {
        std::size_t sp = text.find(' ', pos);
        fields.push_back(text.substr(pos, sp - pos));
        if (sp == std::string::npos) break;
        pos = sp + 1;
    }
    // Counting from the state field, fields[11] and fields[12] are utime and stime, the user and
    // system ticks.
    if (fields.size() > 12)
        cost.ticks = std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
    return cost;
}

void Report(benchmark::State& state, ThreadCost before, ThreadCost after) {
    // Counters are overwritten each iteration, so the reported values come from the last 10-second
    // window.
    state.counters["voluntary_wakeups"] = double(after.voluntary - before.voluntary);
    state.counters["involuntary_switches"] = double(after.involuntary - before.involuntary);
    state.counters["cpu_ticks"] = double(after.ticks - before.ticks);
}

void MeasureQuietPoll(benchmark::State& state) {
    Folder folder;
    irsim::Simulator sim(folder.path(), 3);
    int fd = ::open(sim.Device().c_str(), O_RDWR | O_NOCTTY);
    std::atomic<pid_t> tid{0};
    // The waiter publishes its kernel thread id and then blocks in poll with no timeout, so its
    // cost is measured while it is idle.
    std::thread waiter([&] {
        tid = ::gettid();
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, -1);
    });
    while (tid == 0) std::this_thread::yield();
    for (auto _ : state) {
        ThreadCost before = CostOf(tid);
        std::this_thread::sleep_for(10s);
        Report(state, before, CostOf(tid));
    }
    // Sending one byte makes the poll return. Without it, join would wait forever.
    sim.Send({0x00});
    waiter.join();
    ::close(fd);
}

namespace {
DWORD EndAtOnce(LPVOID) { return 0; }
}  // namespace

void MeasureCloseEndedThread(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        // The thread is created and waited to its end while timing is paused. Only the final wait
        // and CloseHandle are timed, on a thread that has already finished.
        HANDLE t = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
        WaitForSingleObject(t, INFINITE);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        WaitForSingleObject(t, 100);
        CloseHandle(t);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    Summarise(state, ms, "stop_");
}

// ms is taken by value, so sorting leaves the caller's samples alone. Empty input adds no
// counters.
void Summarise(benchmark::State& state, std::vector<double> ms, const char* prefix) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    // The median index is size/2, which is the upper middle for even counts. The p90 index is
    // size*9/10. With 10 samples these are ms[5] and ms[9], the largest.
    state.counters[std::string(prefix) + "median_ms"] = ms[ms.size() / 2];
    state.counters[std::string(prefix) + "p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters[std::string(prefix) + "min_ms"] = ms.front();
}

}  // namespace qvbench
