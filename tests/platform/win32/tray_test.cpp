// Menus, popups and tray icons on the scripted desktop, and a tray program made of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "platform/win32/shell.h"
#include "platform/win32/shell_script.h"
#include "platform/win32/window.h"
#include "tests/platform/win32/tray_window.h"

namespace {

using win32::MenuCommand;
using win32::MenuItem;
using win32::MenuPopup;

// The menu resource that SetUp registers for every test: one popup holding the single command
// 1025.
const std::vector<MenuItem> kTaskbarMenu = {
    MenuPopup("ファイル(&F)", {MenuCommand("終了(&X)", 1025)}),
};

// Messages that reached Recording, in arrival order; SetUp empties it, and
// TheChosenItemComesBackAsACommand also empties it before each case.
std::vector<MSG> gSeen;

// Stores each message with no time or point and returns 0 without calling DefWindowProcA.
LRESULT CALLBACK Recording(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    gSeen.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    return 0;
}

// Registers a new class on every call; the counter runs across all tests, so a class name never
// repeats and no two windows share a procedure.
HWND MakeWindow(WNDPROC proc, HMENU menu = nullptr) {
    static int counter = 0;
    std::string name = "TrayClass" + std::to_string(++counter);
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name.c_str();
    RegisterClassA(&wc);
    return CreateWindowExA(0, name.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr, menu,
                           GetModuleHandleA(nullptr), nullptr);
}

// The base record the tests change: uID 0, WM_USER as callback message and the standard
// application icon, with a callback and an icon by default.
NOTIFYICONDATAA IconData(HWND window, UINT flags = NIF_MESSAGE | NIF_ICON) {
    NOTIFYICONDATAA nid{};
    nid.cbSize = 88;
    nid.hWnd = window;
    nid.uID = 0;
    nid.uFlags = flags;
    nid.uCallbackMessage = WM_USER;
    nid.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    return nid;
}

// Takes every message queued now, dispatching each (the loop of a test that must not block).
void DrainMessages() {
    // A thread message (null window) marks the current end of the queue; anything posted while
    // earlier messages are dispatched comes after it and stays queued.
    PostMessageA(nullptr, WM_NULL, 0, 0);
    MSG msg;
    // GetMessageA blocks, but the marker makes sure it returns; WM_QUIT (0) or an error (-1) also
    // ends the loop early.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == WM_NULL) return;
        DispatchMessageA(&msg);
    }
}

class TrayTest : public ::testing::Test {
protected:
    // gSeen is shared by all tests, so it is emptied before each one.
    void SetUp() override {
        gSeen.clear();
        win32::RegisterMenuResource("TASKBAR_MENU1", kTaskbarMenu);
    }
    // The scripted desktop the tray calls talk to; WithoutAnyDesktopNothingIsShown detaches it and
    // puts it back at its end.
    win32::ScriptedShell shell_;
};

TEST_F(TrayTest, EachLoadMakesANewMenuFromTheResource) {
    HINSTANCE self = GetModuleHandleA(nullptr);
    HMENU a = LoadMenuA(self, "TASKBAR_MENU1");
    // Resource names match without regard to case, and each load gives a handle of its own.
    HMENU b = LoadMenuA(self, "taskbar_menu1");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(win32::DescribeMenu(a), kTaskbarMenu);

    HMENU popup = GetSubMenu(a, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(win32::DescribeMenu(popup), kTaskbarMenu[0].items);
    EXPECT_EQ(GetSubMenu(popup, 0), nullptr);  // a command, not a popup
    // An index past the end and a negative index both give null.
    EXPECT_EQ(GetSubMenu(a, 1), nullptr);
    EXPECT_EQ(GetSubMenu(a, -1), nullptr);

    // Destroying a menu takes its popups with it and leaves other copies alone.
    EXPECT_TRUE(DestroyMenu(a));
    EXPECT_FALSE(IsMenu(a));
    EXPECT_FALSE(IsMenu(popup));
    // A destroyed menu cannot be destroyed again.
    EXPECT_FALSE(DestroyMenu(a));
    EXPECT_TRUE(IsMenu(GetSubMenu(b, 0)));

    // An unknown name, a null instance and an integer resource id all fail.
    EXPECT_EQ(LoadMenuA(self, "NO_SUCH_MENU"), nullptr);
    EXPECT_EQ(LoadMenuA(nullptr, "TASKBAR_MENU1"), nullptr);
    EXPECT_EQ(LoadMenuA(self, MAKEINTRESOURCEA(1)), nullptr);
}

TEST_F(TrayTest, AddingAndDeletingTheIcon) {
    HWND window = MakeWindow(Recording);
    NOTIFYICONDATAA nid = IconData(window);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    ASSERT_EQ(shell_.Icons().size(), 1u);
    EXPECT_EQ(shell_.Icons()[0].window, window);
    // NIF_ICON with the standard icon sets applicationIcon; without NIF_TIP the tip stays empty.
    EXPECT_TRUE(shell_.Icons()[0].applicationIcon);
    EXPECT_EQ(shell_.Icons()[0].tip, "");
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid)) << "the same icon twice";

    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
    EXPECT_TRUE(shell_.Icons().empty());
    // Once deleted, the icon can be neither deleted nor modified, and a null record is refused in
    // any case.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &nid));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, nullptr));
}

TEST_F(TrayTest, RecordsThatCannotBeAdded) {
    HWND window = MakeWindow(Recording);
    struct Case {
        const char* what;
        void (*change)(NOTIFYICONDATAA&);
        const char* why;
    };
    // Each case changes one field of a valid record; the add must fail, and TrayIconFailure must
    // give that case's reason.
    const Case cases[] = {
        {"unknown size", [](NOTIFYICONDATAA& n) { n.cbSize = 504; },
         "the record is not one this layer knows"},
        {"no window", [](NOTIFYICONDATAA& n) { n.hWnd = nullptr; }, "the window does not exist"},
        {"unknown icon", [](NOTIFYICONDATAA& n) { n.hIcon = reinterpret_cast<HICON>(0x99); },
         "the icon does not exist"},
    };
    for (const Case& c : cases) {
        NOTIFYICONDATAA nid = IconData(window);
        c.change(nid);
        EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid)) << c.what;
        EXPECT_EQ(win32::TrayIconFailure(), c.why);
    }
    // None of the failed adds left an icon behind.
    EXPECT_TRUE(shell_.Icons().empty());

    NOTIFYICONDATAA full = IconData(window);
    // A record of the full structure size is accepted, and the success resets the failure text to
    // empty.
    full.cbSize = sizeof(NOTIFYICONDATAA);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &full));
    EXPECT_EQ(win32::TrayIconFailure(), "");
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &full));
    EXPECT_EQ(win32::TrayIconFailure(), "the icon is up already");
}

TEST_F(TrayTest, WithoutANotificationAreaTheIconCannotBeAdded) {
    HWND window = MakeWindow(Recording);
    NOTIFYICONDATAA nid = IconData(window);
    // Without a notification area the add fails with its own reason and leaves nothing recorded.
    shell_.SetTrayAvailable(false);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid));
    EXPECT_EQ(win32::TrayIconFailure(), "the desktop has no notification area");
    // Nothing was recorded: it can be added once a tray is there.
    shell_.SetTrayAvailable(true);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
}

TEST_F(TrayTest, WithoutAnyDesktopNothingIsShown) {
    HWND window = MakeWindow(Recording, LoadMenuA(GetModuleHandleA(nullptr), "TASKBAR_MENU1"));
    // With no shell host the add, GetCursorPos and TrackPopupMenu all fail; the host is put back
    // at the end for the fixture's shell.
    win32::InstallShellHost(nullptr);
    NOTIFYICONDATAA nid = IconData(window);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid));
    EXPECT_EQ(win32::TrayIconFailure(), "there is no desktop");
    POINT pt{};
    EXPECT_FALSE(GetCursorPos(&pt));
    EXPECT_FALSE(TrackPopupMenu(GetSubMenu(GetMenu(window), 0), 0, 0, 0, 0, window, nullptr));
    win32::InstallShellHost(&shell_);
}

TEST_F(TrayTest, ATipIsCutToItsField) {
    HWND window = MakeWindow(Recording);
    NOTIFYICONDATAA nid = IconData(window, NIF_TIP);
    // The recorded tip has exactly 64 characters, so reading stops at that limit instead of
    // running on to look for a terminator.
    std::memset(nid.szTip, 'a', sizeof nid.szTip);  // no terminator
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    EXPECT_EQ(shell_.Icons()[0].tip, std::string(64, 'a'));
    // NIF_TIP alone carries no NIF_ICON, so no application icon is recorded.
    EXPECT_FALSE(shell_.Icons()[0].applicationIcon);
}

TEST_F(TrayTest, ClicksComeAsTheCallbackMessage) {
    HWND window = MakeWindow(Recording);
    NOTIFYICONDATAA nid = IconData(window);
    // Click must name this id, and it comes back as wParam.
    nid.uID = 4;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    for (UINT mouse : {WM_RBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}) {
        EXPECT_TRUE(shell_.Click(window, 4, mouse));
    }
    // A click on an unknown id fails and posts nothing, which is why exactly three messages
    // arrive.
    EXPECT_FALSE(shell_.Click(window, 5, WM_RBUTTONDOWN)) << "no such icon";
    DrainMessages();
    ASSERT_EQ(gSeen.size(), 3u);
    // lParam carries the mouse message, wParam the icon id and message the record's
    // uCallbackMessage.
    const LPARAM expected[] = {WM_RBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gSeen[i].hwnd, window);
        EXPECT_EQ(gSeen[i].message, WM_USER);
        EXPECT_EQ(gSeen[i].wParam, 4u);
        EXPECT_EQ(gSeen[i].lParam, expected[i]);
    }
}

TEST_F(TrayTest, AnIconWithoutCallbackTellsNobody) {
    HWND window = MakeWindow(Recording);
    NOTIFYICONDATAA nid = IconData(window, NIF_ICON);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    // Without NIF_MESSAGE the click on the icon still succeeds, but no callback is delivered.
    EXPECT_TRUE(shell_.Click(window, 0, WM_RBUTTONDOWN));
    DrainMessages();
    EXPECT_TRUE(gSeen.empty());
}

TEST_F(TrayTest, TheChosenItemComesBackAsACommand) {
    HWND window = MakeWindow(Recording, LoadMenuA(GetModuleHandleA(nullptr), "TASKBAR_MENU1"));
    HMENU popup = GetSubMenu(GetMenu(window), 0);
    struct Case {
        UINT flags;
        UINT chosen;
        BOOL result;
        bool command;
    };
    // TPM_RIGHTBUTTON posts WM_COMMAND for a chosen item and gives TRUE even when dismissed;
    // TPM_RETURNCMD gives the id itself and posts nothing; TPM_NONOTIFY gives TRUE and posts
    // nothing.
    const Case cases[] = {
        {TPM_RIGHTBUTTON, 1025, TRUE, true}, {TPM_RIGHTBUTTON, 0, TRUE, false},  // dismissed
        {TPM_RETURNCMD, 1025, 1025, false},  {TPM_RETURNCMD, 0, 0, false},
        {TPM_NONOTIFY, 1025, TRUE, false},
    };
    for (const Case& c : cases) {
        gSeen.clear();
        // Scripts the item the next popup returns; 0 stands for a dismissed popup.
        shell_.Choose(c.chosen);
        EXPECT_EQ(TrackPopupMenu(popup, c.flags, 10, 20, 0, window, nullptr), c.result);
        DrainMessages();
        if (c.command) {
            ASSERT_EQ(gSeen.size(), 1u);
            EXPECT_EQ(gSeen[0].message, WM_COMMAND);
            EXPECT_EQ(LOWORD(gSeen[0].wParam), c.chosen);
            EXPECT_EQ(HIWORD(gSeen[0].wParam), 0);
            EXPECT_EQ(gSeen[0].lParam, 0);
        } else {
            EXPECT_TRUE(gSeen.empty());
        }
    }
    // Every call, dismissed ones included, records one popup with its items and the position it
    // was given.
    ASSERT_EQ(shell_.Popups().size(), 5u);
    EXPECT_EQ(shell_.Popups()[0].items, kTaskbarMenu[0].items);
    EXPECT_EQ(shell_.Popups()[0].x, 10);
    EXPECT_EQ(shell_.Popups()[0].y, 20);

    // A null owner fails; so does the popup once its parent menu is destroyed, since destroying a
    // menu takes its popups with it.
    EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, nullptr, nullptr)) << "no owner";
    DestroyMenu(GetMenu(window));
    EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, window, nullptr)) << "destroyed menu";
}

// The tray program on the scripted desktop: clicks, the popup, the exit command.
TEST_F(TrayTest, ATrayProgramEndsFromItsMenu) {
    std::vector<std::string> handled;
    // The observer collects the tray program's handled lines until it is reset below.
    traytest::OnHandled([&](const std::string& line) { handled.push_back(line); });
    HWND window = traytest::CreateTrayWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(traytest::AddTrayIcon(window));
    ASSERT_EQ(shell_.Icons().size(), 1u);
    // The program opens its popup at the cursor, so this position is checked below as the popup's
    // x and y.
    shell_.SetCursorPos(300, 400);
    // A left click and a double click do nothing; the right click opens the popup.
    shell_.Click(window, 0, WM_LBUTTONDOWN);
    shell_.Click(window, 0, WM_LBUTTONDBLCLK);
    // Scripted before the right click, so the popup that click opens returns the exit command.
    shell_.Choose(1025);
    shell_.Click(window, 0, WM_RBUTTONDOWN);

    // The loop handles the three clicks, the popup posts WM_COMMAND 1025, WM_CLOSE takes the icon
    // down and destroys the menu, and PostQuitMessage(0) ends the loop with 0.
    EXPECT_EQ(traytest::RunMessageLoop(), 0);
    // Reset so the lambda, which captures the local handled, is not called after this test ends.
    traytest::OnHandled(nullptr);
    EXPECT_TRUE(shell_.Icons().empty());
    EXPECT_FALSE(IsMenu(GetMenu(window)));
    ASSERT_EQ(shell_.Popups().size(), 1u);
    EXPECT_EQ(shell_.Popups()[0].items, kTaskbarMenu[0].items);
    EXPECT_EQ(shell_.Popups()[0].x, 300);
    EXPECT_EQ(shell_.Popups()[0].y, 400);
    // One callback line per click, in click order, then the command line, which is told only after
    // WM_CLOSE has been handled.
    EXPECT_EQ(handled, (std::vector<std::string>{"callback 513", "callback 515", "callback 516",
                                                 "command 1025"}));
}

}  // namespace
