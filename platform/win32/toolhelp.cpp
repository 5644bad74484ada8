/*
 * Emulates the process snapshot by reading /proc. CreateToolhelp32Snapshot lists the numeric /proc
 * directories once into a Snapshot, sorted by pid, and hands back a handle to it. Process32First
 * and Process32Next then copy entries out of that fixed list, so processes that start or end later
 * do not show. The parent filter set by OverrideSnapshotParent is read once per listing and drops
 * every process whose parent differs. The walk position lives in the Snapshot under its mutex, so
 * all walks on one handle share a single cursor.
 */
#include "platform/win32/toolhelp.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace win32 {
namespace {

// Zero means no filter, so a parent id of 0 cannot be selected.
constexpr DWORD kNoParentFilter = 0;
// Atomic, so OverrideSnapshotParent and a listing on another thread need no lock between them.
std::atomic<DWORD> gParentFilter{kNoParentFilter};

struct ProcessInfo {
    DWORD pid = 0;
    DWORD parent = 0;
    DWORD threads = 0;
    std::string exeFile;
};

class Snapshot : public KernelObject {
public:
    std::vector<ProcessInfo> processes;
    // Index of the entry the next Process32Next gives; Process32First sets it back to 0.
    std::size_t next = 0;
    // Guards next only; processes is filled before the handle exists and is not changed
    // afterwards.
    std::mutex mutex;
};

bool IsNumber(const char* text) {
    if (!*text) return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The last part of the program file's path, or the process's own name where the path may
// not be read.
std::string ExeFileOf(const std::string& dir) {
    char target[4096];
    // readlink writes no terminator, so the string is built from n; failure (-1) falls through to
    // comm.
    ssize_t n = ::readlink((dir + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, static_cast<std::size_t>(n));
        // A program file replaced or removed while it runs is still the process's program.
        const std::string deleted = " (deleted)";
        // For example, "/usr/bin/app (deleted)" becomes "/usr/bin/app" and then "app"; the size
        // test keeps a path that is only the mark.
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    // getline drops the newline; an unreadable comm gives an empty name.
    return ReadFirstLine(dir + "/comm");
}

// Parent and thread count from /proc/<pid>/status; false when the process has gone.
bool ReadStatus(const std::string& dir, ProcessInfo& info) {
    std::ifstream in(dir + "/status");
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        // rfind at 0 is a prefix test; strtoul skips the tab after the colon, and a missing line
        // leaves the field 0.
        if (line.rfind("PPid:", 0) == 0)
            info.parent = static_cast<DWORD>(std::strtoul(line.c_str() + 5, nullptr, 10));
        else if (line.rfind("Threads:", 0) == 0)
            info.threads = static_cast<DWORD>(std::strtoul(line.c_str() + 8, nullptr, 10));
    }
    return true;
}

// False when /proc cannot be read.
bool ListProcesses(std::vector<ProcessInfo>& list) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    // Loaded once, so a change during the listing cannot mix two filters.
    const DWORD parentFilter = gParentFilter.load();
    while (dirent* e = ::readdir(proc)) {
        if (!IsNumber(e->d_name)) continue;
        ProcessInfo info;
        info.pid = static_cast<DWORD>(std::strtoul(e->d_name, nullptr, 10));
        const std::string dir = std::string("/proc/") + e->d_name;
        if (!ReadStatus(dir, info)) continue;  // gone meanwhile
        // Filtered before ExeFileOf, so a skipped process costs no readlink.
        if (parentFilter != kNoParentFilter && info.parent != parentFilter) continue;
        info.exeFile = ExeFileOf(dir);
        list.push_back(std::move(info));
    }
    ::closedir(proc);
    // readdir order is unspecified; sorting gives a walk in ascending pid order.
    std::sort(list.begin(), list.end(),
              [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return true;
}

BOOL Fill(const ProcessInfo& info, PROCESSENTRY32* entry) {
    // dwSize survives the memset because Walk checks it again on the next call; a cleared size
    // would make Process32Next fail with ERROR_BAD_LENGTH.
    const DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof *entry);
    entry->dwSize = size;
    entry->th32ProcessID = info.pid;
    entry->cntThreads = info.threads;
    entry->th32ParentProcessID = info.parent;
    // Longer names are cut to 259 characters; the memset left the terminator after them.
    const std::size_t n = std::min(info.exeFile.size(), sizeof entry->szExeFile - 1);
    std::memcpy(entry->szExeFile, info.exeFile.data(), n);
    return TRUE;
}

BOOL Walk(HANDLE snapshot, PROCESSENTRY32* entry, bool first) {
    auto s = ObjectAs<Snapshot>(snapshot);
    if (!s) return FALSE;
    // Checked before the lock, and a failed check leaves the cursor where it was.
    if (!entry || entry->dwSize < sizeof(PROCESSENTRY32)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    std::lock_guard lock(s->mutex);
    if (first) s->next = 0;
    if (s->next >= s->processes.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    // The entry at the cursor is filled and the cursor then moves past it.
    return Fill(s->processes[s->next++], entry);
}

}  // namespace

void OverrideSnapshotParent(std::optional<DWORD> parentProcessId) {
    // nullopt becomes 0, which lists every process.
    gParentFilter = parentProcessId.value_or(kNoParentFilter);
}

}  // namespace win32

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    // Other flag bits may be set as well; only a request without TH32CS_SNAPPROCESS is refused.
    if (!(flags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<win32::Snapshot>();
    // Any failure to open /proc is reported as ERROR_ACCESS_DENIED.
    if (!win32::ListProcesses(snapshot->processes)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return win32::NewHandle(snapshot);
}

BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) {
    return win32::Walk(snapshot, entry, true);
}

BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) {
    return win32::Walk(snapshot, entry, false);
}
