// The built receiver on a desktop of its own: Xvfb, trayer as the tray host, xdotool for the
// mouse and keyboard, and the infrared receiver simulated on a pseudo-terminal linked as COM3
// in the program's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/desktop.h"
#include "tools/irsim/irsim.h"

namespace {

using e2e::kLimit;

const std::string kQuenvar = QUENVAR_EXE;

const irsim::Bytes kPayload{0x40, 0xBF, 0x01, 0xFE, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

// Polls, boundedly, for a condition that nothing announces.
template <class F>
bool Eventually(F ready, e2e::Limit limit = kLimit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The nice value of each thread of a process.
std::vector<int> ThreadNiceValues(pid_t pid) {
    std::vector<int> out;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The fields after the command name, which is in parentheses: nice is the 17th.
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int i = 0; i < 17 && fields >> field; ++i) {
        }
        out.push_back(std::stoi(field));
    }
    return out;
}

const std::string kTables =
    "UseRC=0\n[R0]\nMDif=0\nMDATA00=40BF\n[R0DATA00]\nDataDif=0\nDATA00=01FE\nDATA00S=@one\n";
// Receives on the simulated COM3.
const std::string kReceiving = "[init]\nUseWindow=1\nport=3\n" + kTables;

class QuenvarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        desktop_ = e2e::Desktop::Start(&error);
        ASSERT_TRUE(desktop_) << error;
        // The program reads the settings file beside itself.
        exe_ = folder_.File("Quenvar.exe");
        std::error_code linked;
        std::filesystem::create_hard_link(kQuenvar, exe_, linked);
        if (linked) std::filesystem::copy_file(kQuenvar, exe_);
        sim_ = std::make_unique<irsim::Simulator>(folder_.path(), 3);
    }

    // The settings file; "@tag" in it becomes a command that writes its own nice value to
    // the file started-tag in the program's folder.
    void WriteSettings(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '@') {
                std::string file = folder_.File("started-");
                out +=
                    "sh -c \"nice > " + file + "$0.tmp && mv " + file + "$0.tmp " + file + "$0\" ";
            } else {
                out += c;
            }
        }
        qvtest::WriteFile(folder_.File("Quenvar.ini"), out);
    }

    // What the command tagged so wrote, once it has run.
    std::optional<std::string> Started(const std::string& tag) {
        std::string file = folder_.File("started-" + tag);
        if (!Eventually([&] { return qvtest::FileExists(file); })) return std::nullopt;
        return qvtest::ReadFile(file);
    }

    std::unique_ptr<e2e::Process> Launch() { return desktop_->Launch({exe_}); }

    // With these settings and a tray host present, starts a copy (program_) and waits for
    // its icon (icon_).
    void Start(const std::string& settings) {
        WriteSettings(settings);
        ASSERT_TRUE(desktop_->StartTrayHost());
        program_ = Launch();
        ASSERT_TRUE(program_);
        auto icon = desktop_->WaitForTrayIcon(program_->pid());
        ASSERT_TRUE(icon) << program_->Errors();
        icon_ = *icon;
    }

    // A right click on the icon, at its middle unless told; the popup it opens.
    std::optional<e2e::Rect> RightClick(e2e::Process& program, const e2e::Rect& icon,
                                        std::optional<std::pair<int, int>> at = std::nullopt) {
        auto [x, y] = at.value_or(std::pair{icon.CenterX(), icon.CenterY()});
        EXPECT_TRUE(desktop_->Click(x, y, e2e::kRightButton));
        auto popup = desktop_->WaitForPopupMenu(program.pid());
        EXPECT_TRUE(popup) << "no popup";
        return popup;
    }

    // "終了(X)" from the icon's popup: the icon goes and the process ends with 0, with
    // nothing on standard error (a sanitizer would report there).
    void ExitThroughTheMenu(e2e::Process& program, const e2e::Rect& icon) {
        auto popup = RightClick(program, icon);
        ASSERT_TRUE(popup);
        ASSERT_TRUE(desktop_->ChoosePopupItem(*popup, 0, 1));
        EXPECT_TRUE(desktop_->WaitForNoTrayIcon(program.pid()));
        EXPECT_EQ(program.WaitForExit(), 0);
        EXPECT_EQ(program.Errors(), "");
    }
    void ExitThroughTheMenu() { ExitThroughTheMenu(*program_, icon_); }

    qvtest::TempDir folder_;
    std::string exe_;
    std::unique_ptr<e2e::Desktop> desktop_;
    std::unique_ptr<irsim::Simulator> sim_;
    std::unique_ptr<e2e::Process> program_;
    e2e::Rect icon_;
};

// Without a usewindow the program ends before it opens the display: also where there is none.
TEST_F(QuenvarTest, WithoutUseWindowItEndsAtOnce) {
    ASSERT_TRUE(desktop_->StartTrayHost());
    for (std::optional<std::string> settings :
         {std::optional<std::string>(), std::optional("[init]\nport=3\n" + kTables),
          std::optional("[init]\nUseWindow=0\nport=3\n" + kTables)}) {
        SCOPED_TRACE(settings.value_or("no settings file"));
        std::filesystem::remove(folder_.File("Quenvar.ini"));
        if (settings) WriteSettings(*settings);
        auto program = Launch();
        ASSERT_TRUE(program);
        EXPECT_EQ(program->WaitForExit(), 0);
        EXPECT_EQ(program->Errors(), "");
        auto headless =
            e2e::Process::Start({exe_}, {"DISPLAY", "QT_QPA_PLATFORM=xcb"}, folder_.path());
        ASSERT_TRUE(headless);
        EXPECT_EQ(headless->WaitForExit(), 0);
        EXPECT_EQ(headless->Errors(), "");
    }
    EXPECT_TRUE(sim_->Written().empty());  // the device was never reset
}

// Where no icon can go up the program says why in one line and fails.
TEST_F(QuenvarTest, WithoutATrayHostOrDisplayItSaysWhy) {
    WriteSettings(kReceiving);
    auto program = Launch();
    ASSERT_TRUE(program);
    EXPECT_EQ(program->WaitForExit(), 1);
    EXPECT_EQ(program->Errors(),
              "Quenvar: the tray icon cannot be added: the desktop has no notification area (no "
              "tray host runs on it)\n");

    auto headless = e2e::Process::Start({exe_}, {"DISPLAY", "QT_QPA_PLATFORM=xcb"}, folder_.path());
    ASSERT_TRUE(headless);
    EXPECT_EQ(headless->WaitForExit(), 1);
    EXPECT_EQ(headless->Errors(),
              "Quenvar: the tray icon cannot be added: no display can be opened (DISPLAY is not "
              "set)\n");
    EXPECT_TRUE(sim_->Written().empty());
}

TEST_F(QuenvarTest, AFrameStartsItsCommandAtNormalPriority) {
    ASSERT_NO_FATAL_FAILURE(Start(kReceiving));
    ASSERT_TRUE(sim_->SendFrame(irsim::Variant::NT, kPayload));
    EXPECT_EQ(Started("one"), "0\n");
    // The receiver itself idles: every thread of it at nice 19 but the one of the layer that
    // starts the commands, which keeps the priority they are to get.
    std::vector<int> nice = ThreadNiceValues(program_->pid());
    EXPECT_EQ(std::count_if(nice.begin(), nice.end(), [](int n) { return n != 19; }), 1)
        << ::testing::PrintToString(nice);
    ExitThroughTheMenu();
}

// The item's mnemonic is X: the key alone chooses it.
TEST_F(QuenvarTest, TheExitItemsMnemonicIsX) {
    ASSERT_NO_FATAL_FAILURE(Start(kReceiving));
    ASSERT_TRUE(RightClick(*program_, icon_));
    ASSERT_TRUE(desktop_->Key("x"));
    EXPECT_TRUE(desktop_->WaitForNoTrayIcon(program_->pid()));
    EXPECT_EQ(program_->WaitForExit(), 0);
    EXPECT_EQ(program_->Errors(), "");
}

TEST_F(QuenvarTest, LeftAndDoubleClicksDoNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(kReceiving));
    // A click, then a quick pair of clicks (a double click when the server stamps them close
    // enough together), each apart from the one before by more than the double-click distance.
    ASSERT_TRUE(desktop_->Click(icon_.CenterX(), icon_.y + 2, e2e::kLeftButton));
    ASSERT_TRUE(desktop_->Click(icon_.CenterX(), icon_.y + icon_.height - 3, e2e::kLeftButton, 2));
    // The clicks are handled in order: once the right click's popup is up, they are done with,
    // and they have neither ended the program nor taken its icon, nor kept the popup away.
    auto popup = RightClick(*program_, icon_, std::pair{icon_.x + 2, icon_.CenterY()});
    ASSERT_TRUE(popup);
    EXPECT_TRUE(program_->Running());
    ASSERT_TRUE(desktop_->Key("Escape"));
    ASSERT_TRUE(Eventually([&] { return !desktop_->FindPopupMenu(program_->pid()); }));
    EXPECT_TRUE(desktop_->FindTrayIcon(program_->pid()));
    // It still receives.
    ASSERT_TRUE(sim_->SendFrame(irsim::Variant::NT, kPayload));
    EXPECT_TRUE(Started("one"));
    ExitThroughTheMenu();
}

struct ReaderBoxCase {
    const char* name;
    std::string tables;
    bool sendFrame;
};

void PrintTo(const ReaderBoxCase& c, std::ostream* os) { *os << c.name; }

class ReaderBoxTest : public QuenvarTest, public ::testing::WithParamInterface<ReaderBoxCase> {};

// The reader thread waits in its box while the program ends; the process still ends at once.
TEST_P(ReaderBoxTest, TheMenuEndsTheProgramWhileTheReadersBoxIsOpen) {
    ASSERT_NO_FATAL_FAILURE(Start("[init]\nUseWindow=1\nport=3\n" + GetParam().tables));
    if (GetParam().sendFrame) {
        ASSERT_TRUE(sim_->SendFrame(irsim::Variant::NT, kPayload));
    }
    ASSERT_TRUE(desktop_->WaitForWindow(program_->pid(), "エラー"));
    ExitThroughTheMenu();
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ReaderBoxTest,
    ::testing::Values(
        // Refused tables: the table error, then the reader error.
        ReaderBoxCase{"TableError", "[R0]\nMDif=0\nMDATA00=40BF\n", false},
        // A match whose command line is empty: the launch failure.
        ReaderBoxCase{"LaunchFailure",
                      "UseRC=0\n[R0]\nMDif=0\nMDATA00=40BF\n[R0DATA00]\nDataDif=0\nDATA00=01FE\n",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a port the icon goes up, then the start-up error; once it is closed the program
// stays in the tray and its menu ends it.
TEST_F(QuenvarTest, WithoutAPortTheStartupErrorLeavesTheProgramInTheTray) {
    ASSERT_NO_FATAL_FAILURE(Start("[init]\nUseWindow=1\n" + kTables));
    auto box = desktop_->WaitForWindow(program_->pid(), "エラー");
    ASSERT_TRUE(box);
    ASSERT_TRUE(desktop_->Key("Return", box->id));
    EXPECT_TRUE(program_->Running());
    EXPECT_TRUE(desktop_->FindTrayIcon(program_->pid()));
    ExitThroughTheMenu();
    EXPECT_TRUE(sim_->Written().empty());  // no port was opened
}

// The menu works while the start-up error is open too.
TEST_F(QuenvarTest, TheMenuEndsTheProgramWhileTheStartupErrorIsOpen) {
    ASSERT_NO_FATAL_FAILURE(Start("[init]\nUseWindow=1\n" + kTables));
    ASSERT_TRUE(desktop_->WaitForWindow(program_->pid(), "エラー"));
    ExitThroughTheMenu();
}

// A second copy gets an icon of its own but not the port: it shows the start-up error and
// stays in the tray, while the first goes on receiving.
TEST_F(QuenvarTest, ASecondCopyCannotOpenThePort) {
    ASSERT_NO_FATAL_FAILURE(Start(kReceiving));
    // The first has the port once it has reset the device.
    ASSERT_TRUE(sim_->WaitForWritten(1, kLimit));

    auto second = Launch();
    ASSERT_TRUE(second);
    ASSERT_TRUE(desktop_->WaitForTrayIcon(second->pid()));
    auto box = desktop_->WaitForWindow(second->pid(), "エラー");
    ASSERT_TRUE(box);
    ASSERT_TRUE(desktop_->Key("Return", box->id));
    EXPECT_TRUE(second->Running());

    ASSERT_TRUE(sim_->SendFrame(irsim::Variant::NT, kPayload));
    EXPECT_EQ(Started("one"), "0\n");
    EXPECT_EQ(sim_->Written().size(), 1u);  // the second never reset the device

    // The icons may have moved when the second came.
    auto secondIcon = desktop_->WaitForTrayIcon(second->pid());
    ASSERT_TRUE(secondIcon);
    ExitThroughTheMenu(*second, *secondIcon);
    auto firstIcon = desktop_->WaitForTrayIcon(program_->pid());
    ASSERT_TRUE(firstIcon);
    ExitThroughTheMenu(*program_, *firstIcon);
}

}  // namespace
