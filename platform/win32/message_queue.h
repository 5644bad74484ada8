// The per-thread message queue behind GetMessageA and PostMessageA (inside the layer).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/win32/window.h"

namespace win32 {

class MessageQueue {
public:
    // False when the owning thread has ended.
    bool Post(const MSG& msg);
    void PostQuit(int exitCode);
    void SetPump(EventPump* pump);
    // The owning thread has ended: later posts fail.
    void Close();

    enum class Next { Message, Quit, Done };
    // Owner thread only: the next matching message, WM_QUIT (its request is then taken), or
    // Done as soon as done (when given) holds.
    Next Take(MSG* out, HWND window, UINT first, UINT last, const std::function<bool()>* done);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<MSG> posted_;
    bool quit_ = false;
    int quitCode_ = 0;
    bool closed_ = false;
    EventPump* pump_ = nullptr;
};

// The calling thread's queue, made on first use and closed when the thread ends.
std::shared_ptr<MessageQueue> CurrentQueue();

}  // namespace win32
