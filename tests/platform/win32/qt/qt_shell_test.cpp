// Tray icons and popups through the Qt desktop.
#include <QAction>
#include <QKeySequence>
#include <QKeyEvent>
#include <QMenu>

#include "platform/win32/menu.h"
#include "platform/win32/shell.h"
#include "tests/platform/win32/qt/qt_fixture.h"

namespace {

using qttest::QtTest;
using win32::MenuCommand;
using win32::MenuPopup;

// Installs the Qt shell host for the length of each test only.
class QtShellTest : public QtTest {
protected:
    void SetUp() override { win32::InstallShellHost(&win32::QtShellHost::Instance()); }
    void TearDown() override { win32::InstallShellHost(nullptr); }

    // Presses the keys in the open popup, each into the popup that is open at the time.
    static void PressInOpenPopup(std::vector<int> keys) {
        When([] { return QApplication::activePopupWidget() != nullptr; },
             [keys] {
                 QWidget* first = QApplication::activePopupWidget();
                 for (int key : keys) {
                     // The popup is looked up again for each key, since a key may open a submenu
                     // or close the menu.
                     QWidget* popup = QApplication::activePopupWidget();
                     if (!popup) break;
                     // Letter keys carry their lowercase text, which lets the popup match
                     // mnemonics: Key_X gives "x".
                     QString text = key >= Qt::Key_A && key <= Qt::Key_Z
                                        ? QString(QChar('a' + (key - Qt::Key_A)))
                                        : QString();
                     QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                     QApplication::sendEvent(popup, &press);
                 }
                 // A popup the keys failed to close is closed in the end, so the test ends.
                 QTimer::singleShot(10000, first, [first] {
                     ADD_FAILURE() << "the popup stayed open";
                     first->close();
                 });
             });
    }

    // The commands posted to the window so far.
    static std::vector<WPARAM> Commands() {
        // A thread message with no window marks the end of the queue. Everything posted before it
        // is read first and only WM_COMMAND wParams are kept. All other messages are dropped
        // undispatched, and the marker itself ends the loop.
        PostMessageA(nullptr, WM_NULL, 0, 0);
        std::vector<WPARAM> commands;
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) &&
               !(msg.hwnd == nullptr && msg.message == WM_NULL)) {
            if (msg.message == WM_COMMAND) commands.push_back(msg.wParam);
        }
        return commands;
    }
};

TEST(QtTrayClickTest, ClicksStandForTheirMouseMessages) {
    // Each tray activation maps to a mouse message, and Unknown maps to 0.
    EXPECT_EQ(win32::TrayMouseMessage(QSystemTrayIcon::Context), WM_RBUTTONDOWN);
    EXPECT_EQ(win32::TrayMouseMessage(QSystemTrayIcon::Trigger), WM_LBUTTONDOWN);
    EXPECT_EQ(win32::TrayMouseMessage(QSystemTrayIcon::DoubleClick), WM_LBUTTONDBLCLK);
    EXPECT_EQ(win32::TrayMouseMessage(QSystemTrayIcon::MiddleClick), WM_MBUTTONDOWN);
    EXPECT_EQ(win32::TrayMouseMessage(QSystemTrayIcon::Unknown), 0u);
}

TEST_F(QtShellTest, TheQtMenuHoldsTheItemsWithTheirMnemonics) {
    QMenu menu;
    // A popup becomes an action with a submenu, and each command's id rides in the action's data.
    win32::FillQtMenu(menu, {MenuPopup("ファイル(&F)", {MenuCommand("終了(&X)", 1025)}),
                             MenuCommand("&Open", 7)});
    auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 2);
    ASSERT_NE(actions[0]->menu(), nullptr);
    EXPECT_EQ(actions[0]->text(), QString("ファイル(&F)"));
    auto inner = actions[0]->menu()->actions();
    ASSERT_EQ(inner.size(), 1);
    EXPECT_EQ(inner[0]->text(), QString("終了(&X)"));
    EXPECT_EQ(inner[0]->iconText(), QString("終了(X)"));  // what is shown, X underlined
    // Qt reads the & marker as an Alt mnemonic, so the Win32 menu text is kept unchanged.
    EXPECT_EQ(QKeySequence::mnemonic(inner[0]->text()), QKeySequence(Qt::ALT | Qt::Key_X));
    EXPECT_EQ(inner[0]->data().toUInt(), 1025u);
    EXPECT_EQ(actions[1]->data().toUInt(), 7u);
}

TEST_F(QtShellTest, WithoutANotificationAreaTheIconCannotBeAdded) {
    HWND window = MakeWindow();
    NOTIFYICONDATAA nid{};
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = window;
    nid.uFlags = NIF_MESSAGE | NIF_ICON;
    nid.uCallbackMessage = WM_USER;
    nid.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen desktop has none
    // With no tray available NIM_ADD fails, and TrayIconFailure then gives the reason in words.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid));
    EXPECT_EQ(win32::TrayIconFailure(),
              "the desktop has no notification area (no tray host runs on it)");
}

TEST_F(QtShellTest, TheChosenItemOfTheQtPopupComesBackAsACommand) {
    win32::RegisterMenuResource(
        "QT_MENU",
        {MenuPopup("ファイル(&F)", {MenuCommand("a", 1), MenuPopup("more", {MenuCommand("b", 2)}),
                                    MenuCommand("終了(&X)", 1025)})});
    HWND window = MakeWindow();
    // Submenu 0 is the ファイル popup: item a (1), the nested more popup, and 終了 (1025).
    HMENU popup = GetSubMenu(LoadMenuA(GetModuleHandleA(nullptr), "QT_MENU"), 0);
    struct Case {
        std::vector<int> keys;
        std::vector<WPARAM> commands;
    };
    // Down selects the first item, a, and Return chooses it. X is 終了's mnemonic. Escape closes the
    // popup with no choice, so no command is posted.
    const Case cases[] = {
        {{Qt::Key_Down, Qt::Key_Return}, {1}},
        {{Qt::Key_X}, {1025}},  // the mnemonic
        {{Qt::Key_Escape}, {}},
    };
    for (const Case& c : cases) {
        PressInOpenPopup(c.keys);
        // Without TPM_RETURNCMD the choice comes back as a WM_COMMAND posted to the window, which
        // Commands collects. The call is expected to succeed even when nothing is chosen.
        EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 40, 50, 0, window, nullptr));
        EXPECT_EQ(Commands(), c.commands);
    }
    POINT pt{-1, -1};
    // The cursor position is still expected to be readable after the popups.
    EXPECT_TRUE(GetCursorPos(&pt));
}

}  // namespace
