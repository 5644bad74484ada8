#include "receiver/ReceiverThread.h"

#include <algorithm>
#include <new>

#include "platform/win32/messagebox.h"
#include "platform/win32/serial.h"
#include "platform/win32/system.h"
#include "platform/win32/thread.h"
#include "receiver/ReceiverMessages.h"

namespace {

constexpr int kFrameBuffer = 20;
constexpr DWORD kReadNT = 18;  // bytes a frame read takes on the NT platform

// What came after the purge but before the frame's marker (the rest of a frame longer than a
// read, a stray byte, a batch that an adapter handed over late) is no part of the frame. The
// marker that woke the wait is the first 0x00 queued, so no timing is needed to find it: the
// bytes before it are taken and dropped. The last byte queued is never taken here, so that a
// marker taken has a byte queued behind it and the frame's read goes on at once under its
// time-outs; a marker that is the last byte queued stays for the read, which times the frame
// from it as ever. Returns how many bytes of the frame, the marker first, are now in Frame (0:
// the next byte queued is the marker, or no marker is queued), -1 when a read failed.
int TakeUpToMarker(HANDLE Port, DWORD ReadSize, BYTE* Frame) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(Port, &errors, &stat)) return 0;
    DWORD queued = stat.cbInQue;
    BYTE piece[256];
    while (queued > 1) {
        // A piece that leaves a whole read queued behind it cannot cut the frame short, so a
        // flood is skipped a piece at a time; near the marker, one byte at a time.
        const DWORD want =
            queued > ReadSize + 1 ? std::min<DWORD>(queued - ReadSize, sizeof piece) : 1;
        DWORD got = 0;
        if (!ReadFile(Port, piece, want, &got, nullptr)) return -1;
        if (got == 0) return 0;
        queued -= got;
        const BYTE* marker = std::find(piece, piece + got, BYTE{0x00});
        if (marker != piece + got) {
            const auto taken = std::min<DWORD>(static_cast<DWORD>(piece + got - marker), ReadSize);
            std::copy_n(marker, taken, Frame);
            return static_cast<int>(taken);
        }
    }
    return 0;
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
        // Woken by the marker, the frame is read from it. A reader that wakes on any byte
        // (RPmode 1) reads from the first.
        const bool fromMarker = (events & EV_RXFLAG) != 0;
        DWORD taken = 0;
        if (fromMarker) {
            int r = TakeUpToMarker(State.PortHandle, kReadNT, Frame);
            if (r < 0) return -1;
            taken = static_cast<DWORD>(r);
        }
        DWORD got = 0;
        if (taken < kReadNT &&
            !ReadFile(State.PortHandle, Frame + taken, kReadNT - taken, &got, nullptr))
            return -1;
        Count = taken + got;
        // A frame whose marker was lost to a full queue is none.
        if (fromMarker && Count > 0 && Frame[0] != 0x00) continue;
        if (Count >= 12) return 0;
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
