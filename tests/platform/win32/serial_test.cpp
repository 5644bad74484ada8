/*
 * Tests the serial layer against the simulator, which SerialFixture links into the program folder
 * as COM3 and reaches as a pseudo-terminal. Each test opens the port and starts a blocking
 * WaitCommEvent or ReadFile on a thread of its own through WaitAsync or ReadAsync. It then reads
 * the simulator's counters of blocked waits, blocked reads and taken input before it sends or
 * checks, so it knows where the call stands. The suites cover opening, line state, comm events
 * with the error report, read time-outs, and the ways a blocked call ends, each step bounded by
 * kLimit.
 */
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "tests/platform/win32/serial_fixture.h"
#include "tools/irsim/paced_line.h"

namespace qvtest {
namespace {

using irsim::Bytes;

class SerialOpenTest : public SerialFixture {};

// TransmitCommChar sends one byte, and the simulator records what reaches the device.
TEST_F(SerialOpenTest, ComLinkInTheProgramFolderOpensItsDevice) {
    port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(TransmitCommChar(port, 0x5A));
    ASSERT_TRUE(sim->WaitForWritten(1, kLimit));
    EXPECT_EQ(sim->Written()[0].byte, 0x5A);
}

TEST_F(SerialOpenTest, SecondOpenerIsRefusedUntilTheFirstCloses) {
    port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // The test may run as root, which TIOCEXCL alone would let through.
    HANDLE second = Open();
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Once the first handle is closed, the device opens again.
    ASSERT_TRUE(CloseHandle(port));
    port = Open();
    EXPECT_NE(port, INVALID_HANDLE_VALUE);
}

TEST_F(SerialOpenTest, NamesThatNameNoPortFail) {
    // COM0 and the names past COM9 that the receiver forms ("COM:" for 10) exist only as links;
    // COM99 names /dev/ttyS98, which no machine has.
    for (const char* name : {"COM0", "COM:", "COM99", "LPT1", "COM3/x", "Quenvar.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE);
    }
    // The same name opens once a link by that name in the program folder points at the device, so
    // its failure above came only from the missing link.
    ASSERT_EQ(::symlink(sim->Device().c_str(), dir.File("COM:").c_str()), 0);
    port = Open("COM:");
    EXPECT_NE(port, INVALID_HANDLE_VALUE);
}

TEST_F(SerialOpenTest, AFileThatIsNoTerminalIsNoPort) {
    // The simulator is dropped and a plain file stands under the port's name, which opening must
    // refuse.
    sim.reset();
    WriteFile(dir.File("COM3"), "not a device");
    EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
}

TEST_F(SerialOpenTest, StateIsAppliedToTheLineAndReadBack) {
    port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    struct Case {
        DWORD baud;
        speed_t code;
    };
    // Each rate is set through SetCommState and checked on the pty's own settings. The test
    // expects the matching speed code, eight data bits, no parity, one stop bit, and raw input
    // without line editing, echo or signals.
    for (Case c : {Case{9600, B9600}, Case{2400, B2400}, Case{1200, B1200}}) {
        SCOPED_TRACE(c.baud);
        DCB dcb;
        ASSERT_TRUE(GetCommState(port, &dcb));
        dcb.BaudRate = c.baud;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.EvtChar = 0;
        ASSERT_TRUE(SetCommState(port, &dcb));
        termios tio = sim->LineSettings();
        EXPECT_EQ(::cfgetospeed(&tio), c.code);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB));
        EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
        DCB back;
        ASSERT_TRUE(GetCommState(port, &back));
        EXPECT_EQ(back.BaudRate, c.baud);
    }
    DCB bad;
    ASSERT_TRUE(GetCommState(port, &bad));
    // A rate with no speed code, such as 12345, is refused.
    bad.BaudRate = 12345;
    EXPECT_FALSE(SetCommState(port, &bad));
}

TEST_F(SerialOpenTest, ModemLinesOfAPseudoTerminalAreAcceptedWithoutEffect) {
    port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // All four RTS and DTR functions succeed although nothing changes on the pty, and any other
    // code, such as 77, fails.
    for (DWORD f : {CLRRTS, SETRTS, CLRDTR, SETDTR}) EXPECT_TRUE(EscapeCommFunction(port, f));
    EXPECT_FALSE(EscapeCommFunction(port, 77));
}

class SerialEventTest : public SerialFixture {};

TEST_F(SerialEventTest, MarkerEndsTheWaitAndTheBytesStayForTheRead) {
    // The time-outs are a 6 ms read interval with all totals 0. OpenLine set EvtChar to 0x00, so
    // that byte is the marker.
    OpenLine(EV_RXFLAG | EV_ERR, {6, 0, 0, 0, 0});
    auto wait = WaitAsync();
    // The wait is known to be blocked before any byte is sent, so the bytes arrive during it
    // rather than before it.
    ASSERT_TRUE(sim->WaitForWaitsBlocked(1, kLimit));
    // Bytes without the marker do not end the wait.
    ASSERT_TRUE(sim->Send({0x11, 0x22}));
    // Checking only after the port layer took the bytes makes the unfinished wait mean something.
    ASSERT_TRUE(sim->WaitForInputTaken(kLimit));
    EXPECT_EQ(wait.Ended(0ms), false);
    ASSERT_TRUE(sim->Send({0x00, 0xFF, 0x33}));
    ASSERT_TRUE(Ends(wait));
    CallResult w = wait.Get();
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.value, EV_RXFLAG);

    // Asking for 18 bytes with a 6 ms interval, the read ends after the five queued bytes, marker
    // included, stop coming.
    auto read = ReadAsync(18);
    ASSERT_TRUE(Ends(read));
    CallResult r = read.Get();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, (std::vector<BYTE>{0x11, 0x22, 0x00, 0xFF, 0x33}));
}

TEST_F(SerialEventTest, AnyByteEndsTheWaitWithRxChar) {
    OpenLine(EV_RXCHAR);
    auto wait = WaitAsync();
    ASSERT_TRUE(sim->Send({0x42}));
    ASSERT_TRUE(Ends(wait));
    EXPECT_EQ(wait.Get().value, EV_RXCHAR);
}

TEST_F(SerialEventTest, LineErrorsRaiseEvErrAloneOrWithTheMarker) {
    // An interval of MAXDWORD with zero totals makes ReadFile return at once with whatever is
    // queued.
    OpenLine(EV_RXFLAG | EV_ERR, {MAXDWORD, 0, 0, 0, 0});
    struct Case {
        Bytes bytes;
        DWORD events;
    };
    // The error is marked on the first byte sent. 0x55 alone raises EV_ERR, while the marker 0x00
    // carrying the error raises both.
    for (const Case& c : {Case{{0x55}, EV_ERR}, Case{{0x00, 0x01}, EV_ERR | EV_RXFLAG}}) {
        sim->LineErrorOnNextByte();
        ASSERT_TRUE(sim->Send(c.bytes));
        // The wait starts after the bytes, so it relies on events that came earlier being kept.
        auto wait = WaitAsync();
        ASSERT_TRUE(Ends(wait));
        CallResult w = wait.Get();
        EXPECT_TRUE(w.ok);
        EXPECT_EQ(w.value, c.events);
        // The byte with the error is kept, as it came.
        BYTE buf[4];
        DWORD n = 0;
        ASSERT_TRUE(::ReadFile(port, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(std::vector<BYTE>(buf, buf + n), c.bytes);
    }
}

TEST_F(SerialEventTest, EventsThatCameBeforeTheWaitAreReported) {
    OpenLine(EV_RXFLAG);
    ASSERT_TRUE(sim->Send({0x00}));
    // The marker is known to be queued before the wait starts, so the wait must report the earlier
    // event instead of blocking.
    ASSERT_TRUE(sim->WaitForPendingInput(1, kLimit));
    DWORD events = 0;
    EXPECT_TRUE(WaitCommEvent(port, &events, nullptr));
    EXPECT_EQ(events, EV_RXFLAG);
}

TEST_F(SerialEventTest, PurgeDiscardsQueuedAndDriverInputWithItsEvents) {
    OpenLine(EV_RXFLAG, {MAXDWORD, 0, 0, 0, 0});
    ASSERT_TRUE(sim->Send({0x01, 0x00}));
    DWORD events = 0;
    ASSERT_TRUE(WaitCommEvent(port, &events, nullptr));  // 01 00 now in the port's queue
    ASSERT_TRUE(sim->Send({0x02, 0x00}));
    ASSERT_TRUE(sim->WaitForPendingInput(2, kLimit));  // 02 00 still in the driver
    // The purge count is read first so the check below waits for exactly one more.
    std::uint64_t purges = sim->PurgesSeenOnPty();
    ASSERT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_RXCLEAR));
    // The purge shows on the pty too, where a program in another process is watched.
    ASSERT_TRUE(sim->WaitForPurgesSeenOnPty(purges + 1, kLimit));

    BYTE buf[8];
    DWORD n = 99;
    // With the MAXDWORD interval the read returns at once, and 0 bytes shows both copies of the
    // input are gone.
    ASSERT_TRUE(::ReadFile(port, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    // The marker that was discarded does not end the next wait.
    auto blocked = sim->WaitsBlocked();
    auto wait = WaitAsync();
    ASSERT_TRUE(sim->WaitForWaitsBlocked(blocked + 1, kLimit));
    ASSERT_TRUE(sim->Send({0x03, 0x00}));
    ASSERT_TRUE(Ends(wait));
    ASSERT_TRUE(::ReadFile(port, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::vector<BYTE>(buf, buf + n), (std::vector<BYTE>{0x03, 0x00}));
}

TEST_F(SerialEventTest, AFullQueueLosesBytesButNotTheirEvents) {
    OpenLine(EV_RXFLAG | EV_ERR, {MAXDWORD, 0, 0, 0, 0});
    auto wait = WaitAsync();
    ASSERT_TRUE(sim->WaitForWaitsBlocked(1, kLimit));
    // More than the queue holds and no marker: a device at the wrong speed, or a faulty one.
    ASSERT_TRUE(sim->Send(Bytes(80 * 1024, 0x11)));
    ASSERT_TRUE(sim->WaitForInputTaken(kLimit));
    EXPECT_EQ(wait.Ended(0ms), false);
    DWORD errors = 0;
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(errors, CE_RXOVER);
    EXPECT_EQ(stat.cbInQue, 64u * 1024);  // what was kept, and no more
    // The overrun is reported once: a second ClearCommError finds no error.
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(errors, 0u);

    // The marker finds no room, yet it ends the wait.
    ASSERT_TRUE(sim->Send({0x00, 0x42}));
    ASSERT_TRUE(Ends(wait));
    CallResult w = wait.Get();
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.value, EV_RXFLAG);
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(errors, CE_RXOVER);
    EXPECT_EQ(stat.cbInQue, 64u * 1024);

    // The reader's purge makes room: the next frame comes whole.
    ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
    ASSERT_TRUE(sim->Send({0x00, 0x43}));
    auto next = WaitAsync();
    ASSERT_TRUE(Ends(next));
    EXPECT_EQ(next.Get().value, EV_RXFLAG);
    BYTE buf[8];
    DWORD n = 0;
    ASSERT_TRUE(::ReadFile(port, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::vector<BYTE>(buf, buf + n), (std::vector<BYTE>{0x00, 0x43}));
    ASSERT_TRUE(ClearCommError(port, &errors, nullptr));
    EXPECT_EQ(errors, 0u);
}

TEST_F(SerialEventTest, ClearCommErrorReportsLineErrors) {
    OpenLine(EV_RXFLAG | EV_ERR, {MAXDWORD, 0, 0, 0, 0});
    sim->LineErrorOnNextByte();
    ASSERT_TRUE(sim->Send({0x55}));
    ASSERT_TRUE(sim->WaitForPendingInput(1, kLimit));
    DWORD errors = 0;
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(errors, CE_FRAME);
    EXPECT_EQ(stat.cbInQue, 1u);
    EXPECT_FALSE(ClearCommError(nullptr, &errors, &stat));
}

// One row of the read table: the time-outs, the bytes queued before the read, the count asked for
// and the count the read must return.
struct ReadCase {
    const char* name;
    COMMTIMEOUTS timeouts;
    Bytes queued;
    DWORD wanted;
    DWORD expected;
};

inline void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SerialReadTest : public SerialFixture, public ::testing::WithParamInterface<ReadCase> {};

// Each case ends by its time-outs alone; none waits for more input than is sent.
TEST_P(SerialReadTest, ReadEndsAsItsTimeoutsSay) {
    const ReadCase& c = GetParam();
    OpenLine(EV_RXFLAG, c.timeouts);
    if (!c.queued.empty()) {
        ASSERT_TRUE(sim->Send(c.queued));
        // The bytes are known to be queued before the read starts, so each case begins with its
        // input in place.
        ASSERT_TRUE(sim->WaitForPendingInput(c.queued.size(), kLimit));
    }
    auto read = ReadAsync(c.wanted);
    ASSERT_TRUE(Ends(read));
    CallResult r = read.Get();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, c.expected);
}

// The rows work out as follows. A 3 ms multiplier for 16 bytes caps the read at 48 ms, so it
// returns the 2 queued bytes. The same multiplier with nothing queued waits 54 ms for 18 bytes and
// returns 0. A 20 ms constant returns the single byte. MAXDWORD, MAXDWORD and a constant return at
// once when bytes are queued, and otherwise wait up to the constant for a first byte.
INSTANTIATE_TEST_SUITE_P(
    Timeouts, SerialReadTest,
    ::testing::Values(
        ReadCase{"AllAskedForHaveCome", {0, 0, 0, 0, 0}, {1, 2, 3, 4}, 4, 4},
        ReadCase{"IntervalEndsAfterTheLastByte", {6, 0, 0, 0, 0}, {1, 2, 3, 4, 5}, 18, 5},
        ReadCase{"TotalMultiplierLimitsTheRead", {0, 3, 0, 0, 0}, {1, 2}, 16, 2},
        ReadCase{"TotalMultiplierWithNothingQueued", {0, 3, 0, 0, 0}, {}, 18, 0},
        ReadCase{"TotalConstantLimitsTheRead", {0, 0, 20, 0, 0}, {7}, 8, 1},
        ReadCase{"MaxIntervalReturnsAtOnce", {MAXDWORD, 0, 0, 0, 0}, {}, 8, 0},
        ReadCase{"MaxIntervalReturnsWhatIsQueued", {MAXDWORD, 0, 0, 0, 0}, {9, 8, 7}, 8, 3},
        ReadCase{"FirstByteOrConstantTakesQueued", {MAXDWORD, MAXDWORD, 50, 0, 0}, {1, 2}, 8, 2},
        ReadCase{"FirstByteOrConstantWithNothing", {MAXDWORD, MAXDWORD, 20, 0, 0}, {}, 8, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialEventTest, IntervalReadWaitsWithoutLimitForItsFirstByte) {
    // An interval alone starts counting only with the first byte, so the read stays blocked while
    // nothing comes.
    OpenLine(EV_RXFLAG, {6, 0, 0, 0, 0});
    auto read = ReadAsync(18);
    ASSERT_TRUE(sim->WaitForReadsBlocked(1, kLimit));
    EXPECT_EQ(read.Ended(0ms), false);
    ASSERT_TRUE(sim->Send({0x10, 0x20, 0x30}));
    ASSERT_TRUE(Ends(read));
    EXPECT_EQ(read.Get().bytes, (std::vector<BYTE>{0x10, 0x20, 0x30}));
}

// Under a clock of the test's a read's limits count that clock's time alone, however long the
// machine takes.
TEST_F(SerialEventTest, ATestsClockDecidesWhenAReadsLimitHasPassed) {
    irsim::PacedLine line(*sim);
    OpenLine(EV_RXFLAG, {0, 10, 0, 0, 0});  // 80 ms for 8 bytes
    auto read = ReadAsync(8);
    ASSERT_TRUE(sim->WaitForReadsBlocked(1, kLimit));
    ASSERT_TRUE(line.Send({0x01, 0x02, 0x03}));  // the time now stands at 2 bytes' time
    // The clock now stands at 79 ms, one short of the total limit, so the read must still be
    // blocked.
    ASSERT_TRUE(line.Pass(79ms - 2 * line.ByteTime()));
    EXPECT_EQ(read.Ended(0ms), false);
    // The read ends, and nothing blocks after it: no need to wait for that.
    line.Pass(1ms, 0ms);
    ASSERT_TRUE(Ends(read));
    EXPECT_EQ(read.Get().bytes, (std::vector<BYTE>{0x01, 0x02, 0x03}));
}

class SerialWakeTest : public SerialFixture {};

TEST_F(SerialWakeTest, WakeEndsABlockedWaitAndReadOnlyOnce) {
    OpenLine(EV_RXFLAG);
    // The same wake is tried on a blocked wait and on a blocked read, and each must end with
    // ERROR_OPERATION_ABORTED.
    for (bool read : {false, true}) {
        SCOPED_TRACE(read ? "read" : "wait");
        auto call = read ? ReadAsync(4) : WaitAsync();
        ASSERT_TRUE(read ? sim->WaitForReadsBlocked(1, kLimit)
                         : sim->WaitForWaitsBlocked(1, kLimit));
        ASSERT_TRUE(win32::WakeCommPort(port));
        ASSERT_TRUE(Ends(call));
        CallResult r = call.Get();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, ERROR_OPERATION_ABORTED);
    }
    // A wake before the call ends the next call, and only that one.
    ASSERT_TRUE(win32::WakeCommPort(port));
    DWORD events = 0;
    // This call fails at once, using up the earlier wake.
    EXPECT_FALSE(WaitCommEvent(port, &events, nullptr));
    auto wait = WaitAsync();
    // The next wait blocks as usual and ends on the marker, so the wake was not kept past one
    // call.
    ASSERT_TRUE(sim->WaitForWaitsBlocked(2, kLimit));
    ASSERT_TRUE(sim->Send({0x00}));
    ASSERT_TRUE(Ends(wait));
    EXPECT_TRUE(wait.Get().ok);
}

TEST_F(SerialWakeTest, ClosingThePortEndsABlockedCallAndFreesTheDevice) {
    OpenLine(EV_RXFLAG);
    auto wait = WaitAsync();
    ASSERT_TRUE(sim->WaitForWaitsBlocked(1, kLimit));
    ASSERT_TRUE(CloseHandle(port));
    HANDLE closed = port;
    // Clearing port keeps TearDown from closing the handle again.
    port = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(Ends(wait));
    CallResult r = wait.Get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ERROR_OPERATION_ABORTED);
    // The old handle is dead for good; the device opens again.
    DWORD events;
    EXPECT_FALSE(WaitCommEvent(closed, &events, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(closed));
    port = Open();
    EXPECT_NE(port, INVALID_HANDLE_VALUE);
}

TEST_F(SerialWakeTest, RxAbortEndsAReadBlockedElsewhereButNotTheNextRead) {
    OpenLine(EV_RXFLAG);
    auto read = ReadAsync(4);
    ASSERT_TRUE(sim->WaitForReadsBlocked(1, kLimit));
    // A receive abort on this thread ends the read blocked on the other.
    ASSERT_TRUE(PurgeComm(port, PURGE_RXABORT));
    ASSERT_TRUE(Ends(read));
    EXPECT_EQ(read.Get().error, ERROR_OPERATION_ABORTED);

    // An abort given while nothing is blocked is not kept for the next read, which waits for and
    // returns its two bytes.
    ASSERT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_RXCLEAR));
    auto next = ReadAsync(2);
    // The count 2 covers the aborted read and this one.
    ASSERT_TRUE(sim->WaitForReadsBlocked(2, kLimit));
    ASSERT_TRUE(sim->Send({0x01, 0x02}));
    ASSERT_TRUE(Ends(next));
    EXPECT_TRUE(next.Get().ok);
}

TEST_F(SerialWakeTest, DeviceThatGoesAwayFailsTheWait) {
    OpenLine(EV_RXFLAG);
    auto wait = WaitAsync();
    ASSERT_TRUE(sim->WaitForWaitsBlocked(1, kLimit));
    sim->Unplug();
    ASSERT_TRUE(Ends(wait));
    CallResult r = wait.Get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ERROR_GEN_FAILURE);
}

}  // namespace
}  // namespace qvtest
