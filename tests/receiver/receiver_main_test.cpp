// The receiver's entry, tray window and start-up on the scripted desktop: no display, the
// message boxes recorded, the infrared receiver simulated on a pseudo-terminal.
#include "receiver/ReceiverMain.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <optional>

#include "platform/win32/menu.h"
#include "platform/win32/serial.h"
#include "platform/win32/shell.h"
#include "platform/win32/shell_script.h"
#include "platform/win32/thread.h"
#include "receiver/ReceiverMessages.h"
#include "receiver/Resources.h"
#include "tests/receiver/receiver_fixture.h"
#include "tools/irsim/irsim.h"

namespace qvtest {
namespace {

using K = win32::SerialEvent::Kind;

constexpr DWORD kLimitMs = 10000;

// Tables and a command for the payload 40 BF 01 FE ...; the init keys come with each test.
const char* kTables =
    "UseRC=0\n[R0]\nMDif=0\nMDATA00=40BF\n[R0DATA00]\nDataDif=0\nDATA00=01FE\nDATA00S=@one\n";

std::string Settings(const std::string& init) { return "[init]\n" + init + kTables; }

const Bytes kPayload{0x40, 0xBF, 0x01, 0xFE, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

const std::vector<win32::MenuItem> kPopupItems{win32::MenuCommand("終了(&X)", kExitCommand)};

// What the program leaves in the process: the window class can be registered only once, so
// each test takes the window and the class away again (on the thread that made the window).
void ForgetTrayWindow() {
    while (HWND hwnd = FindWindowA("Quenvar", nullptr)) {
        NOTIFYICONDATAA nid{};
        nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
        nid.hWnd = hwnd;
        Shell_NotifyIconA(NIM_DELETE, &nid);
        if (!DestroyWindow(hwnd)) break;
    }
    UnregisterClassA("Quenvar", GetModuleHandleA(nullptr));
}

int OwnNice() {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

void ExpectStartupError(const win32::MessageBoxRequest& box) {
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, kStartupErrorMessage);
    EXPECT_FALSE(box.ownCaption);
    EXPECT_EQ(box.caption, "エラー");
    EXPECT_EQ(box.style, MB_OK);
}

class ReceiverMainTest : public ReceiverFixture {
  protected:
    ReceiverMainTest() { RegisterReceiverResources(); }

    ~ReceiverMainTest() override {
        // A program still running is ended the way a user would.
        gate.Open();
        boxes.Release();
        if (program_.valid()) {
            if (program_.wait_for(kLimit) != std::future_status::ready) {
                PostMessageA(FindWindowA("Quenvar", nullptr), WM_CLOSE, 0, 0);
            }
            program_.wait();
        }
        ForgetTrayWindow();
    }

    void UseSimulator() { sim = std::make_unique<irsim::Simulator>(dir.path(), 3); }

    // Runs ReceiverMain on a thread of its own, which stands for the program's main thread.
    void StartProgram() {
        program_ = std::async(std::launch::async, [] {
            int code = ReceiverMain();
            ForgetTrayWindow();
            return code;
        });
    }

    std::optional<int> WaitForExit() {
        if (program_.wait_for(kLimit) != std::future_status::ready) return std::nullopt;
        return program_.get();
    }

    // The program's one tray icon, once it is up.
    std::optional<win32::TrayIcon> WaitForIcon() {
        if (!Eventually([&] { return !shell.Icons().empty(); })) return std::nullopt;
        EXPECT_EQ(shell.Icons().size(), 1u);
        return shell.Icons()[0];
    }

    // A right click on the icon, with "終了(&X)" chosen from the popup.
    void ExitThroughTheMenu(HWND hwnd) {
        shell.Choose(kExitCommand);
        ASSERT_TRUE(shell.Click(hwnd, 0, WM_RBUTTONDOWN));
        EXPECT_EQ(WaitForExit(), 0);
        EXPECT_TRUE(shell.Icons().empty());
        ASSERT_FALSE(shell.Popups().empty());
        EXPECT_EQ(shell.Popups().back().items, kPopupItems);
    }

    bool PortClosed() {
        return Eventually([&] {
            for (const auto& e : sim->Events())
                if (e.kind == K::Closed) return true;
            return false;
        });
    }

    win32::ScriptedShell shell;
    win32::InputIdleGate gate;
    std::unique_ptr<irsim::Simulator> sim;

  private:
    std::future<int> program_;
};

// ---- usewindow ----

struct UseWindowCase {
    const char* name;
    std::optional<std::string> settings;  // nullopt: no settings file
    int expected;
};

void PrintTo(const UseWindowCase& c, std::ostream* os) { *os << c.name; }

class ReadUseWindowTest : public ReceiverMainTest,
                          public ::testing::WithParamInterface<UseWindowCase> {};

TEST_P(ReadUseWindowTest, ReadsTheKeyWhateverItsCase) {
    if (GetParam().settings) WriteSettings(*GetParam().settings);
    EXPECT_EQ(ReadUseWindow(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ReadUseWindowTest,
                         ::testing::Values(UseWindowCase{"NoFile", std::nullopt, 0},
                                           UseWindowCase{"NoKey", "[init]\nport=3\n", 0},
                                           UseWindowCase{"OtherSection", "[R0]\nUseWindow=1\n", 0},
                                           UseWindowCase{"Zero", "[init]\nUseWindow=0\n", 0},
                                           UseWindowCase{"One", "[init]\nUseWindow=1\n", 1},
                                           UseWindowCase{"Two", "[init]\nUseWindow=2\n", 2},
                                           UseWindowCase{"MinusOne", "[init]\nUseWindow=-1\n", -1},
                                           UseWindowCase{"OtherCase", "[INIT]\nUSEWINDOW=3\n", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiverMainTest, WithoutASettingsPathUseWindowIsZero) {
    WriteSettings("[init]\nUseWindow=1\n");
    win32::OverrideModuleFileName("abc");  // no tail to replace
    EXPECT_EQ(ReadUseWindow(), 0);
}

// Even with a port and tables that would work, nothing starts.
TEST_F(ReceiverMainTest, UseWindowZeroOrAbsentEndsAtOnceSilently) {
    UseSimulator();
    for (std::optional<std::string> settings :
         {std::optional<std::string>(), std::optional(Settings("port=3\n")),
          std::optional(Settings("UseWindow=0\nport=3\n"))}) {
        SCOPED_TRACE(settings.value_or("no settings file"));
        std::filesystem::remove(IniPath());
        if (settings) WriteSettings(*settings);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ReceiverMain(), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(FindWindowA("Quenvar", nullptr), nullptr);
        EXPECT_TRUE(shell.Icons().empty());
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_TRUE(sim->Events().empty());  // the port was never opened
    }
}

// ---- the tray window ----

TEST_F(ReceiverMainTest, TheTrayWindowCarriesTheMenuAndTheIcon) {
    EXPECT_EQ(CreateTrayWindow(0), 0);
    EXPECT_EQ(FindWindowA("Quenvar", nullptr), nullptr);

    ::testing::internal::CaptureStderr();
    EXPECT_NE(CreateTrayWindow(1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    HWND hwnd = FindWindowA("quenvar", nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(win32::DescribeMenu(GetMenu(hwnd)),
              (std::vector<win32::MenuItem>{win32::MenuPopup("ファイル(&F)", kPopupItems)}));
    ASSERT_EQ(shell.Icons().size(), 1u);
    win32::TrayIcon icon = shell.Icons()[0];
    EXPECT_EQ(icon.window, hwnd);
    EXPECT_EQ(icon.id, 0u);
    EXPECT_TRUE(icon.applicationIcon);
    EXPECT_EQ(icon.tip, "");
    // Idle from the moment the window exists: the process and this thread.
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), IDLE_PRIORITY_CLASS);
    EXPECT_EQ(OwnNice(), 19);
    // Its clicks come back as WM_USER: a right click opens the popup.
    shell.SetCursorPos(12, 34);
    ASSERT_TRUE(shell.Click(hwnd, 0, WM_RBUTTONDOWN));
    MSG msg;
    ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, WM_USER);
    DispatchMessageA(&msg);
    ASSERT_EQ(shell.Popups().size(), 1u);
    EXPECT_EQ(shell.Popups()[0].x, 12);
    EXPECT_EQ(shell.Popups()[0].y, 34);
}

// Before the icon is up there is no box to tell a failure in: one line on standard error, and
// an exit code that says the program did not run.
TEST_F(ReceiverMainTest, WithoutATrayTheProgramTellsWhyAndFails) {
    UseSimulator();
    WriteSettings(Settings("UseWindow=1\nport=3\n"));
    shell.SetTrayAvailable(false);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReceiverMain(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Quenvar: the tray icon cannot be added: the desktop has no notification area\n");
    EXPECT_TRUE(shell.Icons().empty());
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(sim->Events().empty());
}

TEST_F(ReceiverMainTest, AWindowClassThatCannotBeRegisteredIsReported) {
    WriteSettings(Settings("UseWindow=1\nport=3\n"));
    WNDCLASSA taken{};
    taken.lpfnWndProc = DefWindowProcA;
    taken.lpszClassName = "QUENVAR";
    ASSERT_NE(RegisterClassA(&taken), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReceiverMain(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Quenvar: the window class cannot be registered\n");
    EXPECT_TRUE(shell.Icons().empty());
    EXPECT_EQ(boxes.Count(), 0u);
}

// ---- the window procedure ----

// A window of the receiver's procedure with the menu and icon, as the start-up makes it.
class WndProcTest : public ReceiverMainTest {
  protected:
    WndProcTest() {
        static int counter = 0;
        className_ = "WndProcTest" + std::to_string(++counter);
        WNDCLASSA wc{};
        wc.lpfnWndProc = WndProc;
        wc.lpszClassName = className_.c_str();
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, className_.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr,
                               LoadMenuA(GetModuleHandleA(nullptr), "TASKBAR_MENU1"),
                               GetModuleHandleA(nullptr), nullptr);
        menu = GetMenu(hwnd);
        NOTIFYICONDATAA nid{};
        nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
        nid.hWnd = hwnd;
        nid.uFlags = NIF_MESSAGE | NIF_ICON;
        nid.uCallbackMessage = WM_USER;
        nid.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        Shell_NotifyIconA(NIM_ADD, &nid);
    }

    ~WndProcTest() override {
        NOTIFYICONDATAA nid{};
        nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
        nid.hWnd = hwnd;
        Shell_NotifyIconA(NIM_DELETE, &nid);
        DestroyWindow(hwnd);
        UnregisterClassA(className_.c_str(), nullptr);
    }

    // Every message queued now, each dispatched.
    std::vector<MSG> Drain() {
        PostMessageA(nullptr, WM_NULL, 0, 0);
        std::vector<MSG> taken;
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (msg.hwnd == nullptr && msg.message == WM_NULL) break;
            taken.push_back(msg);
            DispatchMessageA(&msg);
        }
        return taken;
    }

    // The window is as it was: menu and icon up, no popup shown.
    void ExpectUntouched() {
        EXPECT_TRUE(IsMenu(menu));
        EXPECT_EQ(shell.Icons().size(), 1u);
        EXPECT_TRUE(shell.Popups().empty());
        EXPECT_TRUE(IsWindow(hwnd));
    }

    // WM_CLOSE comes: the menu and the icon go, the window stays, and the loop ends with 0.
    void ExpectClosed() {
        // A message may lead to the close through others that it posts: round by round, until
        // the icon is gone or a round takes nothing.
        for (std::vector<MSG> taken{MSG{}}; !taken.empty() && !shell.Icons().empty();)
            taken = Drain();
        ASSERT_TRUE(shell.Icons().empty());
        EXPECT_FALSE(IsMenu(menu));
        EXPECT_TRUE(IsWindow(hwnd));
        MSG msg;
        BOOL got;
        while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) DispatchMessageA(&msg);
        EXPECT_EQ(got, FALSE);
        EXPECT_EQ(msg.message, WM_QUIT);
        EXPECT_EQ(msg.wParam, 0u);
    }

    std::string className_;
    HWND hwnd = nullptr;
    HMENU menu = nullptr;
};

TEST_F(WndProcTest, CloseTakesDownTheMenuAndTheIconAndEndsTheLoop) {
    ASSERT_EQ(shell.Icons().size(), 1u);
    EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
    ExpectClosed();
}

TEST_F(WndProcTest, TheExitCommandClosesTheWindow) {
    // Only the low word names the command.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(kExitCommand, 1), 0);
    ExpectClosed();
}

TEST_F(WndProcTest, OtherCommandsDoNothing) {
    for (WPARAM command : {MAKEWPARAM(1024, 0), MAKEWPARAM(1026, 0), MAKEWPARAM(1, kExitCommand)})
        SendMessageA(hwnd, WM_COMMAND, command, 0);
    EXPECT_TRUE(Drain().empty());
    ExpectUntouched();
}

TEST_F(WndProcTest, ARightClickShowsTheFilePopupAtTheCursor) {
    shell.SetCursorPos(300, 5);
    ASSERT_TRUE(shell.Click(hwnd, 0, WM_RBUTTONDOWN));
    std::vector<MSG> taken = Drain();  // nothing chosen
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, WM_USER);
    EXPECT_EQ(taken[0].lParam, static_cast<LPARAM>(WM_RBUTTONDOWN));
    ASSERT_EQ(shell.Popups().size(), 1u);
    EXPECT_EQ(shell.Popups()[0].items, kPopupItems);
    EXPECT_EQ(shell.Popups()[0].x, 300);
    EXPECT_EQ(shell.Popups()[0].y, 5);
    EXPECT_EQ(shell.Icons().size(), 1u);
    EXPECT_TRUE(IsMenu(menu));

    // Chosen, the item comes back as WM_COMMAND and ends the program.
    shell.Choose(kExitCommand);
    ASSERT_TRUE(shell.Click(hwnd, 0, WM_RBUTTONDOWN));
    ExpectClosed();
}

TEST_F(WndProcTest, OtherMouseActionsOnTheIconDoNothing) {
    for (UINT mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP,
                       WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MOUSEMOVE})
        ASSERT_TRUE(shell.Click(hwnd, 0, mouse));
    EXPECT_EQ(Drain().size(), 7u);
    ExpectUntouched();
}

// ---- the start of the serial line ----

struct FailedStartCase {
    const char* name;
    std::string init;
    bool portHeld;
};

void PrintTo(const FailedStartCase& c, std::ostream* os) { *os << c.name; }

class FailedStartTest : public ReceiverMainTest,
                        public ::testing::WithParamInterface<FailedStartCase> {};

// The icon is up before the message, the program stays in the tray without receiving, and its
// menu still ends it.
TEST_P(FailedStartTest, ShowsTheStartupErrorAndStaysInTheTray) {
    UseSimulator();
    WriteSettings(Settings(GetParam().init));
    HANDLE other = nullptr;
    if (GetParam().portHeld) {
        other = CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
    }
    boxes.Hold();
    StartProgram();
    ASSERT_TRUE(boxes.WaitForCount(1, kLimit));
    EXPECT_EQ(shell.Icons().size(), 1u);
    boxes.Release();
    ExpectStartupError(boxes.Shown()[0]);

    auto icon = WaitForIcon();
    ASSERT_TRUE(icon);
    ExitThroughTheMenu(icon->window);
    EXPECT_EQ(boxes.Count(), 1u);
    // Nothing but the other opener ever had the port.
    std::size_t opened = 0;
    for (const auto& e : sim->Events()) opened += e.kind == K::Opened;
    EXPECT_EQ(opened, GetParam().portHeld ? 1u : 0u);
    if (other) CloseHandle(other);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedStartTest,
    ::testing::Values(FailedStartCase{"NoPortKey", "UseWindow=1\n", false},
                      FailedStartCase{"PortMinusOne", "UseWindow=1\nport=-1\n", false},
                      FailedStartCase{"NoSuchPort", "UseWindow=1\nport=0\n", false},
                      FailedStartCase{"PortHeldByAnotherCopy", "UseWindow=1\nport=3\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiverMainTest, WithoutASettingsPathTheStartFails) {
    win32::OverrideModuleFileName("abc");
    ReceiverState state;
    state.PortHandle = reinterpret_cast<HANDLE>(1);  // cleared before anything is opened
    EXPECT_EQ(StartReceiver(state), -1);
    EXPECT_EQ(state.PlatformLevel, 15);
    EXPECT_EQ(state.PortHandle, nullptr);
    EXPECT_EQ(state.ThreadHandle, nullptr);
    ASSERT_EQ(boxes.Count(), 1u);
    ExpectStartupError(boxes.Shown()[0]);
}

struct ModeCase {
    int RPmode;
    int TOmode;
    DWORD mask;
    DWORD interval;
    DWORD multiplier;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << "RPmode " << c.RPmode << ", TOmode " << c.TOmode;
}

class StartReceiverTest : public ReceiverMainTest,
                          public ::testing::WithParamInterface<ModeCase> {};

// The port is set up with the modes of the settings file and the reader runs on it.
TEST_P(StartReceiverTest, OpensThePortWithItsModesAndStartsTheReader) {
    const ModeCase c = GetParam();
    UseSimulator();
    WriteSettings(Settings("port=3\nRPmode=" + std::to_string(c.RPmode) +
                           "\nTOmode=" + std::to_string(c.TOmode) + "\n"));
    ReceiverState state;
    ASSERT_EQ(StartReceiver(state), 0);
    EXPECT_EQ(state.PlatformLevel, 15);
    EXPECT_NE(state.PortHandle, nullptr);
    ASSERT_NE(state.ThreadHandle, nullptr);
    HANDLE thread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), state.ThreadHandle, GetCurrentProcess(),
                                &thread, 0, FALSE, DUPLICATE_SAME_ACCESS));
    std::optional<win32::SerialEvent> mask, timeouts;
    for (const auto& e : sim->Events()) {
        if (e.kind == K::MaskSet) mask = e;
        if (e.kind == K::TimeoutsSet) timeouts = e;
    }
    EXPECT_TRUE(mask && timeouts);
    if (mask) {
        EXPECT_EQ(mask->value, c.mask);
    }
    if (timeouts) {
        EXPECT_EQ(timeouts->timeouts.ReadIntervalTimeout, c.interval);
        EXPECT_EQ(timeouts->timeouts.ReadTotalTimeoutMultiplier, c.multiplier);
    }

    EXPECT_TRUE(sim->SendFrame(irsim::Variant::NT, kPayload));
    EXPECT_TRUE(gate.WaitForArrivals(1, kLimit));
    EXPECT_EQ(TakeStarted(), "one");
    gate.LetThrough();
    EXPECT_EQ(boxes.Count(), 0u);

    EXPECT_EQ(StopReceiverThread(state), 0);
    EXPECT_EQ(WaitForSingleObject(thread, kLimitMs), WAIT_OBJECT_0);
    CloseHandle(thread);
}

INSTANTIATE_TEST_SUITE_P(Modes, StartReceiverTest,
                         ::testing::Values(ModeCase{0, 0, EV_RXFLAG | EV_ERR, 6, 0},
                                           ModeCase{1, 0, EV_RXCHAR, 6, 0},
                                           ModeCase{0, 1, EV_RXFLAG | EV_ERR, 0, 3}));

// ---- the whole program ----

class ProgramTest : public ReceiverMainTest, public ::testing::WithParamInterface<int> {};

// Any usewindow but 0 starts it; a frame starts its command; the menu ends it with 0.
TEST_P(ProgramTest, ReceivesUntilEndedFromItsMenu) {
    UseSimulator();
    WriteSettings(Settings("UseWindow=" + std::to_string(GetParam()) + "\nport=3\n"));
    StartProgram();
    auto icon = WaitForIcon();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(sim->SendFrame(irsim::Variant::NT, kPayload));
    ASSERT_TRUE(gate.WaitForArrivals(1, kLimit));
    EXPECT_EQ(TakeStarted(), "one");
    gate.LetThrough();

    ExitThroughTheMenu(icon->window);
    EXPECT_EQ(boxes.Count(), 0u);
    // The reader lets go of the port; it shows nothing more.
    EXPECT_TRUE(PortClosed());
    EXPECT_EQ(boxes.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(UseWindow, ProgramTest, ::testing::Values(1, 2, -1));

// The reader is held up where the program cannot reach it: the program ends all the same, and
// the reader, once free, lets go of the port and shows nothing more.
TEST_F(ReceiverMainTest, EndsWhileTheReaderWaitsForAStartedProgram) {
    UseSimulator();
    WriteSettings(Settings("UseWindow=1\nport=3\n"));
    StartProgram();
    auto icon = WaitForIcon();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(sim->SendFrame(irsim::Variant::NT, kPayload));
    ASSERT_TRUE(gate.WaitForArrivals(1, kLimit));
    ExitThroughTheMenu(icon->window);
    gate.Open();
    EXPECT_TRUE(PortClosed());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ReceiverMainTest, EndsWhileTheReaderShowsAMessage) {
    UseSimulator();
    WriteSettings("[init]\nUseWindow=1\nport=3\n");  // no tables: the table error
    boxes.Hold();
    StartProgram();
    auto icon = WaitForIcon();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(boxes.WaitForCount(1, kLimit));
    ExitThroughTheMenu(icon->window);
    boxes.Release();
    EXPECT_TRUE(PortClosed());
    // The reader error that would follow is not shown once the program has ended.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTableErrorMessage});
}

}  // namespace
}  // namespace qvtest
