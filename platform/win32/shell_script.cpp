/*
 * A test desktop. It installs itself on construction, remembering the host it replaced, and puts
 * that host back on destruction, so nested instances restore in reverse order. One mutex guards
 * all the scripted state, and each override answers from it. Popups are answered from a first-in,
 * first-out queue of chosen ids.
 */
#include "platform/win32/shell_script.h"

#include <algorithm>

namespace win32 {

ScriptedShell::ScriptedShell() : previous_(InstalledShellHost()) { InstallShellHost(this); }

ScriptedShell::~ScriptedShell() { InstallShellHost(previous_); }

void ScriptedShell::SetTrayAvailable(bool available) {
    std::lock_guard lock(mutex_);
    trayAvailable_ = available;
}

void ScriptedShell::Choose(UINT id) {
    std::lock_guard lock(mutex_);
    choices_.push_back(id);
}

void ScriptedShell::SetCursorPos(int x, int y) {
    std::lock_guard lock(mutex_);
    cursor_ = POINT{x, y};
}

// Goes through NotifyTrayIcon as a real host would, so a click on an icon missing from the
// registry returns false even if icons_ lists it.
bool ScriptedShell::Click(HWND window, UINT id, UINT mouseMessage) {
    return NotifyTrayIcon(window, id, mouseMessage);
}

std::vector<TrayIcon> ScriptedShell::Icons() const {
    std::lock_guard lock(mutex_);
    return icons_;
}

std::vector<ScriptedShell::Popup> ScriptedShell::Popups() const {
    std::lock_guard lock(mutex_);
    return popups_;
}

bool ScriptedShell::AddTrayIcon(const TrayIcon& icon, std::string& why) {
    std::lock_guard lock(mutex_);
    // The reason given here reaches the program through TrayIconFailure.
    if (!trayAvailable_) {
        why = "the desktop has no notification area";
        return false;
    }
    icons_.push_back(icon);
    return true;
}

void ScriptedShell::RemoveTrayIcon(HWND window, UINT id) {
    std::lock_guard lock(mutex_);
    // Removes every entry with this window and id.
    std::erase_if(icons_, [&](const TrayIcon& i) { return i.window == window && i.id == id; });
}

std::optional<UINT> ScriptedShell::TrackPopup(const std::vector<MenuItem>& items, int x, int y) {
    std::lock_guard lock(mutex_);
    // Every popup is recorded, dismissed ones included.
    popups_.push_back(Popup{items, x, y});
    // An empty queue dismisses the popup (0), so this host never answers nullopt.
    if (choices_.empty()) return 0u;
    UINT id = choices_.front();
    choices_.pop_front();
    return id;
}

std::optional<POINT> ScriptedShell::CursorPos() {
    std::lock_guard lock(mutex_);
    // Always known: (0, 0) until SetCursorPos is called.
    return cursor_;
}

}  // namespace win32
