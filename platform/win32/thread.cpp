/*
 * Builds CreateThread on detached pthreads. Each thread has one ThreadObject, shared by its handle
 * and by the running thread. CreateThread waits until the new thread has published its Linux
 * thread id. When the routine returns, the thread stores the exit code and then signals the
 * object, which ends waits on the handle.
 */
#include "platform/win32/thread.h"

#include <pthread.h>
#include <unistd.h>

namespace win32 {
namespace {

// startMutex guards tid and exitCode; tid 0 means the thread has not started yet, and exitCode
// stays STILL_ACTIVE until the routine returns.
class ThreadObject : public SignalObject {
  public:
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    pid_t tid = 0;
    DWORD exitCode = STILL_ACTIVE;
    std::mutex startMutex;
    std::condition_variable started;
};

void* ThreadMain(void* arg) {
    // The thread holds its own reference: its handle may be closed while it runs.
    std::shared_ptr<ThreadObject> self(*static_cast<std::shared_ptr<ThreadObject>*>(arg));
    // The heap copy that CreateThread passed in is freed once copied; from here on, self is the
    // thread's reference.
    delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
    {
        std::lock_guard lock(self->startMutex);
        // Set and announced under the mutex that CreateThread waits on.
        self->tid = ::gettid();
        self->started.notify_all();
    }
    // The routine runs with no lock held.
    DWORD code = self->start(self->parameter);
    {
        std::lock_guard lock(self->startMutex);
        self->exitCode = code;
    }
    // Signalled only after exitCode is stored, so a waiter woken by the handle reads the final
    // code.
    self->Signal();
    return nullptr;
}

}  // namespace
}  // namespace win32

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    // Any nonzero flag, CREATE_SUSPENDED included, is refused.
    if (!start || creationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<win32::ThreadObject>();
    object->start = start;
    object->parameter = parameter;

    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t defaultSize = 0;
    ::pthread_attr_getstacksize(&attr, &defaultSize);
    // Smaller sizes, 0 included, leave the default stack in place.
    if (stackSize > defaultSize) ::pthread_attr_setstacksize(&attr, stackSize);
    // A heap copy of the shared pointer crosses the void* argument, so the object stays alive
    // until the thread copies it.
    auto* arg = new std::shared_ptr<win32::ThreadObject>(object);
    pthread_t thread;
    int rc = ::pthread_create(&thread, &attr, win32::ThreadMain, arg);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) {
        // The thread never started, so the copy is freed here.
        delete arg;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        std::unique_lock lock(object->startMutex);
        // Waiting here makes threadId and GetThreadId valid as soon as the handle is returned.
        object->started.wait(lock, [&] { return object->tid != 0; });
    }
    if (threadId) *threadId = static_cast<DWORD>(object->tid);
    // The handle holds its own reference, separate from the thread's.
    return win32::NewHandle(object);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto object = win32::ObjectAs<win32::ThreadObject>(thread);
    if (!object || !exitCode) return FALSE;
    std::lock_guard lock(object->startMutex);
    *exitCode = object->exitCode;
    return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
    auto object = win32::ObjectAs<win32::ThreadObject>(thread);
    if (!object) return 0;
    std::lock_guard lock(object->startMutex);
    return static_cast<DWORD>(object->tid);
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }

std::uintptr_t _beginthreadex(void*, unsigned stackSize, _beginthreadex_proc_type start,
                              void* argument, unsigned initFlag, unsigned* threadId) {
    DWORD id = 0;
    // initFlag is passed as the creation flags, so any nonzero value fails here.
    HANDLE thread = CreateThread(nullptr, stackSize, start, argument, initFlag, &id);
    if (!thread) return 0;
    if (threadId) *threadId = id;
    // The handle's pointer value as an integer; 0 signals failure, as checked above.
    return reinterpret_cast<std::uintptr_t>(thread);
}
