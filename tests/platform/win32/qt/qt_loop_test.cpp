// The message loop with Qt running on its thread.
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "tests/platform/win32/qt/qt_fixture.h"

namespace {

using qttest::QtTest;

TEST_F(QtTest, QtEventsRunWhileGetMessageWaits) {
    HWND window = MakeWindow();
    // As a click on a tray icon would: Qt handles an event and posts to the window.
    QTimer::singleShot(0, [&] { PostMessageA(window, WM_USER, 0, WM_RBUTTONDOWN); });
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.lParam, WM_RBUTTONDOWN);
}

TEST_F(QtTest, APostFromAnotherThreadWakesGetMessage) {
    HWND window = MakeWindow();
    std::thread poster([&] { PostMessageA(window, WM_COMMAND, 1025, 0); });
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_COMMAND);
    poster.join();
}

TEST_F(QtTest, QueuedWorkRunsOnTheQtThreadInEitherLoop) {
    HWND window = MakeWindow();
    std::atomic<int> ranOnQtThread{0};
    // While the thread waits in GetMessageA.
    std::thread([&] {
        win32::RunOnQtThread([&] {
            ranOnQtThread += win32::OnQtThread() ? 1 : 100;
            PostMessageA(window, WM_USER, 0, 0);
        });
    }).join();
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(ranOnQtThread, 1);

    // While it runs one of Qt's own loops.
    QEventLoop loop;
    std::thread([&] {
        EXPECT_EQ(win32::RunOnQtThread([&] {
                      ranOnQtThread += win32::OnQtThread() ? 1 : 100;
                      loop.quit();
                  }),
                  win32::QtQueueResult::Queued);
    }).join();
    loop.exec();
    EXPECT_EQ(ranOnQtThread, 2);
}

TEST_F(QtTest, TheApplicationIsMadeOnce) {
    QCoreApplication* app = QCoreApplication::instance();
    EXPECT_TRUE(win32::EnsureQtApplication());
    EXPECT_EQ(QCoreApplication::instance(), app);
    EXPECT_TRUE(win32::OnQtThread());
    bool onOther = true;
    std::thread([&] { onOther = win32::OnQtThread(); }).join();
    EXPECT_FALSE(onOther);
}

// Which back ends can be opened, without creating anything.
TEST(QtDisplayTest, TheDisplayIsCheckedBeforeQtTriesIt) {
    struct Case {
        const char* platform;  // null: not set
        const char* display;   // null: not set
        bool available;
    };
    const Case cases[] = {
        {"offscreen", nullptr, true},     {"xcb", nullptr, false},        {"xcb", ":4095", false},
        {nullptr, nullptr, false},  // the default is the X display
        {"xcb;offscreen", nullptr, true}, {"xcb:nograb", nullptr, false},
    };
    QCoreApplication* before = QCoreApplication::instance();
    std::string savedPlatform =
        std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    for (const Case& c : cases) {
        c.platform ? setenv("QT_QPA_PLATFORM", c.platform, 1) : unsetenv("QT_QPA_PLATFORM");
        c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        EXPECT_EQ(win32::QtDisplayAvailable(), c.available)
            << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
    }
    setenv("QT_QPA_PLATFORM", savedPlatform.c_str(), 1);
    EXPECT_EQ(QCoreApplication::instance(), before);
}

}  // namespace
