#include <functional>
#include <mutex>
#include <thread>

#include "platform/win32/message_queue.h"

namespace win32 {
namespace {
// Made on first use: a class library's application object, itself made before main, may take
// the requests before this file's own objects would otherwise have been set up.
struct QuitRequests {
    std::mutex mutex;
    std::function<void(int)> handler;
    std::thread::id thread;
};

QuitRequests& Requests() {
    static auto* requests = new QuitRequests();  // outlives every thread
    return *requests;
}
}  // namespace

void TakeQuitRequests(std::function<void(int)> handler) {
    QuitRequests& r = Requests();
    std::lock_guard lock(r.mutex);
    r.handler = std::move(handler);
    r.thread = std::this_thread::get_id();
}
}  // namespace win32

void PostQuitMessage(int exitCode) {
    win32::QuitRequests& r = win32::Requests();
    std::function<void(int)> handler;
    {
        std::lock_guard lock(r.mutex);
        if (r.handler && r.thread == std::this_thread::get_id()) handler = r.handler;
    }
    if (handler) {
        handler(exitCode);
        return;
    }
    win32::CurrentQueue()->PostQuit(exitCode);
}
