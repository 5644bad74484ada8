// A tiny tray program made only of the win32 stand-ins, for the whole-program tests of the
// tray desktop. It tells on standard output what reached its window, one line each, once
// handled.
//
//   tray_program                 icon, popup on right click, item 1025 ends it
//   tray_program --box           a box on the main thread once the icon is up
//   tray_program --thread-box    a box asked for on another thread once the icon is up
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/win32/menu.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/qt/qt_platform.h"
#include "platform/win32/shell.h"
#include "platform/win32/window.h"

namespace {

constexpr UINT kExitCommand = 1025;

void Tell(const char* format, long value) {
    std::printf(format, value);
    std::printf("\n");
    std::fflush(stdout);
}

NOTIFYICONDATAA IconData(HWND hwnd) {
    NOTIFYICONDATAA nid{};
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = hwnd;
    nid.uID = 0;
    nid.uFlags = NIF_MESSAGE | NIF_ICON;
    nid.uCallbackMessage = WM_USER;
    nid.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    return nid;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: {
            DestroyMenu(GetMenu(hwnd));
            NOTIFYICONDATAA nid = IconData(hwnd);
            Shell_NotifyIconA(NIM_DELETE, &nid);
            PostQuitMessage(0);
            return 0;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == kExitCommand) SendMessageA(hwnd, WM_CLOSE, 0, 0);
            Tell("command %ld", LOWORD(wParam));
            break;
        case WM_USER:
            if (lParam == WM_RBUTTONDOWN) {
                POINT pt{};
                SetForegroundWindow(hwnd);
                GetCursorPos(&pt);
                TrackPopupMenu(GetSubMenu(GetMenu(hwnd), 0), TPM_RIGHTBUTTON, pt.x, pt.y, 0, hwnd,
                               nullptr);
            }
            Tell("callback %ld", static_cast<long>(lParam));
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int Run(bool box, bool threadBox) {
    win32::RegisterMenuResource(
        "TASKBAR_MENU1",
        {win32::MenuPopup("ファイル(&F)", {win32::MenuCommand("終了(&X)", kExitCommand)})});
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.lpszClassName = "TrayProgram";
    if (!RegisterClassA(&wc)) return 2;
    HWND hwnd = CreateWindowExA(0, "TrayProgram", nullptr, 0, 0, 0, 0, 0, nullptr,
                                LoadMenuA(instance, "TASKBAR_MENU1"), instance, nullptr);
    if (!hwnd) return 2;
    UpdateWindow(hwnd);
    NOTIFYICONDATAA nid = IconData(hwnd);
    if (!Shell_NotifyIconA(NIM_ADD, &nid)) {
        std::fprintf(stderr, "tray_program: the tray icon cannot be added\n");
        return 1;
    }
    Tell("icon %ld", 0);
    if (box) Tell("box answered %ld", MessageBoxA(nullptr, "main thread box", nullptr, MB_OK));
    if (threadBox) {
        // Left behind if the program ends while the box is open.
        std::thread([] {
            Tell("box answered %ld", MessageBoxA(nullptr, "thread box", nullptr, MB_OK));
        }).detach();
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace

int main(int argc, char** argv) {
    bool box = argc > 1 && std::strcmp(argv[1], "--box") == 0;
    bool threadBox = argc > 1 && std::strcmp(argv[1], "--thread-box") == 0;
    win32::InstallQtPlatform();
    int code = Run(box, threadBox);
    win32::ShutdownQtApplication();
    Tell("exit %ld", code);
    return code;
}
