// The utility on a real X desktop, started as a user starts it: from a folder without a
// settings file, with its four windows, and a save through its buttons.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/e2e/desktop.h"
#include "tests/support/temp_dir.h"

namespace {

// Until the condition holds, polled; false at the limit, which a passing run never meets.
bool Eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + e2e::kLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ZolmiDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        desktop_ = e2e::Desktop::Start(&error);
        ASSERT_TRUE(desktop_) << error;
        // A copy, so that the settings file it uses lies in this test's folder.
        program_ = folder_.File("Zolmi.EXE");
        std::filesystem::copy_file(ZOLMI_PROGRAM, program_);
    }

    // Clicks a control at left, top, width, height in the main window, in its middle or
    // `aside` pixels right of it (the pointer must move for each click to be seen).
    void Click(int left, int top, int width, int height, int aside = 0) {
        ASSERT_TRUE(desktop_->Click(main_.x + left + width / 2 + aside, main_.y + top + height / 2,
                                    e2e::kLeftButton));
    }

    bool SettingsAre(const std::string& text) {
        return Eventually([&] { return qvtest::ReadFile(folder_.File("Quenvar.ini")) == text; });
    }

    qvtest::TempDir folder_;
    std::string program_;
    std::unique_ptr<e2e::Desktop> desktop_;
    e2e::Rect main_;
};

TEST_F(ZolmiDesktopTest, StartsWithItsFourWindowsAndSavesWhatTheUserChose) {
    auto zolmi = desktop_->Launch({program_});
    ASSERT_TRUE(zolmi);
    // The main window has no caption of its own; the desktop shows the program's name.
    const std::pair<const char*, e2e::Rect> windows[] = {
        {"Zolmi.EXE", {64, 1, 140, 242}},
        {"MakerCode", {-1, 270, 346, 266}},
        {"DataCode", {353, 270, 466, 282}},
        {"ComMonitor", {242, 18, 345, 206}},
    };
    for (const auto& [title, rect] : windows) {
        auto window = desktop_->WaitForWindow(zolmi->pid(), title);
        ASSERT_TRUE(window) << title << "\n" << zolmi->Errors();
        EXPECT_EQ((std::vector<int>{window->rect.x, window->rect.y, window->rect.width,
                                    window->rect.height}),
                  (std::vector<int>{rect.x, rect.y, rect.width, rect.height}))
            << title;
    }
    main_ = desktop_->WaitForWindow(zolmi->pid(), "Zolmi.EXE")->rect;
    EXPECT_FALSE(qvtest::FileExists(folder_.File("Quenvar.ini")));

    // Two sets ("追加" twice), the second in use, then "保存".
    Click(81, 77, 57, 25);
    Click(81, 77, 57, 25, 10);
    Click(81, 133, 40, 20);
    ASSERT_TRUE(desktop_->Key("Down"));
    ASSERT_TRUE(desktop_->Key("Down"));
    Click(3 + 3, 160 + 21, 51, 25);
    EXPECT_TRUE(SettingsAre(
        "[init]\nport=1\nUseRC=1\nTOmode=0\nRPmode=0\nUseWindow=1\n[R0]\nMDif=0\n[R1]\nMDif=0\n"))
        << zolmi->Errors();

    // The first set deleted ("削除", answered Yes): the set in use moves up with it.
    Click(81, 21, 57, 12);
    Click(81, 106, 57, 19);
    auto question = desktop_->WaitForWindow(zolmi->pid(), "エラー");
    ASSERT_TRUE(question);
    ASSERT_TRUE(desktop_->Key("Return"));
    Click(3 + 3, 160 + 21, 51, 25);
    EXPECT_TRUE(
        SettingsAre("[init]\nport=1\nUseRC=0\nTOmode=0\nRPmode=0\nUseWindow=1\n[R0]\nMDif=0\n"))
        << zolmi->Errors();
    EXPECT_TRUE(zolmi->Running());
}

TEST_F(ZolmiDesktopTest, ClosingTheMainWindowOrTheMonitorEndsIt) {
    for (const char* title : {"Zolmi.EXE", "ComMonitor"}) {
        SCOPED_TRACE(title);
        auto zolmi = desktop_->Launch({program_});
        ASSERT_TRUE(zolmi);
        auto window = desktop_->WaitForWindow(zolmi->pid(), title);
        ASSERT_TRUE(window) << zolmi->Errors();
        ASSERT_TRUE(desktop_->Close(window->id));
        EXPECT_EQ(zolmi->WaitForExit(), 0) << zolmi->Errors();
    }
}

}  // namespace
