// The user's main road, with the real programs on a desktop of their own: a running receiver
// holds COM3 (a simulated infrared receiver); in the utility the user adds a data set, opens
// the monitor's port (the receiver is ended), learns a remote's maker code and two keys, gives
// each key a command line and saves; the receiver, started again on that file, runs each key's
// command when the same remote's key is pressed.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>
#include <thread>

#include "tests/e2e/desktop.h"
#include "tests/support/temp_dir.h"
#include "tools/irsim/irsim.h"

namespace {

using e2e::Eventually;
using e2e::kLeftButton;

// Two keys of one remote: the same first seven bytes, a different last one.
const irsim::Bytes kPower{0x5A, 0xA5, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF0};
const irsim::Bytes kVolume{0x5A, 0xA5, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xE1};

class LearningDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        desktop_ = e2e::Desktop::Start(&error);
        ASSERT_TRUE(desktop_) << error;
        ASSERT_TRUE(desktop_->StartTrayHost());
        // Both programs side by side in this test's folder, with the settings file and COM3.
        for (const auto& [from, name] :
             {std::pair{ZOLMI_PROGRAM, "Zolmi.EXE"}, std::pair{QUENVAR_PROGRAM, "Quenvar.exe"}})
            std::filesystem::copy_file(from, folder_.File(name));
        sim_ = std::make_unique<irsim::Simulator>(folder_.path(), 3);
    }

    // Quenvar started from the folder, in the tray and reading the port.
    std::unique_ptr<e2e::Process> StartReceiver() {
        const std::uint64_t purges = sim_->PurgesSeenOnPty();
        auto quenvar = desktop_->Launch({folder_.File("Quenvar.exe")});
        EXPECT_TRUE(quenvar && desktop_->WaitForTrayIcon(quenvar->pid()));
        EXPECT_TRUE(ReadingAt(B2400, purges)) << quenvar->Errors();
        return quenvar;
    }

    // Until a program has set the line to this speed and purged its input since `purges`: its
    // reader waits for frames from then on.
    bool ReadingAt(speed_t speed, std::uint64_t purges) {
        return Eventually([&] {
            termios line = sim_->LineSettings();
            return cfgetospeed(&line) == speed && sim_->PurgesSeenOnPty() > purges;
        });
    }

    // Clicks the middle of a control at left, top, width, height in a window.
    void Click(const e2e::Window& window, int left, int top, int width, int height) {
        ASSERT_TRUE(desktop_->Click(window.rect.x + left + width / 2,
                                    window.rect.y + top + height / 2, kLeftButton));
    }

    // Clicks the middle of a cell of an editor's grid: rows 24 high, one-pixel lines, the
    // columns as wide as given.
    void ClickCell(const e2e::Window& window, const std::vector<int>& widths, int col, int row) {
        int left = 0;
        for (int c = 0; c < col; ++c) left += widths[static_cast<std::size_t>(c)] + 1;
        Click(window, left + 1, row * 25 + 1, widths[static_cast<std::size_t>(col)], 24);
    }

    // The command line of the data editor's row: the row chosen, the line typed into the
    // field below the grid.
    void TypeCommand(int row, const std::string& command) {
        ClickCell(data_, kDataColumns, 1, row);
        Click(data_, 0, 220, 404, 20);
        ASSERT_TRUE(desktop_->Type(command, data_.id));
    }

    // Three presses of a key, then "Code作成", the label and "Dataへ追加".
    void Learn(const irsim::Bytes& key, const std::string& label) {
        Click(monitor_, 4, 128, 73, 25);  // "Listクリア"
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(sim_->PressKey(irsim::Variant::NT, key));
        // The reader hands each line over before it purges for the next frame.
        ASSERT_TRUE(sim_->WaitForFrameTaken(e2e::kLimit));
        Click(monitor_, 4, 96, 73, 25);     // "Code作成"
        Click(monitor_, 38, 184, 299, 20);  // "Label"
        ASSERT_TRUE(desktop_->Key("ctrl+a", monitor_.id));
        ASSERT_TRUE(desktop_->Type(label, monitor_.id));
        Click(monitor_, 4, 160, 73, 20);  // "Dataへ追加"
    }

    qvtest::TempDir folder_;
    std::unique_ptr<e2e::Desktop> desktop_;
    std::unique_ptr<irsim::Simulator> sim_;
    e2e::Window main_, monitor_, maker_, data_;
    const std::vector<int> kMakerColumns{18, 95, 129, 96};
    const std::vector<int> kDataColumns{18, 95, 129, 90, 119};
};

TEST_F(LearningDesktopTest, KeysLearntInTheMonitorStartTheirCommandsInTheReceiver) {
    qvtest::WriteFile(folder_.File("Quenvar.ini"),
                      "[init]\nport=3\nUseRC=0\nTOmode=0\nRPmode=0\nUseWindow=1\n[R0]\nMDif=0\n"
                      "MDATA00=0102\n[R0DATA00]\nDataDif=0\nDATA00=0304\nDATA00S=true\n");
    auto quenvar = StartReceiver();
    ASSERT_TRUE(quenvar);

    auto zolmi = desktop_->Launch({folder_.File("Zolmi.EXE")});
    ASSERT_TRUE(zolmi);
    for (auto [window, title] : {std::pair{&main_, "Zolmi.EXE"}, std::pair{&monitor_, "ComMonitor"},
                                 std::pair{&maker_, "MakerCode"}, std::pair{&data_, "DataCode"}}) {
        auto shown = desktop_->WaitForWindow(zolmi->pid(), title);
        ASSERT_TRUE(shown) << title << "\n" << zolmi->Errors();
        *window = *shown;
    }

    // A new data set, chosen as the one in use and shown in the maker-code editor.
    Click(main_, 81, 77, 57, 25);   // "追加"
    Click(main_, 81, 133, 40, 20);  // "使用Data"
    ASSERT_TRUE(desktop_->Key("Down"));
    Click(main_, 81, 21 + 2 + 12, 57, 12);  // its entry "1" in "登録Data"

    // "Open": the receiver holding the port is ended first.
    const std::uint64_t purges = sim_->PurgesSeenOnPty();
    Click(monitor_, 4, 5, 33, 25);
    auto ended = desktop_->WaitForWindow(zolmi->pid(), "Zolmi");
    ASSERT_TRUE(ended) << zolmi->Errors();
    EXPECT_EQ(quenvar->WaitForExit(), 128 + 9);
    ASSERT_TRUE(desktop_->Key("Return", ended->id));
    ASSERT_TRUE(ReadingAt(B1200, purges)) << zolmi->Errors();

    // The maker code from three presses of one key, into the new set's maker table; its row
    // chosen, so that the data codes follow it.
    Learn(kPower, "Remote");
    ClickCell(maker_, kMakerColumns, 1, 1);
    Click(monitor_, 4 + 10, 38 + 34, 60, 12);  // "Data" of "自動認識"

    // Each key's data code, and the command it is to start.
    Learn(kPower, "Power");
    Learn(kVolume, "Volume");
    TypeCommand(1, "touch " + folder_.File("power"));
    TypeCommand(2, "touch " + folder_.File("volume"));
    Click(monitor_, 44, 5, 33, 25);         // "Close": the port is free for the receiver
    Click(main_, 3 + 3, 160 + 21, 51, 25);  // "保存"

    const std::string saved = "[R1]\nMDif=0\nMDATA00L=Remote\nMDATA00=5AA5C33C96690F\n";
    ASSERT_TRUE(Eventually([&] {
        const std::string text = qvtest::ReadFile(folder_.File("Quenvar.ini"));
        return text.find(saved) != std::string::npos &&
               text.find("DATA01S=touch " + folder_.File("volume")) != std::string::npos;
    })) << qvtest::ReadFile(folder_.File("Quenvar.ini"))
        << zolmi->Errors();
    const std::string settings = qvtest::ReadFile(folder_.File("Quenvar.ini"));
    for (const std::string& line : std::vector<std::string>{
             "UseRC=1", "DATA00L=Power", "DATA00=F0", "DATA00S=touch " + folder_.File("power"),
             "DATA01L=Volume", "DATA01=E1"})
        EXPECT_NE(settings.find(line + "\n"), std::string::npos) << line << "\n" << settings;

    // The receiver again, on that file: each key starts its own command.
    quenvar = StartReceiver();
    ASSERT_TRUE(quenvar);
    ASSERT_TRUE(sim_->PressKey(irsim::Variant::NT, kVolume));
    EXPECT_TRUE(Eventually([&] { return qvtest::FileExists(folder_.File("volume")); }))
        << quenvar->Errors();
    EXPECT_FALSE(qvtest::FileExists(folder_.File("power")));
    ASSERT_TRUE(sim_->PressKey(irsim::Variant::NT, kPower));
    EXPECT_TRUE(Eventually([&] { return qvtest::FileExists(folder_.File("power")); }))
        << quenvar->Errors();
    EXPECT_TRUE(zolmi->Running());
}

}  // namespace
