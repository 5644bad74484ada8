// The windows that exist (inside the layer).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32/message_queue.h"

namespace win32 {

struct WindowInfo {
    std::string className;  // as registered, compared without regard to ASCII case
    std::string title;
    WNDPROC proc = nullptr;
    HMENU menu = nullptr;
    std::thread::id owner;
    std::shared_ptr<MessageQueue> queue;
};

std::optional<WindowInfo> FindWindowInfo(HWND window);

// Names of classes and resources are compared without regard to ASCII case.
std::string AsciiLower(std::string name);

// The handle LoadIconA gives for the standard application icon.
HICON ApplicationIconHandle();

}  // namespace win32
