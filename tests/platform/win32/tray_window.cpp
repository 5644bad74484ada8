/*
 * Implements the tray program the headless tests drive. CreateTrayWindow registers the menu
 * resource and the class and makes the hidden window, AddTrayIcon puts the icon up, and
 * RunMessageLoop dispatches until WM_QUIT. WndProc opens the popup on a right click of the icon
 * and closes on the exit command, and it tells the observer set by OnHandled about each callback
 * or command it handled.
 */
#include "tests/platform/win32/tray_window.h"

#include "platform/win32/menu.h"
#include "platform/win32/shell.h"

namespace traytest {
namespace {

// Empty until OnHandled sets it; Tell checks it, so the program also runs with no observer.
std::function<void(const std::string&)> gObserver;

void Tell(const std::string& line) {
    if (gObserver) gObserver(line);
}

// The same record serves for add and delete, so the NIM_DELETE in WM_CLOSE names the icon
// AddTrayIcon put up (this window, uID 0).
NOTIFYICONDATAA IconData(HWND window) {
    NOTIFYICONDATAA nid{};
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = window;
    nid.uID = 0;
    nid.uFlags = NIF_MESSAGE | NIF_ICON;
    nid.uCallbackMessage = WM_USER;
    nid.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    return nid;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: {
            // Returns before DefWindowProcA; only the menu and the icon go here, and the window
            // itself is not destroyed.
            DestroyMenu(GetMenu(hwnd));
            NOTIFYICONDATAA nid = IconData(hwnd);
            Shell_NotifyIconA(NIM_DELETE, &nid);
            PostQuitMessage(0);
            return 0;
        }
        case WM_COMMAND:
            // WM_CLOSE is sent, not posted, so the icon is gone and the quit is queued before the
            // command line is told.
            if (LOWORD(wParam) == kExitCommand) SendMessageA(hwnd, WM_CLOSE, 0, 0);
            Tell("command " + std::to_string(LOWORD(wParam)));
            break;
        case WM_USER:
            if (lParam == WM_RBUTTONDOWN) {
                POINT pt{};
                // The popup opens at the cursor, and the item chosen in it comes back to this
                // window as WM_COMMAND.
                SetForegroundWindow(hwnd);
                GetCursorPos(&pt);
                TrackPopupMenu(GetSubMenu(GetMenu(hwnd), 0), TPM_RIGHTBUTTON, pt.x, pt.y, 0, hwnd,
                               nullptr);
            }
            Tell("callback " + std::to_string(lParam));
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

HWND CreateTrayWindow() {
    win32::RegisterMenuResource(
        "TASKBAR_MENU1",
        {win32::MenuPopup("ファイル(&F)", {win32::MenuCommand("終了(&X)", kExitCommand)})});
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.lpszClassName = "TrayProgram";
    if (!RegisterClassA(&wc)) return nullptr;
    HWND window = CreateWindowExA(0, "TrayProgram", nullptr, 0, 0, 0, 0, 0, nullptr,
                                  LoadMenuA(instance, "TASKBAR_MENU1"), instance, nullptr);
    if (window) UpdateWindow(window);
    return window;
}

BOOL AddTrayIcon(HWND window) {
    NOTIFYICONDATAA nid = IconData(window);
    return Shell_NotifyIconA(NIM_ADD, &nid);
}

int RunMessageLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // After WM_QUIT, msg.wParam holds the code given to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

void OnHandled(std::function<void(const std::string&)> observer) {
    gObserver = std::move(observer);
}

}  // namespace traytest
