#include "receiver/ReceiverThread.h"

#include <future>

#include "platform/win32/serial.h"
#include "platform/win32/thread.h"
#include "receiver/ReceiverMessages.h"
#include "tests/receiver/receiver_fixture.h"
#include "tools/irsim/irsim.h"
#include "tools/irsim/paced_line.h"

namespace qvtest {
namespace {

using irsim::Variant;
using K = win32::SerialEvent::Kind;

constexpr DWORD kLimitMs = 10000;

const char* kSettings =
    "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40BF\n"
    "[R0DATA00]\nDataDif=0\nDATA00=01FE\nDATA00S=@one\nDATA01=02FD\nDATA01S=@two\n"
    "DATA02=03FC\nDATA02S=\n";

// Payloads: the maker 40BF, a data code, and filling up to the length given.
Bytes Payload(BYTE data, std::size_t length = 10) {
    Bytes p{0x40, 0xBF, data, static_cast<BYTE>(0xFF - data)};
    for (BYTE fill = 0x11; p.size() < length; fill += 0x11) p.push_back(fill);
    return p;
}

// The simulator on COM3 and a reader thread on it. Every start stops at the input-idle gate
// until the test has seen it (ExpectStarted).
class ReaderTest : public ReceiverFixture {
protected:
    ReaderTest() {
        sim = std::make_unique<irsim::Simulator>(dir.path(), 3);
        state = std::make_unique<ReceiverState>();
    }

    ~ReaderTest() override {
        if (state) StopReceiverThread(*state);
        // A reader left behind at a message or a start ends once they are over.
        gate.Open();
        boxes.Release();
        if (thread) {
            EXPECT_EQ(WaitForSingleObject(thread, kLimitMs), WAIT_OBJECT_0);
            CloseHandle(thread);
        }
    }

    void Start(int level, int TOmode = 0, int RPmode = 0) {
        state->PlatformLevel = level;
        ASSERT_EQ(OpenReceiverPort(*state, 3, TOmode, RPmode), 0);
        ASSERT_EQ(StartReceiverThread(*state), 0);
        ASSERT_NE(state->ThreadHandle, nullptr);
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), state->ThreadHandle, GetCurrentProcess(),
                                    &thread, 0, FALSE, DUPLICATE_SAME_ACCESS));
    }

    // Starts the reader and waits until it waits for its first frame.
    void StartWaiting(int level) {
        Start(level);
        ASSERT_TRUE(sim->WaitForWaitsBlocked(1, kLimit));
    }

    Variant variant() const { return state->PlatformLevel >= 10 ? Variant::NT : Variant::Win9x; }

    // Remembers where the reader is, for CameRound; the reader must be waiting.
    void Mark() { waits = sim->WaitsBlocked(); }
    // The reader has gone back to wait for the next frame since Mark.
    bool CameRound() { return sim->WaitForWaitsBlocked(waits + 1, kLimit); }

    bool Send(const Bytes& payload) { return sim->SendFrame(variant(), payload); }

    // The next start is that of the command tagged so; then it may go on.
    void ExpectStarted(const std::string& tag) {
        ASSERT_TRUE(gate.WaitForArrivals(++starts, kLimit)) << "nothing started, expected " << tag;
        EXPECT_EQ(TakeStarted(), tag);
        gate.LetThrough();
    }
    // Nothing was started since the last start seen.
    void ExpectNothingStarted() { EXPECT_EQ(gate.Arrivals(), starts); }

    bool ThreadEnded() { return WaitForSingleObject(thread, kLimitMs) == WAIT_OBJECT_0; }

    // Runs StopReceiverThread on another thread; true when it returned within the limit.
    bool StopReturns() {
        auto stop = std::async(std::launch::async, [&] { return StopReceiverThread(*state); });
        if (stop.wait_for(kLimit) != std::future_status::ready) return false;
        EXPECT_EQ(stop.get(), 0);
        EXPECT_EQ(state->ThreadHandle, nullptr);
        return true;
    }

    win32::InputIdleGate gate;
    std::unique_ptr<irsim::Simulator> sim;
    std::unique_ptr<ReceiverState> state;
    HANDLE thread = nullptr;  // our own handle to the reader thread
    std::size_t starts = 0;
    std::uint64_t waits = 0;
};

struct PortCase {
    int level;
    int TOmode;
    int RPmode;
    DWORD mask;
    COMMTIMEOUTS timeouts;
};

inline void PrintTo(const PortCase& c, std::ostream* os) {
    *os << "level " << c.level << ", TOmode " << c.TOmode << ", RPmode " << c.RPmode;
}

class OpenPortTest : public ReaderTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(OpenPortTest, ResetsTheDeviceAndSetsTheLineUp) {
    const PortCase c = GetParam();
    state->PlatformLevel = c.level;
    ASSERT_EQ(OpenReceiverPort(*state, 3, c.TOmode, c.RPmode), 0);
    ASSERT_NE(state->PortHandle, nullptr);

    std::vector<win32::SerialEvent> events = sim->Events();
    std::vector<K> kinds;
    for (auto& e : events) kinds.push_back(e.kind);
    ASSERT_EQ(kinds, (std::vector<K>{K::Opened, K::StateSet, K::Escape, K::Transmit, K::Escape,
                                     K::StateSet, K::MaskSet, K::TimeoutsSet}));
    const DCB& first = events[1].dcb;
    EXPECT_EQ(first.BaudRate, 9600u);
    EXPECT_EQ(first.ByteSize, 8);
    EXPECT_EQ(first.Parity, NOPARITY);
    EXPECT_EQ(first.StopBits, ONESTOPBIT);
    EXPECT_EQ(first.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ(first.fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_EQ(first.EvtChar, 0);
    EXPECT_EQ(events[2].value, CLRRTS);
    EXPECT_EQ(events[3].value, 0x18u);
    EXPECT_EQ(events[3].dcb.BaudRate, 9600u);  // sent at the reset speed
    EXPECT_EQ(events[4].value, SETRTS);
    EXPECT_EQ(events[5].dcb.BaudRate, 2400u);
    EXPECT_EQ(events[5].dcb.EvtChar, 0);
    EXPECT_EQ(events[6].value, c.mask);
    const COMMTIMEOUTS& t = events[7].timeouts;
    EXPECT_EQ(t.ReadIntervalTimeout, c.timeouts.ReadIntervalTimeout);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, c.timeouts.ReadTotalTimeoutMultiplier);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);

    // The reset byte reaches the device, and it is the only byte ever sent.
    ASSERT_TRUE(sim->WaitForWritten(1, kLimit));
    EXPECT_EQ(sim->Written().size(), 1u);
    EXPECT_EQ(sim->Written()[0].byte, 0x18);
    CloseHandle(state->PortHandle);
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenPortTest,
                         ::testing::Values(PortCase{15, 0, 0, EV_RXFLAG | EV_ERR, {6, 0, 0, 0, 0}},
                                           PortCase{15, 1, 1, EV_RXCHAR, {0, 3, 0, 0, 0}},
                                           PortCase{5, 0, 1, EV_RXFLAG | EV_ERR, {6, 0, 0, 0, 0}},
                                           PortCase{5, 1, 0, EV_RXFLAG | EV_ERR, {0, 3, 0, 0, 0}}));

TEST_F(ReaderTest, PortThatCannotBeOpenedFailsTheSetUp) {
    for (int port : {0, 10}) {  // COM0 and "COM:" exist nowhere here
        SCOPED_TRACE(port);
        EXPECT_EQ(OpenReceiverPort(*state, port, 0, 0), -1);
        EXPECT_EQ(state->PortHandle, nullptr);
    }
    // Held by another program, such as the utility's monitor or a second receiver.
    HANDLE other =
        CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenReceiverPort(*state, 3, 0, 0), -1);
    EXPECT_EQ(state->PortHandle, nullptr);
    CloseHandle(other);
}

class FrameTest : public ReaderTest, public ::testing::WithParamInterface<int> {};

TEST_P(FrameTest, FramesOfTheAcceptedLengthsStartTheirCommands) {
    WriteSettings(kSettings);
    Start(GetParam());
    ASSERT_TRUE(Send(Payload(0x01, 10)));
    ExpectStarted("one");
    ASSERT_TRUE(Send(Payload(0x02, 16)));
    ExpectStarted("two");
    // A payload byte 0xFF comes through as itself.
    Bytes withFF = Payload(0x01, 12);
    withFF[11] = 0xFF;
    ASSERT_TRUE(Send(withFF));
    ExpectStarted("one");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_P(FrameTest, ShortFramesAreDropped) {
    WriteSettings(kSettings);
    StartWaiting(GetParam());
    // 9 payload bytes: 11 bytes read on NT (fewer than 12), 9 on the other platform (fewer
    // than 10). Both would match if they were taken.
    Mark();
    ASSERT_TRUE(Send(Payload(0x01, 9)));
    ASSERT_TRUE(CameRound());
    ExpectNothingStarted();
    ASSERT_TRUE(Send(Payload(0x02, 10)));
    ExpectStarted("two");
}

TEST_P(FrameTest, LineErrorAloneIsSkippedAndWithTheMarkerIsRead) {
    WriteSettings(kSettings);
    StartWaiting(GetParam());
    Mark();
    sim->LineErrorOnNextByte();
    ASSERT_TRUE(sim->Send({0x55}));
    ASSERT_TRUE(CameRound());
    ExpectNothingStarted();
    sim->LineErrorOnNextByte();  // lands on the frame's marker
    ASSERT_TRUE(Send(Payload(0x01)));
    ExpectStarted("one");
}

// A device at the wrong speed, or a faulty one, fills the port's queue without a marker: that
// costs the frame right after it at most, never the reader's hearing.
TEST_P(FrameTest, AFloodWithoutTheMarkerCostsAtMostTheNextFrame) {
    WriteSettings(kSettings);
    StartWaiting(GetParam());
    ASSERT_TRUE(sim->Send(Bytes(80 * 1024, 0x11)));
    ASSERT_TRUE(sim->WaitForInputTaken(kLimit));
    Mark();
    ASSERT_TRUE(Send(Payload(0x01)));
    // Either it is read, or the reader reads what the flood left and comes round for the next.
    ASSERT_TRUE(
        Eventually([&] { return gate.Arrivals() > starts || sim->WaitsBlocked() > waits; }));
    if (gate.Arrivals() > starts) ExpectStarted("one");
    ASSERT_TRUE(Send(Payload(0x02)));
    ExpectStarted("two");
    ASSERT_TRUE(Send(Payload(0x01)));
    ExpectStarted("one");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_P(FrameTest, LaunchFailureIsShownAndReadingGoesOn) {
    WriteSettings(kSettings);
    Start(GetParam());
    ASSERT_TRUE(Send(Payload(0x03)));  // DATA02S is empty
    ASSERT_TRUE(boxes.WaitForCount(1, kLimit));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kLaunchFailureMessage});
    ASSERT_TRUE(Send(Payload(0x01)));
    ExpectStarted("one");
    // A command line changed in the file counts at the next match, without a restart.
    std::string changed = kSettings;
    changed.replace(changed.find("DATA02S="), 8, "DATA02S=@three");
    WriteSettings(changed);
    ASSERT_TRUE(Send(Payload(0x03)));
    ExpectStarted("three");
    EXPECT_EQ(boxes.Count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Platforms, FrameTest, ::testing::Values(15, 5),
                         [](const auto& info) { return info.param >= 10 ? "NT" : "Win9x"; });

// Presses at the line's own pace (2400 baud: a byte every 4.17 ms), played on a clock of the
// test's so that the outcome does not depend on the machine's speed. Each press has a data code
// of its own, whose command leaves the file started-p<press>.
const char* kPressSettings =
    "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40BF\n[R0DATA00]\nDataDif=0\n"
    "DATA00=01FE\nDATA00S=@p0\nDATA01=02FD\nDATA01S=@p1\nDATA02=03FC\nDATA02S=@p2\n"
    "DATA03=04FB\nDATA03S=@p3\n";

constexpr int kPresses = 4;

struct PacedCase {
    const char* name;
    int TOmode;
    std::size_t payload;
    // Bytes handed over every so often, as a USB serial adapter does, the first time so long
    // after the frame's first byte; none: at the line's pace.
    std::chrono::nanoseconds batchEvery = {};
    std::chrono::nanoseconds batchFirst = {};
    // Before the second press: bytes that come 40 ms before its marker, or a pause of 10 ms in
    // its frame after this many bytes.
    Bytes noise = {};
    std::size_t pauseAfter = 0;
    // The second press may be lost; every other press must start its command.
    bool secondMayBeLost = false;
    // From press to press; 108 ms is a key held down.
    std::chrono::nanoseconds every = 150ms;
    // A payload byte 0x00 at this place, or none.
    int zeroAt = -1;
};

inline void PrintTo(const PacedCase& c, std::ostream* os) { *os << c.name; }

class PacedPressTest : public ReaderTest, public ::testing::WithParamInterface<PacedCase> {
protected:
    bool Deliver(irsim::PacedLine& line, const Bytes& bytes, const PacedCase& c) {
        if (c.batchEvery.count() == 0) return line.Send(bytes);
        return line.SendInBatches(bytes, c.batchEvery, c.batchFirst);
    }

    bool Started(int press) {
        return std::filesystem::exists(dir.File("started-p" + std::to_string(press)));
    }
};

// Whatever comes before a frame's marker (the rest of a frame longer than the read, a stray
// byte, a batch handed over late) is never read as its start, so it costs that frame at most.
TEST_P(PacedPressTest, EveryPressIsReadFromItsOwnMarker) {
    const PacedCase& c = GetParam();
    gate.Open();  // the clock moves only while the reader can come round
    WriteSettings(kPressSettings);
    irsim::PacedLine line(*sim);
    Start(15, c.TOmode);
    ASSERT_TRUE(sim->WaitForWaitsBlocked(1, kLimit));
    for (int press = 0; press < kPresses; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        const auto at = 50ms + press * c.every;
        Bytes payload = Payload(static_cast<BYTE>(press + 1), c.payload);
        if (c.zeroAt >= 0) payload[static_cast<std::size_t>(c.zeroAt)] = 0x00;
        Bytes frame = irsim::Simulator::FrameNT(payload);
        if (press == 1 && !c.noise.empty()) {
            ASSERT_TRUE(line.PassUntil(at - 40ms));
            ASSERT_TRUE(line.Send(c.noise));
        }
        ASSERT_TRUE(line.PassUntil(at));
        if (press == 1 && c.pauseAfter > 0) {
            const auto cut = frame.begin() + static_cast<std::ptrdiff_t>(c.pauseAfter);
            ASSERT_TRUE(line.Send(Bytes(frame.begin(), cut)));
            ASSERT_TRUE(line.Pass(line.ByteTime() + 10ms));
            frame.erase(frame.begin(), cut);
        }
        ASSERT_TRUE(Deliver(line, frame, c));
    }
    // The last read has ended and the reader waits again.
    ASSERT_TRUE(line.PassUntil(50ms + kPresses * c.every + 100ms));
    for (int press = 0; press < kPresses; ++press) {
        if (press == 1 && c.secondMayBeLost) continue;
        EXPECT_TRUE(Eventually([&] { return Started(press); })) << "press " << press;
    }
    // Whatever a read was given for a while, the port keeps the time-outs it was set up with.
    COMMTIMEOUTS timeouts{};
    ASSERT_TRUE(GetCommTimeouts(state->PortHandle, &timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, c.TOmode ? 0u : 6u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, c.TOmode ? 3u : 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(boxes.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    NT, PacedPressTest,
    ::testing::Values(
        PacedCase{"Mode0Payload10", 0, 10}, PacedCase{"Mode0Payload13", 0, 13},
        PacedCase{"Mode0Payload16", 0, 16}, PacedCase{"Mode0Payload20", 0, 20},
        PacedCase{"Mode1Payload10", 1, 10}, PacedCase{"Mode1Payload13", 1, 13},
        PacedCase{"Mode1Payload16", 1, 16}, PacedCase{"Mode1Payload20", 1, 20},
        // Every 16 ms, the marker last in its batch or with three bytes behind it; and a
        // slower adapter, whose third batch comes late in the read's 54 ms.
        PacedCase{"Mode1BatchesMarkerLastPayload10", 1, 10, 16ms, 0ms},
        PacedCase{"Mode1BatchesMarkerLastPayload16", 1, 16, 16ms, 0ms},
        PacedCase{"Mode1BatchesMarkerFirstPayload16", 1, 16, 16ms, 15ms},
        PacedCase{"Mode1BatchesMarkerLastPayload20", 1, 20, 16ms, 0ms},
        PacedCase{"Mode1SlowBatchesPayload16", 1, 16, 17400us, 4200us},
        // A stray marker: in mode 0 its read ends at the interval, before the press; in mode 1
        // its read is too short for a frame and is read on from the press's marker.
        PacedCase{"Mode0StrayMarker", 0, 10, {}, {}, {0x00}},
        PacedCase{"Mode1StrayMarker", 1, 10, {}, {}, {0x00}},
        PacedCase{"Mode0StrayByte", 0, 10, {}, {}, {0x55}},
        PacedCase{"Mode1StrayByte", 1, 16, {}, {}, {0x55}},
        PacedCase{"Mode1NoiseBurst", 1, 10, {}, {}, {0x11, 0x22, 0x33, 0x44, 0x55}},
        // Noise with markers in it: the press after it may be lost in mode 1, where the read
        // goes on from the noise's second 0x00; in mode 0 the noise's read ends at the pause.
        PacedCase{"Mode0NoiseWithMarkers", 0, 10, {}, {}, {0x00, 0x55, 0x00}},
        PacedCase{"Mode1NoiseWithMarkers", 1, 10, {}, {}, {0x00, 0x55, 0x00}, 0, true},
        // A pause inside a frame: the read ends early, and the rest is no start of the next.
        PacedCase{"Mode0PauseInAFrame", 0, 10, {}, {}, {}, 6, true},
        PacedCase{"Mode1PauseInAFrame", 1, 10, {}, {}, {}, 6, true},
        // A key held down, and a payload byte 0x00: one that the read takes, and one in the rest
        // beyond it, which wakes the wait as a marker does shortly before the next frame.
        PacedCase{"Mode0HeldKey", 0, 16, {}, {}, {}, 0, false, 108ms},
        PacedCase{"Mode1HeldKey", 1, 16, {}, {}, {}, 0, false, 108ms},
        PacedCase{"Mode1HeldKeyZeroRead", 1, 16, {}, {}, {}, 0, false, 108ms, 6},
        PacedCase{"Mode0HeldKeyZeroInTheRest", 0, 20, {}, {}, {}, 0, false, 108ms, 18},
        PacedCase{"Mode1HeldKeyZeroInTheRest", 1, 16, {}, {}, {}, 0, false, 108ms, 14}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes queued before the marker, all in one write with the frame (a reader that comes late):
// a few, and more than a read takes.
TEST_F(ReaderTest, BytesQueuedBeforeTheMarkerAreNoPartOfTheFrame) {
    WriteSettings(kSettings);
    StartWaiting(15);
    for (std::size_t before : {3u, 40u}) {
        SCOPED_TRACE(before);
        Bytes bytes(before, 0x55);
        const Bytes frame = irsim::Simulator::FrameNT(Payload(0x02, 20));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        Mark();
        ASSERT_TRUE(sim->Send(bytes));
        ExpectStarted("two");
        ASSERT_TRUE(CameRound());
    }
}

TEST_F(ReaderTest, AnyByteWakesTheNtReaderInRunningMode1) {
    WriteSettings(kSettings);
    Start(15, 0, 1);
    ASSERT_TRUE(sim->WaitForPurges(1, kLimit));
    Bytes frame = irsim::Simulator::FrameNT(Payload(0x02));
    frame[0] = 0x55;  // no marker at all
    ASSERT_TRUE(sim->Send(frame));
    ExpectStarted("two");
}

TEST_F(ReaderTest, RefusedTablesShowBothMessagesAndEndTheReader) {
    WriteSettings("[init]\nUseRC=0\n[R0]\nMDATA00=40BF\n");  // no MDif
    Start(15);
    ASSERT_TRUE(ThreadEnded());
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kTableErrorMessage, kReaderErrorMessage}));
    for (const auto& box : boxes.Shown()) {
        EXPECT_FALSE(box.ownCaption);
        EXPECT_EQ(box.style, MB_OK);
    }
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(-1));
    // The reader closed the port: it can be opened again.
    HANDLE again =
        CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(ReaderTest, FailedWaitShowsTheReaderErrorAndEndsTheReader) {
    WriteSettings(kSettings);
    Start(15);
    ASSERT_TRUE(sim->WaitForWaitsBlocked(1, kLimit));
    sim->Unplug();
    ASSERT_TRUE(ThreadEnded());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kReaderErrorMessage});
}

// Stopping, in each state the reader can be in when the program ends.
class StopTest : public ReaderTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopTest, StopWhileWaitingForAFrame) {
    WriteSettings(kSettings);
    Start(GetParam());
    ASSERT_TRUE(sim->WaitForWaitsBlocked(1, kLimit));
    ASSERT_TRUE(StopReturns());
    EXPECT_TRUE(ThreadEnded());
    EXPECT_EQ(boxes.Count(), 0u);  // ending is no error
}

TEST_P(StopTest, StopWhileReading) {
    WriteSettings(kSettings);
    Start(GetParam());
    ASSERT_TRUE(sim->WaitForWaitsBlocked(1, kLimit));
    // The other reader's read starts empty, after its purge, and waits for its first byte
    // without a limit; the NT reader's read begins with the marker and lasts until a gap.
    ASSERT_TRUE(sim->Send({0x00}));
    ASSERT_TRUE(sim->WaitForReadsBlocked(1, kLimit));
    ASSERT_TRUE(StopReturns());
    EXPECT_TRUE(ThreadEnded());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_P(StopTest, StopWhileWaitingForAStartedProgramLeavesTheReaderBehindSafely) {
    WriteSettings(kSettings);
    Start(GetParam());
    ASSERT_TRUE(Send(Payload(0x01)));
    ASSERT_TRUE(gate.WaitForArrivals(1, kLimit));
    ASSERT_TRUE(StopReturns());
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);  // still held at the gate
    // The caller's record goes; the reader must not need it any more.
    state.reset();
    gate.Open();
    EXPECT_TRUE(ThreadEnded());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_P(StopTest, StopWhileAMessageIsOpenLeavesTheReaderBehindSafely) {
    WriteSettings(kSettings);
    Start(GetParam());
    boxes.Hold();
    ASSERT_TRUE(Send(Payload(0x03)));  // launch failure message
    ASSERT_TRUE(boxes.WaitForCount(1, kLimit));
    ASSERT_TRUE(StopReturns());
    EXPECT_EQ(boxes.OpenCount(), 1u);
    state.reset();
    boxes.Release();
    EXPECT_TRUE(ThreadEnded());
    EXPECT_EQ(boxes.Count(), 1u);  // no reader error after the end was asked for
}

TEST_P(StopTest, StopAfterTheReaderEndedByItselfOnlyClosesTheHandle) {
    WriteSettings("[init]\n");
    Start(GetParam());
    ASSERT_TRUE(ThreadEnded());
    ASSERT_TRUE(StopReturns());
    EXPECT_EQ(StopReceiverThread(*state), 0);  // and again: nothing left to do
}

INSTANTIATE_TEST_SUITE_P(Platforms, StopTest, ::testing::Values(15, 5),
                         [](const auto& info) { return info.param >= 10 ? "NT" : "Win9x"; });

}  // namespace
}  // namespace qvtest
