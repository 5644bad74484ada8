// The two programs started as a user starts them, each figure beside its baseline in the same
// run:
// - the receiver idle with the largest settings file, of which it uses one set: resident memory
//   once its tables are loaded, against the same receiver with a small file;
// - the receiver started with UseWindow=0 (it reads that key and ends) and the largest file: the
//   time to its end and its peak memory, against a plain program that reads the file's bytes;
// - the utility from its start to its main window with the largest file, and its memory then,
//   against a program that only reads that file into a document (and the utility with no file).
// The desktop (Xvfb, a tray host) is the whole-program tests' own.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/max_settings.h"
#include "tests/e2e/desktop.h"
#include "tests/support/temp_dir.h"
#include "tools/irsim/irsim.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The largest file with the receiver's "init" values given; set F is the one in use.
std::string LargestText(const std::string& init) {
    std::string text = qvbench::MaximalSettingsText();
    return "[init]\n" + init + text.substr(text.find("\n[R0]") + 1);
}

// A folder with a copy of the program, so that its settings file is the one beside it.
struct ProgramFolder {
    qvtest::TempDir dir;
    std::string program;
    ProgramFolder(const std::string& original, const std::string& name, const std::string& ini) {
        program = dir.File(name);
        std::filesystem::copy_file(original, program);
        std::ofstream(dir.File("Quenvar.ini"), std::ios::binary) << ini;
    }
};

struct Ended {
    double ms = 0;
    double peakMb = 0;
    int status = -1;
};

// Starts programs and waits for their end, from a small process of its own made before the
// benchmarks grow: a program's peak memory as the system counts it includes that of the
// process it was started from.
class Launcher {
public:
    static Launcher& Get() {
        static Launcher launcher;
        return launcher;
    }

    Ended Run(const std::vector<std::string>& args) {
        std::string request;
        for (const std::string& a : args) request.append(a).push_back('\0');
        request.push_back('\0');
        Ended ended;
        if (!WriteAll(to_, request)) return ended;
        if (::read(from_, &ended, sizeof ended) != static_cast<ssize_t>(sizeof ended)) return {};
        return ended;
    }

private:
    Launcher() {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) return;
        if (::fork() == 0) {
            ::close(down[1]);
            ::close(up[0]);
            Serve(down[0], up[1]);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        to_ = down[1];
        from_ = up[0];
    }

    static bool WriteAll(int fd, const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    [[noreturn]] static void Serve(int in, int out) {
        std::string pending;
        char buffer[4096];
        while (true) {
            std::size_t end;
            while ((end = pending.find(std::string("\0\0", 2))) == std::string::npos) {
                ssize_t n = ::read(in, buffer, sizeof buffer);
                if (n <= 0) ::_exit(0);
                pending.append(buffer, static_cast<std::size_t>(n));
            }
            std::vector<std::string> args;
            for (std::size_t at = 0; at <= end; at = pending.find('\0', at) + 1)
                args.emplace_back(pending.c_str() + at);
            pending.erase(0, end + 2);
            Ended ended = Spawn(args);
            if (::write(out, &ended, sizeof ended) != static_cast<ssize_t>(sizeof ended))
                ::_exit(1);
        }
    }

    static Ended Spawn(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        Ended ended;
        auto start = Clock::now();
        pid_t pid;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return ended;
        int status = 0;
        rusage usage{};
        while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        ended.ms = Ms(Clock::now() - start);
        ended.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;
        ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return ended;
    }

    int to_ = -1;
    int from_ = -1;
};

Ended RunToEnd(const std::vector<std::string>& args) { return Launcher::Get().Run(args); }

double ResidentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

void Report(benchmark::State& state, const std::vector<Ended>& runs) {
    double ms = 0, peak = 0;
    for (const Ended& e : runs) {
        ms += e.ms;
        peak = std::max(peak, e.peakMb);
        if (e.status != 0) state.SkipWithError("the program failed");
    }
    state.counters["ms"] = runs.empty() ? 0 : ms / static_cast<double>(runs.size());
    state.counters["peak_mb"] = peak;
}

// ---- the receiver ----

const char* kSmallSettings =
    "[init]\nport=3\nUseRC=0\nTOmode=0\nRPmode=0\nUseWindow=1\n[R0]\nMDif=0\nMDATA00=40BF\n"
    "[R0DATA00]\nDataDif=0\nDATA00=01FE\nDATA00S=true\n";

// maximal: 0 a small settings file, 1 the largest.
void BM_ReceiverIdleMemory(benchmark::State& state) {
    const bool maximal = state.range(0) != 0;
    ProgramFolder folder(QV_QUENVAR, "Quenvar.exe",
                         maximal
                             ? LargestText("port=3\nUseRC=15\nTOmode=0\nRPmode=0\nUseWindow=1\n")
                             : kSmallSettings);
    irsim::Simulator sim(folder.dir.path(), 3);
    std::string error;
    auto desktop = e2e::Desktop::Start(&error);
    if (!desktop || !desktop->StartTrayHost()) {
        state.SkipWithError(("no desktop: " + error).c_str());
        return;
    }
    auto receiver = desktop->Launch({folder.program});
    // Its reader purges the line before it first waits, once its tables are loaded.
    if (!desktop->WaitForTrayIcon(receiver->pid(), 60s) || !sim.WaitForPurgesSeenOnPty(1, 120s)) {
        state.SkipWithError("the receiver did not come up");
        return;
    }
    for (auto _ : state) {
        std::this_thread::sleep_for(2s);  // idle
        state.counters["rss_mb"] = ResidentMb(receiver->pid());
    }
    receiver->Stop();
}
BENCHMARK(BM_ReceiverIdleMemory)->ArgName("maximal")->Arg(0)->Arg(1)->Iterations(1);

// Runs: 0 a plain read of the file's bytes (the baseline), 1 the receiver.
void BM_ReceiverStartWithUseWindow0(benchmark::State& state) {
    ProgramFolder folder(QV_QUENVAR, "Quenvar.exe",
                         LargestText("port=3\nUseRC=15\nTOmode=0\nRPmode=0\nUseWindow=0\n"));
    const std::string ini = folder.dir.File("Quenvar.ini");
    std::vector<std::string> args = state.range(0) ? std::vector<std::string>{folder.program}
                                                   : std::vector<std::string>{QV_READ_BYTES, ini};
    RunToEnd(args);  // the file's pages in memory, as for the runs after
    std::vector<Ended> runs;
    for (auto _ : state) runs.push_back(RunToEnd(args));
    Report(state, runs);
}
BENCHMARK(BM_ReceiverStartWithUseWindow0)
    ->ArgName("receiver")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// ---- the utility ----

// The baseline: a program that reads the largest file into a document and ends.
void BM_BaselineReadIniFileAlone(benchmark::State& state) {
    qvtest::TempDir dir;
    const std::string ini = dir.File("Quenvar.ini");
    std::ofstream(ini, std::ios::binary) << LargestText("port=3\nUseRC=0\nUseWindow=1\n");
    RunToEnd({QV_READ_SETTINGS, ini});
    std::vector<Ended> runs;
    for (auto _ : state) runs.push_back(RunToEnd({QV_READ_SETTINGS, ini}));
    Report(state, runs);
}
BENCHMARK(BM_BaselineReadIniFileAlone)->Iterations(5)->Unit(benchmark::kMillisecond);

// maximal: 0 no settings file, 1 the largest.
void BM_UtilityStartToMainWindow(benchmark::State& state) {
    const bool maximal = state.range(0) != 0;
    ProgramFolder folder(QV_ZOLMI, "Zolmi.EXE",
                         maximal ? LargestText("port=3\nUseRC=0\nUseWindow=1\n") : "");
    if (!maximal) std::filesystem::remove(folder.dir.File("Quenvar.ini"));
    std::string error;
    auto desktop = e2e::Desktop::Start(&error);
    if (!desktop) {
        state.SkipWithError(("no desktop: " + error).c_str());
        return;
    }
    std::vector<double> ms;
    double rss = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto utility = desktop->Launch({folder.program});
        if (!desktop->WaitForWindow(utility->pid(), "Zolmi.EXE", 120s)) {
            state.SkipWithError("no main window");
            break;
        }
        ms.push_back(Ms(Clock::now() - start));
        rss = std::max(rss, ResidentMb(utility->pid()));
        utility->Stop();
    }
    double sum = 0;
    for (double m : ms) sum += m;
    state.counters["ms"] = ms.empty() ? 0 : sum / static_cast<double>(ms.size());
    state.counters["rss_mb"] = rss;
}
BENCHMARK(BM_UtilityStartToMainWindow)
    ->ArgName("maximal")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Launcher::Get();  // while this process is still small
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
