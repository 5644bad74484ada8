// The life of the Qt desktop in one program: before the application, with it, and after the
// end, when a box of another thread is still open. One test: each step needs the one before.
#include <atomic>
#include <thread>

#include "tests/platform/win32/qt/qt_fixture.h"

namespace {

using qttest::QtTest;

class QtLifecycleTest : public QtTest {
protected:
    static void SetUpTestSuite() {}  // the test makes the application itself
};

TEST_F(QtLifecycleTest, FromNoApplicationToTheEnd) {
    // Installing the Qt desktop opens nothing.
    win32::InstallQtPlatform();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);

    // Before the application exists a box of another thread cannot be shown: it is answered
    // as without a presenter, and no application is made off the main thread.
    int early = 0;
    std::thread([&] { early = MessageBoxA(nullptr, "early", nullptr, MB_YESNO); }).join();
    EXPECT_EQ(early, IDNO);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(win32::RunOnQtThread([] {}), win32::QtQueueResult::NoApplication);

    ASSERT_TRUE(win32::EnsureQtApplication());
    HWND window = MakeWindow();

    // The program ends while another thread's box is open: the end does not wait for it, and
    // the asking thread is left waiting.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::thread([answered] {
        MessageBoxA(nullptr, "left open", nullptr, MB_OK);
        *answered = true;
    }).detach();
    When([] { return OpenBox() != nullptr; }, [] { PostQuitMessage(0); });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    win32::ShutdownQtApplication();

    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(*answered);
    EXPECT_FALSE(win32::EnsureQtApplication());
    EXPECT_EQ(win32::RunOnQtThread([] {}), win32::QtQueueResult::Ended);
    // The main thread never waits for a box it cannot show.
    EXPECT_EQ(MessageBoxA(nullptr, "late", nullptr, MB_OK), IDOK);
    // The loop goes on without Qt.
    PostMessageA(window, WM_USER, 0, 0);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_FALSE(*answered);
    win32::InstallMessageBoxPresenter(nullptr);
    win32::InstallShellHost(nullptr);
}

}  // namespace
