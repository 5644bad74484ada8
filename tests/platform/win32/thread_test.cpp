/*
 * Tests the thread calls of the win32 layer. A created thread's handle must report the thread's
 * id, its running state and its exit code, and a duplicate of the handle must stay usable after
 * the original is closed. A shared future holds each worker at a known point, so the test decides
 * when the thread may end.
 */
#include "platform/win32/process.h"
#include "platform/win32/thread.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

struct Job {
    std::promise<void> go;
    std::shared_future<void> started;
    std::atomic<DWORD> tid{0};
};

// Records the id the thread sees for itself, then blocks until the test releases the shared
// future; 7 becomes the thread's exit code.
DWORD RunJob(LPVOID arg) {
    auto* job = static_cast<Job*>(arg);
    job->tid = GetCurrentThreadId();
    job->started.wait();
    return 7;
}

TEST(ThreadTest, HandleTellsWhenTheThreadEndsAndWithWhat) {
    Job job;
    std::promise<void> go;
    job.started = go.get_future().share();
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, RunJob, &job, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(GetThreadId(t), id);
    EXPECT_NE(id, static_cast<DWORD>(::getpid()));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);

    // A second handle to the same thread outlives the first.
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_TRUE(CloseHandle(t));
    // Only from here may RunJob return, so the STILL_ACTIVE and WAIT_TIMEOUT checks above saw it
    // still running.
    go.set_value();
    ASSERT_EQ(WaitForSingleObject(copy, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(job.tid.load(), id);
    EXPECT_TRUE(GetExitCodeThread(copy, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(copy));
}

TEST(ThreadTest, ClosedOrUnknownHandlesFail) {
    Job job;
    std::promise<void> go;
    job.started = go.get_future().share();
    // Released before the thread starts, so it runs straight through to its exit.
    go.set_value();
    HANDLE t = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(t));
    EXPECT_FALSE(CloseHandle(t));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x12345), 0), WAIT_FAILED);
    // A suspended start is refused outright with a null handle.
    EXPECT_EQ(CreateThread(nullptr, 0, RunJob, &job, CREATE_SUSPENDED, nullptr), nullptr);
}

}  // namespace
