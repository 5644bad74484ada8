// Threads: CreateThread and what the programs ask of a thread handle. A thread is never ended
// from outside (Linux has no safe way to do that); a thread that is no longer wanted is asked
// to stop and, if it cannot, left to end by itself or with the process.
#pragma once

#include "platform/win32/handle.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;

// The thread runs at once, detached: its handle (and WaitForSingleObject on it) is the only way
// to learn that it has ended. A stack size below the default gives the default. Creation flags
// other than 0 are not supported (null, ERROR_INVALID_PARAMETER).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);
// STILL_ACTIVE while the thread runs, then the value its routine returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// The system's id of the thread (the Linux thread id, as /proc names it).
DWORD GetThreadId(HANDLE thread);
DWORD GetCurrentThreadId();

// The run-time library's thread start: a thread as CreateThread makes it, its handle (closed
// with CloseHandle) as an integer, 0 when the thread cannot start. A stack size of 0, or one
// below the platform's default, gives the default. The thread ends when its routine returns.
using _beginthreadex_proc_type = unsigned (*)(void* argument);
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type start,
                              void* argument, unsigned initFlag, unsigned* threadId);
