// The tray stand-ins on a real X desktop: a small tray program, trayer as the tray host, and
// the mouse and keyboard driven by xdotool.
#include <gtest/gtest.h>

#include "tests/e2e/desktop.h"

namespace {

const std::string kProgram = TRAY_PROGRAM;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class TrayDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        desktop_ = e2e::Desktop::Start(&error);
        ASSERT_TRUE(desktop_) << error;
    }

    // Starts the program with a tray host present and waits for its icon.
    void StartWithTray(const std::vector<std::string>& args = {}) {
        ASSERT_TRUE(desktop_->StartTrayHost());
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        program_ = desktop_->Launch(argv);
        ASSERT_TRUE(program_);
        icon_ = desktop_->WaitForTrayIcon(program_->pid());
        ASSERT_TRUE(icon_) << program_->Errors();
    }

    std::optional<e2e::Rect> RightClickIcon() {
        EXPECT_TRUE(desktop_->Click(icon_->CenterX(), icon_->CenterY(), e2e::kRightButton));
        auto popup = desktop_->WaitForPopupMenu(program_->pid());
        EXPECT_TRUE(popup) << "no popup; the program said:\n" << program_->Output();
        return popup;
    }

    // Ends the program through its menu; the icon goes and the exit code is 0.
    void ExitThroughTheMenu() {
        auto popup = RightClickIcon();
        ASSERT_TRUE(popup);
        ASSERT_TRUE(desktop_->ChoosePopupItem(*popup, 0, 1));
        EXPECT_TRUE(desktop_->WaitForNoTrayIcon(program_->pid()));
        EXPECT_EQ(program_->WaitForExit(), 0) << program_->Errors();
        EXPECT_NE(program_->Output().find("command 1025"), std::string::npos);
    }

    std::unique_ptr<e2e::Desktop> desktop_;
    std::unique_ptr<e2e::Process> program_;
    std::optional<e2e::Rect> icon_;
};

TEST_F(TrayDesktopTest, TheIconsPopupEndsTheProgram) {
    StartWithTray();
    ExitThroughTheMenu();
}

TEST_F(TrayDesktopTest, TheItemsMnemonicIsX) {
    StartWithTray();
    ASSERT_TRUE(RightClickIcon());
    ASSERT_TRUE(desktop_->Key("x"));
    EXPECT_EQ(program_->WaitForExit(), 0) << program_->Errors();
    EXPECT_NE(program_->Output().find("command 1025"), std::string::npos);
}

TEST_F(TrayDesktopTest, LeftAndDoubleClicksDoNothing) {
    StartWithTray();
    // Apart by more than the double-click distance, so that the single click stays single.
    int x = icon_->CenterX();
    ASSERT_TRUE(desktop_->Click(x, icon_->y + 2, e2e::kLeftButton));
    ASSERT_TRUE(program_->WaitForOutput("callback 513"));  // WM_LBUTTONDOWN, handled
    // Two clicks count as a double click only when the server stamps them close enough
    // together; the clicks are repeated until they do (a left click does nothing anyway).
    bool doubleClick = false;
    for (int attempt = 0; attempt < 5 && !doubleClick; ++attempt) {
        std::size_t before = Count(program_->Output(), "callback 513");
        ASSERT_TRUE(desktop_->Click(x, icon_->y + icon_->height - 3, e2e::kLeftButton, 2));
        // Handled either as a click and a double click (WM_LBUTTONDBLCLK) or as two clicks.
        ASSERT_TRUE(program_->WaitForOutput([&](const std::string& out) {
            return out.find("callback 515") != std::string::npos ||
                   Count(out, "callback 513") >= before + 2;
        }));
        doubleClick = program_->Output().find("callback 515") != std::string::npos;
    }
    ASSERT_TRUE(doubleClick);
    EXPECT_FALSE(desktop_->FindPopupMenu(program_->pid()));
    EXPECT_TRUE(program_->Running());
    EXPECT_TRUE(desktop_->FindTrayIcon(program_->pid()));
    ExitThroughTheMenu();
}

TEST_F(TrayDesktopTest, WithoutATrayHostTheIconCannotBeAdded) {
    program_ = desktop_->Launch({kProgram});
    ASSERT_TRUE(program_);
    EXPECT_EQ(program_->WaitForExit(), 1);
    EXPECT_NE(program_->Errors().find("the tray icon cannot be added"), std::string::npos);
}

TEST_F(TrayDesktopTest, TheProgramEndsWhileAnotherThreadsBoxIsOpen) {
    StartWithTray({"--thread-box"});
    ASSERT_TRUE(desktop_->WaitForWindow(program_->pid(), "エラー"));
    ExitThroughTheMenu();
    EXPECT_EQ(program_->Output().find("box answered"), std::string::npos);
}

TEST_F(TrayDesktopTest, AMainThreadBoxKeepsTheTrayMenuWorking) {
    StartWithTray({"--box"});
    auto box = desktop_->WaitForWindow(program_->pid(), "エラー");
    ASSERT_TRUE(box);
    // Ending from the menu while the box is open closes it and ends the program.
    ExitThroughTheMenu();
}

TEST_F(TrayDesktopTest, AClosedMainThreadBoxLeavesTheProgramInTheTray) {
    StartWithTray({"--box"});
    auto box = desktop_->WaitForWindow(program_->pid(), "エラー");
    ASSERT_TRUE(box);
    ASSERT_TRUE(desktop_->Key("Return", box->id));
    ASSERT_TRUE(program_->WaitForOutput("box answered 1"));
    EXPECT_TRUE(program_->Running());
    ExitThroughTheMenu();
}

// Without a display the program learns so and ends by itself; Qt never gets to abort it.
TEST(TrayNoDisplayTest, WithoutADisplayTheIconCannotBeAdded) {
    qvtest::TempDir folder;
    for (std::string display : {"DISPLAY", "DISPLAY=:4095"}) {
        auto program =
            e2e::Process::Start({kProgram}, {display, "QT_QPA_PLATFORM=xcb"}, folder.path());
        ASSERT_TRUE(program);
        EXPECT_EQ(program->WaitForExit(), 1) << display << ": " << program->Errors();
        EXPECT_NE(program->Errors().find("the tray icon cannot be added"), std::string::npos);
    }
}

}  // namespace
