/*
 * Runs the simulator's line in lockstep with one reader. The installed clock moves only when Pass
 * adds to it, and bytes go out only through Hand. PortEvent records each idle report from the
 * reader on the simulator's device (its received total and the clock moves it has seen) under the
 * mutex and wakes both waiters. An Opened event zeroes the counts so a reopened port starts
 * afresh.
 */
#include "tools/irsim/paced_line.h"

#include <algorithm>
#include <atomic>

namespace irsim {

// Now is the fixed start plus an atomic sum, so the reader's thread can read the time while the
// test's thread adds to it.
class PacedLine::Clock : public win32::SerialClock {
public:
    Clock() : start_(std::chrono::steady_clock::now()) {}
    std::chrono::steady_clock::time_point Now() const override {
        return start_ + std::chrono::nanoseconds(passed_.load());
    }
    void Pass(std::chrono::nanoseconds time) { passed_ += time.count(); }
    std::chrono::nanoseconds Passed() const { return std::chrono::nanoseconds(passed_.load()); }

private:
    const std::chrono::steady_clock::time_point start_;
    std::atomic<std::int64_t> passed_{0};
};

PacedLine::PacedLine(Simulator& sim) : sim_(sim), clock_(std::make_shared<Clock>()) {
    win32::AddSerialObserver(this);
    win32::SetSerialClock(clock_);
}

PacedLine::~PacedLine() {
    win32::SetSerialClock(nullptr);
    win32::RemoveSerialObserver(this);
}

std::chrono::nanoseconds PacedLine::ByteTime() const { return sim_.ByteTime(); }

std::chrono::nanoseconds PacedLine::Time() const { return clock_->Passed(); }

void PacedLine::PortEvent(const std::string& device, const win32::SerialEvent& event) {
    using K = win32::SerialEvent::Kind;
    // Other devices and other event kinds leave the counters alone.
    if (device != sim_.Device() || (event.kind != K::Idle && event.kind != K::Opened)) return;
    std::lock_guard lock(mutex_);
    if (event.kind == K::Opened) {
        // A port opened again counts from nothing.
        idles_ = 0;
        received_ = 0;
        return;
    }
    ++idles_;
    received_ = event.value;
    movesSeen_ = event.clockMoves;
    changed_.notify_all();
}

bool PacedLine::Send(const Bytes& bytes, milliseconds limit) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && !Pass(ByteTime(), limit)) return false;
        if (!Hand({bytes[i]}, limit)) return false;
    }
    return true;
}

bool PacedLine::SendInBatches(const Bytes& bytes, std::chrono::nanoseconds every,
                              std::chrono::nanoseconds first, milliseconds limit) {
    // A step of zero or less would never move handOver, and the loop could not end.
    if (every.count() <= 0) return false;
    const std::chrono::nanoseconds byteTime = ByteTime();
    std::chrono::nanoseconds now{0};  // since the first byte
    std::size_t sent = 0;
    for (std::chrono::nanoseconds handOver = first; sent < bytes.size(); handOver += every) {
        // The bytes that have come on the line by this hand-over.
        const std::size_t come =
            std::min(bytes.size(), static_cast<std::size_t>(handOver / byteTime) + 1);
        // With byteTime 1 ms, first 0 and every 4 ms, the hand-overs at 0, 4 and 8 ms give come =
        // 1, 5 and 9. Hand-overs that bring nothing new are skipped without moving the time.
        if (come == sent) continue;
        if (handOver > now && !Pass(handOver - now, limit)) return false;
        now = handOver;
        const Bytes batch(bytes.begin() + static_cast<std::ptrdiff_t>(sent),
                          bytes.begin() + static_cast<std::ptrdiff_t>(come));
        if (!Hand(batch, limit)) return false;
        sent = come;
    }
    return true;
}

bool PacedLine::Hand(const Bytes& bytes, milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The reader blocks, having taken what came before.
    if (!changed_.wait_for(lock, limit, [&] { return idles_ > 0; })) return false;
    // received_ is a running total since the port opened, so the target is the total at the
    // reader's last block plus this batch.
    const DWORD expected = received_ + static_cast<DWORD>(bytes.size());
    // The lock is dropped while sending so that PortEvent, which takes the same mutex, is not held
    // up meanwhile.
    lock.unlock();
    if (!sim_.Send(bytes)) return false;
    lock.lock();
    return changed_.wait_for(lock, limit, [&] { return received_ >= expected; });
}

bool PacedLine::Pass(std::chrono::nanoseconds time, milliseconds limit) {
    clock_->Pass(time);
    // The reader wakes, looks at the time, and blocks again: in the same call, or in the next
    // one once the time has ended this one.
    const std::uint64_t moves = win32::SerialClockMoved();
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return movesSeen_ >= moves; });
}

bool PacedLine::PassUntil(std::chrono::nanoseconds time, milliseconds limit) {
    const std::chrono::nanoseconds now = Time();
    // A target at or before the present time returns true without waiting.
    return time <= now || Pass(time - now, limit);
}

}  // namespace irsim
