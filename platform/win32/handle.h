// Kernel object handles. One table serves every kind of object (serial port, thread,
// process); CloseHandle closes any of them. A handle keeps its object alive, and so does a call
// that blocks on the object, so another thread may close the handle while that call runs: the
// call then ends, and the object goes when the last user lets go of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/win32/win32_types.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;

DWORD GetLastError();
void SetLastError(DWORD error);

BOOL CloseHandle(HANDLE object);
// Only within this process: both process handles must be GetCurrentProcess().
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);
// Threads and processes: WAIT_OBJECT_0 once they have ended, WAIT_TIMEOUT when the time limit
// passes first (INFINITE waits without one).
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

namespace win32 {

class KernelObject {
  public:
    virtual ~KernelObject() = default;
    // Called once, when the last handle to the object is closed; calls in progress on other
    // threads may still hold the object.
    virtual void LastHandleClosed() {}
    virtual bool Waitable() const { return false; }
    // Waitable objects: true once signalled, waiting until the deadline for it.
    virtual bool WaitUntil(std::chrono::steady_clock::time_point deadline, bool noLimit);

  private:
    friend class HandleTable;
    int handles_ = 0;
};

// An object that becomes signalled once, for good: a thread or a process that has ended.
class SignalObject : public KernelObject {
  public:
    bool Waitable() const override { return true; }
    bool WaitUntil(std::chrono::steady_clock::time_point deadline, bool noLimit) override;
    void Signal();
    bool Signalled() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

// A new handle to the object (never null, never INVALID_HANDLE_VALUE, never reused).
HANDLE NewHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null (and ERROR_INVALID_HANDLE) when the handle is not open.
std::shared_ptr<KernelObject> ObjectOf(HANDLE object);
template <class T>
std::shared_ptr<T> ObjectAs(HANDLE object) {
    auto p = std::dynamic_pointer_cast<T>(ObjectOf(object));
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

}  // namespace win32
