/*
 * Keeps one process-wide table that maps integer handles to shared kernel objects and counts how
 * many handles each object has. NewHandle and DuplicateHandle add entries, ObjectOf and
 * WaitForSingleObject look them up, and CloseHandle removes them. CloseHandle calls
 * LastHandleClosed once an object's count reaches zero. Errors go into a per-thread last-error
 * value.
 */
#include "platform/win32/handle.h"

#include <pthread.h>

#include <cstdint>
#include <unordered_map>

namespace win32 {

// Handles count up from 0x100 in steps of 4 and are never given out twice, so a stale
// handle fails instead of reaching another object.
class HandleTable {
  public:
    // Before a fork, the pthread_atfork handlers take the table's mutex; afterwards they release
    // it in both parent and child. This way the child never starts with the mutex held by a thread
    // it does not have.
    static HandleTable& Get() {
        // Never destroyed: a thread still running at the end of the process may close a handle.
        static HandleTable* table = [] {
            auto* t = new HandleTable;
            ::pthread_atfork([] { Get().mutex_.lock(); }, [] { Get().mutex_.unlock(); },
                             [] { Get().mutex_.unlock(); });
            return t;
        }();
        return *table;
    }

    HANDLE Add(std::shared_ptr<KernelObject> object) {
        std::lock_guard lock(mutex_);
        // Handles go 0x100, 0x104, 0x108, and so on.
        std::uintptr_t id = next_;
        next_ += 4;
        // Each handle to the same object, duplicates included, adds one to handles_ under the
        // table mutex.
        ++object->handles_;
        objects_.emplace(id, std::move(object));
        return reinterpret_cast<HANDLE>(id);
    }

    std::shared_ptr<KernelObject> Find(HANDLE h) {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(reinterpret_cast<std::uintptr_t>(h));
        return it == objects_.end() ? nullptr : it->second;
    }

    // The object when this was its last handle, else null; false when h is not open.
    bool Remove(HANDLE h, std::shared_ptr<KernelObject>& lastClosed) {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == objects_.end()) return false;
        // lastClosed is left as it was while other handles remain, so the caller passes it in
        // null.
        if (--it->second->handles_ == 0) lastClosed = it->second;
        objects_.erase(it);
        return true;
    }

  private:
    std::mutex mutex_;
    std::uintptr_t next_ = 0x100;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects_;
};

bool KernelObject::WaitUntil(std::chrono::steady_clock::time_point, bool) { return false; }

// An INFINITE wait would still turn into a finite deadline of about 49.7 days, so noLimit waits on
// the signal alone. Both waits use the predicate form, so a spurious wakeup does not end the wait,
// and a signal sent before the wait began is still seen.
bool SignalObject::WaitUntil(std::chrono::steady_clock::time_point deadline, bool noLimit) {
    std::unique_lock lock(mutex_);
    if (noLimit) {
        changed_.wait(lock, [&] { return signalled_; });
        return true;
    }
    return changed_.wait_until(lock, deadline, [&] { return signalled_; });
}

void SignalObject::Signal() {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    // notify_all wakes every thread blocked on this object, not just one.
    changed_.notify_all();
}

bool SignalObject::Signalled() const {
    std::lock_guard lock(mutex_);
    return signalled_;
}

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
    return HandleTable::Get().Add(std::move(object));
}

std::shared_ptr<KernelObject> ObjectOf(HANDLE object) {
    auto p = HandleTable::Get().Find(object);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

namespace {
// Each thread has its own value, so one thread's failure does not overwrite another thread's
// error.
thread_local DWORD tLastError = 0;
}

}  // namespace win32

DWORD GetLastError() { return win32::tLastError; }
void SetLastError(DWORD error) { win32::tLastError = error; }

BOOL CloseHandle(HANDLE object) {
    std::shared_ptr<win32::KernelObject> last;
    if (!win32::HandleTable::Get().Remove(object, last)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // This runs after Remove has returned and released the table mutex. LastHandleClosed may
    // therefore use handle functions itself without blocking on that non-recursive mutex.
    if (last) last->LastHandleClosed();
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD, BOOL, DWORD options) {
    // (HANDLE)-1 is the only process handle accepted, for both source and target.
    const HANDLE self = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
    if (sourceProcess != self || targetProcess != self || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = win32::ObjectOf(source);
    if (!object) return FALSE;
    *target = win32::NewHandle(object);
    // The new handle is added before the source is closed, so the count never drops to zero in
    // between and LastHandleClosed is not called.
    if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    // p keeps the object alive for the whole wait, even if another thread closes the handle during
    // it.
    auto p = win32::ObjectOf(object);
    if (!p || !p->Waitable()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    return p->WaitUntil(deadline, milliseconds == INFINITE) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
