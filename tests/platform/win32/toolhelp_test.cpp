/*
 * Tests the process snapshot of the win32 layer and the process calls around it. RunningCopy
 * objects are started under chosen program file names in a temporary folder and must appear in a
 * TH32CS_SNAPPROCESS snapshot under those names. win32::OverrideSnapshotParent narrows the
 * snapshot to the children of one process, and the fixture's destructor clears that narrowing so
 * the next test sees every process. Further tests cover TerminateProcess on a copy holding a
 * serial port of a simulated device, on another user's copy and on the caller itself, and the
 * stack size of _beginthreadex threads.
 */
#include "platform/win32/toolhelp.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "platform/win32/process.h"
#include "platform/win32/serial.h"
#include "platform/win32/system.h"
#include "platform/win32/thread.h"
#include "tests/support/holder.h"
#include "tests/support/temp_dir.h"
#include "tools/irsim/irsim.h"

namespace qvtest {
namespace {

// The program file name of every process in a snapshot, by process id.
std::map<DWORD, std::string> Names(PROCESSENTRY32* first = nullptr) {
    std::map<DWORD, std::string> names;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot gives an empty map, which later lookups see as missing names rather than
    // as an error.
    if (snapshot == INVALID_HANDLE_VALUE) return names;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry)) {
        // Only the first entry of the walk is copied out, for tests that check its fields.
        if (first && names.empty()) *first = entry;
        names[entry.th32ProcessID] = entry.szExeFile;
    }
    CloseHandle(snapshot);
    return names;
}

class SnapshotTest : public ::testing::Test {
protected:
    // Undoes any parent filter a test set, even when that test stopped early on a failed
    // assertion.
    ~SnapshotTest() override { win32::OverrideSnapshotParent(std::nullopt); }

    // Starts a copy under the given program file name in this test's folder, optionally given a
    // device; a copy that never gets ready is reported but still returned, so the test can go on.
    std::unique_ptr<RunningCopy> Run(const std::string& name, const std::string& device = "") {
        auto copy = std::make_unique<RunningCopy>(QV_HOLDER, dir.path(), name, device);
        EXPECT_TRUE(copy->Ready()) << name;
        return copy;
    }

    TempDir dir;
};

TEST_F(SnapshotTest, EachProcessIsListedByTheNameOfItsProgramFile) {
    const std::vector<std::string> names = {"Quenvar.exe", "QUENVAR.EXE", "MyQuenvar.exe",
                                            "A program name longer than fifteen bytes.exe"};
    std::vector<std::unique_ptr<RunningCopy>> copies;
    for (const auto& name : names) copies.push_back(Run(name));

    auto all = Names();
    // Names that differ only in case, or that are longer than fifteen bytes, each come back
    // exactly as the file was named.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(all[copies[i]->Pid()], names[i]);
    // This process too, by its own program file.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    // Only the file name is compared, because GetModuleFileNameA gives the whole path.
    EXPECT_EQ(all[static_cast<DWORD>(::getpid())], std::filesystem::path(self).filename().string());

    // Kept to this process's children, the snapshot lists these four and nothing else.
    win32::OverrideSnapshotParent(static_cast<DWORD>(::getpid()));
    PROCESSENTRY32 first{};
    auto children = Names(&first);
    std::map<DWORD, std::string> expected;
    for (std::size_t i = 0; i < names.size(); ++i) expected[copies[i]->Pid()] = names[i];
    EXPECT_EQ(children, expected);
    // The first child entry carries the structure size, the test process as its parent and one
    // thread.
    EXPECT_EQ(first.dwSize, 296u);
    EXPECT_EQ(first.th32ParentProcessID, static_cast<DWORD>(::getpid()));
    EXPECT_EQ(first.cntThreads, 1u);
}

TEST_F(SnapshotTest, AProgramFileRemovedWhileItRunsKeepsItsName) {
    auto copy = Run("Quenvar.exe");
    // The file is deleted while the copy runs; the snapshot still gives the name the copy was
    // started under.
    std::filesystem::remove(dir.File("Quenvar.exe"));
    EXPECT_EQ(Names()[copy->Pid()], "Quenvar.exe");
}

TEST_F(SnapshotTest, TheWalkEndsAfterTheLastEntryAndStartsAgainAtTheFirst) {
    auto copy = Run("Quenvar.exe");
    win32::OverrideSnapshotParent(static_cast<DWORD>(::getpid()));
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    // One byte short of the structure: the walk refuses to start, with ERROR_BAD_LENGTH.
    entry.dwSize = sizeof entry - 1;
    EXPECT_FALSE(Process32First(snapshot, &entry));
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    entry.dwSize = sizeof entry;
    ASSERT_TRUE(Process32First(snapshot, &entry));
    EXPECT_EQ(entry.th32ProcessID, copy->Pid());
    // The snapshot holds a single child, so the step after the first entry ends the walk with
    // ERROR_NO_MORE_FILES, and Process32First then rewinds to that same entry.
    EXPECT_FALSE(Process32Next(snapshot, &entry));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    ASSERT_TRUE(Process32First(snapshot, &entry));
    EXPECT_STREQ(entry.szExeFile, "Quenvar.exe");
    EXPECT_TRUE(CloseHandle(snapshot));
    // A closed snapshot handle can no longer be walked.
    EXPECT_FALSE(Process32First(snapshot, &entry));

    // A snapshot asked for with no flags fails instead of giving an empty list.
    EXPECT_EQ(CreateToolhelp32Snapshot(0, 0), INVALID_HANDLE_VALUE);
}

TEST_F(SnapshotTest, ASnapshotWithoutChildrenIsEmptyNotAFailure) {
    win32::OverrideSnapshotParent(static_cast<DWORD>(::getpid()));
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // With no children the snapshot itself still succeeds, and only the first step reports
    // ERROR_NO_MORE_FILES.
    EXPECT_FALSE(Process32First(snapshot, &entry));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    CloseHandle(snapshot);
}

TEST_F(SnapshotTest, TerminateProcessReturnsOnceThePortItHeldIsFree) {
    TempDir folder;
    win32::OverrideModuleFileName(folder.File("Zolmi.EXE"));
    irsim::Simulator sim(folder.path(), 3);
    // Several rounds: a port still held right after the call would show in one of them.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Each round starts a fresh receiver given the simulator's device; while it runs, the test
        // expects an exclusive open of COM3 (share mode 0) to fail.
        auto receiver = Run("Quenvar.exe", sim.Device());
        HANDLE busy = CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        EXPECT_EQ(busy, INVALID_HANDLE_VALUE);
        if (busy != INVALID_HANDLE_VALUE) CloseHandle(busy);

        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, receiver->Pid());
        ASSERT_NE(process, nullptr);
        EXPECT_TRUE(TerminateProcess(process, 0));
        // No wait comes between TerminateProcess and this open, so it only succeeds if the port
        // was already released when the call returned.
        HANDLE port = CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        EXPECT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
        if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
        EXPECT_TRUE(receiver->Ended());

        // Gone now: a second end fails.
        EXPECT_FALSE(TerminateProcess(process, 0));
        EXPECT_TRUE(CloseHandle(process));
    }
    win32::OverrideModuleFileName(std::nullopt);
}

TEST_F(SnapshotTest, AnotherUsersProgramIsListedButCannotBeEnded) {
    // The child process has to switch to another user, which needs root, so the test is skipped
    // for any other user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: runs as root only";
    auto receiver = Run("MyQuenvar.exe");
    const DWORD pid = receiver->Pid();
    // As an ordinary user: the program file may not be read, its name is still known.
    int result = RunInChild(
        [pid] {
            // Exit codes 1 to 4 name the failed step: the name is missing, the open is refused,
            // the end is allowed, or the error is not ERROR_ACCESS_DENIED.
            if (Names()[pid] != "MyQuenvar.exe") return 1;
            HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
            if (!process) return 2;
            if (TerminateProcess(process, 0)) return 3;
            return GetLastError() == ERROR_ACCESS_DENIED ? 0 : 4;
        },
        true);
    EXPECT_EQ(result, 0);
    // The refused termination leaves the copy running.
    EXPECT_TRUE(receiver->Running());
}

TEST(OwnProcessTest, CannotEndItselfThisWay) {
    HANDLE self = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(::getpid()));
    ASSERT_NE(self, nullptr);
    // Ending the calling process through a handle to itself is rejected with ERROR_NOT_SUPPORTED,
    // so the test run goes on.
    EXPECT_FALSE(TerminateProcess(self, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    CloseHandle(self);
    // A null handle fails as well.
    EXPECT_FALSE(TerminateProcess(nullptr, 0));
}

// Filled in on the new thread by MeasureStack and read by the test only after it has waited for
// that thread.
struct StackProbe {
    std::size_t stack = 0;
};

// Runs on the new thread and reads the stack size pthread reports for it into the probe, leaving 0
// if the attributes cannot be read; 5 becomes the exit code.
unsigned MeasureStack(void* argument) {
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
        ::pthread_attr_getstacksize(&attr, &static_cast<StackProbe*>(argument)->stack);
        ::pthread_attr_destroy(&attr);
    }
    return 5;
}

TEST(RuntimeThreadTest, AThreadGetsAtLeastThePlatformsStackWhateverIsAskedFor) {
    // No request, a small request and a large one; each thread must get at least PTHREAD_STACK_MIN
    // and at least what was asked.
    for (unsigned asked : {0u, 4096u, 64u * 1024u * 1024u}) {
        SCOPED_TRACE(asked);
        StackProbe probe;
        unsigned id = 0;
        std::uintptr_t thread = _beginthreadex(nullptr, asked, MeasureStack, &probe, 0, &id);
        ASSERT_NE(thread, 0u);
        HANDLE handle = reinterpret_cast<HANDLE>(thread);
        // The wait comes before the probe is read, so the thread's write has finished.
        ASSERT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(GetThreadId(handle), id);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(handle, &code));
        EXPECT_EQ(code, 5u);
        EXPECT_GE(probe.stack, static_cast<std::size_t>(PTHREAD_STACK_MIN));
        EXPECT_GE(probe.stack, static_cast<std::size_t>(asked));
        EXPECT_TRUE(CloseHandle(handle));
    }
    StackProbe probe;
    // As with CreateThread, a suspended start is refused and gives 0.
    EXPECT_EQ(_beginthreadex(nullptr, 0, MeasureStack, &probe, CREATE_SUSPENDED, nullptr), 0u);
}

}  // namespace
}  // namespace qvtest
