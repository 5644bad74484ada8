#include "tools/irsim/paced_line.h"

#include <atomic>

namespace irsim {

class PacedLine::Clock : public win32::SerialClock {
public:
    Clock() : start_(std::chrono::steady_clock::now()) {}
    std::chrono::steady_clock::time_point Now() const override {
        return start_ + std::chrono::nanoseconds(passed_.load());
    }
    void Pass(std::chrono::nanoseconds time) { passed_ += time.count(); }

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

void PacedLine::PortEvent(const std::string& device, const win32::SerialEvent& event) {
    using K = win32::SerialEvent::Kind;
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
        std::unique_lock lock(mutex_);
        // The reader blocks, having taken what came before.
        if (!changed_.wait_for(lock, limit, [&] { return idles_ > 0; })) return false;
        const DWORD expected = received_ + 1;
        lock.unlock();
        if (!sim_.Send({bytes[i]})) return false;
        lock.lock();
        if (!changed_.wait_for(lock, limit, [&] { return received_ >= expected; })) return false;
    }
    return true;
}

bool PacedLine::Pass(std::chrono::nanoseconds time, milliseconds limit) {
    clock_->Pass(time);
    // The reader wakes, looks at the time, and blocks again: in the same call, or in the next
    // one once the time has ended this one.
    const std::uint64_t moves = win32::SerialClockMoved();
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return movesSeen_ >= moves; });
}

}  // namespace irsim
