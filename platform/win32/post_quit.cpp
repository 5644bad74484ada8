#include <mutex>
#include <thread>

#include "platform/win32/message_queue.h"

namespace win32 {
namespace {
std::mutex gQuitMutex;
std::function<void(int)> gQuitHandler;
std::thread::id gQuitThread;
}  // namespace

void TakeQuitRequests(std::function<void(int)> handler) {
    std::lock_guard lock(gQuitMutex);
    gQuitHandler = std::move(handler);
    gQuitThread = std::this_thread::get_id();
}
}  // namespace win32

void PostQuitMessage(int exitCode) {
    std::function<void(int)> handler;
    {
        std::lock_guard lock(win32::gQuitMutex);
        if (win32::gQuitHandler && win32::gQuitThread == std::this_thread::get_id())
            handler = win32::gQuitHandler;
    }
    if (handler) {
        handler(exitCode);
        return;
    }
    win32::CurrentQueue()->PostQuit(exitCode);
}
