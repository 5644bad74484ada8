/*
 * Gives each thread one queue of posted messages plus one pending quit request. PostMessageA adds
 * to the queue of the thread that owns the target window, while GetMessageA and RunModalLoop take
 * from the caller's own queue. A taker sleeps on the queue's condition variable, or in the pump
 * once one is installed; Post and PostQuit wake the pump after letting go of the lock. Window
 * records hold the queue too, so it can outlive its thread, and closing it when the thread ends
 * makes later posts fail instead of piling up.
 */
#include "platform/win32/message_queue.h"

#include <algorithm>
#include <chrono>

#include "platform/win32/window_registry.h"

namespace win32 {
namespace {

// Milliseconds of the steady clock cut to 32 bits, so the value wraps after about 49.7 days.
DWORD TickCount() {
    using namespace std::chrono;
    return static_cast<DWORD>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A null window matches every window and a 0..0 range matches every message; otherwise both ends
// count, so a range of 0x100..0x108 takes 0x100 and 0x108 too.
bool Matches(const MSG& msg, HWND window, UINT first, UINT last) {
    if (window && msg.hwnd != window) return false;
    if (first == 0 && last == 0) return true;
    return msg.message >= first && msg.message <= last;
}

// Closes the thread's queue when the thread ends, so that posts to its windows fail.
struct QueueHolder {
    std::shared_ptr<MessageQueue> queue;
    ~QueueHolder() {
        if (queue) queue->Close();
    }
};

thread_local QueueHolder tQueue;

}  // namespace

bool MessageQueue::Post(const MSG& msg) {
    EventPump* pump;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        posted_.push_back(msg);
        pump = pump_;
    }
    changed_.notify_all();
    if (pump) pump->Wake();
    return true;
}

void MessageQueue::PostQuit(int exitCode) {
    EventPump* pump;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        quitCode_ = exitCode;
        pump = pump_;
    }
    changed_.notify_all();
    if (pump) pump->Wake();
}

void MessageQueue::SetPump(EventPump* pump) {
    std::lock_guard lock(mutex_);
    pump_ = pump;
}

void MessageQueue::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    posted_.clear();
}

MessageQueue::Next MessageQueue::Take(MSG* out, HWND window, UINT first, UINT last,
                                      const std::function<bool()>* done) {
    for (;;) {
        if (done && (*done)()) return Next::Done;
        std::unique_lock lock(mutex_);
        auto it = std::find_if(posted_.begin(), posted_.end(),
                               [&](const MSG& m) { return Matches(m, window, first, last); });
        if (it != posted_.end()) {
            *out = *it;
            posted_.erase(it);
            return Next::Message;
        }
        // The quit request is kept apart from posted_: it is seen only once no matching message is
        // left, it is delivered once, and then the flag is cleared.
        if (quit_) {
            quit_ = false;
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, TickCount(), {0, 0}};
            return Next::Quit;
        }
        // The lock is let go before waiting in the pump, because Post takes the lock and only then
        // wakes the pump.
        if (EventPump* pump = pump_) {
            lock.unlock();
            pump->WaitForEvents();
        } else {
            // The lock is held from the checks above into the wait, so no post is missed.
            changed_.wait(lock);
        }
    }
}

std::shared_ptr<MessageQueue> CurrentQueue() {
    if (!tQueue.queue) tQueue.queue = std::make_shared<MessageQueue>();
    return tQueue.queue;
}

void InstallEventPump(EventPump* pump) { CurrentQueue()->SetPump(pump); }

// Dispatches the thread's messages until done holds, then returns true; a quit request ends the
// loop early and it returns false.
bool RunModalLoop(const std::function<bool()>& done) {
    auto queue = CurrentQueue();
    for (;;) {
        MSG msg;
        switch (queue->Take(&msg, nullptr, 0, 0, &done)) {
            case MessageQueue::Next::Done:
                return true;
            case MessageQueue::Next::Quit:
                // The outer loop must still see the request.
                queue->PostQuit(static_cast<int>(msg.wParam));
                return false;
            case MessageQueue::Next::Message:
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
                break;
        }
    }
}

}  // namespace win32

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<win32::MessageQueue> queue;
    // A null window posts to the caller's own queue as a thread message.
    if (window == nullptr) {
        queue = win32::CurrentQueue();
    } else {
        auto info = win32::FindWindowInfo(window);
        if (!info) return FALSE;
        queue = info->queue;
    }
    return queue->Post(MSG{window, message, wParam, lParam, win32::TickCount(), {0, 0}}) ? TRUE
                                                                                         : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
    if (!msg) return -1;
    // A null msg or an unknown window gives -1; a quit request gives FALSE.
    if (window && !win32::FindWindowInfo(window)) return -1;
    return win32::CurrentQueue()->Take(msg, window, first, last, nullptr) ==
                   win32::MessageQueue::Next::Message
               ? TRUE
               : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
    // Thread messages, which have a null hwnd, are not dispatched and give 0.
    if (!msg || !msg->hwnd) return 0;
    auto info = win32::FindWindowInfo(msg->hwnd);
    if (!info) return 0;
    return info->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
