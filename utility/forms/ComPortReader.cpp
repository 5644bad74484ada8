#include "utility/forms/ComPortReader.h"

#include <algorithm>
#include <new>

#include "platform/vcl/forms.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/serial.h"
#include "platform/win32/system.h"
#include "platform/win32/thread.h"

namespace {

constexpr const char* kOpenErrorMessage =
    "エラーが発生しました。設定ファイル、Comポートのオープンエラー、通信エラー、"
    "または設定ファイルを直接編集した方は記述にエラーがある可能性もあります";
constexpr const char* kReadErrorMessage =
    "エラーが発生しました。Comポートのオープンエラー、通信エラー、"
    "または設定ファイルを直接編集した方は記述にエラーがある可能性もあります";

constexpr int kFrameBuffer = 12;

// Milliseconds a read may last per byte asked for, with the per-byte time-out: a byte takes
// 8.33 ms on the line at 1200 baud (10 bits), so a whole frame is read however its bytes are
// spaced on the line.
constexpr DWORD kPerByteTimeout = 10;

// Frame reading by platform: bytes asked for, fewest accepted, leading bytes dropped.
struct FrameShape {
    DWORD requested;
    DWORD accepted;
    int dropped;
};
constexpr FrameShape kNTFrame{9, 6, 1};
constexpr FrameShape kOtherFrame{8, 5, 0};

}  // namespace

void TComPortReader::InitPlatformLevel() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    PlatformLevel = version.dwPlatformId == VER_PLATFORM_WIN32_NT ? 15 : 5;
}

int TComPortReader::Open(int Port, int Mode) {
    if (PortHandle || ThreadHandle) return 0;
    StopRequested = std::make_shared<TComPortReaderStop>();
    PortHandle = nullptr;
    ThreadHandle = nullptr;
    if (OpenComPort(Port, Mode) == 0 && StartReaderThread() == 0) return 0;
    if (PortHandle) CloseHandle(PortHandle);
    PortHandle = nullptr;
    ThreadHandle = nullptr;
    MessageBoxA(nullptr, kOpenErrorMessage, nullptr, MB_OK);
    return -1;
}

int TComPortReader::OpenComPort(int Port, int Mode) {
    char name[] = "COM?";
    name[3] = static_cast<char>('0' + Port);
    HANDLE port =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return -1;
    PortHandle = port;

    DCB dcb;
    if (!GetCommState(port, &dcb)) return -1;
    dcb.BaudRate = CBR_1200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fParity = 0;
    dcb.fNull = 0;
    dcb.EvtChar = 0x00;  // the frame marker
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 0;
    dcb.fAbortOnError = 0;
    dcb.fOutX = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(port, &dcb)) return -1;
    // Only ever the frame marker or a line error ends a wait.
    if (!SetCommMask(port, EV_RXFLAG | EV_ERR)) return -1;

    COMMTIMEOUTS timeouts{};
    if (Mode != 0)
        timeouts.ReadTotalTimeoutMultiplier = kPerByteTimeout;
    else
        timeouts.ReadIntervalTimeout = 11;
    // The port works on with whatever time-outs it has when this fails.
    SetCommTimeouts(port, &timeouts);
    return 0;
}

int TComPortReader::StartReaderThread() {
    auto* own = new (std::nothrow) TComPortReader(*this);
    if (!own) return -1;
    // Stack size 0: the platform's default, well above what a thread needs at the least.
    std::uintptr_t thread = _beginthreadex(nullptr, 0, ReaderThreadProc, own, 0, nullptr);
    if (!thread) {
        delete own;
        return -1;
    }
    ThreadHandle = reinterpret_cast<HANDLE>(thread);
    return 0;
}

unsigned TComPortReader::ReaderThreadProc(void* Reader) {
    // The thread works on its own copy, so it never needs the window's reader, which may be
    // gone while the thread still shows its box.
    std::unique_ptr<TComPortReader> own(static_cast<TComPortReader*>(Reader));
    if (own->ReadLoop() == -1) own->ReportReadError();
    return 0;
}

void TComPortReader::ReportReadError() {
    {
        std::lock_guard lock(StopRequested->HandOver);
        // A wait or read that failed because the reader is being closed ends silently.
        if (StopRequested->Requested) return;
        StopRequested->ShowingError = true;
    }
    MessageBoxA(nullptr, kReadErrorMessage, nullptr, MB_OK);
}

int TComPortReader::ReadLoop() {
    const int dropped = (PlatformLevel >= 10 ? kNTFrame : kOtherFrame).dropped;
    BYTE buffer[kFrameBuffer];
    while (true) {
        DWORD count = 0;
        int r = ReadFrame(count, buffer);
        if (r != 0) return r;
        AddCodeLine(buffer + dropped, static_cast<int>(count) - dropped);
    }
}

int TComPortReader::ReadFrame(DWORD& Count, BYTE* Buffer) {
    const bool nt = PlatformLevel >= 10;
    const FrameShape& shape = nt ? kNTFrame : kOtherFrame;
    while (true) {
        if (StopRequested->Requested) return 1;
        if (nt) PurgeComm(PortHandle, PURGE_TXABORT | PURGE_RXCLEAR);
        DWORD events = 0;
        if (!WaitCommEvent(PortHandle, &events, nullptr)) return -1;
        if (!nt) PurgeComm(PortHandle, PURGE_TXABORT | PURGE_RXABORT | PURGE_RXCLEAR);
        if (events == EV_ERR) continue;
        Count = 0;
        // The other platform's purge after the wait has dropped what came before the marker.
        if (nt) {
            if (!ReadFromMarker(shape.requested, Buffer, Count)) return -1;
        } else if (!ReadFile(PortHandle, Buffer, shape.requested, &Count, nullptr)) {
            return -1;
        }
        if (Count >= shape.accepted) return 0;
    }
}

BOOL TComPortReader::ReadFromMarker(DWORD Size, BYTE* Buffer, DWORD& Count) {
    Count = 0;
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(PortHandle, &errors, &stat)) return FALSE;
    DWORD queued = stat.cbInQue;
    DWORD taken = 0;
    BYTE piece[256];
    while (queued > 1 && taken == 0) {
        // A piece that leaves a whole read queued behind it cannot cut the frame short, so a
        // flood is skipped a piece at a time; near the marker, one byte at a time.
        const DWORD want = queued > Size + 1 ? std::min<DWORD>(queued - Size, sizeof piece) : 1;
        DWORD got = 0;
        if (!ReadFile(PortHandle, piece, want, &got, nullptr)) return FALSE;
        if (got == 0) return TRUE;
        queued -= got;
        const BYTE* marker = std::find(piece, piece + got, BYTE{0x00});
        if (marker != piece + got) {
            taken = std::min<DWORD>(static_cast<DWORD>(piece + got - marker), Size);
            std::copy_n(marker, taken, Buffer);
        }
    }
    DWORD got = 0;
    if (taken < Size) {
        // Under a time-out per byte asked for, the rest keeps the time that the read of the
        // whole frame from its marker has: the bytes taken add theirs.
        COMMTIMEOUTS timeouts{};
        const bool perByte = taken > 0 && GetCommTimeouts(PortHandle, &timeouts) &&
                             timeouts.ReadTotalTimeoutMultiplier != 0;
        if (perByte) {
            COMMTIMEOUTS whole = timeouts;
            whole.ReadTotalTimeoutConstant += timeouts.ReadTotalTimeoutMultiplier * taken;
            SetCommTimeouts(PortHandle, &whole);
        }
        const BOOL read = ReadFile(PortHandle, Buffer + taken, Size - taken, &got, nullptr);
        if (perByte) SetCommTimeouts(PortHandle, &timeouts);
        if (!read) return FALSE;
    }
    Count = taken + got;
    // The read began with what came before a marker lost to a full queue: no frame.
    if (Count > 0 && Buffer[0] != 0x00) Count = 0;
    return TRUE;
}

void TComPortReader::AddCodeLine(const BYTE* Bytes, int Count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    AnsiString line;
    line.reserve(static_cast<std::size_t>(Count) * 2);
    for (int i = 0; i < Count; ++i) {
        line += kDigits[Bytes[i] >> 4];
        line += kDigits[Bytes[i] & 0x0F];
    }
    TListBox* list = ComList;
    if (!list) return;
    std::lock_guard lock(StopRequested->HandOver);
    if (StopRequested->Requested) return;
    // Queued for the list itself: a call still queued when the list goes is dropped.
    vcl::QueueToMainThread(list, [list, line] {
        list->Items()->Add(line);
        list->SetItemIndex(list->Items()->Count() - 1);
    });
}

void TComPortReader::Close() {
    if (StopRequested) {
        std::lock_guard lock(StopRequested->HandOver);
        StopRequested->Requested = true;
    }
    if (ThreadHandle) StopReaderThread();
    if (PortHandle) {
        CloseHandle(PortHandle);
        PortHandle = nullptr;
    }
}

void TComPortReader::StopReaderThread() {
    bool showingError = false;
    if (StopRequested) {
        std::lock_guard lock(StopRequested->HandOver);
        showingError = StopRequested->ShowingError;
    }
    // The wait or read blocked now, or the next one, ends at once.
    if (PortHandle) win32::WakeCommPort(PortHandle);
    // A thread showing its box ends when the box is closed; nothing waits for that.
    if (!showingError) WaitForSingleObject(ThreadHandle, kStopWait);
    CloseHandle(ThreadHandle);
    ThreadHandle = nullptr;
}
