/*
 * Stores named menu templates (trees of MenuItem) in one registry shared by all threads and builds
 * live menus from them. Each popup in a live menu gets its own handle, kept in menus_ until it is
 * destroyed. LoadMenuA builds a fresh tree on every call. GetSubMenu, IsMenu, DestroyMenu and
 * DescribeMenu work on these handles under the same mutex. TrackPopupMenu hands the described tree
 * to the installed shell host and then returns the chosen id or posts it as WM_COMMAND.
 */
#include "platform/win32/menu.h"

#include <map>
#include <mutex>

#include "platform/win32/shell.h"
#include "platform/win32/window_registry.h"

namespace win32 {
namespace {

struct MenuEntry {
    std::string text;
    UINT id = 0;
    HMENU popup = nullptr;  // null for a command
};

class MenuRegistry {
public:
    // Registering a name again replaces the earlier template. Names are keyed through AsciiLower,
    // so lookups ignore ASCII case.
    void Register(const std::string& name, std::vector<MenuItem> items) {
        std::lock_guard lock(mutex_);
        resources_[AsciiLower(name)] = std::move(items);
    }

    HMENU Load(const std::string& name) {
        std::lock_guard lock(mutex_);
        auto it = resources_.find(AsciiLower(name));
        if (it == resources_.end()) return nullptr;
        // Each call builds new handles, so two loads of one template give independent menus.
        return Build(it->second);
    }

    bool IsLive(HMENU menu) {
        std::lock_guard lock(mutex_);
        return menus_.count(menu) != 0;
    }

    HMENU SubMenu(HMENU menu, int position) {
        std::lock_guard lock(mutex_);
        auto it = menus_.find(menu);
        if (it == menus_.end() || position < 0 ||
            static_cast<std::size_t>(position) >= it->second.size())
            return nullptr;
        // Gives null for a command entry as well as for a position out of range.
        return it->second[static_cast<std::size_t>(position)].popup;
    }

    bool Destroy(HMENU menu) {
        std::lock_guard lock(mutex_);
        if (!menus_.count(menu)) return false;
        DestroyLocked(menu);
        return true;
    }

    std::optional<std::vector<MenuItem>> Describe(HMENU menu) {
        std::lock_guard lock(mutex_);
        if (!menus_.count(menu)) return std::nullopt;
        // DescribeLocked is used because the mutex is already held and is not recursive.
        return DescribeLocked(menu);
    }

private:
    HMENU Build(const std::vector<MenuItem>& items) {
        // Handles go 0x30004, 0x30008, and so on, and are never reused. The parent takes its
        // handle before its popups are built, so a menu with one popup gets 0x30004 and the popup
        // gets 0x30008.
        HMENU handle = reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(0x30000 + 4 * ++lastMenu_));
        std::vector<MenuEntry> entries;
        for (const MenuItem& item : items) {
            // A popup entry stores id 0, whatever id the item carried.
            entries.push_back(MenuEntry{item.text, item.popup ? 0 : item.id,
                                        item.popup ? Build(item.items) : nullptr});
        }
        menus_[handle] = std::move(entries);
        return handle;
    }

    void DestroyLocked(HMENU menu) {
        auto it = menus_.find(menu);
        if (it == menus_.end()) return;
        // The entries are moved out and the node is erased before recursing, so the recursive
        // erasures never touch a vector still being walked. A popup destroyed earlier on its own
        // is simply skipped.
        std::vector<MenuEntry> entries = std::move(it->second);
        menus_.erase(it);
        for (const MenuEntry& e : entries) {
            if (e.popup) DestroyLocked(e.popup);
        }
    }

    std::vector<MenuItem> DescribeLocked(HMENU menu) {
        std::vector<MenuItem> items;
        auto it = menus_.find(menu);
        // A popup handle that was destroyed on its own is described as an empty list within its
        // parent.
        if (it == menus_.end()) return items;
        for (const MenuEntry& e : it->second) {
            if (e.popup) {
                items.push_back(MenuPopup(e.text, DescribeLocked(e.popup)));
            } else {
                items.push_back(MenuCommand(e.text, e.id));
            }
        }
        return items;
    }

    std::mutex mutex_;
    std::map<std::string, std::vector<MenuItem>> resources_;
    std::map<HMENU, std::vector<MenuEntry>> menus_;
    ULONG_PTR lastMenu_ = 0;
};

MenuRegistry& Menus() {
    // The registry is never destroyed, so threads still running at exit can use it.
    static MenuRegistry* registry = new MenuRegistry;  // outlives every thread
    return *registry;
}

}  // namespace

MenuItem MenuCommand(std::string text, UINT id) { return MenuItem{std::move(text), id, false, {}}; }

MenuItem MenuPopup(std::string text, std::vector<MenuItem> items) {
    return MenuItem{std::move(text), 0, true, std::move(items)};
}

void RegisterMenuResource(const std::string& name, std::vector<MenuItem> items) {
    Menus().Register(name, std::move(items));
}

std::optional<std::vector<MenuItem>> DescribeMenu(HMENU menu) { return Menus().Describe(menu); }

}  // namespace win32

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
    // Only the main module's instance is accepted.
    if (instance == nullptr || instance != GetModuleHandleA(nullptr)) return nullptr;
    // Numeric resource ids are not looked up and give null.
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    return win32::Menus().Load(name);
}

HMENU GetMenu(HWND window) {
    auto info = win32::FindWindowInfo(window);
    return info ? info->menu : nullptr;
}

HMENU GetSubMenu(HMENU menu, int position) { return win32::Menus().SubMenu(menu, position); }

BOOL IsMenu(HMENU menu) { return win32::Menus().IsLive(menu) ? TRUE : FALSE; }

BOOL DestroyMenu(HMENU menu) { return win32::Menus().Destroy(menu) ? TRUE : FALSE; }

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    auto items = win32::DescribeMenu(menu);
    if (!items || !IsWindow(owner)) return FALSE;
    win32::ShellHost* host = win32::InstalledShellHost();
    if (!host) return FALSE;
    auto chosen = host->TrackPopup(*items, x, y);
    if (!chosen) return FALSE;
    // With TPM_RETURNCMD, the chosen id is returned as is. A dismissal that the host reports as no
    // value gives FALSE first.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(*chosen);
    if (*chosen != 0 && !(flags & TPM_NONOTIFY)) {
        // A chosen id of 0 posts nothing. The id goes in the low word of wParam and 0 in the high
        // word.
        PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(*chosen), 0), 0);
    }
    return TRUE;
}
