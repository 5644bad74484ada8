/*
 * Implements a few Win32 process, file and string calls on POSIX. Tests can override the module
 * path and the platform id; both overrides sit under one mutex and are read by GetModuleFileNameA
 * and GetVersionExA.
 */
#include "platform/win32/system.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

namespace win32 {
namespace {
std::mutex gOverrideMutex;
std::optional<std::string> gModuleOverride;
std::optional<DWORD> gPlatformOverride;
}  // namespace

void OverrideModuleFileName(std::optional<std::string> path) {
    std::lock_guard lock(gOverrideMutex);
    gModuleOverride = std::move(path);
}

void OverrideVersionPlatform(std::optional<DWORD> platformId) {
    std::lock_guard lock(gOverrideMutex);
    gPlatformOverride = platformId;
}
}  // namespace win32

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    // Only module null, the running program, is supported; a null buffer or a size of 0 gives 0.
    if (module != nullptr || buffer == nullptr || size == 0) return 0;
    std::string path;
    {
        std::lock_guard lock(win32::gOverrideMutex);
        if (win32::gModuleOverride) path = *win32::gModuleOverride;
    }
    // An override holding an empty string counts as none, and the real path is read instead.
    if (path.empty()) {
        char link[4096];
        ssize_t n = ::readlink("/proc/self/exe", link, sizeof link);
        // readlink does not terminate its result, and a result that fills the whole buffer may
        // have been cut, so it is treated as a failure.
        if (n <= 0 || n == static_cast<ssize_t>(sizeof link)) return 0;
        path.assign(link, static_cast<std::size_t>(n));
    }
    // Example: a 10-character path with size 8 copies 7 characters and a NUL and returns 8; a
    // 7-character path fits and returns 7.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The size field must be exactly 148; anything else gives FALSE.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    {
        std::lock_guard lock(win32::gOverrideMutex);
        info->dwPlatformId = win32::gPlatformOverride.value_or(VER_PLATFORM_WIN32_NT);
    }
    info->szCSDVersion[0] = '\0';
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) { return fileName && ::unlink(fileName) == 0; }

int lstrlenA(LPCSTR text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

LPSTR CharUpperA(LPSTR text) {
    for (char* p = text; p && *p; ++p) {
        // 32 is the distance between ASCII lower and upper case; bytes outside a to z, non-ASCII
        // ones included, stay as they are.
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    }
    return text;
}

void Sleep(DWORD milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so after a signal the loop sleeps only the
    // rest; any other error ends the sleep early.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
