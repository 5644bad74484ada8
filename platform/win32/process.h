// Processes. CreateProcessA starts a program without a shell: the command line is split into
// words (double quotes group, as the programs' own start-up code splits them on the system
// this stands in for), nothing is expanded, and characters such as ; | & $ and backquotes reach
// the program as they stand. The program starts in a new process group, with the caller's
// environment and folder (unless given) and no descriptors but standard input, output and
// error. Finished children are reaped by a service thread of this layer, so no zombie stays.
//
// Priority: SetPriorityClass(IDLE_PRIORITY_CLASS) on the own process lowers every thread of it
// to nice 19, except that service thread, which keeps the priority the process had. Programs are
// started by that thread, so they run at normal priority although their starter runs idle (a
// process cannot take back a nice value it has given up, and a new process inherits the
// priority of the thread that starts it).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/win32/handle.h"

inline constexpr DWORD DEBUG_PROCESS = 0x00000001;
inline constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
inline constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
inline constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
inline constexpr DWORD CREATE_DEFAULT_ERROR_MODE = 0x04000000;

inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_SET_INFORMATION = 0x0200;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// applicationName, when given, names the program file and the command line gives the words
// from the program's own name on. The environment, when given, is a block of "name=value"
// strings, each ending in a NUL, with one more NUL at its end. The start-up record, the
// security attributes, handle inheritance (no handle is ever passed on) and the console and
// error-mode flags have no meaning here. FALSE when the program cannot be started (for a
// missing program: ERROR_FILE_NOT_FOUND).
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCSTR currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation);
// No counterpart here: returns 0 at once (see win32::InputIdleGate for tests).
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// The pseudo handle of the own process; it needs no closing.
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
// A handle to a running process (this one or another), or null when there is none.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// The own process only: IDLE_PRIORITY_CLASS or NORMAL_PRIORITY_CLASS (going back to normal
// needs the right to raise priority).
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
DWORD GetPriorityClass(HANDLE process);
// The own process only: both sizes (SIZE_T)-1 give back to the system what the allocator can
// (malloc_trim); other sizes are accepted and change nothing.
BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum);

namespace win32 {

// The words of a command line: blanks (space, tab) separate words outside double quotes; a
// double quote starts or ends quoting and is dropped; backslashes are taken as they stand
// unless they come before a double quote, where each pair gives one backslash and an odd one
// left over makes the quote a character of the word.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// For tests: while a gate is closed, WaitForInputIdle stops at it until the test lets it pass,
// so that a caller can be seen waiting for a started program (a state that has no length here
// otherwise) and every start can be counted.
class InputIdleGate {
  public:
    InputIdleGate();   // closes the gate; the count of arrivals starts at 0
    ~InputIdleGate();  // opens it
    InputIdleGate(const InputIdleGate&) = delete;
    InputIdleGate& operator=(const InputIdleGate&) = delete;
    // Callers that have come to the gate so far.
    std::size_t Arrivals() const;
    // True when at least n callers have come within the time limit.
    bool WaitForArrivals(std::size_t n, std::chrono::milliseconds limit) const;
    // Lets the callers waiting now go on; later ones stop again.
    void LetThrough();
    void Open();
};

}  // namespace win32

// Ends the process with SIGKILL, then waits, briefly and boundedly, until it is gone, so that
// what it held (a serial port, for one) is free when the call returns. The exit code is not
// passed on: the process ends as killed. FALSE with ERROR_ACCESS_DENIED for a process that may
// not be ended (another user's) or has gone already; this process cannot end itself this way.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

namespace win32 {
// How long TerminateProcess waits for the process to be gone.
inline constexpr DWORD kTerminateWait = 2000;
}  // namespace win32
