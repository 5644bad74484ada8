/*
 * Keeps every window class and window of the process in one registry behind a mutex, which all the
 * exported calls go through. Class names are folded to ASCII lower case at each entry point before
 * they reach the registry, so registration, lookup and removal agree. At creation a window copies
 * its class's procedure, its menu, the creating thread and that thread's queue. DestroyWindow and
 * SendMessageA then act only on the owning thread. Module and icon handles are fixed values, not
 * backed by loaded resources.
 */
#include "platform/win32/window.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/win32/menu.h"
#include "platform/win32/system.h"
#include "platform/win32/window_registry.h"

namespace win32 {
namespace {

// A window copies proc at creation and keeps that procedure for as long as it lives.
struct WindowClass {
    ATOM atom;
    WNDPROC proc;
};

// Classes and windows of the process. Handles are never reused, so a stale one stays invalid.
class WindowRegistry {
public:
    ATOM RegisterClass(const std::string& name, WNDPROC proc) {
        std::lock_guard lock(mutex_);
        // A duplicate name gives 0 and leaves the first class as it was.
        if (classes_.count(name)) return 0;
        // Atoms count up from 0xC000 by the number of classes: with two classes registered, the
        // next one gets 0xC002.
        ATOM atom = static_cast<ATOM>(0xC000 + classes_.size());
        classes_[name] = WindowClass{atom, proc};
        return atom;
    }

    bool UnregisterClass(const std::string& name) {
        std::lock_guard lock(mutex_);
        // A window of any thread keeps its class registered.
        for (const auto& [handle, info] : windows_) {
            if (info.className == name) return false;
        }
        return classes_.erase(name) != 0;
    }

    HWND Create(const std::string& className, const std::string& title, HMENU menu) {
        std::lock_guard lock(mutex_);
        auto it = classes_.find(className);
        if (it == classes_.end()) return nullptr;
        // The counter is raised before use, so handles run 0x10004, 0x10008 and so on: never null,
        // always increasing and never handed out twice.
        HWND handle = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x10000 + 4 * ++lastWindow_));
        windows_[handle] = WindowInfo{
            className, title, it->second.proc, menu, std::this_thread::get_id(), CurrentQueue()};
        return handle;
    }

    // The window's record, once it is out of the registry; nullopt when it is not there or
    // belongs to another thread.
    std::optional<WindowInfo> Remove(HWND window) {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        // Another thread's window stays registered and is reported as not found.
        if (it == windows_.end() || it->second.owner != std::this_thread::get_id())
            return std::nullopt;
        WindowInfo info = std::move(it->second);
        windows_.erase(it);
        return info;
    }

    std::optional<WindowInfo> Find(HWND window) {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return std::nullopt;
        // A copy is returned, so the caller can use it after the lock is released.
        return it->second;
    }

    // Handles grow with age, so the map's order is the order of creation.
    HWND FindFirst(const std::optional<std::string>& className,
                   const std::optional<std::string>& title) {
        std::lock_guard lock(mutex_);
        // The first match in map order is the lowest handle, which is the oldest window.
        for (const auto& [handle, info] : windows_) {
            if (className && info.className != *className) continue;
            if (title && info.title != *title) continue;
            return handle;
        }
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::map<std::string, WindowClass> classes_;
    std::map<HWND, WindowInfo> windows_;
    ULONG_PTR lastWindow_ = 0;
};

WindowRegistry& Registry() {
    static WindowRegistry* registry = new WindowRegistry;  // outlives every thread
    return *registry;
}

HMODULE ProgramModule() { return reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x400000)); }

std::string ProgramFileName() {
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result equal to the buffer size means the path was cut; both that and 0 give an empty
    // name.
    if (n == 0 || n >= sizeof path) return {};
    std::string s(path, n);
    // Without a slash, npos + 1 wraps to 0 and the whole string is kept; "/opt/x/app" gives "app".
    return s.substr(s.find_last_of('/') + 1);
}

}  // namespace

std::string AsciiLower(std::string name) {
    for (char& c : name) {
        // Only A to Z are changed; bytes outside ASCII stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

std::optional<WindowInfo> FindWindowInfo(HWND window) {
    // A null handle returns at once, without taking the registry lock.
    if (!window) return std::nullopt;
    return Registry().Find(window);
}

HICON ApplicationIconHandle() {
    // The offset is the same resource number that IDI_APPLICATION carries.
    return reinterpret_cast<HICON>(static_cast<ULONG_PTR>(0x20000 + 32512));
}

}  // namespace win32

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName == nullptr) return win32::ProgramModule();
    std::string own = win32::AsciiLower(win32::ProgramFileName().c_str());
    std::string asked = win32::AsciiLower(moduleName);
    // Both "App" and "APP.EXE" match a program file named "app.exe", while "app.exe" does not
    // match a file named "app"; an empty own name matches nothing.
    if (!own.empty() && (asked == own || asked + ".exe" == own)) return win32::ProgramModule();
    return nullptr;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    // An integer resource (below 0x10000) is refused because the registry looks classes up by name
    // only.
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
        IS_INTRESOURCE(windowClass->lpszClassName) || !*windowClass->lpszClassName)
        return 0;
    return win32::Registry().RegisterClass(win32::AsciiLower(windowClass->lpszClassName),
                                           windowClass->lpfnWndProc);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (!className || IS_INTRESOURCE(className)) return FALSE;
    return win32::Registry().UnregisterClass(win32::AsciiLower(className)) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD, int, int, int, int,
                     HWND parent, HMENU menu, HINSTANCE, LPVOID) {
    if (!className || IS_INTRESOURCE(className)) return nullptr;
    // The parent is only checked for existence and is not stored with the window.
    if (parent && !IsWindow(parent)) return nullptr;
    if (menu && !IsMenu(menu)) return nullptr;
    return win32::Registry().Create(win32::AsciiLower(className), windowName ? windowName : "",
                                    menu);
}

BOOL DestroyWindow(HWND window) {
    auto info = win32::Registry().Remove(window);
    if (!info) return FALSE;
    // IsMenu keeps a menu that was already destroyed from being destroyed again; this runs after
    // the registry lock is released.
    if (info->menu && IsMenu(info->menu)) DestroyMenu(info->menu);
    return TRUE;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    std::optional<std::string> cls;
    if (className) {
        // A class given as an atom cannot be looked up by name, so nothing is found; titles are
        // compared with case.
        if (IS_INTRESOURCE(className)) return nullptr;
        cls = win32::AsciiLower(className);
    }
    std::optional<std::string> title;
    if (windowName) title = windowName;
    return win32::Registry().FindFirst(cls, title);
}

BOOL IsWindow(HWND window) { return win32::FindWindowInfo(window) ? TRUE : FALSE; }

BOOL UpdateWindow(HWND window) { return IsWindow(window); }

BOOL SetForegroundWindow(HWND window) { return IsWindow(window); }

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    // Only a null instance together with exactly the IDI_APPLICATION value gives the icon.
    if (instance == nullptr && name == IDI_APPLICATION) return win32::ApplicationIconHandle();
    return nullptr;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto info = win32::FindWindowInfo(window);
    if (!info || info->owner != std::this_thread::get_id()) return 0;
    // The procedure runs on a copy, outside the registry lock, so it may call back into these
    // functions without deadlocking.
    return info->proc(window, message, wParam, lParam);
}
