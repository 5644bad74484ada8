// The process snapshot. CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS) lists the processes that
// run now, as /proc shows them; Process32First and Process32Next walk the list.
//
// szExeFile is the name of the process's program file: the last part of the path that
// /proc/<pid>/exe names (symbolic links resolved, a " (deleted)" mark dropped). Where that may
// not be read (another user's process, for one), the name the system keeps for the process
// (/proc/<pid>/comm) stands in for it.
#pragma once

#include <optional>

#include "platform/win32/handle.h"

inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_BAD_LENGTH = 24;

struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    // Pointer-sized where the programs come from, which are 32-bit programs: kept at 32 bits
    // so that the record has the size its callers give in dwSize. Always 0.
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    CHAR szExeFile[MAX_PATH];
};
static_assert(sizeof(PROCESSENTRY32) == 296);

// TH32CS_SNAPPROCESS only; the process id is not looked at. INVALID_HANDLE_VALUE on failure.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// The first entry, or the next one; FALSE with ERROR_NO_MORE_FILES after the last, and with
// ERROR_BAD_LENGTH when dwSize is below the record's size.
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);

namespace win32 {
// Tests keep to the processes they started: while set, a snapshot lists only the children of
// this process (nullopt lists every process again).
void OverrideSnapshotParent(std::optional<DWORD> parentProcessId);
}  // namespace win32
