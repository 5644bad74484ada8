/*
 * Tests the window layer: class registration, the creation, lookup and destruction of windows, and
 * the message queue of each thread. Every window gets a class of its own with RecordingProc, which
 * appends each call to gSeen under a mutex and returns the message number plus 1000, so a return
 * value proves the procedure ran. Some tests make or use windows on other threads to check that a
 * window belongs to the thread that made it: only that thread may send to it or destroy it, other
 * threads may only post, and posts to a window whose thread has ended fail.
 */
#include "platform/win32/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/win32/menu.h"
#include "platform/win32/system.h"

using namespace std::chrono_literals;

namespace {

// One call of a window procedure; unlike MSG it has no time or cursor point.
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every window of these tests records what reaches its procedure.
std::mutex gSeenMutex;
std::vector<Seen> gSeen;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(gSeenMutex);
    gSeen.push_back(Seen{hwnd, message, wParam, lParam});
    return static_cast<LRESULT>(message) + 1000;
}

// Copies only the message numbers, under the lock, for comparing the order of calls.
std::vector<UINT> SeenMessages() {
    std::lock_guard lock(gSeenMutex);
    std::vector<UINT> out;
    for (const Seen& s : gSeen) out.push_back(s.message);
    return out;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard lock(gSeenMutex);
        // gSeen is shared by all tests, so it is emptied before each one.
        gSeen.clear();
    }

    // A class of its own for each window, so tests never share one.
    static HWND MakeWindow(WNDPROC proc = RecordingProc, HMENU menu = nullptr) {
        // Atomic because windows are also made on other threads.
        static std::atomic<int> counter{0};
        std::string name = "TestClass" + std::to_string(++counter);
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = name.c_str();
        // Null when registration fails, so the caller's check on the window catches it.
        if (RegisterClassA(&wc) == 0) return nullptr;
        return CreateWindowExA(0, name.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr, menu,
                               GetModuleHandleA(nullptr), nullptr);
    }

    // Takes and dispatches every message up to WM_QUIT; gives the quit code.
    static int RunLoop() {
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // GetMessageA gives 0 only for WM_QUIT, while -1 for an error would end the loop too; this
        // check tells the two apart.
        EXPECT_EQ(msg.message, WM_QUIT);
        return static_cast<int>(msg.wParam);
    }
};

TEST_F(WindowTest, ClassNamesAreUniqueWithoutRegardToCase) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "CaseClass";
    EXPECT_NE(RegisterClassA(&wc), 0);
    wc.lpszClassName = "CASECLASS";
    // The same name in another case counts as already registered.
    EXPECT_EQ(RegisterClassA(&wc), 0);
    // A window of it is found by either spelling.
    EXPECT_NE(
        CreateWindowExA(0, "caseclass", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);

    // A class needs both a procedure and a name, and a null record fails.
    WNDCLASSA noProc{};
    noProc.lpszClassName = "NoProc";
    EXPECT_EQ(RegisterClassA(&noProc), 0);
    WNDCLASSA noName{};
    noName.lpfnWndProc = RecordingProc;
    EXPECT_EQ(RegisterClassA(&noName), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);
}

TEST_F(WindowTest, CreationNeedsARegisteredClassAndALiveMenu) {
    EXPECT_EQ(CreateWindowExA(0, "NeverRegistered", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    win32::RegisterMenuResource("CREATE_MENU", {win32::MenuCommand("a", 1)});
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), "CREATE_MENU");
    ASSERT_NE(menu, nullptr);
    HWND window = MakeWindow(RecordingProc, menu);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetMenu(window), menu);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(UpdateWindow(window));
    EXPECT_TRUE(SetForegroundWindow(window));

    DestroyMenu(menu);
    // A window cannot be created with a destroyed menu handle.
    EXPECT_EQ(MakeWindow(RecordingProc, menu), nullptr);
    // Made-up handles are not windows.
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x1234)));
    EXPECT_FALSE(UpdateWindow(nullptr));
}

TEST_F(WindowTest, AClassGoesOnceItsWindowsAreDestroyed) {
    win32::RegisterMenuResource("DESTROY_MENU", {win32::MenuCommand("a", 1)});
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), "DESTROY_MENU");
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "Passing";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND first =
        CreateWindowExA(0, "Passing", "one", 0, 0, 0, 0, 0, nullptr, menu, nullptr, nullptr);
    HWND second =
        CreateWindowExA(0, "passing", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first && second);
    // Lookups by class give the first window made of it; an empty title matches the second window,
    // made with no title, and a null class matches on title alone.
    EXPECT_EQ(FindWindowA("PASSING", nullptr), first);
    EXPECT_EQ(FindWindowA("Passing", ""), second);
    EXPECT_EQ(FindWindowA(nullptr, "one"), first);
    EXPECT_EQ(FindWindowA("Passing", "two"), nullptr);
    EXPECT_EQ(FindWindowA("NeverRegistered", nullptr), nullptr);

    EXPECT_FALSE(UnregisterClassA("Passing", nullptr)) << "its windows still exist";
    // Only the owning thread destroys a window.
    std::thread([&] { EXPECT_FALSE(DestroyWindow(first)); }).join();
    EXPECT_TRUE(DestroyWindow(first));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsMenu(menu)) << "the menu goes with its window";
    // A destroyed window cannot be destroyed again.
    EXPECT_FALSE(DestroyWindow(first));
    EXPECT_EQ(FindWindowA("Passing", nullptr), second);
    EXPECT_TRUE(DestroyWindow(second));
    EXPECT_EQ(FindWindowA("Passing", nullptr), nullptr);

    // Once no window of the class is left, it can be unregistered by any spelling, but only once.
    EXPECT_TRUE(UnregisterClassA("PASSING", nullptr));
    EXPECT_FALSE(UnregisterClassA("Passing", nullptr));
    // After unregistering, creation by that name fails until the class is registered again.
    EXPECT_EQ(
        CreateWindowExA(0, "Passing", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_NE(RegisterClassA(&wc), 0) << "the name is free again";
    EXPECT_TRUE(UnregisterClassA("Passing", nullptr));
}

TEST_F(WindowTest, ModuleHandleIsTheProgramsOwn) {
    HMODULE own = GetModuleHandleA(nullptr);
    EXPECT_NE(own, nullptr);
    win32::OverrideModuleFileName("/opt/q/Quenvar.exe");
    // The match is on the file name of the overridden path alone, without regard to case, with or
    // without the extension.
    EXPECT_EQ(GetModuleHandleA("Quenvar.exe"), own);
    EXPECT_EQ(GetModuleHandleA("QUENVAR"), own);
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
    win32::OverrideModuleFileName(std::nullopt);
}

TEST_F(WindowTest, OnlyTheStandardApplicationIconExists) {
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, IDI_APPLICATION), LoadIconA(nullptr, IDI_APPLICATION));
    // IDI_APPLICATION counts only with a null instance, and another integer id gives null.
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), IDI_APPLICATION), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(32513)), nullptr);
}

TEST_F(WindowTest, PostedMessagesComeInOrderAndQuitComesLast) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(PostMessageA(window, WM_USER, 1, 2));
    // PostQuitMessage only asks for a quit, and WM_QUIT is taken after every posted message, even
    // one posted after the request.
    PostQuitMessage(7);
    // Posted after the quit request, still taken before it.
    EXPECT_TRUE(PostMessageA(window, WM_COMMAND, 3, 4));
    EXPECT_EQ(RunLoop(), 7);
    std::lock_guard lock(gSeenMutex);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].hwnd, window);
    EXPECT_EQ(gSeen[0].message, WM_USER);
    EXPECT_EQ(gSeen[0].wParam, 1u);
    EXPECT_EQ(gSeen[0].lParam, 2);
    EXPECT_EQ(gSeen[1].message, WM_COMMAND);
}

TEST_F(WindowTest, FiltersLeaveOtherMessagesQueued) {
    HWND a = MakeWindow();
    HWND b = MakeWindow();
    PostMessageA(a, WM_USER, 0, 0);
    PostMessageA(b, WM_USER + 1, 0, 0);
    PostMessageA(b, WM_COMMAND, 0, 0);
    MSG msg;
    // A window filter takes b's first message and skips a's; a range filter then picks WM_COMMAND
    // past a's WM_USER, and the unfiltered call gets what is left.
    ASSERT_EQ(GetMessageA(&msg, b, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_EQ(GetMessageA(&msg, nullptr, WM_COMMAND, WM_COMMAND), TRUE);
    EXPECT_EQ(msg.message, WM_COMMAND);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, a);
    // A null MSG pointer or an unknown window filter gives -1.
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
}

TEST_F(WindowTest, DispatchAndSendCallTheProcedure) {
    HWND window = MakeWindow();
    MSG msg{window, WM_USER, 5, 6, 0, {0, 0}};
    // Dispatch and send both give the procedure's result, the message number plus 1000.
    EXPECT_EQ(DispatchMessageA(&msg), static_cast<LRESULT>(WM_USER + 1000));
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), static_cast<LRESULT>(WM_CLOSE + 1000));
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_USER, WM_CLOSE}));
    MSG threadMessage{nullptr, WM_USER, 0, 0, 0, {0, 0}};
    // A thread message (null window) has no procedure, so dispatching it gives 0.
    EXPECT_EQ(DispatchMessageA(&threadMessage), 0);
    // Called directly, DefWindowProcA gives 0 for WM_CLOSE.
    EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(TranslateMessage(&msg), FALSE);
}

TEST_F(WindowTest, AnotherThreadCannotSendButCanPost) {
    HWND window = MakeWindow();
    LRESULT sent = -1;
    BOOL posted = FALSE;
    std::thread([&] {
        // The send from a thread that does not own the window gives 0 and never reaches the
        // procedure; the post lands on the owner's queue and is taken below.
        sent = SendMessageA(window, WM_USER, 0, 0);
        posted = PostMessageA(window, WM_USER + 2, 0, 0);
    }).join();
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(SeenMessages().empty());
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
}

TEST_F(WindowTest, PostsToAWindowOfAnEndedThreadFail) {
    HWND window = nullptr;
    // When join returns the window's thread has ended, and posts to its window fail from then on.
    std::thread([&] { window = MakeWindow(); }).join();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
}

// State letter of a thread of this process: 'S' while it sleeps in a wait.
char ThreadState(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The state letter comes two characters after the last ")" that ends the command name; rfind
    // copes with a name that holds parentheses itself, and '?' stands for an unreadable line.
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

TEST_F(WindowTest, AWaitingLoopSleepsUntilAnotherThreadPosts) {
    std::atomic<HWND> window{nullptr};
    std::atomic<pid_t> tid{0};
    MSG msg{};
    BOOL got = -1;
    // The waiter makes its window and blocks in GetMessageA on an empty queue.
    std::thread waiter([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        window = MakeWindow();
        got = GetMessageA(&msg, nullptr, 0, 0);
    });
    auto deadline = std::chrono::steady_clock::now() + 10s;
    bool slept = false;
    // Polls for up to ten seconds until the window exists and the waiter's state is 'S', which
    // shows it sleeps instead of spinning; tid is stored before window, so a non-null window means
    // tid is valid.
    while (!slept && std::chrono::steady_clock::now() < deadline) {
        slept = window.load() != nullptr && ThreadState(tid) == 'S';
        if (!slept) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(slept);
    ASSERT_NE(window.load(), nullptr);
    // The post from this thread wakes the waiter, whose GetMessageA then gives TRUE with this
    // message.
    EXPECT_TRUE(PostMessageA(window, WM_USER + 3, 8, 9));
    waiter.join();
    EXPECT_EQ(got, TRUE);
    EXPECT_EQ(msg.hwnd, window.load());
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
    EXPECT_EQ(msg.wParam, 8u);
}

}  // namespace
