// The utility on a real X desktop, started as a user starts it: from a folder without a
// settings file, with its four windows, and a save through its buttons; under a window manager,
// its windows framed without anything beneath the forms, and its standard boxes in Japanese.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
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

// What the program's shown windows hold, by title, as the widget probe wrote it: each window's
// lines of kind ("button", "label", "column") and text.
using Texts = std::vector<std::pair<std::string, std::string>>;
std::map<std::string, Texts> ShownWindows(const std::string& probeFile) {
    std::map<std::string, Texts> shown;
    if (!qvtest::FileExists(probeFile)) return shown;
    std::istringstream in(qvtest::ReadFile(probeFile));
    Texts* window = nullptr;
    for (std::string line; std::getline(in, line);) {
        auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string kind = line.substr(0, tab), text = line.substr(tab + 1);
        if (kind == "window")
            window = &shown[text];
        else if (window)
            window->emplace_back(kind, text);
    }
    return shown;
}

// A button's text as it reads: without its access key's marks ("はい(&Y)" reads "はい").
std::string Reads(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\(&.\)|&)"), "");
}

std::vector<std::string> Of(const Texts& texts, const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& [k, text] : texts)
        if (k == kind) out.push_back(kind == "button" ? Reads(text) : text);
    return out;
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
        ClickIn(main_, left, top, width, height, aside);
    }
    void ClickIn(const e2e::Rect& window, int left, int top, int width, int height, int aside = 0) {
        ASSERT_TRUE(desktop_->Click(window.x + left + width / 2 + aside,
                                    window.y + top + height / 2, e2e::kLeftButton));
    }

    // Clicks the middle of a cell of an editor's grid (at the window's corner; rows 24 high,
    // one-pixel lines, the columns' widths as given).
    void ClickCell(const e2e::Rect& window, const std::vector<int>& widths, int col, int row) {
        int left = 0;
        for (int c = 0; c < col; ++c) left += widths[static_cast<std::size_t>(c)] + 1;
        ClickIn(window, left + 1, row * 25 + 1, widths[static_cast<std::size_t>(col)], 24);
    }

    // Types the text key by key wherever the keyboard goes.
    void Type(const std::string& text) {
        for (char ch : text) {
            ASSERT_TRUE(desktop_->Key(ch == ' ' ? std::string("space") : std::string(1, ch)));
        }
    }

    bool SettingsAre(const std::string& text) {
        return Eventually([&] { return qvtest::ReadFile(folder_.File("Quenvar.ini")) == text; });
    }

    // Starts it with the widget probe, which writes what its windows show to probeFile_.
    std::unique_ptr<e2e::Process> LaunchProbed() {
        return desktop_->Launch(
            {program_}, {"QT_PLUGIN_PATH=" WIDGET_PROBE_DIR, "QT_QPA_GENERIC_PLUGINS=widgetprobe",
                         "WIDGET_PROBE_FILE=" + probeFile_});
    }

    // The texts of the shown window with this title, once the condition holds for them.
    std::optional<Texts> WaitForTexts(const std::string& title,
                                      const std::function<bool(const Texts&)>& condition) {
        std::optional<Texts> texts;
        Eventually([&] {
            auto shown = ShownWindows(probeFile_);
            auto it = shown.find(title);
            texts.reset();
            if (it != shown.end()) texts = it->second;
            return texts && condition(*texts);
        });
        return texts;
    }

    qvtest::TempDir folder_;
    std::string probeFile_ = folder_.File("shown.txt");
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

TEST_F(ZolmiDesktopTest, CodesTypedIntoTheEditorsAreSavedAndShownAgain) {
    auto zolmi = desktop_->Launch({program_});
    ASSERT_TRUE(zolmi);
    main_ = desktop_->WaitForWindow(zolmi->pid(), "Zolmi.EXE")->rect;
    auto makerWindow = desktop_->WaitForWindow(zolmi->pid(), "MakerCode");
    auto dataWindow = desktop_->WaitForWindow(zolmi->pid(), "DataCode");
    ASSERT_TRUE(makerWindow && dataWindow) << zolmi->Errors();
    const e2e::Rect maker = makerWindow->rect, data = dataWindow->rect;
    const std::vector<int> makerColumns{18, 95, 129, 96}, dataColumns{18, 95, 129, 90, 119};

    // A data set ("追加"), in use, shown in the maker editor with its placeholder row.
    Click(81, 77, 57, 25);
    Click(81, 133, 40, 20);
    ASSERT_TRUE(desktop_->Key("Down"));
    Click(81, 21, 57, 12);
    // A maker row ("追加"), its code typed, the row selected.
    ClickIn(maker, 64, 224, 41, 25);
    ClickCell(maker, makerColumns, 2, 2);
    Type("a0");
    ClickCell(maker, makerColumns, 1, 2);
    // In the data editor, the code of its placeholder row and a command line.
    ClickCell(data, dataColumns, 2, 1);
    Type("1f");
    ClickIn(data, 0, 220, 404, 20);
    Type("echo hi");
    // "保存" in the main window.
    Click(3 + 3, 160 + 21, 51, 25);

    const std::string saved =
        "[init]\nport=1\nUseRC=0\nTOmode=0\nRPmode=0\nUseWindow=1\n"
        "[R0]\nMDif=0\nMDATA00L=\nMDATA00=00\nMDATA00O=00\nMDATA01L=\nMDATA01=A0\nMDATA01O=00\n"
        "[R0DATA00]\nDataDif=0\n"
        "[R0DATA01]\nDataDif=0\nDATA00L=\nDATA00O=00\nDATA00=1F\nDATA00S=echo hi\n";
    EXPECT_TRUE(SettingsAre(saved))
        << qvtest::ReadFile(folder_.File("Quenvar.ini")) << zolmi->Errors();

    // "再読込み", the set and the maker row chosen again: the editors show what was read, and a
    // save writes it back unchanged.
    Click(3 + 3, 160 + 50, 51, 25);
    Click(81, 21, 57, 12, 5);
    ClickCell(maker, makerColumns, 1, 2);
    ClickCell(data, dataColumns, 1, 1);
    std::filesystem::remove(folder_.File("Quenvar.ini"));
    Click(3 + 3, 160 + 21, 51, 25, 5);
    EXPECT_TRUE(SettingsAre(saved))
        << qvtest::ReadFile(folder_.File("Quenvar.ini")) << zolmi->Errors();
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

TEST_F(ZolmiDesktopTest, UnderAWindowManagerOnlyTheFormsShowAndTheBoxesSpeakJapanese) {
    ASSERT_TRUE(desktop_->StartWindowManager());
    auto zolmi = LaunchProbed();
    ASSERT_TRUE(zolmi);

    // Each window is its form's area in a frame: a title bar above it, and beneath it no more
    // than the frame's border at its sides.
    const std::pair<const char*, std::pair<int, int>> forms[] = {
        {"Zolmi.EXE", {140, 242}},
        {"MakerCode", {346, 266}},
        {"DataCode", {466, 282}},
        {"ComMonitor", {345, 206}},
    };
    for (const auto& [title, size] : forms) {
        SCOPED_TRACE(title);
        auto window = desktop_->WaitForWindow(zolmi->pid(), title);
        ASSERT_TRUE(window) << zolmi->Errors();
        int above = 0, beside = 0, beneath = 0;
        EXPECT_TRUE(Eventually([&] {
            auto now = desktop_->Refresh(*window);
            if (!now) return false;
            window = now;
            const e2e::Rect& r = now->rect;
            const e2e::Rect& f = now->frame;
            above = r.y - f.y;
            beside = r.x - f.x;
            beneath = f.y + f.height - (r.y + r.height);
            return above > beside && beneath == beside;
        })) << "title bar "
            << above << ", border " << beside << ", beneath the form " << beneath;
        EXPECT_EQ(std::pair(window->rect.width, window->rect.height), size);
    }
    main_ = desktop_->WaitForWindow(zolmi->pid(), "Zolmi.EXE")->rect;

    // The delete question ("削除" with two sets, the first selected) answers in Japanese.
    Click(81, 77, 57, 25);
    Click(81, 77, 57, 25, 10);
    Click(81, 21, 57, 12);
    Click(81, 106, 57, 19);
    auto question = desktop_->WaitForWindow(zolmi->pid(), "エラー");
    ASSERT_TRUE(question) << zolmi->Errors();
    auto box = WaitForTexts("エラー", [](const Texts& t) { return !Of(t, "button").empty(); });
    ASSERT_TRUE(box);
    EXPECT_EQ(Of(*box, "label"), std::vector<std::string>{"削除してもよろしいでしょうか"});
    auto buttons = Of(*box, "button");
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (std::vector<std::string>{"いいえ", "はい"}));
    ASSERT_TRUE(desktop_->Key("Escape", question->id));

    // So does the load dialog ("読み込み"), in every text it shows.
    Click(65 + 5, 160 + 50, 62, 25);
    auto dialog = desktop_->WaitForWindow(zolmi->pid(), "データの読み込み");
    ASSERT_TRUE(dialog) << zolmi->Errors();
    auto texts =
        WaitForTexts("データの読み込み", [](const Texts& t) { return !Of(t, "button").empty(); });
    ASSERT_TRUE(texts);
    auto dialogButtons = Of(*texts, "button");
    std::sort(dialogButtons.begin(), dialogButtons.end());
    EXPECT_EQ(dialogButtons, (std::vector<std::string>{"キャンセル", "開く"}));
    EXPECT_FALSE(Of(*texts, "label").empty());
    for (const auto& [kind, text] : *texts) {
        const bool japanese =
            std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
        EXPECT_TRUE(japanese) << kind << " " << text;
    }
    ASSERT_TRUE(desktop_->Key("Escape", dialog->id));

    // Neither box changed anything, and the program goes on until its main window is closed.
    EXPECT_FALSE(qvtest::FileExists(folder_.File("Quenvar.ini")));
    ASSERT_TRUE(desktop_->Close(desktop_->WaitForWindow(zolmi->pid(), "Zolmi.EXE")->id));
    EXPECT_EQ(zolmi->WaitForExit(), 0) << zolmi->Errors();
}

}  // namespace
