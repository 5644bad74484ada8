// The simulator's line played at its own pace on a clock of the test's, so that what a reader
// makes of bytes coming one at a time does not depend on the machine's speed. While a PacedLine
// lives it is the serial layer's clock: its time moves only by Send and Pass, each step once
// the reader on the line has taken every byte that came and blocks again.
//
// Only one reader may use the line meanwhile, and nothing else may send on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "tools/irsim/irsim.h"

namespace irsim {

class PacedLine : public win32::SerialObserver {
public:
    // Puts its clock in; the time starts at the steady clock's now.
    explicit PacedLine(Simulator& sim);
    // Puts the steady clock back.
    ~PacedLine() override;
    PacedLine(const PacedLine&) = delete;
    PacedLine& operator=(const PacedLine&) = delete;

    // The time one byte takes on the line at its present speed.
    std::chrono::nanoseconds ByteTime() const;
    // The time that has passed on the line's clock since it was put in.
    std::chrono::nanoseconds Time() const;
    // Sends the bytes one after another a byte's time apart, the first at once; the time then
    // stands at the last byte. False when the reader does not take a byte within the limit.
    bool Send(const Bytes& bytes, milliseconds limit = milliseconds(10000));
    // The same bytes on the line, handed over as a USB serial adapter does: every `every` it
    // passes on at once what has come since its last hand-over, the first time `first` after
    // the first byte (0 puts that byte last in its batch). The time then stands at the last
    // hand-over. False, sending nothing, when `every` is not positive.
    bool SendInBatches(const Bytes& bytes, std::chrono::nanoseconds every,
                       std::chrono::nanoseconds first, milliseconds limit = milliseconds(10000));
    // Lets the time pass, e.g. between two frames; returns once the reader has looked at the
    // new time and blocks again, false when it does not within the limit.
    bool Pass(std::chrono::nanoseconds time, milliseconds limit = milliseconds(10000));
    // Lets the time run on to `time` since the clock was put in; nothing when it is there.
    bool PassUntil(std::chrono::nanoseconds time, milliseconds limit = milliseconds(10000));

    void PortEvent(const std::string& device, const win32::SerialEvent& event) override;

private:
    class Clock;

    // Sends the bytes at once, without moving the time, once the reader blocks; returns once it
    // has taken them in.
    bool Hand(const Bytes& bytes, milliseconds limit);

    Simulator& sim_;
    std::shared_ptr<Clock> clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Since the port was opened: blocks of the reader, the bytes it had received at its last
    // block, and how often the clock had moved when it last looked at the time.
    std::uint64_t idles_ = 0;
    DWORD received_ = 0;
    std::uint64_t movesSeen_ = 0;
};

}  // namespace irsim
