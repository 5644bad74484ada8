// The serial monitor's port reader on a real pseudo-terminal (the simulator linked as COM3),
// with its lines handed to this thread as the user-interface thread and its boxes recorded.
#include "utility/forms/ComPortReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/win32/messagebox_script.h"
#include "platform/win32/process.h"
#include "platform/win32/serial.h"
#include "platform/win32/system.h"
#include "tests/support/temp_dir.h"
#include "tools/irsim/irsim.h"
#include "tools/irsim/paced_line.h"

namespace {

using namespace std::chrono_literals;
using Bytes = irsim::Bytes;
using Texts = std::vector<AnsiString>;
using Kind = win32::SerialEvent::Kind;

constexpr auto kLimit = 10000ms;
constexpr const char* kOpenError =
    "エラーが発生しました。設定ファイル、Comポートのオープンエラー、通信エラー、"
    "または設定ファイルを直接編集した方は記述にエラーがある可能性もあります";
constexpr const char* kReadError =
    "エラーが発生しました。Comポートのオープンエラー、通信エラー、"
    "または設定ファイルを直接編集した方は記述にエラーがある可能性もあります";

constexpr int kNT = 15;
constexpr int kOther = 5;

class ComPortReaderTest : public ::testing::Test {
protected:
    ComPortReaderTest() {
        win32::OverrideModuleFileName(dir.File("Zolmi.EXE"));
        sim = std::make_unique<irsim::Simulator>(dir.path(), 3);
        list = new TListBox(nullptr);
        reader.ComList = list;
    }
    ~ComPortReaderTest() override {
        reader.Close();
        boxes.Release();
        // A thread left behind ends once its box is released; it must be gone before the
        // recorder it talks to.
        if (lastThread) {
            EXPECT_EQ(WaitForSingleObject(lastThread, 10000), WAIT_OBJECT_0);
            CloseHandle(lastThread);
        }
        // The reader only listens.
        if (sim) {
            EXPECT_TRUE(sim->Written().empty());
        }
        vcl::CheckSynchronize();
        vcl::Free(list);
        sim.reset();
        win32::OverrideModuleFileName(std::nullopt);
    }

    // Opens COM3 and keeps a handle of the reader thread, to see it end.
    void OpenReader(int level, int mode = 0) {
        reader.PlatformLevel = level;
        waitsAtSend = sim->WaitsBlocked();
        ASSERT_EQ(reader.Open(3, mode), 0);
        ASSERT_NE(reader.ThreadHandle, nullptr);
        KeepThread();
    }
    void KeepThread() {
        if (lastThread) CloseHandle(lastThread);
        lastThread = nullptr;
        DuplicateHandle(GetCurrentProcess(), reader.ThreadHandle, GetCurrentProcess(), &lastThread,
                        0, FALSE, DUPLICATE_SAME_ACCESS);
    }
    bool ThreadEnded() { return WaitForSingleObject(lastThread, 10000) == WAIT_OBJECT_0; }
    bool ThreadRunning() { return WaitForSingleObject(lastThread, 0) == WAIT_TIMEOUT; }

    // Until the reader waits for a frame again since the last frame was sent (or since it was
    // opened); from then on, what is sent is not purged before the wait sees it.
    bool Waiting() {
        if (!sim->WaitForWaitsBlocked(waitsAtSend + 1, kLimit)) return false;
        waitsAtSend = sim->WaitsBlocked();
        return true;
    }

    // One frame as the reader's variant reads it: `read` is what its ReadFile gets. The NT
    // reader purges before it waits, so its frame (marker included) goes in one piece; the
    // other purges after its wait, so the marker goes alone and the rest at that purge.
    void Play(int level, const Bytes& read) {
        ASSERT_TRUE(Waiting());
        if (level >= 10) {
            ASSERT_TRUE(sim->Send(read));
            return;
        }
        ASSERT_TRUE(sim->SendMonitorFrame(irsim::Variant::Win9x, read));
    }

    // Lets queued calls run until the list has n lines.
    bool Lines(std::size_t n) {
        const auto end = std::chrono::steady_clock::now() + kLimit;
        while (static_cast<std::size_t>(list->Items()->Count()) < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            vcl::CheckSynchronize(10ms);
        }
        return true;
    }
    Texts Shown() const { return list->Items()->ToVector(); }

    qvtest::TempDir dir;
    win32::ScriptedMessageBoxes boxes;
    std::unique_ptr<irsim::Simulator> sim;
    TListBox* list = nullptr;
    TComPortReader reader;
    HANDLE lastThread = nullptr;
    std::uint64_t waitsAtSend = 0;
};

TEST(ComPortReaderPlatformTest, TheLevelFollowsThePlatform) {
    const std::pair<DWORD, int> cases[] = {
        {VER_PLATFORM_WIN32_NT, 15}, {VER_PLATFORM_WIN32_WINDOWS, 5}, {VER_PLATFORM_WIN32s, 5}};
    for (const auto& [platform, level] : cases) {
        win32::OverrideVersionPlatform(platform);
        TComPortReader reader;
        reader.InitPlatformLevel();
        EXPECT_EQ(reader.PlatformLevel, level) << platform;
    }
    win32::OverrideVersionPlatform(std::nullopt);
    TComPortReader fresh;
    EXPECT_EQ(fresh.PortHandle, nullptr);
    EXPECT_EQ(fresh.ThreadHandle, nullptr);
    EXPECT_EQ(fresh.StopRequested, nullptr);
}

struct FrameCase {
    const char* name;
    int level;
    int mode;
    std::vector<Bytes> reads;  // what the device sends for each frame, in order
    Texts lines;
};

TEST_F(ComPortReaderTest, EachFrameBecomesALineOfItsPayloadInHexadecimal) {
    const Bytes good8 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const Bytes ntGood8 = {0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const FrameCase cases[] = {
        {"other platform, 8 bytes", kOther, 0, {good8}, {"0123456789ABCDEF"}},
        {"NT, marker and 8 bytes", kNT, 0, {ntGood8}, {"0123456789ABCDEF"}},
        {"NT, marker and 5 bytes", kNT, 0, {{0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}}, {"0A0B0C0D0E"}},
        {"other platform, 5 bytes", kOther, 0, {{0x0A, 0x0B, 0x0C, 0x0D, 0x0E}}, {"0A0B0C0D0E"}},
        // Bytes queued before the marker are no part of the frame, nor bytes beyond the read.
        {"NT, bytes before the marker",
         kNT,
         0,
         {{0x33, 0x44, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
         {"0123456789ABCDEF"}},
        {"NT, bytes before the marker and beyond the read",
         kNT,
         1,
         {{0x33, 0x44, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x11, 0x11}},
         {"0123456789ABCDEF"}},
        // Too short: dropped without a trace; the next frame is read as usual.
        {"NT, 5 bytes in all",
         kNT,
         0,
         {{0x00, 0x0A, 0x0B, 0x0C, 0x0D}, ntGood8},
         {"0123456789ABCDEF"}},
        {"other platform, 4 bytes",
         kOther,
         0,
         {{0x0A, 0x0B, 0x0C, 0x0D}, good8},
         {"0123456789ABCDEF"}},
        {"NT, time-out per byte",
         kNT,
         1,
         {{0x00, 0xF0, 0x0F, 0xA5, 0x5A, 0x99}, ntGood8},
         {"F00FA55A99", "0123456789ABCDEF"}},
        {"other platform, time-out per byte",
         kOther,
         1,
         {{0x0A, 0x0B, 0x0C}, {0xF0, 0x0F, 0xA5, 0x5A, 0x99, 0x11}},
         {"F00FA55A9911"}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        reader.Close();
        list->Items()->Clear();
        OpenReader(c.level, c.mode);
        for (const Bytes& read : c.reads) Play(c.level, read);
        ASSERT_TRUE(Lines(c.lines.size()));
        EXPECT_EQ(Shown(), c.lines);
        EXPECT_EQ(list->ItemIndex(), list->Items()->Count() - 1);
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ComPortReaderTest, LinesArriveInTheOrderOfTheirFramesAndTheLastIsSelected) {
    OpenReader(kNT);
    Texts expected;
    for (int i = 0; i < 20; ++i) {
        Bytes frame = {0x00, 0x10, 0x20, 0x30, 0x40, static_cast<std::uint8_t>(i + 1)};
        Play(kNT, frame);
        char text[16];
        std::snprintf(text, sizeof text, "10203040%02X", i + 1);
        expected.push_back(text);
    }
    ASSERT_TRUE(Lines(expected.size()));
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(list->ItemIndex(), 19);
}

TEST_F(ComPortReaderTest, ALineErrorAloneIsNoFrameButWithTheMarkerItIsRead) {
    for (int level : {kNT, kOther}) {
        SCOPED_TRACE(level);
        reader.Close();
        list->Items()->Clear();
        OpenReader(level);
        ASSERT_TRUE(Waiting());
        const std::size_t before = sim->Events().size();
        sim->LineErrorOnNextByte();
        ASSERT_TRUE(sim->Send({0x55}));
        // Back to the wait without a read.
        ASSERT_TRUE(Waiting());
        auto events = sim->Events();
        for (std::size_t i = before; i < events.size(); ++i)
            EXPECT_NE(events[i].kind, Kind::ReadBlocked);

        // The marker itself comes with an error: the frame is read all the same.
        sim->LineErrorOnNextByte();
        if (level >= 10) {
            ASSERT_TRUE(sim->Send({0x00, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6}));
        } else {
            const std::uint64_t purges = sim->Purges();
            ASSERT_TRUE(sim->Send({0x00}));
            ASSERT_TRUE(sim->WaitForPurges(purges + 1, kLimit));
            ASSERT_TRUE(sim->Send({0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6}));
        }
        ASSERT_TRUE(Lines(1));
        EXPECT_EQ(Shown(), Texts{"C1C2C3C4C5C6"});
    }
}

// A device at the wrong speed, or a faulty one, fills the port's queue without a marker: that
// costs the frame right after it at most, never the reader's hearing.
TEST_F(ComPortReaderTest, AFloodWithoutTheMarkerCostsAtMostTheNextFrame) {
    const Bytes first = {0x40, 0xBF, 0x12, 0xED, 0x5A, 0x5A, 0x77, 0x88};
    const Bytes second = {0x40, 0xBF, 0x13, 0xEC, 0x5A};
    auto withMarker = [](const Bytes& payload) {
        Bytes read{0x00};
        read.insert(read.end(), payload.begin(), payload.end());
        return read;
    };
    for (int level : {kNT, kOther}) {
        SCOPED_TRACE(level);
        reader.Close();
        list->Items()->Clear();
        OpenReader(level);
        ASSERT_TRUE(sim->WaitForWaitsBlocked(waitsAtSend + 1, kLimit));
        ASSERT_TRUE(sim->Send(Bytes(80 * 1024, 0x11)));
        ASSERT_TRUE(sim->WaitForInputTaken(kLimit));
        Play(level, level >= 10 ? withMarker(first) : first);
        Play(level, level >= 10 ? withMarker(second) : second);
        const AnsiString last = "40BF13EC5A";
        ASSERT_TRUE(Lines(1));
        const auto end = std::chrono::steady_clock::now() + kLimit;
        while (Shown().back() != last && std::chrono::steady_clock::now() < end)
            vcl::CheckSynchronize(10ms);
        const Texts shown = Shown();
        ASSERT_EQ(shown.back(), last);
        // Before it at most one line, the first frame's: what the flood left in the queue is
        // never read as a frame.
        ASSERT_LE(shown.size(), 2u);
        if (shown.size() == 2) {
            EXPECT_EQ(shown[0], "40BF12ED5A5A7788");
        }
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

// A full queue loses the marker that ends a flood, and the noise goes on after it: what the
// read then takes begins with no marker and is no frame. The next frame is read right.
TEST_F(ComPortReaderTest, AMarkerLostToAFullQueueStartsNoLine) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        list->Items()->Clear();
        irsim::PacedLine line(*sim);
        OpenReader(kNT, mode);
        ASSERT_TRUE(sim->WaitForWaitsBlocked(waitsAtSend + 1, kLimit));
        ASSERT_TRUE(sim->Send(Bytes(80 * 1024, 0x11)));
        ASSERT_TRUE(sim->WaitForInputTaken(kLimit));
        ASSERT_TRUE(line.Send({0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
        ASSERT_TRUE(line.Pass(400ms));
        ASSERT_TRUE(line.Send({0x00, 0x40, 0xBF, 0x12, 0xED, 0x5A}));
        ASSERT_TRUE(line.Pass(400ms));
        vcl::CheckSynchronize();
        EXPECT_EQ(Shown(), Texts{"40BF12ED5A"});
        reader.Close();
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

// The line at 1200 baud, its bytes a byte's time (8.33 ms) apart as the device sends them: the
// marker and 8 bytes take 75 ms. Played on a clock of the test's, so the outcome does not depend
// on the machine's speed.
TEST_F(ComPortReaderTest, FramesComingAtTheLinesOwnPaceAreReadWholeInBothModes) {
    const Bytes frame = {0x00, 0x40, 0xBF, 0x12, 0xED, 0x5A, 0x5A, 0x77, 0x88};
    for (int level : {kNT, kOther}) {
        for (int mode : {0, 1}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", time-out mode " +
                         std::to_string(mode));
            list->Items()->Clear();
            irsim::PacedLine line(*sim);
            OpenReader(level, mode);
            ASSERT_TRUE(sim->WaitForWaitsBlocked(waitsAtSend + 1, kLimit));
            // Four presses, 400 ms apart.
            for (int press = 0; press < 4; ++press) {
                ASSERT_TRUE(line.Send(frame));
                ASSERT_TRUE(line.Pass(400ms - 8 * line.ByteTime()));
            }
            // The reader has handed over every line before it blocked again.
            vcl::CheckSynchronize();
            EXPECT_EQ(Shown(), Texts(4, "40BF12ED5A5A7788"));
            reader.Close();
        }
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

// Frames at 1200 baud on the test's clock that do not come as the reader reads them: longer
// than it takes, after stray bytes, with a pause inside, or handed over every 16 ms as a USB
// serial adapter does. Each is read from its own marker, so whatever came before a marker never
// shows as the start of a line: every line shown is a frame's own, in order.
struct DisturbedCase {
    const char* name;
    int mode;
    Bytes tail = {};             // more bytes after every frame than the reader takes
    Bytes noise = {};            // 50 ms before the second frame's marker
    std::size_t pauseAfter = 0;  // a pause of 5 ms in the second frame after this many bytes
    // Bytes handed over every so often, the first time so long after the frame's first byte;
    // none: at the line's pace.
    std::chrono::nanoseconds batchEvery = {};
    std::chrono::nanoseconds batchFirst = {};
    std::size_t mayLose = 0;  // lines that may be missing
};

TEST_F(ComPortReaderTest, EachFrameIsReadFromItsOwnMarker) {
    const DisturbedCase cases[] = {
        {"two bytes more, mode 0", 0, {0x11, 0x11}},
        {"two bytes more, mode 1", 1, {0x11, 0x11}},
        {"four bytes more, mode 0", 0, {0x11, 0x22, 0x33, 0x44}},
        {"four bytes more, mode 1", 1, {0x11, 0x22, 0x33, 0x44}},
        {"stray bytes, mode 0", 0, {}, {0x33, 0x44}},
        {"stray bytes, mode 1", 1, {}, {0x33, 0x44}},
        // A stray marker's read ends at the interval, before the frame comes.
        {"stray marker, mode 0", 0, {}, {0x00}},
        // The interval time-out (11 ms) ends the read at the pause: that frame is lost.
        {"pause in a frame, mode 0", 0, {}, {}, 5, {}, {}, 1},
        {"pause in a frame, mode 1", 1, {}, {}, 5},
        {"batches, mode 1", 1, {}, {}, 0, 16ms, 0ms},
        // The marker and a byte first, the rest late in the read's 90 ms.
        {"a late batch, mode 1", 1, {}, {}, 0, 85ms, 9ms},
        // Every batch gap ends the read: no frame is read whole, and none is read wrong.
        {"batches, mode 0", 0, {}, {}, 0, 16ms, 0ms, 4},
    };
    for (const DisturbedCase& c : cases) {
        SCOPED_TRACE(c.name);
        list->Items()->Clear();
        irsim::PacedLine line(*sim);
        OpenReader(kNT, c.mode);
        ASSERT_TRUE(sim->WaitForWaitsBlocked(waitsAtSend + 1, kLimit));
        Texts frames;
        for (int press = 0; press < 4; ++press) {
            const auto at = 100ms + press * 400ms;
            const auto last = static_cast<std::uint8_t>(0x80 + press);
            Bytes frame = {0x00, 0x40, 0xBF, 0x12, 0xED, 0x5A, 0x5A, 0x77, last};
            char text[24];
            std::snprintf(text, sizeof text, "40BF12ED5A5A77%02X", last);
            frames.push_back(text);
            frame.insert(frame.end(), c.tail.begin(), c.tail.end());
            if (press == 1 && !c.noise.empty()) {
                ASSERT_TRUE(line.PassUntil(at - 50ms));
                ASSERT_TRUE(line.Send(c.noise));
            }
            ASSERT_TRUE(line.PassUntil(at));
            if (press == 1 && c.pauseAfter > 0) {
                const auto cut = frame.begin() + static_cast<std::ptrdiff_t>(c.pauseAfter);
                ASSERT_TRUE(line.Send(Bytes(frame.begin(), cut)));
                ASSERT_TRUE(line.Pass(line.ByteTime() + 5ms));
                frame.erase(frame.begin(), cut);
            }
            ASSERT_TRUE(c.batchEvery.count() ? line.SendInBatches(frame, c.batchEvery, c.batchFirst)
                                             : line.Send(frame));
        }
        ASSERT_TRUE(line.PassUntil(100ms + 4 * 400ms));
        // The reader has handed over every line before it blocked again.
        vcl::CheckSynchronize();
        const Texts shown = Shown();
        std::string all;
        for (const AnsiString& l : shown) all += " " + l;
        EXPECT_GE(shown.size() + c.mayLose, frames.size()) << all;
        bool framesOwn = true;
        auto next = frames.begin();
        for (const AnsiString& l : shown) {
            next = std::find(next, frames.end(), l);
            if (next == frames.end()) {
                framesOwn = false;
                break;
            }
            ++next;
        }
        EXPECT_TRUE(framesOwn) << "a line that is not a frame's own, or out of order:" << all;
        // Whatever a read was given for a while, the port keeps the time-outs it was set up with.
        COMMTIMEOUTS timeouts{};
        ASSERT_TRUE(GetCommTimeouts(reader.PortHandle, &timeouts));
        EXPECT_EQ(timeouts.ReadIntervalTimeout, c.mode ? 0u : 11u);
        EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, c.mode ? 10u : 0u);
        EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
        reader.Close();
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ComPortReaderTest, PortNumberAndTimeOutModeSetTheLineUp) {
    const std::pair<int, COMMTIMEOUTS> modes[] = {
        {0, {11, 0, 0, 0, 0}}, {1, {0, 10, 0, 0, 0}}, {7, {0, 10, 0, 0, 0}}};
    for (const auto& [mode, timeouts] : modes) {
        SCOPED_TRACE(mode);
        reader.Close();
        const std::size_t before = sim->Events().size();
        OpenReader(kNT, mode);
        ASSERT_TRUE(Waiting());
        auto events = sim->Events();
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_GE(events.size(), 5u);
        EXPECT_EQ(events[0].kind, Kind::Opened);
        ASSERT_EQ(events[1].kind, Kind::StateSet);
        const DCB& dcb = events[1].dcb;
        EXPECT_EQ(dcb.BaudRate, 1200u);
        EXPECT_EQ(dcb.ByteSize, 8);
        EXPECT_EQ(dcb.Parity, NOPARITY);
        EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
        EXPECT_EQ(dcb.fParity, 0u);
        EXPECT_EQ(dcb.fNull, 0u);
        EXPECT_EQ(dcb.EvtChar, 0x00);
        EXPECT_EQ(dcb.fDsrSensitivity, 0u);
        EXPECT_EQ(dcb.fTXContinueOnXoff, 0u);
        EXPECT_EQ(dcb.fAbortOnError, 0u);
        EXPECT_EQ(dcb.fOutX, 0u);
        EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_ENABLE);
        EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_ENABLE);
        // The driver's other settings stay as they were.
        EXPECT_EQ(dcb.fBinary, 1u);
        EXPECT_EQ(dcb.XonChar, 0x11);
        ASSERT_EQ(events[2].kind, Kind::MaskSet);
        EXPECT_EQ(events[2].value, EV_RXFLAG | EV_ERR);
        ASSERT_EQ(events[3].kind, Kind::TimeoutsSet);
        const COMMTIMEOUTS& t = events[3].timeouts;
        EXPECT_EQ((std::vector<DWORD>{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                                      t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                                      t.WriteTotalTimeoutConstant}),
                  (std::vector<DWORD>{timeouts.ReadIntervalTimeout,
                                      timeouts.ReadTotalTimeoutMultiplier, 0, 0, 0}));
        for (const auto& e : events) {
            EXPECT_NE(e.kind, Kind::Escape);
            EXPECT_NE(e.kind, Kind::Transmit);
        }
    }
}

TEST_F(ComPortReaderTest, APortThatCannotBeOpenedShowsTheOpenErrorAndLeavesItClosed) {
    // Held by another program, then a port that does not exist.
    HANDLE other =
        CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    for (int port : {3, 4}) {
        SCOPED_TRACE(port);
        boxes.Clear();
        EXPECT_EQ(reader.Open(port, 0), -1);
        EXPECT_EQ(reader.PortHandle, nullptr);
        EXPECT_EQ(reader.ThreadHandle, nullptr);
        ASSERT_EQ(boxes.Count(), 1u);
        const auto box = boxes.Shown()[0];
        EXPECT_EQ(box.text, kOpenError);
        EXPECT_EQ(box.caption, "エラー");
        EXPECT_FALSE(box.ownCaption);
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.style, MB_OK);
    }
    // Once the other program lets go, the next Open tries again and succeeds.
    CloseHandle(other);
    boxes.Clear();
    OpenReader(kNT);
    Play(kNT, {0x00, 1, 2, 3, 4, 5});
    ASSERT_TRUE(Lines(1));
    EXPECT_EQ(Shown(), Texts{"0102030405"});
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ComPortReaderTest, OpenWhileOpenChangesNothing) {
    OpenReader(kNT);
    HANDLE port = reader.PortHandle, thread = reader.ThreadHandle;
    auto stop = reader.StopRequested;
    EXPECT_EQ(reader.Open(5, 1), 0);
    EXPECT_EQ(reader.PortHandle, port);
    EXPECT_EQ(reader.ThreadHandle, thread);
    EXPECT_EQ(reader.StopRequested, stop);
    Play(kNT, {0x00, 9, 8, 7, 6, 5});
    ASSERT_TRUE(Lines(1));
    EXPECT_EQ(Shown(), Texts{"0908070605"});
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ComPortReaderTest, AReadErrorShowsItsBoxAndHoldsThePortUntilClose) {
    OpenReader(kNT);
    ASSERT_TRUE(Waiting());
    sim->Unplug();
    ASSERT_TRUE(boxes.WaitForCount(1, kLimit));
    ASSERT_TRUE(ThreadEnded());
    const auto box = boxes.Shown()[0];
    EXPECT_EQ(box.text, kReadError);
    EXPECT_EQ(box.caption, "エラー");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.style, MB_OK);

    // Ended by error: Open does nothing until Close.
    HANDLE port = reader.PortHandle;
    EXPECT_NE(port, nullptr);
    EXPECT_EQ(reader.Open(3, 0), 0);
    EXPECT_EQ(reader.PortHandle, port);
    EXPECT_EQ(boxes.Count(), 1u);

    reader.Close();
    EXPECT_EQ(reader.PortHandle, nullptr);
    EXPECT_EQ(reader.ThreadHandle, nullptr);
    sim.reset();
    sim = std::make_unique<irsim::Simulator>(dir.path(), 3);
    OpenReader(kNT);
    Play(kNT, {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE});
    ASSERT_TRUE(Lines(1));
    EXPECT_EQ(Shown(), Texts{"AABBCCDDEE"});
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(ComPortReaderTest, CloseWhenClosedDoesNothing) {
    reader.Close();
    OpenReader(kNT);
    reader.Close();
    reader.Close();
    EXPECT_EQ(reader.PortHandle, nullptr);
    EXPECT_EQ(reader.ThreadHandle, nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
}

struct BlockedCase {
    const char* name;
    int level;
    bool inRead;  // blocked in ReadFile rather than WaitCommEvent
};

TEST_F(ComPortReaderTest, CloseEndsABlockedWaitOrReadSilentlyAndFreesThePort) {
    const BlockedCase cases[] = {
        {"NT, waiting", kNT, false},
        {"other platform, waiting", kOther, false},
        // The other platform's read waits without limit for the first byte after its purge.
        {"other platform, reading", kOther, true},
    };
    for (const BlockedCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenReader(c.level);
        ASSERT_TRUE(Waiting());
        if (c.inRead) {
            const std::uint64_t reads = sim->ReadsBlocked();
            ASSERT_TRUE(sim->Send({0x00}));
            ASSERT_TRUE(sim->WaitForReadsBlocked(reads + 1, kLimit));
        }
        reader.Close();
        EXPECT_EQ(reader.PortHandle, nullptr);
        EXPECT_EQ(reader.ThreadHandle, nullptr);
        EXPECT_TRUE(ThreadEnded());
        // The port is free for the next opener at once.
        HANDLE again = CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   0, nullptr);
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
    }
    vcl::CheckSynchronize();
    EXPECT_EQ(list->Items()->Count(), 0);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ComPortReaderTest, CloseDoesNotWaitForTheReadErrorBoxAndNothingFollowsIt) {
    boxes.Hold();
    OpenReader(kNT);
    ASSERT_TRUE(Waiting());
    sim->Unplug();
    ASSERT_TRUE(boxes.WaitForCount(1, kLimit));

    reader.Close();
    EXPECT_EQ(reader.PortHandle, nullptr);
    EXPECT_EQ(reader.ThreadHandle, nullptr);
    // The thread still shows its box; it ends once the user closes it.
    EXPECT_TRUE(ThreadRunning());
    EXPECT_EQ(boxes.OpenCount(), 1u);

    // A new opening meanwhile is a reader of its own.
    sim.reset();
    sim = std::make_unique<irsim::Simulator>(dir.path(), 3);
    HANDLE earlier = lastThread;
    lastThread = nullptr;
    OpenReader(kNT);
    boxes.Release();
    EXPECT_EQ(WaitForSingleObject(earlier, 10000), WAIT_OBJECT_0);
    CloseHandle(earlier);
    Play(kNT, {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A});
    ASSERT_TRUE(Lines(1));
    EXPECT_EQ(Shown(), Texts{"123456789A"});
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(ComPortReaderTest, NoLineArrivesAfterCloseHasReturned) {
    // Frames keep coming while the port is closed at varying moments of the hand-over.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        list->Items()->Clear();
        OpenReader(kNT);
        std::atomic<bool> stop{false};
        std::thread device([&, seen = waitsAtSend]() mutable {
            while (!stop) {
                if (!sim->WaitForWaitsBlocked(seen + 1, 50ms)) continue;
                seen = sim->WaitsBlocked();
                sim->Send({0x00, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38});
            }
        });
        const bool flowing = Lines(static_cast<std::size_t>(1 + round % 3));
        reader.Close();
        stop = true;
        device.join();
        ASSERT_TRUE(flowing);
        vcl::CheckSynchronize();
        const int closedWith = list->Items()->Count();
        ASSERT_TRUE(ThreadEnded());
        vcl::CheckSynchronize();
        EXPECT_EQ(list->Items()->Count(), closedWith);
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
