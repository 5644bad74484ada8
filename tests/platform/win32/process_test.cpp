/*
 * Checks process start-up and related calls, mostly by starting the probe named by QV_PROBE, which
 * writes name=value lines to a report file that ReadProbe turns into a map. Covered are word
 * splitting without a shell, the child's own process group, inherited or given environment and
 * folder, no leaked descriptors, failure codes, how an unquoted program path with blanks is
 * resolved, reaping of finished children, start priority under the idle class, and which processes
 * the priority and working-set calls accept. RunProbe starts the probe, waits for it to finish,
 * checks exit code 0, closes both handles and only then reads the report.
 */
#include "platform/win32/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/win32/thread.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
namespace {

using namespace std::chrono_literals;

struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};

// Quotes group words and join with adjacent text ("ab\"c d\"e" gives "abc de"); an empty pair
// gives an empty word; backslashes stay literal except before a quote, where \" gives a quote and
// \\\" gives one backslash and opens a quote; an unclosed quote runs to the end; shell characters
// stay plain text.
TEST(CommandLineTest, WordsAreSplitWithoutAShell) {
    const SplitCase cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  \tprog \t a  ", {"prog", "a"}},
        {"\"/opt/My Tools/run\" \"a b\" c", {"/opt/My Tools/run", "a b", "c"}},
        {"x a;b | c&d $HOME `id` *.txt > out",
         {"x", "a;b", "|", "c&d", "$HOME", "`id`", "*.txt", ">", "out"}},
        {"x ab\"c d\"e", {"x", "abc de"}},
        {"x \"\" y", {"x", "", "y"}},
        {"x C:\\dir\\file", {"x", "C:\\dir\\file"}},
        {"x a\\\"b", {"x", "a\"b"}},
        {"x a\\\\\"b c\"", {"x", "a\\b c"}},
        {"x \"unclosed quote", {"x", "unclosed quote"}},
        {"", {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(win32::SplitCommandLine(c.line), c.words);
    }
}

// Each line is split at its first '='; names that repeat, such as several arg lines, collect their
// values in order. A line without '=' ends up as both name and value, since eq + 1 wraps to 0. The
// last line needs no newline: npos ends the loop.
std::map<std::string, std::vector<std::string>> ReadProbe(const std::string& path) {
    std::map<std::string, std::vector<std::string>> values;
    std::string text = ReadFile(path);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        auto eq = line.find('=');
        values[line.substr(0, eq)].push_back(line.substr(eq + 1));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return values;
}

class ProcessTest : public ::testing::Test {
  protected:
    // Starts the probe with the words after it; the report goes to report().
    BOOL Start(const std::string& words, PROCESS_INFORMATION& pi, LPCSTR folder = nullptr,
               LPVOID environment = nullptr) {
        std::string line = std::string(QV_PROBE) + " " + report() + " " + words;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        // CREATE_NEW_PROCESS_GROUP is what the pgid check relies on.
        return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                              CREATE_DEFAULT_ERROR_MODE | CREATE_NEW_PROCESS_GROUP |
                                  NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE,
                              environment, folder, &si, &pi);
    }
    std::map<std::string, std::vector<std::string>> RunProbe(const std::string& words,
                                                             LPCSTR folder = nullptr,
                                                             LPVOID environment = nullptr) {
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(Start(words, pi, folder, environment));
        // The probe has no window, yet the idle wait is expected to return 0 at once.
        EXPECT_EQ(WaitForInputIdle(pi.hProcess, INFINITE), 0u);
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
        DWORD code = 1;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        EXPECT_EQ(code, 0u);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        // The report is read only after the child has exited, so it is complete.
        return ReadProbe(report());
    }
    std::string report() const { return dir.File("report"); }

    TempDir dir;
};

TEST_F(ProcessTest, ShellCharactersReachTheProgramAsTheyStand) {
    // The backquoted part splits at its blank into two words instead of running, and ">out" stays
    // one word, so no file named out may appear.
    auto probe = RunProbe("a;b | c&d $HOME `touch x` \"two words\" >out");
    EXPECT_EQ(probe["arg"], (std::vector<std::string>{"a;b", "|", "c&d", "$HOME", "`touch", "x`",
                                                      "two words", ">out"}));
    EXPECT_FALSE(FileExists(dir.File("out")));
}

TEST_F(ProcessTest, ProgramGetsItsOwnGroupTheCallersWorldAndNoExtraDescriptors) {
    // A descriptor left open to children by mistake must not reach them.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    ::setenv("QV_PROBE", "from the caller", 1);
    // No environment or folder is given, so the child must inherit the caller's, including the
    // variable set just above and the current directory.
    auto probe = RunProbe("");
    ::close(leaked);
    ::unsetenv("QV_PROBE");
    ASSERT_EQ(probe["pid"].size(), 1u);
    EXPECT_EQ(probe["pgid"], probe["pid"]);
    EXPECT_EQ(probe["fds"], std::vector<std::string>{"0,1,2"});
    EXPECT_EQ(probe["env"], std::vector<std::string>{"from the caller"});
    EXPECT_EQ(probe["cwd"], std::vector<std::string>{std::filesystem::current_path().string()});
}

TEST_F(ProcessTest, FolderAndEnvironmentCanBeGiven) {
    // Each name=value string ends with a nul; the literal's own terminator adds the empty string
    // that ends the block.
    char environment[] = "QV_PROBE=given\0OTHER=1\0";
    auto probe = RunProbe("", dir.path().c_str(), environment);
    EXPECT_EQ(probe["cwd"], std::vector<std::string>{dir.path()});
    EXPECT_EQ(probe["env"], std::vector<std::string>{"given"});
}

TEST_F(ProcessTest, ProgramThatCannotStartFails) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // A missing absolute path, a missing name to search, an empty line, blanks only, and a quoted
    // folder: none may start.
    for (std::string line :
         std::vector<std::string>{"/no/such/program", "no-such-program-anywhere x", "", "   ",
                                  std::string("\"") + dir.path() + "\""}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, &si, &pi));
    }
    std::string missing = "/no/such/program";
    // The missing absolute path is tried alone so GetLastError reflects this call only.
    CreateProcessA(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A program stored in double quotes by the browse button reaches CreateProcessA without them
// (the profile read drops quotes around a whole value), blanks in its path and all.
TEST_F(ProcessTest, AnUnquotedProgramPathWithBlanksIsTriedShortestBeginningFirst) {
    // Writes a shell script that records its tag and arguments in out, then makes it executable.
    auto script = [&](const std::string& name, const std::string& tag) {
        std::string path = dir.File(name);
        WriteFile(path, "#!/bin/sh\necho \"" + tag + " $*\" > \"" + dir.File("out") + "\"\n");
        ::chmod(path.c_str(), 0755);
    };
    ASSERT_EQ(::mkdir(dir.File("My Tools").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("d").c_str(), 0755), 0);
    script("My Tools/run it", "tools");
    script("s", "short");
    script("s t", "long");
    script("d e", "after-folder");
    struct Case {
        std::string line;
        const char* folder;
        // Resolution: a relative path is found against the given folder, a quoted path takes
        // quoted arguments, the shorter existing beginning wins ("s" over "s t"), and a folder
        // such as "d" is skipped so "d e" runs with "f". With no arguments $* is empty, giving
        // "tools ".
        std::string out;
    } cases[] = {
        {dir.File("My Tools/run it") + " a", nullptr, "tools a"},
        {dir.File("My Tools/run it"), nullptr, "tools "},
        {"My Tools/run it b", dir.path().c_str(), "tools b"},
        {"\"" + dir.File("My Tools/run it") + "\" \"c d\"", nullptr, "tools c d"},
        // Both "s" and "s t" exist: the shorter beginning is the program.
        {dir.File("s t u"), nullptr, "short t u"},
        // A folder is not a program file.
        {dir.File("d e f"), nullptr, "after-folder f"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.line);
        // out is removed first so a file left by an earlier case cannot pass this one.
        std::remove(dir.File("out").c_str());
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(nullptr, c.line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   c.folder, &si, &pi));
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(ReadFile(dir.File("out")), c.out + "\n");
    }
    std::string none = dir.File("My Tools/nothing here");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(CreateProcessA(nullptr, none.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &si, &pi));
    // No beginning of "My Tools/nothing here" names a program file: "My" does not exist, "My
    // Tools" is a folder, and the longer ones do not exist.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Signal 0 only tests for existence; a zombie still exists, so ESRCH shows the child was reaped,
// not just finished.
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST_F(ProcessTest, FinishedChildrenAreReapedEvenWhenNobodyWaits) {
    std::string line = "/bin/sh -c \"exit 3\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(Gone(static_cast<pid_t>(pi.dwProcessId)));  // no zombie left
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    // Handles closed at once: the child is reaped all the same.
    std::string quick = "/bin/true";
    ASSERT_TRUE(CreateProcessA(nullptr, quick.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Reaping happens in the background after both handles are closed, so this polls every 1 ms
    // for up to 10 s.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!Gone(static_cast<pid_t>(pi.dwProcessId)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(Gone(static_cast<pid_t>(pi.dwProcessId)));
}

TEST_F(ProcessTest, OtherChildrenOfTheProcessKeepTheirExitStatus) {
    // Code that forks and waits for its own child still gets that child's status.
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start("", pi));  // the reaper is running now
    // RunInChild forks and waits for its own child; even with the reaper running, that child's
    // status 42 must reach it.
    EXPECT_EQ(RunInChild([] { return 42; }), 42);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// Blocks until the pipe's writing end is closed.
DWORD BlockOnPipe(LPVOID arg) {
    char c;
    while (::read(*static_cast<int*>(arg), &c, 1) < 0 && errno == EINTR) {
    }
    return 0;
}

int NiceOf(pid_t tid) {
    // getpriority may legitimately return -1, so errno is cleared to tell that apart from an
    // error.
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// In a child of the test, run as an unprivileged user: such a user cannot raise a thread's
// priority back once it has lowered it, so this shows that started programs get normal
// priority without that.
TEST_F(ProcessTest, IdleReceiverStartsProgramsAtNormalPriority) {
    ::chmod(dir.path().c_str(), 0777);
    int result = RunInChild(
        [this]() -> int {
            const int normal = NiceOf(0);
            // Each failing step returns its own code from 9 to 18; a process already at nice 19
            // could not show any drop, so that case is reported apart.
            if (normal >= 19) return 10;
            // A thread that was there before, one made after.
            int pipe[2];
            if (::pipe(pipe) != 0) return 9;
            HANDLE before = CreateThread(nullptr, 0, BlockOnPipe, &pipe[0], 0, nullptr);
            HANDLE self = OpenProcess(PROCESS_SET_INFORMATION, FALSE, GetCurrentProcessId());
            if (!self || !SetPriorityClass(self, IDLE_PRIORITY_CLASS)) return 11;
            CloseHandle(self);
            if (GetPriorityClass(GetCurrentProcess()) != IDLE_PRIORITY_CLASS) return 12;
            // The idle class must set nice 19 on the calling thread, on a thread that existed
            // before the change, and on one created after it.
            if (NiceOf(0) != 19) return 13;
            if (NiceOf(static_cast<pid_t>(GetThreadId(before))) != 19) return 14;
            HANDLE after = CreateThread(nullptr, 0, BlockOnPipe, &pipe[0], 0, nullptr);
            if (NiceOf(static_cast<pid_t>(GetThreadId(after))) != 19) return 15;
            ::close(pipe[1]);
            WaitForSingleObject(before, 10000);
            WaitForSingleObject(after, 10000);

            PROCESS_INFORMATION pi{};
            if (!Start("", pi)) return 16;
            WaitForSingleObject(pi.hProcess, 10000);
            auto probe = ReadProbe(report());
            // This process is still at idle, yet the started program must report the nice value it
            // had before the change.
            if (probe["nice"] != std::vector<std::string>{std::to_string(normal)}) return 17;
            // Back to normal needs the right to raise priority, which this user lacks.
            if (::geteuid() != 0 && SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS))
                return 18;
            return 0;
        },
        true);
    EXPECT_EQ(result, 0);
}

TEST_F(ProcessTest, WorkingSetTrimAndPriorityTakeOnlyTheOwnProcess) {
    // Passing SIZE_T(-1) for both sizes asks the own process to trim its working set, and that
    // must succeed.
    EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1)));
    // Process 1 can be opened, but changing its class must fail; a process id that does not exist
    // gives null.
    HANDLE init = OpenProcess(PROCESS_SET_INFORMATION, FALSE, 1);
    ASSERT_NE(init, nullptr);
    EXPECT_FALSE(SetPriorityClass(init, IDLE_PRIORITY_CLASS));
    CloseHandle(init);
    EXPECT_EQ(OpenProcess(PROCESS_SET_INFORMATION, FALSE, 0x7FFFFFF0), nullptr);
    EXPECT_FALSE(SetPriorityClass(GetCurrentProcess(), 0x80));  // HIGH_PRIORITY_CLASS
}

}  // namespace
}  // namespace qvtest
