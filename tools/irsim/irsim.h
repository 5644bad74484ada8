// The infrared receiver on a pseudo-terminal, for tests, benchmarks and trying the receiver
// by hand. It makes the pty and the link COMn to it in a given folder, records every byte the
// program writes, notices every purge of the program's input, and sends frames: the marker
// 0x00 and a payload, timed the way each variant of the receiver's reader takes them.
//
// Frames: the reader of the NT platform purges its input before it waits and drops the first
// two bytes it reads, so an NT frame is the marker, one lead byte (the payload's length) and
// the payload in one go. The other reader purges after its wait wakes, so its frame is the
// marker alone and then, once that purge is seen, the payload. A frame goes once the reader
// waits for it: when the program runs in this process the serial layer tells the simulator
// what the program does to the port (Events), when a wait or read blocks and when it purges,
// as it happens. A program in another process is watched through the pty itself (packet
// mode shows every purge of its input): an NT frame then goes once the reader has purged
// after the previous one, and the other reader is given a moment to come round.
//
// The serial monitor's reader (at 1200 baud) takes the marker and a shorter payload with no
// lead byte; a simulated remote's key (PressKey) gives whichever frame the line's speed asks for.
//
// A payload byte 0x00 raises the frame marker's event like the marker does, as on the line.
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/serial.h"

namespace irsim {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

enum class Variant { NT, Win9x };

struct WrittenByte {
    std::uint8_t byte;
    DWORD baud;  // the line's speed when the byte was read from the pty
};

class Simulator : public win32::SerialObserver {
public:
    // Makes the pty and the link folder/COM<comNumber>; throws std::runtime_error on failure.
    Simulator(const std::string& folder, int comNumber);
    ~Simulator() override;
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& Device() const { return device_; }
    const std::string& Link() const { return link_; }

    // The line's settings now, as the program has set them, and its speed in baud (0 for a
    // speed that is not a standard one).
    termios LineSettings() const;
    DWORD LineBaud() const;
    // The time one byte takes on the line at its present speed.
    std::chrono::nanoseconds ByteTime() const;

    std::vector<WrittenByte> Written() const;
    // Called on the simulator's own thread for each byte as it is recorded.
    void OnWritten(std::function<void(const WrittenByte&)> callback);
    bool WaitForWritten(std::size_t count, milliseconds limit) const;

    // Bytes sent that wait in the line's driver, not yet taken by the program.
    std::size_t PendingInput() const;
    bool WaitForPendingInput(std::size_t count, milliseconds limit) const;
    // Until the program has taken every byte sent from the driver.
    bool WaitForInputTaken(milliseconds limit) const;

    // Purges of the program's input so far: when the program runs in this process, as the
    // port reports them, at once; otherwise as the pty shows them, a moment later.
    std::uint64_t Purges() const;
    bool WaitForPurges(std::uint64_t count, milliseconds limit) const;
    // Purges of the program's input as the pty has shown them so far.
    std::uint64_t PurgesSeenOnPty() const;
    bool WaitForPurgesSeenOnPty(std::uint64_t count, milliseconds limit) const;

    // Only when the program runs in this process: what it did to the port, in order, and how
    // often a WaitCommEvent or a ReadFile on the port has blocked.
    std::vector<win32::SerialEvent> Events() const;
    std::uint64_t WaitsBlocked() const;
    std::uint64_t ReadsBlocked() const;
    bool WaitForWaitsBlocked(std::uint64_t count, milliseconds limit) const;
    bool WaitForReadsBlocked(std::uint64_t count, milliseconds limit) const;

    // Writes the bytes as they stand (paced when byte timing is on).
    bool Send(const Bytes& bytes);
    // Sends one frame as the variant reads it, once the reader is ready for it; false when it
    // does not get ready within the limit.
    bool SendFrame(Variant variant, const Bytes& payload, milliseconds limit = milliseconds(10000));
    // The frame as the NT reader reads it: marker, lead byte, payload.
    static Bytes FrameNT(const Bytes& payload);

    // The device as the serial monitor's reader takes it (1200 baud): the marker, then a
    // payload of 5 to 8 bytes with no lead byte. For the NT reader the marker and the payload
    // go in one piece; the other reader gets the marker alone and the payload after its purge.
    bool SendMonitorFrame(Variant variant, const Bytes& payload,
                          milliseconds limit = milliseconds(10000));
    static Bytes FrameMonitorNT(const Bytes& payload);
    // A key of a simulated remote, its code 5 to 8 bytes: the frame that the device sends for
    // it at the line's present speed. At 1200 baud that is the monitor's frame of the code; at
    // any other speed the receiver's, whose payload is the code twice (10 to 16 bytes). So a
    // code that the monitor learns from a key is found again by the receiver.
    bool PressKey(Variant variant, const Bytes& code, milliseconds limit = milliseconds(10000));
    // Until the NT reader has taken the last frame sent: it has purged its input since then, as
    // it does before it waits for the next (in another process: as the pty shows it).
    bool WaitForFrameTaken(milliseconds limit) const;
    // Only when the program runs in this process: the next byte reaches the port with a line
    // error.
    void LineErrorOnNextByte();
    // Sends each byte at the pace of the line's speed (10 bits a byte) instead of all at once.
    void SetByteTiming(bool on) { byteTiming_ = on; }
    // The time the last byte of the last Send or SendFrame was written.
    std::chrono::steady_clock::time_point LastByteAt() const;
    // The device goes away: the program's waits and reads fail from now on.
    void Unplug();

    void PortEvent(const std::string& device, const win32::SerialEvent& event) override;

private:
    // A frame once the reader is ready for it; `frame` gives, at that moment, what the NT
    // reader gets in one piece and the payload that the other gets after the marker.
    bool SendFrameAs(Variant variant, const std::function<std::pair<Bytes, Bytes>()>& frame,
                     milliseconds limit);
    void Run();
    void Ring();
    bool WaitFor(milliseconds limit, const std::function<bool()>& ready) const;
    bool PollPending(milliseconds limit, const std::function<bool(std::size_t)>& ready) const;

    int master_ = -1;  // read and closed by the reader thread only
    int slave_ = -1;   // kept open so that the line lives while the program opens and closes it
    int bell_ = -1;    // wakes the reader thread to stop or to unplug
    std::string device_;
    std::string link_;
    std::atomic<bool> byteTiming_{false};
    std::thread reader_;

    std::mutex sendMutex_;  // one sender at a time, and no unplugging while it writes
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<WrittenByte> written_;
    std::function<void(const WrittenByte&)> onWritten_;
    std::vector<win32::SerialEvent> events_;
    std::uint64_t ptyPurges_ = 0;
    std::uint64_t portPurges_ = 0;
    std::uint64_t waitsBlocked_ = 0;
    std::uint64_t readsBlocked_ = 0;
    bool inProcess_ = false;
    bool stopping_ = false;
    bool unplug_ = false;
    std::uint64_t PurgesLocked() const { return inProcess_ ? portPurges_ : ptyPurges_; }
    std::uint64_t purgesAtSend_ = 0;
    std::uint64_t waitsAtSend_ = 0;
    bool sentBefore_ = false;
    // The payload that goes the moment the reader in this process purges after its wait, so
    // that it is there before the reader's read begins however late this thread runs.
    Bytes payloadOnPurge_;
    std::chrono::steady_clock::time_point lastByteAt_{};
};

}  // namespace irsim
