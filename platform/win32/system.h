// Process and system information, files and strings.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/win32_types.h"

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// The running program's path (module null) from /proc/self/exe. A path longer than the buffer
// comes back cut to size - 1 characters, and the result is then size. 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// Reports the NT platform (or, in tests, the platform set by OverrideVersionPlatform).
BOOL GetVersionExA(OSVERSIONINFOA* info);
BOOL DeleteFileA(LPCSTR fileName);
int lstrlenA(LPCSTR text);
// Upper-cases "a" to "z" in place; other bytes stay.
LPSTR CharUpperA(LPSTR text);
void Sleep(DWORD milliseconds);

namespace win32 {
// Tests put the programs' files where they like: while set, GetModuleFileNameA reports this
// path instead of the real one (nullopt puts the real one back).
void OverrideModuleFileName(std::optional<std::string> path);
// Tests reach the older platform's variants: while set, GetVersionExA reports this platform
// identifier (nullopt puts the NT platform back).
void OverrideVersionPlatform(std::optional<DWORD> platformId);
}  // namespace win32
