/*
 * Keeps a process-wide registry of tray icons, keyed by window and id, with what a click needs,
 * and puts those icons on the installed ShellHost. Shell_NotifyIconA checks the record's size and
 * sends NIM_ADD to AddIcon and NIM_DELETE to DeleteIcon. AddIcon checks the window and duplicates,
 * asks the host to show the icon, and only then records it. The host later reports clicks through
 * NotifyTrayIcon, which looks up the record and posts the callback message. A failed add leaves
 * its reason for the calling thread only.
 */
#include "platform/win32/shell.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win32/window_registry.h"

namespace win32 {
namespace {

// Atomic, so one thread can install a host while others read it.
std::atomic<ShellHost*> gHost{nullptr};
// Per thread: each thread sees only the reason its own last NIM_ADD failed.
thread_local std::string gAddFailure;

// Kept for clicks: the flags are checked for NIF_MESSAGE, and callbackMessage is what gets posted.
struct IconRecord {
    UINT flags = 0;
    UINT callbackMessage = 0;
};

// The icons that are up. Never held while the host runs: a host may report a click from
// inside a call.
class TrayIcons {
public:
    bool Contains(HWND window, UINT id) {
        std::lock_guard lock(mutex_);
        return icons_.count({window, id}) != 0;
    }
    bool Insert(HWND window, UINT id, IconRecord record) {
        std::lock_guard lock(mutex_);
        return icons_.emplace(std::make_pair(window, id), record).second;
    }
    bool Erase(HWND window, UINT id) {
        std::lock_guard lock(mutex_);
        return icons_.erase({window, id}) != 0;
    }
    std::optional<IconRecord> Find(HWND window, UINT id) {
        std::lock_guard lock(mutex_);
        auto it = icons_.find({window, id});
        if (it == icons_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<HWND, UINT>, IconRecord> icons_;
};

TrayIcons& Icons() {
    static TrayIcons* icons = new TrayIcons;  // outlives every thread
    return *icons;
}

// Records the reason for TrayIconFailure and returns FALSE, so callers can return it directly.
BOOL AddFailed(std::string why) {
    gAddFailure = std::move(why);
    return FALSE;
}

BOOL AddIcon(const NOTIFYICONDATAA& data) {
    ShellHost* host = InstalledShellHost();
    if (!host) return AddFailed("there is no desktop");
    if (!IsWindow(data.hWnd)) return AddFailed("the window does not exist");
    // An early check only; Insert below still decides, since another thread may add the same icon
    // in between.
    if (Icons().Contains(data.hWnd, data.uID)) return AddFailed("the icon is up already");
    TrayIcon icon;
    icon.window = data.hWnd;
    icon.id = data.uID;
    if (data.uFlags & NIF_ICON) {
        // Only the application icon handle is accepted; any other handle fails before the host is
        // asked.
        if (data.hIcon != ApplicationIconHandle()) return AddFailed("the icon does not exist");
        icon.applicationIcon = true;
    }
    // strnlen is bounded by the 64-byte array, so a tip with no terminator is cut at 64
    // characters.
    if (data.uFlags & NIF_TIP) icon.tip.assign(data.szTip, strnlen(data.szTip, sizeof data.szTip));
    std::string why;
    // The host is called with no registry lock held, because it may report a click from inside
    // this call.
    if (!host->AddTrayIcon(icon, why))
        return AddFailed(why.empty() ? "the desktop refused it" : why);
    // If another thread recorded the same (window, id) since the check, the host is told to remove
    // that icon again and this add fails.
    if (!Icons().Insert(data.hWnd, data.uID, IconRecord{data.uFlags, data.uCallbackMessage})) {
        host->RemoveTrayIcon(data.hWnd, data.uID);
        return AddFailed("the icon is up already");
    }
    // Success clears the reason, so TrayIconFailure then returns an empty string.
    gAddFailure.clear();
    return TRUE;
}

BOOL DeleteIcon(const NOTIFYICONDATAA& data) {
    // The registry entry goes first, so a click reported after this finds no icon; an unknown icon
    // gives FALSE without the host being asked.
    if (!Icons().Erase(data.hWnd, data.uID)) return FALSE;
    // With no host installed, the delete still succeeds.
    if (ShellHost* host = InstalledShellHost()) host->RemoveTrayIcon(data.hWnd, data.uID);
    return TRUE;
}

}  // namespace

void InstallShellHost(ShellHost* host) { gHost = host; }

ShellHost* InstalledShellHost() { return gHost.load(); }

std::string TrayIconFailure() { return gAddFailure; }

bool NotifyTrayIcon(HWND window, UINT id, UINT mouseMessage) {
    auto record = Icons().Find(window, id);
    if (!record) return false;
    // Without NIF_MESSAGE the click still counts as taken (true), but nothing is posted.
    if (record->flags & NIF_MESSAGE) {
        PostMessageA(window, record->callbackMessage, id, static_cast<LPARAM>(mouseMessage));
    }
    return true;
}

}  // namespace win32

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
    // Only the 88-byte first form and the full struct size are accepted; only NIM_ADD records a
    // reason.
    if (!data ||
        (data->cbSize != NOTIFYICONDATAA_V1_SIZE && data->cbSize != sizeof(NOTIFYICONDATAA)))
        return message == NIM_ADD ? win32::AddFailed("the record is not one this layer knows")
                                  : FALSE;
    switch (message) {
        case NIM_ADD:
            return win32::AddIcon(*data);
        case NIM_DELETE:
            return win32::DeleteIcon(*data);
        // NIM_MODIFY and any other message give FALSE.
        default:
            return FALSE;
    }
}

BOOL GetCursorPos(POINT* point) {
    win32::ShellHost* host = win32::InstalledShellHost();
    // FALSE when there is no host, or when the host cannot tell where the cursor is.
    if (!point || !host) return FALSE;
    auto pos = host->CursorPos();
    if (!pos) return FALSE;
    *point = *pos;
    return TRUE;
}
