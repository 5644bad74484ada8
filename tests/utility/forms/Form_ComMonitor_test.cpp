// The serial monitor window as the utility runs it: its components, opening the port chosen
// in the main window (after ending a running receiver), the lines from a real pseudo-terminal,
// building a code by vote and handing it to an editor.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/win32/serial.h"
#include "platform/win32/toolhelp.h"
#include "tests/support/holder.h"
#include "tests/utility/forms/zolmi_fixture.h"
#include "tools/irsim/irsim.h"

namespace {

using namespace std::chrono_literals;
using zolmitest::IniWithSets;
using Texts = std::vector<AnsiString>;
using Bytes = irsim::Bytes;

// The longest any single wait in these tests may take, for lines reaching the list or for the
// reader to block, before the wait reports failure.
constexpr auto kLimit = 10000ms;
// The texts the monitor shows, compared whole against what the dialog recorder collects:
// kSelectSettings follows a missing main-window choice, kSelectMaker an unbound data editor,
// kTooFewLines fewer than three lines, kSelectDataSet an unbound maker editor, and kReceiverEnded
// an ended receiver.
constexpr const char* kSelectSettings = "Port,Mode,使用Data を選択してください";
constexpr const char* kSelectMaker = "MakerCodeフォームから登録先Makerを選択してください";
constexpr const char* kTooFewLines = "最低でも3個のデータを入力してください";
constexpr const char* kSelectDataSet = "登録Dataから登録先Dataを選択してください";
constexpr const char* kReceiverEnded = "Quenvarを終了します";
// The message box text seen when the port cannot be opened because another process still holds it.
constexpr const char* kOpenError =
    "エラーが発生しました。設定ファイル、Comポートのオープンエラー、通信エラー、"
    "または設定ファイルを直接編集した方は記述にエラーがある可能性もあります";

// Adds a simulated serial device and copies of a holder program to the usual fixture, so the
// monitor reads from a real pseudo-terminal and ends real processes; the tests open the
// simulator's device as COM3.
class MonitorTest : public zolmitest::ZolmiFixture {
protected:
    // Only the receivers these tests start are looked at (own_receivers_only.cpp).
    MonitorTest() { sim = std::make_unique<irsim::Simulator>(dir.path(), 3); }
    // Teardown runs in three steps: first the window, then the receiver copies, then the
    // simulator.
    ~MonitorTest() override {
        // The window closes its reader before the device goes.
        Stop();
        // The copies go before the simulator, since a copy started with holdsPort was handed the
        // simulator's device.
        receivers.clear();
        sim.reset();
    }

    // Valid only between Start and Stop, which create and destroy the global window.
    TComMonitor& M() { return *ComMonitor; }

    // A copy of the holder program running as `name`, holding COM3 when asked to.
    qvtest::RunningCopy& Receiver(const std::string& name, bool holdsPort = false) {
        // The vector holds unique_ptrs, so adding more copies later moves only pointers and the
        // reference returned here stays valid until receivers is cleared.
        receivers.push_back(std::make_unique<qvtest::RunningCopy>(QV_HOLDER, dir.path(), name,
                                                                  holdsPort ? sim->Device() : ""));
        // EXPECT rather than ASSERT, so the function still returns its reference; a copy that
        // never got ready is reported by name.
        EXPECT_TRUE(receivers.back()->Ready()) << name;
        return *receivers.back();
    }

    // Puts lines straight into the list without the reader, which is how the code-building tests
    // feed MakeCode.
    void SetLines(const Texts& lines) { M().ComList->Items()->Assign(lines); }
    // Reads the list through the global, so it works in const context and after M() would be
    // unsafe only once Stop has run.
    Texts Lines() const { return ComMonitor->ComList->Items()->ToVector(); }
    // Lets the lines handed over run until the list has n of them.
    bool WaitForLines(std::size_t n) {
        const auto end = std::chrono::steady_clock::now() + kLimit;
        while (static_cast<std::size_t>(ComMonitor->ComList->Items()->Count()) < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            // The reader hands its lines over through synchronized calls, which run only while
            // this thread services them; a plain sleep here would never see the count grow.
            vcl::CheckSynchronize(10ms);
        }
        return true;
    }
    // A frame as the NT reader takes it, once the reader waits for it.
    bool Frame(const Bytes& payload) {
        // Each frame goes out only once the simulator has counted one more blocked wait than at
        // the previous send, so the reader is waiting for it and two frames never merge into one
        // read.
        if (!sim->WaitForWaitsBlocked(waitsAtSend + 1, kLimit)) return false;
        waitsAtSend = sim->WaitsBlocked();
        // The payload is sent behind one zero byte: {0x40, 0xBF, 0x12, 0xED, 0x01} goes out as six
        // bytes and shows up in the list as "40BF12ED01", the leading zero not written.
        Bytes frame(payload.size() + 1, 0x00);
        std::copy(payload.begin(), payload.end(), frame.begin() + 1);
        return sim->Send(frame);
    }

    std::unique_ptr<irsim::Simulator> sim;
    std::vector<std::unique_ptr<qvtest::RunningCopy>> receivers;
    // Starts at zero for a fresh simulator; a test that restarts the window on the same simulator
    // resets it to the current count first.
    std::uint64_t waitsAtSend = 0;
};

// ---- the window

struct Part {
    // The expected state of one component, listed in Components order.
    const char* name;
    int left, top, width, height;
    // Checked only on windowed controls, so the value for Label10 is never compared.
    int tabOrder;  // -1: none
    const char* text;
    // An empty hint also means ShowHint must be off.
    const char* hint;
};

TEST_F(MonitorTest, EveryComponentHasItsPlaceTextHintAndOrder) {
    // Started with no settings, so the layout checked here is the window's own.
    Start(std::nullopt);
    TComMonitor& m = M();
    EXPECT_EQ(m.Caption(), "ComMonitor");
    EXPECT_EQ((std::vector<int>{m.Left(), m.Top(), m.Width(), m.Height()}),
              (std::vector<int>{242, 18, 353, 233}));
    EXPECT_EQ(m.Font(), TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET));
    EXPECT_EQ(m.Color(), clBtnFace);
    EXPECT_TRUE(m.Visible());

    // In the order of their declaration.
    const Part parts[] = {
        {"AutoScan", 4, 38, 73, 51, 0, "自動認識", "自動認識するCodeの種類を選択します"},
        {"Button21", 4, 5, 33, 25, 1, "Open", ""},
        {"Button15", 4, 128, 73, 25, 2, "Listクリア", ""},
        {"Button22", 44, 5, 33, 25, 3, "Close", ""},
        {"ComList", 84, 5, 253, 148, 4, "", ""},
        {"ComEdit", 84, 160, 253, 20, 5, "", ""},
        {"Button10", 4, 160, 73, 20, 6, "Dataへ追加",
         "選択しているCodeListに上記のCodeを追加します"},
        {"Label10", 4, 184, 27, 12, -1, "Label", ""},
        {"Button2", 4, 96, 73, 25, 7, "Code作成", "ListからCodeを作成します"},
        {"LabelEditor", 38, 184, 299, 20, 8, "", ""},
    };
    // The count is checked first, so indexing parts by i below cannot run past the table.
    ASSERT_EQ(m.ComponentCount(), static_cast<int>(std::size(parts)));
    for (int i = 0; i < m.ComponentCount(); ++i) {
        const Part& p = parts[i];
        SCOPED_TRACE(p.name);
        auto* c = dynamic_cast<TControl*>(m.Components(i));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Name(), p.name);
        EXPECT_EQ(c->Parent(), &m);
        EXPECT_EQ((std::vector<int>{c->Left(), c->Top(), c->Width(), c->Height()}),
                  (std::vector<int>{p.left, p.top, p.width, p.height}));
        EXPECT_EQ(c->Caption(), p.text);
        EXPECT_EQ(c->Hint(), p.hint);
        // ShowHint is on exactly when the hint is non-empty.
        EXPECT_EQ(c->ShowHint(), *p.hint != 0);
        // Only windowed controls have a tab order; the cast fails for Label10 and skips the check.
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            EXPECT_EQ(w->TabOrder(), p.tabOrder);
        }
    }
    EXPECT_EQ(m.AutoScan->Items()->ToVector(), (Texts{"Maker", "Data"}));
    // Index 0 is maker mode, 1 data mode, as the vote cases use them.
    EXPECT_EQ(m.AutoScan->ItemIndex(), 0);

    // The list and the edit share the face and size; the list's font alone also carries fixed
    // pitch and the Shift-JIS charset.
    TFont fixed("ＭＳ ゴシック", -12, SHIFTJIS_CHARSET);
    fixed.Pitch = fpFixed;
    EXPECT_EQ(m.ComList->Font(), fixed);
    EXPECT_EQ(m.ComList->ItemHeight(), 12);
    EXPECT_EQ(m.ComEdit->Font(), TFont("ＭＳ ゴシック", -12));
    // Sixteen characters allow a longer typed code than MakeCode ever writes: its longest result
    // is fourteen characters.
    EXPECT_EQ(m.ComEdit->MaxLength(), 16);
    EXPECT_EQ(m.ComEdit->ImeMode(), imDisable);
    EXPECT_EQ(m.Label10->Color(), clCaptionText);
    EXPECT_EQ(m.LabelEditor->Font(), m.Font());

    // Empty and closed at the start.
    EXPECT_EQ(m.ComList->Items()->Count(), 0);
    EXPECT_EQ(m.ComEdit->Text(), "");
    EXPECT_EQ(m.LabelEditor->Text(), "");
    // No port, no reader thread until Open; the reader writes into the monitor's own list.
    EXPECT_EQ(m.PortReader.PortHandle, nullptr);
    EXPECT_EQ(m.PortReader.ThreadHandle, nullptr);
    // 15 under the default platform; the next test shows 5 under the other one.
    EXPECT_EQ(m.PortReader.PlatformLevel, 15);
    EXPECT_EQ(m.PortReader.ComList, m.ComList);
    EXPECT_EQ(m.MakerCode, "");
}

TEST_F(MonitorTest, OnTheOtherPlatformTheReaderReadsItsWay) {
    // Overridden before Start, so the monitor is created under the other platform.
    win32::OverrideVersionPlatform(VER_PLATFORM_WIN32_WINDOWS);
    Start(IniWithSets(1));
    EXPECT_EQ(M().PortReader.PlatformLevel, 5);
}

TEST_F(MonitorTest, TheButtonsDoWhatTheySay) {
    Start(IniWithSets(1));
    TComMonitor& m = M();
    // "Open": the port opens and frames come in.
    m.Button21->InputClick();
    // ASSERT, since the frames below would time out with no reader.
    ASSERT_NE(m.PortReader.PortHandle, nullptr);
    ASSERT_TRUE(Frame({0x40, 0xBF, 0x12, 0xED, 0x01}));
    ASSERT_TRUE(Frame({0x40, 0xBF, 0x12, 0xED, 0x02}));
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_EQ(Lines(), (Texts{"40BF12ED01", "40BF12ED02"}));
    // The reader selects each line as it arrives, so index 1 is the last of two.
    EXPECT_EQ(m.ComList->ItemIndex(), 1);

    // "Listクリア" keeps the port open.
    m.Button15->InputClick();
    EXPECT_EQ(Lines(), Texts{});
    // One new line after the clear proves the reader kept running.
    ASSERT_TRUE(Frame({0x11, 0x22, 0x33, 0x44, 0x55}));
    ASSERT_TRUE(WaitForLines(1));

    // "Close" frees the port.
    m.Button22->InputClick();
    EXPECT_EQ(m.PortReader.PortHandle, nullptr);
    // Opened with share mode 0, which succeeds only if no other handle to the port remains.
    HANDLE port =
        CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(port, INVALID_HANDLE_VALUE);
    CloseHandle(port);

    // "Code作成" builds from the list.
    SetLines({"0A1B2C3D4E", "0A1B2C3D4E", "0A1B2C3D4F"});
    m.Button2->InputClick();
    // Two of three lines agree on every digit, so their code wins and the differing last digit is
    // outvoted.
    EXPECT_EQ(m.ComEdit->Text(), "0A1B2C3D4E");
    EXPECT_EQ(dialogs.Messages(), Texts{});
    // No message and no box: three lines in maker mode meet every precondition.
    EXPECT_EQ(boxes.Count(), 0u);
}

// ---- building a code

struct VoteCase {
    const char* name;
    // Chosen in AutoScan before each case.
    int scan;  // 0 maker, 1 data
    const char* makerCode;
    Texts lines;
    const char* code;
};

// A digit is taken when at least floor(2n/3) of n lines agree: 2 of 3, 2 of 4, 3 of 5, 4 of 7. On
// a tie the smaller digit wins. Maker mode stops at the first undecided position, while data mode
// writes a dot there and goes on. Data mode starts after the length of MakerCode. Results are at
// most fourteen characters and padded with a dot to even length, so "A1B" becomes "A1B." and
// thirteen data digits after "40B" gain a dot.
TEST_F(MonitorTest, MakeCodeTakesEachDigitThatTwoThirdsOfTheLinesAgreeOn) {
    Start(IniWithSets(1));
    const Texts sixteen(3, "0123456789ABCDEF");
    const VoteCase cases[] = {
        {"one line differs at the end",
         0,
         "",
         {"0A1B2C3D4E", "0A1B2C3D4E", "0A1B2C3D4F"},
         "0A1B2C3D4E"},
        {"maker: no agreement stops, odd length padded", 0, "", {"A1B2", "A1B3", "A1B4"}, "A1B."},
        {"data: no agreement gives a dot", 1, "", {"A1B2", "A1B3", "A1B4"}, "A1B."},
        {"data after the maker code", 1, "40BF", {"40BF12ED", "40BF13EC", "40BF12ED"}, "12ED"},
        {"data, first digit undecided", 1, "40BF", {"40BF12ED", "40BF93EC", "40BF52ED"}, ".2ED"},
        {"four lines: threshold 2, the smaller digit wins", 0, "", {"12", "12", "13", "13"}, "12"},
        {"short lines vote nowhere beyond their end", 0, "", {"A1B2", "A1B2", "A1B2C3"}, "A1B2"},
        {"a fourth line lifts the tail", 0, "", {"A1B2", "A1B2", "A1B2C3", "A1B2C3"}, "A1B2C3"},
        {"maker: at most 14 digits", 0, "", sixteen, "0123456789ABCD"},
        {"data: from the end of a 4-digit maker code", 1, "40BF", sixteen, "456789ABCDEF"},
        {"data: from the end of a 3-digit maker code", 1, "40B", sixteen, "3456789ABCDEF."},
        {"maker: no agreement at all leaves it empty", 0, "", {"10", "20", "30"}, ""},
        {"five lines need three votes", 0, "", {"AA", "AA", "AB", "AB", "AC"}, "A."},
        {"seven lines need four votes", 0, "", {"F1", "F1", "F1", "F1", "F2", "F2", "F2"}, "F1"},
        {"data: a maker code as long as the lines", 1, "0123456789ABCDEF", sixteen, ""},
    };
    for (const VoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        M().AutoScan->SetItemIndex(c.scan);
        M().MakerCode = c.makerCode;
        // Data mode refuses to build unless the data editor is enabled, so every case enables it.
        DataCodeForm->SetEnabled(true);
        // A text MakeCode never produces, so an empty result shows as a replacement, not as a
        // skipped call.
        M().ComEdit->SetText("typed");
        SetLines(c.lines);
        M().MakeCode();
        EXPECT_EQ(M().ComEdit->Text(), c.code);
        // Building never changes the list it reads.
        EXPECT_EQ(Lines(), c.lines);
    }
    EXPECT_EQ(dialogs.Messages(), Texts{});
}

// Data mode checks the editor before counting lines: the last case has no lines yet shows
// kSelectMaker.
TEST_F(MonitorTest, MakeCodeRefusesTooFewLinesOrAMissingMaker) {
    Start(IniWithSets(1));
    struct Refusal {
        const char* name;
        int scan;
        bool dataEditorBound;
        Texts lines;
        const char* message;
    };
    const Refusal cases[] = {
        {"two lines, maker", 0, false, {"A1B2", "A1B2"}, kTooFewLines},
        {"two lines, data", 1, true, {"A1B2", "A1B2"}, kTooFewLines},
        {"no lines", 0, false, {}, kTooFewLines},
        {"data editor not bound", 1, false, {"A1B2", "A1B2", "A1B2"}, kSelectMaker},
        {"data editor not bound, few lines", 1, false, {}, kSelectMaker},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        M().AutoScan->SetItemIndex(c.scan);
        DataCodeForm->SetEnabled(c.dataEditorBound);
        M().ComEdit->SetText("40BF");
        SetLines(c.lines);
        M().Button2->InputClick();
        EXPECT_EQ(dialogs.Messages(), Texts{c.message});
        // A refusal leaves the edit as typed.
        EXPECT_EQ(M().ComEdit->Text(), "40BF");
    }
}

// ---- handing a code to an editor

TEST_F(MonitorTest, AddingNeedsTheTargetEditorBound) {
    // The main window's data list has no selection yet at this point.
    Start(IniWithSets(1));
    M().ComEdit->SetText("40BF12ED");
    M().LabelEditor->SetText("Power");
    // No data set chosen yet: the maker editor is not bound.
    M().AutoScan->SetItemIndex(0);
    M().Button10->InputClick();
    // A set chosen, no maker row yet: the data editor is not bound.
    Vantrelix->RCDataList->InputSelect(0);
    M().AutoScan->SetItemIndex(1);
    M().Button10->InputClick();
    // One message per refused click, in click order.
    EXPECT_EQ(dialogs.Messages(), (Texts{kSelectDataSet, kSelectMaker}));
    // Nothing was added; neither field is cleared.
    EXPECT_EQ(MakerCodeForm->DataGrid->RowCount(), 2);
    EXPECT_EQ(M().ComEdit->Text(), "40BF12ED");
    EXPECT_EQ(M().LabelEditor->Text(), "Power");
}

// The texts of a row of an editor's grid: its Label and Code.
std::pair<AnsiString, AnsiString> RowOf(TCodeEditorForm& editor, int row) {
    // ColumnIndex maps a field to its grid column, so the helper finds Label and Code wherever the
    // editor placed them.
    auto column = [&](int field) { return editor.ColumnIndex[static_cast<std::size_t>(field)]; };
    return {editor.DataGrid->Cells(column(TCodeEditorForm::kLabelField), row),
            editor.DataGrid->Cells(column(TCodeEditorForm::kCodeField), row)};
}

TEST_F(MonitorTest, AddedCodesBecomeRowsOfTheEditorTheMonitorPointsAt) {
    Start(IniWithSets(1));
    // Set 0 in the maker editor: its one maker row "A0".
    Vantrelix->RCDataList->InputSelect(0);
    ASSERT_TRUE(MakerCodeForm->Enabled());
    // Row 0 is the header; the existing maker row is row 1.
    ASSERT_EQ(RowOf(*MakerCodeForm, 1), (std::pair<AnsiString, AnsiString>{"set 0", "A0"}));

    // Maker mode: the code and the label as they stand, an empty code included.
    M().AutoScan->SetItemIndex(0);
    M().LabelEditor->SetText("TV");
    M().ComEdit->SetText("40BF12ED");
    // Each click appends one row after the last, here rows 2 and 3.
    M().Button10->InputClick();
    M().LabelEditor->SetText("");
    M().ComEdit->SetText("");
    M().Button10->InputClick();
    EXPECT_EQ(RowOf(*MakerCodeForm, 2), (std::pair<AnsiString, AnsiString>{"TV", "40BF12ED"}));
    // The empty label and code still make a row, so adding does not check for empty text.
    EXPECT_EQ(RowOf(*MakerCodeForm, 3).first, "");
    EXPECT_EQ(dialogs.Messages(), Texts{});

    // The maker row selected: the monitor keeps its code, the data editor shows its table.
    MakerCodeForm->SelectRow(2);
    // Selecting a maker row copies its code into the monitor, which data mode then skips.
    EXPECT_EQ(M().MakerCode, "40BF12ED");
    ASSERT_TRUE(DataCodeForm->Enabled());

    // Data mode: the code built after the maker code goes to the data editor, whose
    // placeholder row takes it.
    M().AutoScan->SetItemIndex(1);
    SetLines({"40BF12ED01FE", "40BF12ED01FE", "40BF12ED02FD"});
    M().Button2->InputClick();
    // MakerCode "40BF12ED" has eight digits, so voting starts at digit eight: "01FE" appears in
    // two of three lines, giving "01FE".
    EXPECT_EQ(M().ComEdit->Text(), "01FE");
    M().LabelEditor->SetText("Power");
    M().Button10->InputClick();
    // The data editor's placeholder row 1 is filled instead of a new row being appended.
    EXPECT_EQ(RowOf(*DataCodeForm, 1), (std::pair<AnsiString, AnsiString>{"Power", "01FE"}));
    EXPECT_EQ(dialogs.Messages(), Texts{});
}

// ---- opening the port

struct Selection {
    const char* name;
    DWORD platform;
    // Indices into the main window's combo boxes, set before each call.
    int port, timeOut, running, useRC;  // entries chosen; -1 none
    bool opens;
};

TEST_F(MonitorTest, StartMonitorChecksTheMainWindowsChoicesFirst) {
    const Selection cases[] = {
        {"all chosen", VER_PLATFORM_WIN32_NT, 2, 0, 0, 0, true},
        {"no port", VER_PLATFORM_WIN32_NT, -1, 0, 0, 0, false},
        {"no time-out mode", VER_PLATFORM_WIN32_NT, 2, -1, 0, 0, false},
        {"no running mode on NT", VER_PLATFORM_WIN32_NT, 2, 0, -1, 0, false},
        {"no running mode elsewhere", VER_PLATFORM_WIN32_WINDOWS, 2, 0, -1, 0, true},
        {"no data set", VER_PLATFORM_WIN32_NT, 2, 0, 0, -1, false},
        // Sets A to F are read as the main window reads them.
        {"data set A", VER_PLATFORM_WIN32_NT, 2, 1, 0, 10, true},
        {"data set F", VER_PLATFORM_WIN32_NT, 2, 0, 1, 15, true},
    };
    for (const Selection& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets its own application and window, so the platform override applies at
        // creation.
        vcl::ApplicationScope run;
        win32::OverrideVersionPlatform(c.platform);
        // Sixteen sets, so the data-set entry can reach index 15.
        Start(IniWithSets(16));
        dialogs.Clear();
        boxes.Clear();
        Vantrelix->ComPortComboBox->SetItemIndex(c.port);
        Vantrelix->TimeOutModeComboBox->SetItemIndex(c.timeOut);
        Vantrelix->RunningModeComboBox->SetItemIndex(c.running);
        Vantrelix->UseRCComboBox->SetItemIndex(c.useRC);
        SetLines({"0102030405"});
        // The receiver holds the port, so the monitor can open it only after ending it.
        auto& receiver = Receiver("Quenvar.exe", true);

        const int result = M().StartMonitor();
        // The receiver is ended first, whatever follows.
        EXPECT_TRUE(receiver.Ended());
        if (c.opens) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(dialogs.Messages(), Texts{kReceiverEnded});
            // A successful open clears the list.
            EXPECT_EQ(Lines(), Texts{});
            EXPECT_NE(M().PortReader.PortHandle, nullptr);
            // The chosen time-out mode is the one set on the line.
            COMMTIMEOUTS t{};
            GetCommTimeouts(M().PortReader.PortHandle, &t);
            // Time-out mode 0 sets an interval time-out of 11; mode 1 sets none.
            EXPECT_EQ(t.ReadIntervalTimeout, c.timeOut == 0 ? 11u : 0u);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(dialogs.Messages(), (Texts{kReceiverEnded, kSelectSettings}));
            // A refused open returns -1 and keeps the list as it was.
            EXPECT_EQ(Lines(), Texts{"0102030405"});
            EXPECT_EQ(M().PortReader.PortHandle, nullptr);
        }
        EXPECT_EQ(boxes.Count(), 0u);
        // Closes this round's window and ends leftover copies before the next round starts
        // another.
        Stop();
        receivers.clear();
    }
    // The override outlives the rounds, so the default platform is restored here.
    win32::OverrideVersionPlatform(std::nullopt);
}

TEST_F(MonitorTest, OpenWhileOpenOnlyEndsANewReceiverAndClearsTheList) {
    Start(IniWithSets(1));
    ASSERT_EQ(M().StartMonitor(), 0);
    HANDLE port = M().PortReader.PortHandle;
    ASSERT_TRUE(Frame({1, 2, 3, 4, 5}));
    ASSERT_TRUE(WaitForLines(1));
    auto& receiver = Receiver("Quenvar.exe");
    M().Button21->InputClick();
    EXPECT_TRUE(receiver.Ended());
    EXPECT_EQ(dialogs.Messages(), Texts{kReceiverEnded});
    EXPECT_EQ(Lines(), Texts{});
    // The same handle: an open port is not reopened, only the list is cleared and a new receiver
    // ended.
    EXPECT_EQ(M().PortReader.PortHandle, port);
    // Still reading.
    ASSERT_TRUE(Frame({6, 7, 8, 9, 10}));
    ASSERT_TRUE(WaitForLines(1));
    // The list holds only the frame read after the clear.
    EXPECT_EQ(Lines(), Texts{"060708090A"});
}

TEST_F(MonitorTest, TheHiddenRestartClearsAndOpensOnlyWhenClosed) {
    Start(IniWithSets(1));
    TComMonitor& m = M();
    SetLines({"0102030405"});
    auto& first = Receiver("Quenvar.exe");
    // Called directly with no sender, like a click on a button that is not among the window's
    // components.
    m.Button1Click(nullptr);
    EXPECT_TRUE(first.Ended());
    EXPECT_NE(m.PortReader.PortHandle, nullptr);
    // The first call both clears and opens, after ending the receiver.
    EXPECT_EQ(Lines(), Texts{});

    // Open already: the list is cleared and nothing else happens.
    dialogs.Clear();
    ASSERT_TRUE(Frame({1, 2, 3, 4, 5}));
    ASSERT_TRUE(WaitForLines(1));
    auto& second = Receiver("Quenvar.exe");
    m.Button1Click(nullptr);
    EXPECT_EQ(Lines(), Texts{});
    // With the port open the call neither looks for a receiver nor shows a message.
    EXPECT_TRUE(second.Running());
    EXPECT_EQ(dialogs.Messages(), Texts{});
}

// ---- ending the receiver

struct ReceiverCase {
    const char* name;
    std::vector<std::string> running;
    int ended;  // which one ends: -1 none
};

// A process matches when its name ends in the receiver's name, case ignored; one call ends at most
// one process and shows kReceiverEnded only when one ended.
TEST_F(MonitorTest, TerminateReceiverEndsTheFirstProgramNamedLikeTheReceiver) {
    Start(IniWithSets(1));
    const ReceiverCase cases[] = {
        {"none running", {}, -1},
        {"the receiver", {"Quenvar.exe"}, 0},
        {"upper case", {"QUENVAR.EXE"}, 0},
        {"a longer name ending alike", {"MyQuenvar.exe"}, 0},
        {"names that do not end alike", {"Quenvar.ex", "uenvar.exe", "Quenvar.exe.old"}, -1},
        {"among others", {"Zolmi.EXE", "quenvar.EXE"}, 1},
    };
    for (const ReceiverCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        std::vector<qvtest::RunningCopy*> copies;
        // Pointers, since the references from Receiver stay valid until receivers is cleared at
        // the end of the case.
        for (const auto& name : c.running) copies.push_back(&Receiver(name));
        M().TerminateReceiver();
        for (std::size_t i = 0; i < copies.size(); ++i) {
            if (static_cast<int>(i) == c.ended)
                EXPECT_TRUE(copies[i]->Ended()) << c.running[i];
            else
                EXPECT_TRUE(copies[i]->Running()) << c.running[i];
        }
        EXPECT_EQ(dialogs.Messages(), c.ended >= 0 ? Texts{kReceiverEnded} : Texts{});
        // Ends the copies left running before the next case.
        receivers.clear();
    }
}

TEST_F(MonitorTest, OfTwoReceiversOnlyTheFirstEnds) {
    Start(IniWithSets(1));
    auto& a = Receiver("Quenvar.exe");
    auto& b = Receiver("MyQuenvar.exe");
    M().TerminateReceiver();
    // The snapshot lists processes by number; the first one found ends.
    auto& first = a.Pid() < b.Pid() ? a : b;
    auto& second = a.Pid() < b.Pid() ? b : a;
    EXPECT_TRUE(first.Ended());
    EXPECT_TRUE(second.Running());
    EXPECT_EQ(dialogs.Messages(), Texts{kReceiverEnded});
    // The next call finds the other.
    M().TerminateReceiver();
    EXPECT_TRUE(second.Ended());
}

TEST_F(MonitorTest, AReceiverThatCannotBeEndedLeavesThePortHeld) {
    // Two users are needed for the monitor to lack the right to end the receiver.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: runs as root only";
    Start(IniWithSets(1));
    auto& receiver = Receiver("Quenvar.exe", true);
    // The port is one an ordinary user may open, were it not held.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    // Made world-readable and writable, so only the receiver's hold can keep the monitor out.
    std::filesystem::permissions(sim->Device(), std::filesystem::perms(0666));
    // The monitor as an ordinary user, the receiver as root.
    int result = qvtest::RunInChild(
        [this] {
            dialogs.Clear();
            boxes.Clear();
            // The child can report only a number, so each check returns its own code.
            if (M().StartMonitor() != -1) return 1;
            // kReceiverEnded is shown even though the receiver keeps running.
            if (dialogs.Messages() != Texts{kReceiverEnded}) return 2;
            if (boxes.Texts() != std::vector<std::string>{kOpenError}) return 3;
            // The failed open leaves neither port nor thread handle behind.
            if (M().PortReader.PortHandle || M().PortReader.ThreadHandle) return 4;
            return 0;
        },
        true);
    EXPECT_EQ(result, 0);
    // Checked in the parent after the child returned.
    EXPECT_TRUE(receiver.Running());
}

// ---- lines and the window's end

TEST_F(MonitorTest, CapturedFramesBuildTheCode) {
    Start(IniWithSets(1));
    ASSERT_EQ(M().StartMonitor(), 0);
    // Seven bytes each give fourteen digits, the maker-mode maximum, and all three lines agree.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame({0x40, 0xBF, 0x12, 0xED, 0x5A, 0xA5, 0x0F}));
    ASSERT_TRUE(WaitForLines(3));
    M().Button2->InputClick();
    EXPECT_EQ(M().ComEdit->Text(), "40BF12ED5AA50F");
}

TEST_F(MonitorTest, DestroyingTheWindowWhileFramesComeClosesItsReaderFirst) {
    // Rounds send one to five frames, so Stop lands at different points of delivery.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        vcl::ApplicationScope run;
        Start(IniWithSets(1));
        // The simulator outlives the rounds, so Frame counts blocked waits from the present total.
        waitsAtSend = sim->WaitsBlocked();
        ASSERT_EQ(M().StartMonitor(), 0);
        HANDLE thread = nullptr;
        // A copy of the thread handle, still usable after the monitor closes its own, so the test
        // can wait for the thread to end.
        DuplicateHandle(GetCurrentProcess(), M().PortReader.ThreadHandle, GetCurrentProcess(),
                        &thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
        for (int i = 0; i <= round; ++i) ASSERT_TRUE(Frame({0x31, 0x32, 0x33, 0x34, 0x35}));
        // Lines may still be on their way to the list when it goes.
        Stop();
        // The reader thread must end within ten seconds of the window going.
        EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
        CloseHandle(thread);
        // Runs any handovers the reader queued before it ended, now with the window gone.
        vcl::CheckSynchronize();
        HANDLE port = CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        // The port is free again after each round.
        EXPECT_NE(port, INVALID_HANDLE_VALUE);
        CloseHandle(port);
    }
    // No round raised an error box.
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
