// The loop with a toolkit's event pump, and the modal loop that boxes run.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/window.h"

namespace {

// A toolkit of the test: its "events" are functions run by the thread that waits in it.
class FakePump : public win32::EventPump {
public:
    // Each call counts one wait and notifies, so WaitUntilWaiting learns the loop has arrived; it
    // then sleeps until woken or an event is queued. The queued events are taken as a batch and
    // run after the lock is released, so an event may itself Push or post without deadlocking.
    void WaitForEvents() override {
        std::deque<std::function<void()>> due;
        {
            std::unique_lock lock(mutex_);
            ++waits_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return woken_ || !events_.empty(); });
            // One wake is used up by one wait; a wake with nothing queued returns with an empty
            // batch.
            woken_ = false;
            due.swap(events_);
        }
        for (auto& f : due) f();
    }
    void Wake() override {
        std::lock_guard lock(mutex_);
        woken_ = true;
        changed_.notify_all();
    }
    // Any thread: an event for the toolkit.
    void Push(std::function<void()> f) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(f));
        changed_.notify_all();
    }
    // Returns once WaitForEvents has been entered at least n times, which the notify at its start
    // makes visible.
    void WaitUntilWaiting(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waits_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> events_;
    bool woken_ = false;
    int waits_ = 0;
};

// Messages Proc received, in order; cleared in SetUp and before the no-pump test.
std::vector<UINT> gSeen;

LRESULT CALLBACK Proc(HWND, UINT message, WPARAM, LPARAM) {
    gSeen.push_back(message);
    return 0;
}

// Each call registers a fresh class name, "LoopClass1", then "LoopClass2" and so on, so no
// registration meets a class left by an earlier test.
HWND MakeWindow() {
    static int counter = 0;
    std::string name = "LoopClass" + std::to_string(++counter);
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = name.c_str();
    RegisterClassA(&wc);
    return CreateWindowExA(0, name.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
}

class MessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSeen.clear();
        win32::InstallEventPump(&pump_);
        window_ = MakeWindow();
    }
    // Removing the pump keeps later tests, including the one without this fixture, from waiting in
    // a pump whose fixture is gone.
    void TearDown() override { win32::InstallEventPump(nullptr); }

    FakePump pump_;
    HWND window_ = nullptr;
};

TEST_F(MessageLoopTest, ToolkitEventsRunWhileTheLoopWaits) {
    // A click handled by the toolkit posts the message the loop is waiting for.
    pump_.Push([&] { PostMessageA(window_, WM_USER, 0, WM_RBUTTONDOWN); });
    MSG msg;
    // The pushed event runs while GetMessageA waits in the pump, and the message it posts is
    // returned; TRUE means it was not WM_QUIT.
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.lParam, WM_RBUTTONDOWN);
}

TEST_F(MessageLoopTest, APostFromAnotherThreadWakesThePump) {
    std::thread poster([&] {
        // The post is made only after the main thread is inside the pump's wait, so the message
        // must get the pump out of that wait.
        pump_.WaitUntilWaiting(1);
        PostMessageA(window_, WM_COMMAND, 1025, 0);
    });
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_COMMAND);
    poster.join();
}

TEST_F(MessageLoopTest, ModalLoopServesMessagesUntilDone) {
    bool done = false;
    PostMessageA(window_, WM_USER, 0, 0);
    pump_.Push([&] { done = true; });
    // True means the predicate ended the loop; the WM_USER posted beforehand was dispatched to
    // Proc on the way.
    EXPECT_TRUE(win32::RunModalLoop([&] { return done; }));
    EXPECT_EQ(gSeen, std::vector<UINT>{WM_USER});
}

TEST_F(MessageLoopTest, QuitEndsTheModalLoopAndStaysForTheOuterLoop) {
    pump_.Push([] { PostQuitMessage(3); });
    // WM_QUIT ends the modal loop with false but stays queued, so the outer GetMessageA still gets
    // it, returns FALSE and carries the code 3.
    EXPECT_FALSE(win32::RunModalLoop([] { return false; }));
    MSG msg;
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(MessageLoopNoPumpTest, ModalLoopWithoutAToolkitEndsOnAMessage) {
    gSeen.clear();
    HWND window = MakeWindow();
    bool done = false;
    std::thread poster([&] { PostMessageA(window, WM_USER, 0, 0); });
    // The procedure sees WM_USER; done turns true afterwards, from this thread.
    EXPECT_TRUE(win32::RunModalLoop([&] {
        // The predicate turns done true only after Proc has seen a message, so the loop must have
        // waited on the queue itself.
        if (!gSeen.empty()) done = true;
        return done;
    }));
    poster.join();
}

}  // namespace
