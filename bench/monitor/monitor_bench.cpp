// The serial monitor's speed, each figure beside a baseline measured in the same run:
// - a quiet line: the reader thread's wake-ups and processor time over 10 s with the port open
//   and no frames, against a thread blocked in poll on a pty;
// - from the last byte of a frame on the pty to its line in ComList, against a trivial reader
//   of the same kind of pty that hands the same line over the same way (goal: median within
//   the 11 ms interval time-out plus 2 ms);
// - appending a line to ComList with 100 and with 100,000 lines in it, model alone and with
//   its Qt view (goal: the same cost);
// - Close of the reader in each state, against closing an ended thread's handle (goal: well
//   under 200 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/measure.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt/qt_view.h"
#include "platform/win32/messagebox_script.h"
#include "platform/win32/process.h"
#include "platform/win32/system.h"
#include "platform/win32/thread.h"
#include "tools/irsim/irsim.h"
#include "utility/forms/ComPortReader.h"
#include "utility/forms/Form_ComMonitor.h"

namespace {

using namespace std::chrono_literals;
using qvbench::Folder;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A reader on COM3 of a simulated device in a folder of its own, its lines going to a list.
struct OpenReader {
    Folder folder;
    std::unique_ptr<irsim::Simulator> sim;
    TListBox* list = new TListBox(nullptr);
    TComPortReader reader;

    explicit OpenReader(int level = 15, int mode = 0) {
        win32::OverrideModuleFileName(folder.File("Zolmi.EXE"));
        sim = std::make_unique<irsim::Simulator>(folder.path(), 3);
        reader.ComList = list;
        reader.PlatformLevel = level;
        reader.Open(3, mode);
        sim->WaitForWaitsBlocked(1, 10s);
    }
    ~OpenReader() {
        reader.Close();
        vcl::CheckSynchronize();
        vcl::Free(list);
        sim.reset();
        win32::OverrideModuleFileName(std::nullopt);
    }
};

// ---- A quiet line ----

void BM_QuietLineMonitorReader(benchmark::State& state) {
    OpenReader open;
    pid_t tid = static_cast<pid_t>(GetThreadId(open.reader.ThreadHandle));
    for (auto _ : state) {
        qvbench::ThreadCost before = qvbench::CostOf(tid);
        std::this_thread::sleep_for(10s);
        qvbench::Report(state, before, qvbench::CostOf(tid));
    }
}
BENCHMARK(BM_QuietLineMonitorReader)->Iterations(1)->Unit(benchmark::kSecond);

void BM_BaselineQuietLinePoll(benchmark::State& state) { qvbench::MeasureQuietPoll(state); }
BENCHMARK(BM_BaselineQuietLinePoll)->Iterations(1)->Unit(benchmark::kSecond);

// ---- From the frame's last byte to its line ----

irsim::Bytes Payload(std::int64_t length) {
    irsim::Bytes payload;
    for (std::int64_t i = 0; i < length; ++i)
        payload.push_back(static_cast<std::uint8_t>(0x41 + i));
    return payload;
}

AnsiString LineOf(const irsim::Bytes& payload) {
    AnsiString line;
    for (std::uint8_t b : payload) {
        line += "0123456789ABCDEF"[b >> 4];
        line += "0123456789ABCDEF"[b & 15];
    }
    return line;
}

// Each iteration: one frame sent on another thread; this thread, the user-interface thread,
// runs the calls handed to it until the line is in the list. A frame that a gap in the
// simulator's byte timing split (the machine busy) gives another line, or none: it is counted
// as split, not measured.
void MeasureFramesToLines(benchmark::State& state, irsim::Simulator& sim, TListBox& list) {
    sim.SetByteTiming(state.range(0) != 0);
    const irsim::Bytes payload = Payload(state.range(1));
    const AnsiString expected = LineOf(payload);
    std::vector<double> ms;
    int split = 0;
    for (auto _ : state) {
        const int before = list.Items()->Count();
        std::thread device([&] { sim.SendMonitorFrame(irsim::Variant::NT, payload, 10s); });
        const auto limit = Clock::now() + 5s;
        while (list.Items()->Count() == before && Clock::now() < limit) vcl::CheckSynchronize(5ms);
        const auto arrived = Clock::now();
        device.join();
        const int count = list.Items()->Count();
        if (count == before || (*list.Items())[count - 1] != expected) {
            ++split;
            continue;
        }
        const double latency = Ms(arrived - sim.LastByteAt());
        ms.push_back(latency);
        state.SetIterationTime(latency / 1000.0);
    }
    qvbench::Summarise(state, ms);
    state.counters["split"] = split;
}

void BM_FrameToComListLine(benchmark::State& state) {
    OpenReader open;
    MeasureFramesToLines(state, *open.sim, *open.list);
}

// A reader that knows the frame's length: it purges, reads until the frame is there and hands
// its line over at once.
void BM_BaselineTrivialReaderToLine(benchmark::State& state) {
    Folder folder;
    irsim::Simulator sim(folder.path(), 4);
    TListBox* list = new TListBox(nullptr);
    int fd = ::open(sim.Device().c_str(), O_RDWR | O_NOCTTY);
    termios tio;
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B1200);
    ::tcsetattr(fd, TCSANOW, &tio);
    const std::size_t frameBytes = static_cast<std::size_t>(state.range(1)) + 1;
    std::thread reader([&] {
        while (true) {
            ::tcflush(fd, TCIFLUSH);
            std::size_t got = 0;
            unsigned char buf[64];
            while (got < frameBytes) {
                ssize_t n = ::read(fd, buf + got, sizeof buf - got);
                if (n <= 0) return;
                got += static_cast<std::size_t>(n);
            }
            AnsiString line;
            for (std::size_t i = 1; i < got; ++i)
                line += "0123456789ABCDEF"[buf[i] >> 4], line += "0123456789ABCDEF"[buf[i] & 15];
            vcl::QueueToMainThread(list, [list, line] {
                list->Items()->Add(line);
                list->SetItemIndex(list->Items()->Count() - 1);
            });
        }
    });
    MeasureFramesToLines(state, sim, *list);
    sim.Unplug();  // the reader's read fails now
    reader.join();
    ::close(fd);
    vcl::CheckSynchronize();
    vcl::Free(list);
}

// paced: 1 sends the frame byte by byte at 1200 baud, 0 in one write. payload: 8 bytes fill
// the read; 5 end it by the 11 ms interval time-out.
void LatencyRuns(benchmark::internal::Benchmark* b) {
    b->ArgNames({"paced", "payload"})
        ->ArgsProduct({{0, 1}, {5, 8}})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
}
BENCHMARK(BM_FrameToComListLine)->Apply(LatencyRuns);
BENCHMARK(BM_BaselineTrivialReaderToLine)->Apply(LatencyRuns);

// ---- Appending a line ----

// What the user-interface thread does for each line handed over.
void AppendLine(TListBox& list, const AnsiString& line) {
    list.Items()->Add(line);
    list.SetItemIndex(list.Items()->Count() - 1);
}

void Fill(TListBox& list, std::int64_t lines) {
    std::vector<AnsiString> filled;
    for (std::int64_t i = 0; i < lines; ++i) filled.push_back("0123456789ABCDEF");
    list.Items()->Assign(filled);
}

// The list holds its size: the lines appended are taken away again, outside the timing.
void DropAppended(TListBox& list, int lines = 1) {
    for (int i = 0; i < lines; ++i) list.Items()->Delete(list.Items()->Count() - 1);
}

// The time of one append. A few lines are appended between two looks at the clock, which
// would cost more than one append alone; the list then holds at most that many lines more.
void BM_AppendLine(benchmark::State& state) {
    constexpr int kBatch = 8;
    TListBox* list = new TListBox(nullptr);
    Fill(*list, state.range(0));
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) AppendLine(*list, "40BF12ED5AA5");
        const auto took = Clock::now() - start;
        DropAppended(*list, kBatch);
        state.SetIterationTime(std::chrono::duration<double>(took).count() / kBatch);
    }
    state.counters["lines at the end"] = list->Items()->Count();
    vcl::Free(list);
}
BENCHMARK(BM_AppendLine)->ArgName("lines")->Arg(100)->Arg(100000)->UseManualTime();

bool QtReady() {
    static int argc = 1;
    static char name[] = "bench_monitor";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static const bool ready = vcl::qt::EnsureApplication(argc, argv);
    return ready;
}

// The monitor window shown, each line appended as the program does and drawn before the next.
void BM_AppendLineShown(benchmark::State& state) {
    if (!QtReady()) {
        state.SkipWithError("no Qt");
        return;
    }
    vcl::qt::WidgetSetScope widgets;
    vcl::ApplicationScope app;
    auto* monitor = vcl::Create<TComMonitor>(Application);
    Fill(*monitor->ComList, state.range(0));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        AppendLine(*monitor->ComList, "40BF12ED5AA5");
        QCoreApplication::processEvents();
        state.PauseTiming();
        DropAppended(*monitor->ComList);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["lines at the end"] = monitor->ComList->Items()->Count();
}
// Bounded: taking a line away redraws the whole list, which costs far more than an append.
BENCHMARK(BM_AppendLineShown)->ArgName("lines")->Arg(100)->Arg(100000)->Iterations(300);

// ---- Close ----

enum class CloseState { Waiting, Reading, FramesComing, ErrorBoxOpen };

void BM_CloseReader(benchmark::State& state) {
    const auto where = static_cast<CloseState>(state.range(0));
    win32::ScriptedMessageBoxes boxes;
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        auto open = std::make_unique<OpenReader>(where == CloseState::Reading ? 5 : 15);
        irsim::Simulator& sim = *open->sim;
        HANDLE thread;
        DuplicateHandle(GetCurrentProcess(), open->reader.ThreadHandle, GetCurrentProcess(),
                        &thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
        std::atomic<bool> stop{false};
        std::thread device;
        if (where == CloseState::Reading) {
            sim.Send({0x00});
            sim.WaitForReadsBlocked(1, 10s);
        } else if (where == CloseState::FramesComing) {
            device = std::thread([&] {
                while (!stop) sim.SendMonitorFrame(irsim::Variant::NT, Payload(8), 50ms);
            });
            while (open->list->Items()->Count() < 3) vcl::CheckSynchronize(5ms);
        } else if (where == CloseState::ErrorBoxOpen) {
            boxes.Hold();
            sim.Unplug();
            boxes.WaitForCount(boxes.Count() + 1, 10s);
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        open->reader.Close();
        ms.push_back(Ms(Clock::now() - start));
        state.PauseTiming();
        stop = true;
        if (device.joinable()) device.join();
        boxes.Release();
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        open.reset();
        state.ResumeTiming();
    }
    qvbench::Summarise(state, ms, "stop_");
}
BENCHMARK(BM_CloseReader)
    ->ArgName("state")
    ->DenseRange(0, 3)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_BaselineCloseEndedThread(benchmark::State& state) {
    qvbench::MeasureCloseEndedThread(state);
}
BENCHMARK(BM_BaselineCloseEndedThread)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
