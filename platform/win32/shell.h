// Tray icons, and the host that shows them and popup menus on a desktop.
//
// The Win32 side (which icons exist, who hears of their clicks, what a chosen item becomes)
// lives here; a ShellHost installed by the program puts them on a real desktop (the Qt one in
// platform/win32/qt), or a scripted one stands in for tests. With no host installed there is
// no desktop: adding an icon fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "platform/win32/window.h"

inline constexpr DWORD NIM_ADD = 0x00000000;
inline constexpr DWORD NIM_MODIFY = 0x00000001;
inline constexpr DWORD NIM_DELETE = 0x00000002;

inline constexpr UINT NIF_MESSAGE = 0x00000001;
inline constexpr UINT NIF_ICON = 0x00000002;
inline constexpr UINT NIF_TIP = 0x00000004;

// The record's first form: window, icon id, flags, callback message, icon, a tip of 64
// characters.
struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[64];
};

// What a 32-bit program puts in cbSize for the record's first form. Both this and
// sizeof(NOTIFYICONDATAA) are accepted.
inline constexpr DWORD NOTIFYICONDATAA_V1_SIZE = 88;

// NIM_ADD puts up the icon (window, id) and fails when it exists already, when the window does
// not, or when the desktop has no notification area (win32::TrayIconFailure says which). NIM_DELETE
// takes it down. The icon's clicks come to its window as the callback message, with the id as
// wParam and the mouse message (WM_RBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, ...) as lParam.
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);

namespace win32 {

struct TrayIcon {
    HWND window = nullptr;
    UINT id = 0;
    bool applicationIcon = false;  // the standard application icon; else none
    std::string tip;
};

class ShellHost {
public:
    virtual ~ShellHost() = default;
    // False when the desktop has no notification area (or there is no desktop), with why
    // set to a few words that say which.
    virtual bool AddTrayIcon(const TrayIcon& icon, std::string& why) = 0;
    virtual void RemoveTrayIcon(HWND window, UINT id) = 0;
    // Shows the popup at (x, y) and returns when it closes: the id of the chosen command, 0
    // when none was chosen, nullopt when it could not be shown.
    virtual std::optional<UINT> TrackPopup(const std::vector<MenuItem>& items, int x, int y) = 0;
    virtual std::optional<POINT> CursorPos() = 0;
};

// Process-wide; null takes it away. The host must outlive its installation.
void InstallShellHost(ShellHost* host);
ShellHost* InstalledShellHost();

// Why the calling thread's last NIM_ADD failed, in a few words for the user ("no display can
// be opened ...", "the desktop has no notification area ..."); empty when it succeeded.
std::string TrayIconFailure();

// The host tells of a mouse action on an icon: the icon's callback message is posted to its
// window. False for an icon that is not up.
bool NotifyTrayIcon(HWND window, UINT id, UINT mouseMessage);

}  // namespace win32
