// The small tray program of the tests on a real desktop, with the Qt stand-ins. It tells on
// standard output what its window has handled, one line each.
//
//   tray_program                 icon, popup on right click, item 1025 ends it
//   tray_program --box           a box on the main thread once the icon is up
//   tray_program --thread-box    a box asked for on another thread once the icon is up
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/messagebox.h"
#include "platform/win32/qt/qt_platform.h"
#include "tests/platform/win32/tray_window.h"

namespace {

void Tell(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Run(const std::string& mode) {
    traytest::OnHandled(Tell);
    HWND window = traytest::CreateTrayWindow();
    if (!window) return 2;
    if (!traytest::AddTrayIcon(window)) {
        std::fprintf(stderr, "tray_program: the tray icon cannot be added\n");
        return 1;
    }
    Tell("icon");
    if (mode == "--box") {
        Tell("box answered " +
             std::to_string(MessageBoxA(nullptr, "main thread box", nullptr, MB_OK)));
    } else if (mode == "--thread-box") {
        // Left behind if the program ends while the box is open.
        std::thread([] {
            Tell("box answered " +
                 std::to_string(MessageBoxA(nullptr, "thread box", nullptr, MB_OK)));
        }).detach();
    }
    return traytest::RunMessageLoop();
}

}  // namespace

int main(int argc, char** argv) {
    win32::InstallQtPlatform();
    int code = Run(argc > 1 ? argv[1] : "");
    win32::ShutdownQtApplication();
    return code;
}
