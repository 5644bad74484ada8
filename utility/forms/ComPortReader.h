// The serial monitor's port reader. It opens the COM port chosen in the main window at 1200
// baud and, on a thread of its own, waits for each frame of the infrared receiver, reads it and
// hands its payload on as one line of upper-case hexadecimal text to the user-interface thread,
// which appends it to the window's list and selects it. It only listens: nothing is ever
// written to the port. The receiver program has its own serial code; nothing is shared with it.
//
// Stopping: Linux has no safe way to end a thread from outside, so Close asks the thread to
// stop and wakes its blocked wait or read, and waits for it at most kStopWait. A thread that
// shows the read-error box is not waited for: it ends by itself once the box is closed,
// touching only what it owns. From the moment Close begins, no further line is handed over (lines handed over
// before are still appended, in order).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/vcl/stdctrls.h"
#include "platform/win32/handle.h"

// What the reader thread shares with the user-interface thread, for one opening of the port.
struct TComPortReaderStop {
    std::atomic<bool> Requested{false};
    // Held while a line is handed over, while the thread decides to show its read-error box,
    // and while Close sets Requested: after that no line and no box can follow.
    std::mutex HandOver;
    bool ShowingError = false;
};

struct TComPortReader {
    // 15 on the NT platform, 5 otherwise; 10 or more picks the NT way of reading frames.
    int PlatformLevel = 0;
    HANDLE ThreadHandle = nullptr;
    HANDLE PortHandle = nullptr;
    // Set by Close; Open starts from a fresh one, so that a thread left behind by an earlier
    // opening keeps its own. The reader thread tests it before each wait for a frame.
    std::shared_ptr<TComPortReaderStop> StopRequested;
    // Where the lines go: the window's list, set by the window.
    TListBox* ComList = nullptr;

    void InitPlatformLevel();
    // 0 when opened, or when the reader was open already (then nothing is done); -1 when the
    // port or the thread could not be started: the open-error box has been shown and the
    // reader is closed.
    int Open(int Port, int Mode);
    void Close();

    int OpenComPort(int Port, int Mode);
    int StartReaderThread();
    void StopReaderThread();
    // The thread's routine; its argument is the thread's own copy of the reader.
    static unsigned ReaderThreadProc(void* Reader);
    // 1 when a stop was asked for, -1 after a failed wait or read.
    int ReadLoop();
    // 0 with a frame in Buffer and its length in Count; 1 stop asked for; -1 failure.
    int ReadFrame(DWORD& Count, BYTE* Buffer);
    // On the NT platform, after the marker woke the wait: reads a frame of up to Size bytes
    // from it; Count 0 when no marker is queued (lost to a full queue). What came before the
    // marker since the purge (the rest of a longer frame, stray bytes, a batch handed over
    // late) is taken and dropped, as the marker is the first 0x00 queued. The last byte queued
    // is never taken for that, so a marker taken has a byte behind it and the read of the rest
    // goes on at once; a marker that is the last byte stays for the read, which times the frame
    // from it. The receiver program skips the same way on its own, and reads a read too short
    // for a frame on from a later 0x00 in it; the monitor drops such a read, as that 0x00 may
    // lie inside a frame and give a wrong line. FALSE when a call on the port failed.
    BOOL ReadFromMarker(DWORD Size, BYTE* Buffer, DWORD& Count);
    void AddCodeLine(const BYTE* Bytes, int Count);

    // How long Close waits for a thread that is not showing its box to end.
    static constexpr DWORD kStopWait = 100;

private:
    void ReportReadError();
};
