// The serial line to the infrared receiver and the reader thread that waits for frames, reads
// them and hands their payloads to the matcher.
#pragma once

#include <atomic>
#include <memory>

#include "platform/win32/handle.h"
#include "receiver/CodeTables.h"

struct ReceiverState {
    int PlatformLevel = 0;  // 15 on the NT platform, 5 otherwise; 10 or more picks NT reading
    HANDLE ThreadHandle = nullptr;
    HANDLE PortHandle = nullptr;
    // Set by StopReceiverThread. The reader thread works on its own copy of this record and
    // shares only this flag, so it never needs the caller's record once it runs.
    std::shared_ptr<std::atomic<bool>> StopRequested;
};

// Opens COM<Port>, sets the line up, resets the device (at 9600 baud: 100 ms, RTS off, the
// byte 0x18, 100 ms, RTS on), goes to 2400 baud and sets the event mask and read time-outs.
// 0 when all is done; -1 at the first step that fails, with PortHandle holding the port if it
// was opened (the caller closes it), else null.
int OpenReceiverPort(ReceiverState& State, int Port, int TOmode, int RPmode);
// Loads the tables, then reads and matches frame after frame; returns -1 (its only result)
// when the tables are refused or a wait or read fails.
int ReceiveLoop(ReceiverState& State, CodeTables& Tables);
// 0 with a frame of at least 12 (NT) or 10 bytes in Frame and its length in Count; -1 when a
// wait or read failed.
int ReadFrameNT(ReceiverState& State, DWORD& Count, BYTE* Frame);
int ReadFrame9x(ReceiverState& State, DWORD& Count, BYTE* Frame);
// The reader thread's routine: the loop, then the port closed, the tables freed and the
// reader error message shown; returns -1 (as DWORD, the thread's exit code).
DWORD ReceiverThreadProc(ReceiverState* State);
// 0 when the reader thread runs (its handle in ThreadHandle), -1 when it cannot be created.
int StartReceiverThread(ReceiverState& State);
// Ends the reader thread: asks it to stop, wakes its wait or read, and waits for it a short,
// bounded time (well under 200 ms). A thread that shows a message or waits for a started
// program is left behind and ends by itself once that is over, touching neither the caller's
// record nor anything freed; it shows no further message. Closes ThreadHandle; returns 0.
int StopReceiverThread(ReceiverState& State);

// How long StopReceiverThread waits for the reader thread to end.
inline constexpr DWORD kReaderStopWait = 100;
