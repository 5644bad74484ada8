#include "receiver/ReceiverThread.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/win32/messagebox.h"
#include "platform/win32/serial.h"
#include "platform/win32/system.h"
#include "platform/win32/thread.h"
#include "receiver/ReceiverMessages.h"

namespace {

constexpr int kFrameBuffer = 20;
// Bytes a frame read takes on the NT platform, and the fewest that make a frame.
constexpr DWORD kReadNT = 18;
constexpr DWORD kFewestNT = 12;

// Reads a frame of up to Size bytes from the marker that woke the wait, into Frame; Count 0
// when no marker is queued (lost to a full queue), and below Fewest when no frame came. What
// came after the purge but before the marker (the rest of a frame longer than a read, a stray
// byte, a batch that an adapter handed over late) is no part of the frame: as the marker is the
// first 0x00 queued, the bytes before it are taken and dropped, needing no timing. The last
// byte queued is never taken for that: a marker taken has a byte queued behind it, so the read
// of the rest goes on at once under the interval time-out, and a marker that is the last byte
// stays for the read, which times the frame from it as ever. The 0x00 that woke the wait may
// also be a payload byte in such a rest; see the short read below. The monitor's reader in the
// utility skips the same way on its own. FALSE when a call on the port failed.
BOOL ReadFromMarker(HANDLE Port, DWORD Size, DWORD Fewest, BYTE* Frame, DWORD& Count) {
    Count = 0;
    DWORD errors = 0;
    COMSTAT stat{};
    COMMTIMEOUTS timeouts{};
    if (!ClearCommError(Port, &errors, &stat) || !GetCommTimeouts(Port, &timeouts)) return FALSE;
    DWORD queued = stat.cbInQue;
    DWORD taken = 0;
    BYTE piece[256];
    while (queued > 1 && taken == 0) {
        // A piece that leaves a whole read queued behind it cannot cut the frame short, so a
        // flood is skipped a piece at a time; near the marker, one byte at a time.
        const DWORD want = queued > Size + 1 ? std::min<DWORD>(queued - Size, sizeof piece) : 1;
        DWORD got = 0;
        if (!ReadFile(Port, piece, want, &got, nullptr)) return FALSE;
        if (got == 0) return TRUE;
        queued -= got;
        const BYTE* marker = std::find(piece, piece + got, BYTE{0x00});
        if (marker != piece + got) {
            taken = std::min<DWORD>(static_cast<DWORD>(piece + got - marker), Size);
            std::copy_n(marker, taken, Frame);
        }
    }
    const DWORD perByte = timeouts.ReadTotalTimeoutMultiplier;
    bool readingOn = false;
    while (true) {
        DWORD got = 0;
        if (taken < Size) {
            // Under a time-out per byte asked for, the rest keeps the time that the read of
            // the whole frame from its marker has: the bytes taken add theirs. (Bytes taken
            // from a short read below came during it, so that read gets a little more.)
            COMMTIMEOUTS whole = timeouts;
            whole.ReadTotalTimeoutConstant += perByte * taken;
            if (perByte && taken) SetCommTimeouts(Port, &whole);
            const BOOL read = ReadFile(Port, Frame + taken, Size - taken, &got, nullptr);
            if (perByte && taken) SetCommTimeouts(Port, &timeouts);
            if (!read) return FALSE;
        }
        Count = taken + got;
        // The read began with what came before a marker lost to a full queue: no frame.
        if (Count > 0 && Frame[0] != 0x00) Count = 0;
        if (Count == 0 || Count >= Fewest || !perByte) return TRUE;
        // Read on from a short read, and nothing came: the line is quiet.
        if (readingOn && got == 0) return TRUE;
        // Too short for a frame: a payload 0x00 in the rest of a longer frame may have woken
        // the wait, with the next frame's marker coming late in the read; the frame is read on
        // from a later 0x00. Not under the interval time-out, whose read ended at a pause: a
        // read after it would wait without limit for a byte.
        const BYTE* next = std::find(Frame + 1, Frame + Count, BYTE{0x00});
        if (next == Frame + Count) return TRUE;
        taken = static_cast<DWORD>(Frame + Count - next);
        std::memmove(Frame, next, taken);
        readingOn = true;
    }
}

bool StopRequested(const ReceiverState& State) {
    return State.StopRequested && State.StopRequested->load();
}

// Once the program is ending, the reader shows nothing more.
void Report(const ReceiverState& State, const char* Text) {
    if (!StopRequested(State)) MessageBoxA(nullptr, Text, nullptr, MB_OK);
}

void SetLine(DCB& Dcb, DWORD Baud) {
    Dcb.BaudRate = Baud;
    Dcb.ByteSize = 8;
    Dcb.Parity = NOPARITY;
    Dcb.StopBits = ONESTOPBIT;
    Dcb.fParity = 0;
    Dcb.fDtrControl = DTR_CONTROL_ENABLE;
    Dcb.fRtsControl = RTS_CONTROL_ENABLE;
    Dcb.fDsrSensitivity = 0;
    Dcb.fTXContinueOnXoff = 0;
    Dcb.fOutX = 0;
    Dcb.fNull = 0;
    Dcb.fAbortOnError = 0;
    Dcb.EvtChar = 0x00;  // the frame marker
}

// The thread's own copy of the record, owned by the thread.
DWORD ReaderThreadStart(LPVOID Param) {
    ReceiverState* own = static_cast<ReceiverState*>(Param);
    DWORD code = ReceiverThreadProc(own);
    delete own;
    return code;
}

}  // namespace

int OpenReceiverPort(ReceiverState& State, int Port, int TOmode, int RPmode) {
    char name[] = "COM?";
    name[3] = static_cast<char>((48 + Port) & 0xFF);
    HANDLE port =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        State.PortHandle = nullptr;
        return -1;
    }
    State.PortHandle = port;

    DCB dcb;
    if (!GetCommState(port, &dcb)) return -1;
    SetLine(dcb, CBR_9600);
    if (!SetCommState(port, &dcb)) return -1;

    // The reset sequence: the only byte the receiver ever sends.
    Sleep(100);
    if (!EscapeCommFunction(port, CLRRTS)) return -1;
    if (!TransmitCommChar(port, 0x18)) return -1;
    Sleep(100);
    if (!EscapeCommFunction(port, SETRTS)) return -1;

    SetLine(dcb, CBR_2400);
    if (!SetCommState(port, &dcb)) return -1;

    DWORD mask = (State.PlatformLevel >= 10 && RPmode != 0) ? EV_RXCHAR : EV_RXFLAG | EV_ERR;
    if (!SetCommMask(port, mask)) return -1;

    COMMTIMEOUTS timeouts{};
    if (TOmode != 0)
        timeouts.ReadTotalTimeoutMultiplier = 3;
    else
        timeouts.ReadIntervalTimeout = 6;
    SetCommTimeouts(port, &timeouts);
    return 0;
}

int ReadFrameNT(ReceiverState& State, DWORD& Count, BYTE* Frame) {
    while (true) {
        PurgeComm(State.PortHandle, PURGE_TXABORT | PURGE_RXCLEAR);
        DWORD events = 0;
        if (!WaitCommEvent(State.PortHandle, &events, nullptr)) return -1;
        if (events == EV_ERR) continue;
        // Woken by the marker, the frame is read from it; a reader that wakes on any byte
        // (RPmode 1) reads from the first.
        if (events & EV_RXFLAG) {
            if (!ReadFromMarker(State.PortHandle, kReadNT, kFewestNT, Frame, Count)) return -1;
        } else if (!ReadFile(State.PortHandle, Frame, kReadNT, &Count, nullptr)) {
            return -1;
        }
        if (Count >= kFewestNT) return 0;
    }
}

int ReadFrame9x(ReceiverState& State, DWORD& Count, BYTE* Frame) {
    while (true) {
        DWORD events = 0;
        if (!WaitCommEvent(State.PortHandle, &events, nullptr)) return -1;
        PurgeComm(State.PortHandle, PURGE_TXABORT | PURGE_RXABORT | PURGE_RXCLEAR);
        if (events == EV_ERR) continue;
        if (!ReadFile(State.PortHandle, Frame, 16, &Count, nullptr)) return -1;
        if (Count >= 10) return 0;
    }
}

int ReceiveLoop(ReceiverState& State, CodeTables& Tables) {
    if (LoadCodeTables(Tables) != 1) {
        Report(State, kTableErrorMessage);
        return -1;
    }
    const bool nt = State.PlatformLevel >= 10;
    int (*readFrame)(ReceiverState&, DWORD&, BYTE*) = nt ? ReadFrameNT : ReadFrame9x;
    const int dropped = nt ? 2 : 0;
    BYTE frame[kFrameBuffer];
    while (true) {
        DWORD count = 0;
        if (readFrame(State, count, frame) == -1) return -1;
        MatchFrame(Tables, frame + dropped, static_cast<int>(count) - dropped);
    }
}

DWORD ReceiverThreadProc(ReceiverState* State) {
    CodeTables tables;
    ReceiveLoop(*State, tables);
    if (State->PortHandle) CloseHandle(State->PortHandle);
    FreeCodeTables(tables);
    Report(*State, kReaderErrorMessage);
    return static_cast<DWORD>(-1);
}

int StartReceiverThread(ReceiverState& State) {
    State.StopRequested = std::make_shared<std::atomic<bool>>(false);
    auto* own = new (std::nothrow) ReceiverState(State);
    if (!own) return -1;
    HANDLE thread = CreateThread(nullptr, 0, ReaderThreadStart, own, 0, nullptr);
    if (!thread) {
        delete own;
        return -1;
    }
    State.ThreadHandle = thread;
    return 0;
}

int StopReceiverThread(ReceiverState& State) {
    if (!State.ThreadHandle) return 0;
    if (State.StopRequested) State.StopRequested->store(true);
    // A wait or read that blocks now, or the next one, ends at once. Once the reader has
    // closed the port itself this fails, which is as good.
    if (State.PortHandle) win32::WakeCommPort(State.PortHandle);
    WaitForSingleObject(State.ThreadHandle, kReaderStopWait);
    CloseHandle(State.ThreadHandle);
    State.ThreadHandle = nullptr;
    return 0;
}
