// The receiver's speed, each figure beside a baseline measured in the same run:
// - from the last byte of a frame written on the pty to the first action of the command it
//   starts, tables at their largest and with one code each, against a trivial reader of the
//   same pty with the receiver's time-out logic that starts the same command;
// - MatchFrame's worst case on the largest tables, against comparing the same codes as bytes;
// - LoadCodeTables on the largest data set, against reading the file's bytes; and what one key
//   read just after the file changed costs;
// - a quiet line: the reader thread's wake-ups and processor time over 10 s, against a thread
//   blocked in poll on a pty;
// - StopReceiverThread in each state of the reader, against closing an ended thread's handle.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/max_settings.h"
#include "bench/support/measure.h"
#include "platform/win32/messagebox_script.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/system.h"
#include "platform/win32/thread.h"
#include "receiver/CodeTables.h"
#include "receiver/ReceiverThread.h"
#include "tools/irsim/irsim.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using qvbench::CostOf;
using qvbench::Folder;
using qvbench::Report;
using qvbench::Summarise;
using qvbench::ThreadCost;

// The largest data set is set F (UseRC 15). Its last maker code is 0FFFBFFF; the last data
// code of that maker is FF00FF0F.
const irsim::Bytes kWorstNoMatch{0x0F, 0xFF, 0xBF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const irsim::Bytes kWorstMatch{0x0F, 0xFF, 0xBF, 0xFF, 0xFF, 0x00, 0xFF, 0x0F, 0x11, 0x22};

// A program folder with the largest settings file (set F only is read), whose last data
// code of the last maker starts the given command line; or, not maximal, a file of that one
// maker and data code alone.
struct LargestSettings {
    Folder folder;
    std::string ini;
    explicit LargestSettings(const std::string& lastCommand = "", bool maximal = true) {
        ini = folder.File("Quenvar.ini");
        std::string text = maximal ? qvbench::MaximalSettingsText()
                                   : "[init]\nport=3\nUseRC=15\n[RF]\nMDif=0\nMDATA00=0FFFBFFF\n"
                                     "[RFDATA00]\nDataDif=1\nDATA00=FF00FF0F\nDATA00S=x\n";
        const std::string last = maximal ? "DATA@@S=" : "DATA00S=";
        if (!lastCommand.empty())
            text = text.substr(0, text.rfind(last)) + last + lastCommand + "\n";
        std::ofstream(ini, std::ios::binary) << text;
        // On the disk before anything is measured: writing back a file this large in the
        // background slows the starts of programs meanwhile.
        int fd = ::open(ini.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        win32::OverrideModuleFileName(folder.File("Quenvar.exe"));
    }
    ~LargestSettings() { win32::OverrideModuleFileName(std::nullopt); }
};

LargestSettings& Largest() {
    static LargestSettings settings;
    win32::OverrideModuleFileName(settings.folder.File("Quenvar.exe"));
    return settings;
}

std::int64_t Ns(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// ---- MatchFrame ----

void BM_MatchFrameWorstCase(benchmark::State& state) {
    Largest();
    CodeTables tables;
    if (LoadCodeTables(tables) != 1) state.SkipWithError("tables refused");
    for (auto _ : state) {
        MatchFrame(tables, kWorstNoMatch.data(), static_cast<int>(kWorstNoMatch.size()));
        benchmark::ClobberMemory();
    }
    state.counters["makers"] = tables.MakerCount;
    state.counters["datas"] = tables.MakerRecords[tables.MakerCount - 1].DataCount;
    FreeCodeTables(tables);
}
BENCHMARK(BM_MatchFrameWorstCase);

// The same 256 + 256 codes of four bytes each, compared with the payload as bytes.
void BM_BaselineCompareCodesAsBytes(benchmark::State& state) {
    std::vector<std::uint8_t> codes(512 * 4);
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint8_t>(i * 31);
    for (auto _ : state) {
        int equal = 0;
        for (std::size_t c = 0; c < 512; ++c)
            equal += std::memcmp(&codes[c * 4], kWorstNoMatch.data() + (c < 256 ? 0 : 4), 4) == 0;
        benchmark::DoNotOptimize(equal);
    }
}
BENCHMARK(BM_BaselineCompareCodesAsBytes);

// ---- LoadCodeTables ----

void Touch(const std::string& path) {
    // A new modification time: the file counts as changed and is parsed again.
    timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A file that has not changed for a while: an old modification time, and a moment's wait, as
// what was read of a file that changed just now is not kept (its change time could hide a next
// change within the same tick of the file system's clock).
void SettleUnchanged(const std::string& path) {
    timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), past, 0);
    std::this_thread::sleep_for(100ms);
}

void LoadAndFree(benchmark::State& state) {
    CodeTables tables;
    if (LoadCodeTables(tables) != 1) state.SkipWithError("tables refused");
    FreeCodeTables(tables);
}

// Reads the file's bytes through a buffer of 1 MB; the time it took in milliseconds.
double ReadFileBytes(const std::string& path, std::vector<char>& buffer) {
    auto start = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_RDONLY);
    std::size_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += std::size_t(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Each load beside a read of the file's bytes in the same iteration, so that both meet the
// machine in the same state; bytes_ms is the mean of those reads.
void BM_LoadCodeTablesChangedFile(benchmark::State& state) {
    const std::string& ini = Largest().ini;
    std::vector<char> buffer(1 << 20);
    double bytesMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bytesMs += ReadFileBytes(ini, buffer);
        Touch(ini);
        state.ResumeTiming();
        LoadAndFree(state);
    }
    state.counters["bytes_ms"] = bytesMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadCodeTablesChangedFile)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadCodeTablesKnownFile(benchmark::State& state) {
    SettleUnchanged(Largest().ini);
    LoadAndFree(state);  // reads and keeps what it may of the file
    for (auto _ : state) LoadAndFree(state);
}
BENCHMARK(BM_LoadCodeTablesKnownFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BaselineReadFileBytes(benchmark::State& state) {
    const std::string& ini = Largest().ini;
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) ReadFileBytes(ini, buffer);
}
BENCHMARK(BM_BaselineReadFileBytes)->Unit(benchmark::kMillisecond);

// One key of the largest file: the first key of the file, and the command line of the last data
// code, which a match reads; read just after the file changed (the utility saved it), or with
// the file as it was at the read before.
void BM_KeyOfTheFile(benchmark::State& state) {
    const std::string& ini = Largest().ini;
    const bool last = state.range(0) != 0;
    const bool changed = state.range(1) != 0;
    char value[MAX_PATH];
    auto read = [&] {
        GetPrivateProfileStringA(last ? "RFDATA@@" : "init", last ? "DATA@@S" : "UseRC", "", value,
                                 sizeof value, ini.c_str());
    };
    SettleUnchanged(ini);
    read();
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            Touch(ini);
            state.ResumeTiming();
        }
        read();
    }
}
BENCHMARK(BM_KeyOfTheFile)
    ->ArgNames({"last", "changed"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// ---- From the frame's last byte to the command ----

// A FIFO the stamp program writes its time into, read with a time limit.
class StampFifo {
  public:
    explicit StampFifo(const std::string& path) : path_(path) {
        ::mkfifo(path.c_str(), 0600);
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);  // also a writer, so it never ends
    }
    ~StampFifo() { ::close(fd_); }
    // The time written, or -1 when none comes within the limit.
    std::int64_t Next(int limitMs = 5000) {
        while (true) {
            auto nl = buffered_.find('\n');
            if (nl != std::string::npos) {
                std::int64_t t = std::atoll(buffered_.substr(0, nl).c_str());
                buffered_.erase(0, nl + 1);
                return t;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, limitMs) <= 0) return -1;
            char buf[256];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) buffered_.append(buf, std::size_t(n));
        }
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int fd_;
    std::string buffered_;
};

// Sends the frame that starts the stamp command once per iteration and takes the time from
// its last byte written to the stamp.
void MeasureFramesToStamps(benchmark::State& state, irsim::Simulator& sim, StampFifo& fifo) {
    std::vector<double> ms;
    int missed = 0;
    for (auto _ : state) {
        if (!sim.SendFrame(irsim::Variant::NT, kWorstMatch, 10s)) {
            state.SkipWithError("reader not ready");
            break;
        }
        std::int64_t sent = Ns(sim.LastByteAt());
        std::int64_t started = fifo.Next();
        if (started < 0) {
            ++missed;  // a frame the reader dropped: a gap in the byte timing split it
            continue;
        }
        double latency = double(started - sent) / 1e6;
        ms.push_back(latency);
        state.SetIterationTime(latency / 1000.0);
    }
    Summarise(state, ms);
    state.counters["missed"] = missed;
}

void BM_FrameToCommand(benchmark::State& state) {
    Folder scratch;
    StampFifo fifo(scratch.File("stamps"));
    LargestSettings settings(std::string(QV_STAMP) + " " + fifo.path(), state.range(1) != 0);
    irsim::Simulator sim(settings.folder.path(), 3);
    sim.SetByteTiming(state.range(0) != 0);
    ReceiverState receiver;
    receiver.PlatformLevel = 15;
    if (OpenReceiverPort(receiver, 3, 0, 0) != 0 || StartReceiverThread(receiver) != 0) {
        state.SkipWithError("receiver did not start");
        return;
    }
    if (!sim.WaitForWaitsBlocked(1, 120s)) state.SkipWithError("tables not loaded");
    MeasureFramesToStamps(state, sim, fifo);
    StopReceiverThread(receiver);
}
// paced: 1 sends the frame byte by byte at the line's speed, 0 in one write.
void LatencyRuns(benchmark::internal::Benchmark* b) {
    b->ArgName("paced")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    b->Iterations(40);
}
// maximal: 1 with the largest tables, 0 with one maker and one data code.
BENCHMARK(BM_FrameToCommand)
    ->ArgNames({"paced", "maximal"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// The same pty round trip with a trivial reader that keeps the receiver's time-out logic: it
// purges, waits for the frame's first byte, takes bytes until it has the 18 that the receiver
// asks for or the line has been quiet for 6 ms (the receiver's interval time-out with TOmode 0),
// and starts the same command at once.
void BM_BaselineTrivialReaderToCommand(benchmark::State& state) {
    Folder scratch;
    StampFifo fifo(scratch.File("stamps"));
    irsim::Simulator sim(scratch.path(), 4);
    sim.SetByteTiming(state.range(0) != 0);
    int fd = ::open(sim.Device().c_str(), O_RDWR | O_NOCTTY);
    termios tio;
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B2400);
    ::tcsetattr(fd, TCSANOW, &tio);
    constexpr std::size_t kAskedFor = 18;
    constexpr std::size_t kFewest = 12;
    constexpr int kQuietMs = 6;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::string stamp = QV_STAMP;
        std::string target = fifo.path();
        char* argv[] = {stamp.data(), target.data(), nullptr};
        while (!stop) {
            ::tcflush(fd, TCIFLUSH);
            unsigned char buf[kAskedFor];
            std::size_t got = 0;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, -1) <= 0) return;
            while (got < kAskedFor) {
                ssize_t n = ::read(fd, buf + got, kAskedFor - got);
                if (n <= 0) return;
                got += std::size_t(n);
                if (got < kAskedFor && ::poll(&p, 1, kQuietMs) == 0) break;
            }
            if (got < kFewest) continue;
            pid_t pid;
            if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0)
                ::waitpid(pid, nullptr, 0);
        }
    });
    MeasureFramesToStamps(state, sim, fifo);
    stop = true;
    sim.Unplug();  // the reader's read fails now
    reader.join();
    ::close(fd);
}
BENCHMARK(BM_BaselineTrivialReaderToCommand)->Apply(LatencyRuns);

// ---- A quiet line ----

const char* kSmallSettings =
    "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40BF\n[R0DATA00]\nDataDif=0\nDATA00=01FE\n"
    "DATA00S=true\n";

void BM_QuietLineReader(benchmark::State& state) {
    Folder folder;
    std::ofstream(folder.File("Quenvar.ini")) << kSmallSettings;
    win32::OverrideModuleFileName(folder.File("Quenvar.exe"));
    irsim::Simulator sim(folder.path(), 3);
    ReceiverState receiver;
    receiver.PlatformLevel = 15;
    OpenReceiverPort(receiver, 3, 0, 0);
    StartReceiverThread(receiver);
    sim.WaitForWaitsBlocked(1, 10s);
    pid_t tid = static_cast<pid_t>(GetThreadId(receiver.ThreadHandle));
    for (auto _ : state) {
        ThreadCost before = CostOf(tid);
        std::this_thread::sleep_for(10s);
        Report(state, before, CostOf(tid));
    }
    StopReceiverThread(receiver);
    win32::OverrideModuleFileName(std::nullopt);
}
BENCHMARK(BM_QuietLineReader)->Iterations(1)->Unit(benchmark::kSecond);

void BM_BaselineQuietLinePoll(benchmark::State& state) { qvbench::MeasureQuietPoll(state); }
BENCHMARK(BM_BaselineQuietLinePoll)->Iterations(1)->Unit(benchmark::kSecond);

// ---- Stopping the reader ----

enum class StopState { Waiting, Reading, StartedProgram, MessageOpen };

void BM_StopReceiverThread(benchmark::State& state) {
    const auto where = static_cast<StopState>(state.range(0));
    Folder folder;
    std::ofstream(folder.File("Quenvar.ini"))
        << "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40BF\n[R0DATA00]\nDataDif=0\nDATA00=01FE\n"
           "DATA00S=true\nDATA01=02FD\nDATA01S=\n";
    win32::OverrideModuleFileName(folder.File("Quenvar.exe"));
    win32::ScriptedMessageBoxes boxes;
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        irsim::Simulator sim(folder.path(), 3);
        auto receiver = std::make_unique<ReceiverState>();
        receiver->PlatformLevel = where == StopState::Reading ? 5 : 15;
        OpenReceiverPort(*receiver, 3, 0, 0);
        StartReceiverThread(*receiver);
        HANDLE thread;
        DuplicateHandle(GetCurrentProcess(), receiver->ThreadHandle, GetCurrentProcess(), &thread,
                        0, FALSE, DUPLICATE_SAME_ACCESS);
        sim.WaitForWaitsBlocked(1, 10s);
        auto gate = std::make_unique<win32::InputIdleGate>();
        irsim::Variant variant =
            where == StopState::Reading ? irsim::Variant::Win9x : irsim::Variant::NT;
        if (where == StopState::Reading) {
            sim.Send({0x00});
            sim.WaitForReadsBlocked(1, 10s);
        } else if (where == StopState::StartedProgram) {
            sim.SendFrame(variant, {0x40, 0xBF, 0x01, 0xFE, 1, 2, 3, 4, 5, 6});
            gate->WaitForArrivals(1, 10s);
        } else if (where == StopState::MessageOpen) {
            boxes.Hold();
            sim.SendFrame(variant, {0x40, 0xBF, 0x02, 0xFD, 1, 2, 3, 4, 5, 6});
            boxes.WaitForCount(boxes.Count() + 1, 10s);
        }
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        StopReceiverThread(*receiver);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        state.PauseTiming();
        receiver.reset();
        gate.reset();
        boxes.Release();
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        state.ResumeTiming();
    }
    Summarise(state, ms, "stop_");
    win32::OverrideModuleFileName(std::nullopt);
}
BENCHMARK(BM_StopReceiverThread)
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
