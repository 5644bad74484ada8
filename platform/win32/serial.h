// Serial ports on termios, with Win32's semantics where the programs rely on them.
//
// "COMn" opens the file or symbolic link named COMn in the program's own folder (the folder of
// GetModuleFileNameA) when there is one, else /dev/ttyS<n-1>. The open is exclusive, for root
// too: a second opener fails with ERROR_ACCESS_DENIED. The line is always raw; DTR and RTS
// follow the DCB and EscapeCommFunction, and a device without modem lines (a pseudo-terminal)
// accepts them without effect.
//
// The port keeps its own input queue of at most 64 KiB; a byte that finds it full is lost
// (CE_RXOVER) but raises its events all the same. Bytes and line errors raise events as they
// arrive (EV_RXCHAR for any byte, EV_RXFLAG for the DCB's EvtChar, EV_ERR for a framing, parity
// or overrun error, EV_BREAK for a break), recorded while no wait is pending; WaitCommEvent returns
// the recorded events of its mask and leaves the bytes queued for ReadFile. PurgeComm with
// PURGE_RXCLEAR empties the queue and the driver's buffer, and the events that the discarded
// bytes raised go with them. Waits and reads block in poll: a quiet line costs nothing.
//
// A blocked WaitCommEvent or ReadFile ends (FALSE, ERROR_OPERATION_ABORTED) when another
// thread closes the port's handle or calls win32::WakeCommPort; this is how a reader thread is
// stopped safely.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32/handle.h"

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD MAXDWORD = 0xFFFFFFFF;

inline constexpr DWORD EV_RXCHAR = 0x0001;
inline constexpr DWORD EV_RXFLAG = 0x0002;
inline constexpr DWORD EV_TXEMPTY = 0x0004;
inline constexpr DWORD EV_CTS = 0x0008;
inline constexpr DWORD EV_DSR = 0x0010;
inline constexpr DWORD EV_RLSD = 0x0020;
inline constexpr DWORD EV_BREAK = 0x0040;
inline constexpr DWORD EV_ERR = 0x0080;
inline constexpr DWORD EV_RING = 0x0100;

inline constexpr DWORD PURGE_TXABORT = 0x0001;
inline constexpr DWORD PURGE_RXABORT = 0x0002;
inline constexpr DWORD PURGE_TXCLEAR = 0x0004;
inline constexpr DWORD PURGE_RXCLEAR = 0x0008;

inline constexpr DWORD CE_RXOVER = 0x0001;
inline constexpr DWORD CE_OVERRUN = 0x0002;
inline constexpr DWORD CE_RXPARITY = 0x0004;
inline constexpr DWORD CE_FRAME = 0x0008;
inline constexpr DWORD CE_BREAK = 0x0010;

inline constexpr DWORD SETXOFF = 1;
inline constexpr DWORD SETXON = 2;
inline constexpr DWORD SETRTS = 3;
inline constexpr DWORD CLRRTS = 4;
inline constexpr DWORD SETDTR = 5;
inline constexpr DWORD CLRDTR = 6;
inline constexpr DWORD SETBREAK = 8;
inline constexpr DWORD CLRBREAK = 9;

inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE MARKPARITY = 3;
inline constexpr BYTE SPACEPARITY = 4;
inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE ONE5STOPBITS = 1;
inline constexpr BYTE TWOSTOPBITS = 2;

inline constexpr DWORD DTR_CONTROL_DISABLE = 0;
inline constexpr DWORD DTR_CONTROL_ENABLE = 1;
inline constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0;
inline constexpr DWORD RTS_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_TOGGLE = 3;

inline constexpr DWORD CBR_1200 = 1200;
inline constexpr DWORD CBR_2400 = 2400;
inline constexpr DWORD CBR_4800 = 4800;
inline constexpr DWORD CBR_9600 = 9600;
inline constexpr DWORD CBR_19200 = 19200;
inline constexpr DWORD CBR_38400 = 38400;
inline constexpr DWORD CBR_57600 = 57600;
inline constexpr DWORD CBR_115200 = 115200;

// The line settings. What takes effect here: BaudRate, ByteSize, Parity, StopBits,
// fOutxCtsFlow, fOutX, fInX, XonChar, XoffChar, fDtrControl, fRtsControl and EvtChar; the other
// fields are kept and given back by GetCommState.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);

// ReadFile on a port: with all fields 0 it waits until every byte asked for has come.
// ReadIntervalTimeout (not MAXDWORD) ends it when that many milliseconds pass between two
// bytes, counted from the first byte; ReadTotalTimeoutMultiplier x bytes asked for +
// ReadTotalTimeoutConstant limits its whole length. ReadIntervalTimeout MAXDWORD with both
// total fields 0 returns at once with what is queued; with the multiplier MAXDWORD and a
// constant between 0 and MAXDWORD it returns at once when bytes are queued, else with the
// first byte that comes or after the constant. Write time-outs are kept and have no effect.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

// The state that ClearCommError reports; only cbInQue is kept, the other fields are 0.
struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
};

// Overlapped operation is not supported: every call takes null and is synchronous.
struct OVERLAPPED;

// Opens COM ports only (OPEN_EXISTING, not overlapped); INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL GetCommState(HANDLE port, DCB* dcb);
BOOL SetCommState(HANDLE port, DCB* dcb);
// Setting the mask drops the events recorded so far.
BOOL SetCommMask(HANDLE port, DWORD eventMask);
BOOL GetCommMask(HANDLE port, LPDWORD eventMask);
BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL WaitCommEvent(HANDLE port, LPDWORD eventMask, OVERLAPPED* overlapped);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              OVERLAPPED* overlapped);
// PURGE_RXABORT ends a ReadFile blocked on the port in another thread (FALSE,
// ERROR_OPERATION_ABORTED); PURGE_TXABORT has nothing to end, writes being synchronous.
BOOL PurgeComm(HANDLE port, DWORD flags);
// The errors since the last call (CE_RXOVER: bytes were lost to a full queue; CE_FRAME,
// CE_BREAK: line errors), which it then clears, and the bytes queued for ReadFile.
BOOL ClearCommError(HANDLE port, LPDWORD errors, COMSTAT* stat);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
BOOL TransmitCommChar(HANDLE port, char c);

namespace win32 {

// Ends the WaitCommEvent or ReadFile blocked on the port now, or else the next one called on
// it: that call returns FALSE with ERROR_OPERATION_ABORTED. Safe from any thread.
BOOL WakeCommPort(HANDLE port);

// What ports do, told to observers: the device simulator and tests watch the program through
// it. device is the path of the device opened (symbolic links resolved). Observers are called
// on the thread that makes the call, after the call has taken effect (WaitBlocked and
// ReadBlocked: when the call is about to block for the first time).
struct SerialEvent {
    enum class Kind {
        Opened,
        Closed,
        StateSet,     // dcb
        MaskSet,      // value: the mask
        TimeoutsSet,  // timeouts
        Escape,       // value: the function
        Transmit,     // value: the byte; dcb: the settings in force
        Purge,        // value: the flags
        WaitBlocked,  // value: the mask
        ReadBlocked,  // value: bytes asked for
        Idle,         // a wait or read blocks (again), every byte that came taken in; value: the
                      // bytes received since the open; clockMoves
    };
    Kind kind;
    DWORD value = 0;
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    // How often the clock had moved (SerialClockMoved) when the call last looked at the time.
    std::uint64_t clockMoves = 0;
};

class SerialObserver {
public:
    virtual ~SerialObserver() = default;
    virtual void PortEvent(const std::string& device, const SerialEvent& event) = 0;
};

void AddSerialObserver(SerialObserver* observer);
// Returns once no call of the observer is running.
void RemoveSerialObserver(SerialObserver* observer);

// The next byte that the open port on this device receives comes with a line error (a framing
// error), as if the line had been disturbed. A pseudo-terminal has no line errors of its own.
void InjectLineError(const std::string& device);

// The clock by which the reads of every port count their time-outs. A test puts in its own to
// play a line at the line's own pace whatever the machine's speed: its time moves only when the
// test moves it (and then calls SerialClockMoved), and a read waiting for a limit blocks until
// the time has passed it. Calls under way go over to the clock put in, and to the steady clock
// again when null puts it back.
class SerialClock {
public:
    virtual ~SerialClock() = default;
    virtual std::chrono::steady_clock::time_point Now() const = 0;
};
void SetSerialClock(std::shared_ptr<const SerialClock> clock);
// Every blocked wait and read looks at the time again. Returns how often the clock has moved so
// far, this time included: an Idle event with at least that clockMoves has seen the new time.
std::uint64_t SerialClockMoved();

}  // namespace win32
