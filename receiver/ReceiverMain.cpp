/*
 * Runs the receiver as a tray program. ReceiverMain reads usewindow; for a value of 0 it ends at
 * once with code 0, and otherwise CreateTrayWindow makes a hidden window with the menu
 * TASKBAR_MENU1 and a tray icon whose mouse events arrive as WM_USER. StartReceiver then opens the
 * serial port named in the settings and starts the reader thread; if that fails it shows a box,
 * and the program stays in the tray anyway. The message loop runs until the menu's exit command
 * posts WM_QUIT, and then the reader thread is stopped.
 */
#include "receiver/ReceiverMain.h"

#include <cstdio>
#include <string>

#include "platform/win32/menu.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell.h"
#include "platform/win32/system.h"
#include "receiver/CodeTables.h"
#include "receiver/ReceiverMessages.h"
#include "receiver/Resources.h"

namespace {

// RegisterClassA and CreateWindowExA both use this name, so they always refer to the same class.
constexpr const char* kClassName = "Quenvar";
// A failure before the tray icon is up has no box to go to.
constexpr int kNoTrayExitCode = 1;

// The add and the delete of the icon are both built here, so they name the same icon by window and
// uID 0; the V1 size covers every field set on it.
NOTIFYICONDATAA IconData(HWND hwnd) {
    NOTIFYICONDATAA nid{};
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = hwnd;
    nid.uID = 0;
    return nid;
}

// One line, so that a user who started the program by hand learns why it is not in the tray.
int Fail(const char* what, const std::string& why = {}) {
    if (why.empty())
        std::fprintf(stderr, "Quenvar: %s\n", what);
    else
        std::fprintf(stderr, "Quenvar: %s: %s\n", what, why.c_str());
    // Returning 0 lets CreateTrayWindow hand the failure straight back as its own result.
    return 0;
}

}  // namespace

int ReadUseWindow() {
    char ini[MAX_PATH];
    if (!GetIniPath(ini)) return 0;
    return static_cast<int>(GetPrivateProfileIntA("init", "usewindow", 0, ini));
}

int CreateTrayWindow(int UseWindow) {
    if (UseWindow == 0) return 0;

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = 0;
    wc.lpfnWndProc = WndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = nullptr;
    wc.hCursor = nullptr;
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kClassName;
    if (!RegisterClassA(&wc)) return Fail("the window class cannot be registered");

    // The menu is the resource registered by RegisterReceiverResources; WndProc shows its first
    // submenu as the tray popup.
    HWND hwnd = CreateWindowExA(0, kClassName, nullptr, 0, 0, 0, 0, 0, nullptr,
                                LoadMenuA(instance, "TASKBAR_MENU1"), instance, nullptr);
    if (!hwnd) return Fail("the hidden window cannot be created");
    UpdateWindow(hwnd);

    HANDLE self = OpenProcess(PROCESS_SET_INFORMATION, FALSE, GetCurrentProcessId());
    SetPriorityClass(self, IDLE_PRIORITY_CLASS);
    if (self) CloseHandle(self);

    NOTIFYICONDATAA nid = IconData(hwnd);
    nid.uFlags = NIF_MESSAGE | NIF_ICON;
    nid.uCallbackMessage = WM_USER;
    nid.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    if (!Shell_NotifyIconA(NIM_ADD, &nid))
        return Fail("the tray icon cannot be added", win32::TrayIconFailure());
    return 1;
}

int StartReceiver(ReceiverState& State) {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        State.PlatformLevel = 15;
        // Passing -1 for both sizes asks the system to trim the process's working set.
        SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1),
                                 static_cast<SIZE_T>(-1));
    } else {
        State.PlatformLevel = 5;
    }
    State.ThreadHandle = nullptr;
    State.PortHandle = nullptr;

    char ini[MAX_PATH];
    if (GetIniPath(ini)) {
        // A result of -1 means the key is absent, and that counts as a failed start.
        int port = static_cast<int>(GetPrivateProfileIntA("init", "port", -1, ini));
        if (port != -1) {
            int RPmode = static_cast<int>(GetPrivateProfileIntA("init", "RPmode", 0, ini));
            int TOmode = static_cast<int>(GetPrivateProfileIntA("init", "TOmode", 0, ini));
            if (OpenReceiverPort(State, port, TOmode, RPmode) == 0 &&
                StartReceiverThread(State) == 0)
                return 0;
        }
    }

    // OpenReceiverPort can fail after the port is open and leaves the handle here, so it is closed
    // at this point.
    if (State.PortHandle) CloseHandle(State.PortHandle);
    State.PortHandle = nullptr;
    MessageBoxA(nullptr, kStartupErrorMessage, nullptr, MB_OK);
    return -1;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: {
            // This case returns before DefWindowProcA, so the window is never destroyed; the
            // WM_QUIT posted here ends the loop in ReceiverMain.
            DestroyMenu(GetMenu(hwnd));
            NOTIFYICONDATAA nid = IconData(hwnd);
            Shell_NotifyIconA(NIM_DELETE, &nid);
            PostQuitMessage(0);
            return 0;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == kExitCommand) SendMessageA(hwnd, WM_CLOSE, 0, 0);
            break;
        case WM_USER:
            if (lParam == WM_RBUTTONDOWN) {
                // The window is brought to the foreground first so that the popup closes when the
                // user clicks elsewhere.
                SetForegroundWindow(hwnd);
                HMENU popup = GetSubMenu(GetMenu(hwnd), 0);
                POINT pt{0, 0};
                GetCursorPos(&pt);
                TrackPopupMenu(popup, TPM_RIGHTBUTTON, pt.x, pt.y, 0, hwnd, nullptr);
            }
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int ReceiverMain() {
    int UseWindow = ReadUseWindow();
    if (!CreateTrayWindow(UseWindow)) return UseWindow == 0 ? 0 : kNoTrayExitCode;

    ReceiverState state;
    // A failure has been reported; the program stays in the tray without receiving.
    StartReceiver(state);

    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    // This also runs after a failed StartReceiver; with a null ThreadHandle it returns at once.
    StopReceiverThread(state);
    // This is the 0 given to PostQuitMessage on WM_CLOSE.
    return static_cast<int>(msg.wParam);
}
