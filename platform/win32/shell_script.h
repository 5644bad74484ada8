// A desktop for tests: records tray icons and popups, answers popups as scripted, and lets a
// test click an icon as a user would. Safe to use from several threads.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/win32/shell.h"

namespace win32 {

class ScriptedShell : public ShellHost {
public:
    struct Popup {
        std::vector<MenuItem> items;
        int x = 0;
        int y = 0;
    };

    // Installs itself; the destructor puts back what was installed before.
    ScriptedShell();
    ~ScriptedShell() override;

    // False: the desktop has no notification area, so adding an icon fails.
    void SetTrayAvailable(bool available);
    // Ids chosen in the next popups, in order; when none is left a popup is dismissed (0).
    void Choose(UINT id);
    void SetCursorPos(int x, int y);

    // The user clicks the icon (WM_RBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, ...).
    bool Click(HWND window, UINT id, UINT mouseMessage);

    std::vector<TrayIcon> Icons() const;
    std::vector<Popup> Popups() const;

    bool AddTrayIcon(const TrayIcon& icon, std::string& why) override;
    void RemoveTrayIcon(HWND window, UINT id) override;
    std::optional<UINT> TrackPopup(const std::vector<MenuItem>& items, int x, int y) override;
    std::optional<POINT> CursorPos() override;

private:
    ShellHost* previous_;
    mutable std::mutex mutex_;
    bool trayAvailable_ = true;
    std::deque<UINT> choices_;
    POINT cursor_{0, 0};
    std::vector<TrayIcon> icons_;
    std::vector<Popup> popups_;
};

}  // namespace win32
