/*
 * Plays an infrared receiver's device on a pseudo-terminal: the constructor opens both ends, makes
 * the slave raw and the master packet-mode and non-blocking, links folder/COMn to the slave and
 * starts the reader thread. Run records each byte the program writes with the line's speed and
 * counts input flushes the pty reports, while PortEvent records what the in-process serial layer
 * reports. Both update state under mutex_ and notify changed_, so every WaitFor method is a
 * predicate wait on that state. Senders take sendMutex_ before mutex_, and SendFrameAs waits for a
 * ready reader before writing a frame whole or around a purge.
 */
#include "tools/irsim/irsim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace irsim {
namespace {

// Any speed not listed, B0 included, gives 0, which ByteTime treats as 2400.
DWORD BaudOf(speed_t s) {
    switch (s) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

void Fail(const std::string& what) {
    throw std::runtime_error("irsim: " + what + ": " + std::to_string(errno));
}

// The master is non-blocking, so EAGAIN means the pty's buffer is full: poll blocks until it is
// writable again. Any other error, or a write of zero bytes, returns false with the rest unsent.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, -1);
            continue;
        }
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

Simulator::Simulator(const std::string& folder, int comNumber) {
    // O_NOCTTY keeps the pty from becoming this process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) Fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) Fail("unlockpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) Fail("ptsname");
    device_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) Fail("open slave");
    // Raw from the start: nothing the simulator sends may come back as echo or be changed.
    termios tio;
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    int on = 1;
    // In packet mode every read of the master starts with a status byte: TIOCPKT_DATA before data,
    // or flags such as TIOCPKT_FLUSHREAD when the slave's input is flushed. Run depends on this.
    if (::ioctl(master_, TIOCPKT, &on) != 0) Fail("TIOCPKT");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // A counting eventfd: Ring adds 1 and Run drains it with one read, so several rings before Run
    // wakes are handled as one.
    bell_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (bell_ < 0) Fail("eventfd");
    // For example folder "/tmp/x" and comNumber 3 give "/tmp/x/COM3"; whatever was at that path is
    // removed first.
    link_ = folder + "/COM" + std::to_string(comNumber);
    ::unlink(link_.c_str());
    if (::symlink(name, link_.c_str()) != 0) Fail("symlink " + link_);
    win32::AddSerialObserver(this);
    reader_ = std::thread([this] { Run(); });
}

Simulator::~Simulator() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock before ringing, so Run sees it when it handles the bell.
        stopping_ = true;
    }
    Ring();
    // Run uses master_ and bell_ until it returns, so it is joined before they are closed.
    reader_.join();
    win32::RemoveSerialObserver(this);
    ::unlink(link_.c_str());
    // Unplug may already have had Run close the master and set it to -1.
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
    ::close(bell_);
}

void Simulator::Ring() {
    std::uint64_t one = 1;
    (void)!::write(bell_, &one, sizeof one);
}

// The only thread that reads or closes the master side.
void Simulator::Run() {
    // 4096 data bytes plus the packet-mode status byte.
    std::uint8_t buf[4097];
    while (true) {
        pollfd fds[2] = {{master_, POLLIN | POLLPRI, 0}, {bell_, POLLIN, 0}};
        // poll ignores a negative fd, so after an unplug only the bell wakes this thread.
        if (master_ < 0) fds[0].fd = -1;
        if (::poll(fds, 2, -1) < 0) continue;
        // The bell is served first; the master is not read in that round, and its data waits for
        // the next poll.
        if (fds[1].revents) {
            std::uint64_t count;
            (void)!::read(bell_, &count, sizeof count);
            std::lock_guard lock(mutex_);
            // changed_ wakes Unplug, which waits for master_ < 0.
            if (unplug_ && master_ >= 0) {
                ::close(master_);
                master_ = -1;
                changed_.notify_all();
            }
            if (stopping_) return;
            continue;
        }
        if (!(fds[0].revents & (POLLIN | POLLPRI))) continue;
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        std::vector<WrittenByte> arrived;
        std::function<void(const WrittenByte&)> tell;
        {
            std::lock_guard lock(mutex_);
            // For example a read of {TIOCPKT_DATA, 0x18} records one byte 0x18. The speed is
            // looked up once per read, so all bytes of one read share it.
            if (buf[0] == TIOCPKT_DATA) {
                DWORD baud = LineBaud();
                for (ssize_t i = 1; i < n; ++i) arrived.push_back({buf[i], baud});
                written_.insert(written_.end(), arrived.begin(), arrived.end());
            } else if (buf[0] & TIOCPKT_FLUSHREAD) {
                ++ptyPurges_;
            }
            // The callback is copied under the lock and called after it is released, so a callback
            // that takes mutex_, as Written does, does not deadlock.
            tell = onWritten_;
            changed_.notify_all();
        }
        if (tell)
            for (const WrittenByte& b : arrived) tell(b);
    }
}

termios Simulator::LineSettings() const {
    termios tio{};
    ::tcgetattr(slave_, &tio);
    return tio;
}

std::chrono::nanoseconds Simulator::ByteTime() const {
    // 10 bits a byte: start, 8 data, stop.
    const DWORD baud = LineBaud();
    // For example 9600 baud gives 10 × 10^9 / 9600 = 1,041,666 ns per byte; an unknown speed (0)
    // uses 2400, giving 4,166,666 ns.
    return std::chrono::nanoseconds(10LL * 1000000000LL / (baud ? baud : 2400));
}

DWORD Simulator::LineBaud() const {
    termios tio = LineSettings();
    return BaudOf(::cfgetospeed(&tio));
}

void Simulator::PortEvent(const std::string& device, const win32::SerialEvent& event) {
    if (device != device_) return;
    using K = win32::SerialEvent::Kind;
    // Only a purge that clears the receive side counts; other purges are recorded as events only.
    const bool purge = event.kind == K::Purge && (event.value & PURGE_RXCLEAR);
    // Told at every block of a wait or read: only a paced line (PacedLine) needs it.
    if (event.kind == K::Idle) return;
    // Runs on the thread that purged, before it goes on to read.
    std::unique_lock<std::mutex> sending;
    // sendMutex_ before mutex_, as in Send: the payload written here cannot mix with another
    // thread's Send, and Unplug cannot close the master meanwhile.
    if (purge) sending = std::unique_lock(sendMutex_);
    Bytes payload;
    int fd;
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        // From the first Opened on, PurgesLocked counts port purges rather than pty purges.
        if (event.kind == K::Opened) inProcess_ = true;
        if (event.kind == K::WaitBlocked) ++waitsBlocked_;
        if (event.kind == K::ReadBlocked) ++readsBlocked_;
        if (purge) {
            ++portPurges_;
            // The swap takes the staged payload once; a later purge finds it empty and writes
            // nothing.
            payload.swap(payloadOnPurge_);
        }
        fd = master_;
        changed_.notify_all();
    }
    // Written before this returns, so the payload is in the pty before the purging thread goes on
    // to read.
    if (payload.empty() || fd < 0) return;
    WriteAll(fd, payload.data(), payload.size());
    std::lock_guard lock(mutex_);
    lastByteAt_ = std::chrono::steady_clock::now();
}

bool Simulator::WaitFor(milliseconds limit, const std::function<bool()>& ready) const {
    std::unique_lock lock(mutex_);
    // The predicate runs with mutex_ held, so the lambdas may read guarded members directly; the
    // result is false on timeout.
    return changed_.wait_for(lock, limit, ready);
}

std::vector<WrittenByte> Simulator::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

void Simulator::OnWritten(std::function<void(const WrittenByte&)> callback) {
    std::lock_guard lock(mutex_);
    onWritten_ = std::move(callback);
}

bool Simulator::WaitForWritten(std::size_t count, milliseconds limit) const {
    return WaitFor(limit, [&] { return written_.size() >= count; });
}

std::size_t Simulator::PendingInput() const {
    int n = 0;
    // A failing ioctl reports 0 pending bytes.
    if (::ioctl(slave_, TIOCINQ, &n) != 0) return 0;
    return static_cast<std::size_t>(n);
}

bool Simulator::WaitForPendingInput(std::size_t count, milliseconds limit) const {
    return PollPending(limit, [count](std::size_t n) { return n >= count; });
}

bool Simulator::WaitForInputTaken(milliseconds limit) const {
    return PollPending(limit, [](std::size_t n) { return n == 0; });
}

bool Simulator::PollPending(milliseconds limit,
                            const std::function<bool(std::size_t)>& ready) const {
    // The driver tells no one but its reader when input comes or goes: look again, briefly,
    // until it is so.
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The predicate is checked before the deadline, so a limit of 0 still succeeds when it already
    // holds; otherwise it checks every 1 ms.
    while (!ready(PendingInput())) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

std::uint64_t Simulator::Purges() const {
    std::lock_guard lock(mutex_);
    return PurgesLocked();
}

bool Simulator::WaitForPurges(std::uint64_t count, milliseconds limit) const {
    return WaitFor(limit, [&] { return PurgesLocked() >= count; });
}

std::uint64_t Simulator::PurgesSeenOnPty() const {
    std::lock_guard lock(mutex_);
    return ptyPurges_;
}

bool Simulator::WaitForPurgesSeenOnPty(std::uint64_t count, milliseconds limit) const {
    return WaitFor(limit, [&] { return ptyPurges_ >= count; });
}

std::vector<win32::SerialEvent> Simulator::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::uint64_t Simulator::WaitsBlocked() const {
    std::lock_guard lock(mutex_);
    return waitsBlocked_;
}

std::uint64_t Simulator::ReadsBlocked() const {
    std::lock_guard lock(mutex_);
    return readsBlocked_;
}

bool Simulator::WaitForWaitsBlocked(std::uint64_t count, milliseconds limit) const {
    return WaitFor(limit, [&] { return waitsBlocked_ >= count; });
}

bool Simulator::WaitForReadsBlocked(std::uint64_t count, milliseconds limit) const {
    return WaitFor(limit, [&] { return readsBlocked_ >= count; });
}

bool Simulator::Send(const Bytes& bytes) {
    // Held for the whole send, paced bytes included, so two Sends never interleave.
    std::lock_guard sending(sendMutex_);
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = master_;
    }
    // An unplugged device fails every send; an empty send on a live one succeeds with nothing
    // written.
    if (fd < 0 || bytes.empty()) return fd >= 0;
    bool ok = true;
    if (!byteTiming_) {
        ok = WriteAll(fd, bytes.data(), bytes.size());
    } else {
        const long perByte = static_cast<long>(ByteTime().count());
        timespec at;
        ::clock_gettime(CLOCK_MONOTONIC, &at);
        // Deadlines are absolute and step on from byte 0's time, so sleep overshoot does not add
        // up: at 9600 baud byte i goes about i × 1.04 ms after byte 0.
        for (std::size_t i = 0; i < bytes.size() && ok; ++i) {
            if (i > 0) {
                at.tv_nsec += perByte;
                while (at.tv_nsec >= 1000000000L) at.tv_nsec -= 1000000000L, ++at.tv_sec;
                // clock_nanosleep returns the error instead of setting errno; on EINTR it sleeps
                // again to the same deadline.
                while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
                }
            }
            ok = WriteAll(fd, &bytes[i], 1);
        }
    }
    std::lock_guard lock(mutex_);
    lastByteAt_ = std::chrono::steady_clock::now();
    return ok;
}

Bytes Simulator::FrameNT(const Bytes& payload) {
    // For example a 12-byte payload gives 14 bytes: 00, 0C, then the payload.
    Bytes frame(payload.size() + 2);
    frame[0] = 0x00;
    frame[1] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + 2);
    return frame;
}

bool Simulator::SendFrame(Variant variant, const Bytes& payload, milliseconds limit) {
    return SendFrameAs(
        variant,
        [&] {
            return std::pair{FrameNT(payload), payload};
        },
        limit);
}

Bytes Simulator::FrameMonitorNT(const Bytes& payload) {
    // For example a 6-byte payload gives 7 bytes: 00, then the payload.
    Bytes frame(payload.size() + 1, 0x00);
    std::copy(payload.begin(), payload.end(), frame.begin() + 1);
    return frame;
}

bool Simulator::SendMonitorFrame(Variant variant, const Bytes& payload, milliseconds limit) {
    return SendFrameAs(
        variant,
        [&] {
            return std::pair{FrameMonitorNT(payload), payload};
        },
        limit);
}

bool Simulator::PressKey(Variant variant, const Bytes& code, milliseconds limit) {
    // The speed is looked at once a reader waits: the program on the port has set it by then.
    return SendFrameAs(
        variant,
        [&] {
            // For example a 6-byte code at 1200 baud gives a 7-byte monitor frame; at 9600 it is
            // doubled to 12 bytes and framed into 14.
            if (LineBaud() == 1200) return std::pair{FrameMonitorNT(code), code};
            Bytes twice(code.size() * 2);
            std::copy(code.begin(), code.end(), twice.begin());
            std::copy(code.begin(), code.end(),
                      twice.begin() + static_cast<std::ptrdiff_t>(code.size()));
            return std::pair{FrameNT(twice), twice};
        },
        limit);
}

bool Simulator::SendFrameAs(Variant variant, const std::function<std::pair<Bytes, Bytes>()>& frame,
                            milliseconds limit) {
    bool inProcess;
    {
        std::lock_guard lock(mutex_);
        inProcess = inProcess_;
    }
    // Until the reader waits for this frame.
    if (inProcess) {
        // waitsAtSend_ holds the blocked-wait count when the previous frame went; a wait blocking
        // since then is waiting for this one. For the first frame the count is 0, so any blocked
        // wait will do.
        if (!WaitFor(limit, [&] { return waitsBlocked_ > waitsAtSend_; })) return false;
    } else if (variant == Variant::NT) {
        if (!WaitFor(limit, [&] { return ptyPurges_ > purgesAtSend_; })) return false;
    } else if (sentBefore_) {
        // The other reader in another process gives no sign: the first frame goes at once, each
        // later one after 100 ms.
        std::this_thread::sleep_for(milliseconds(100));
    }
    sentBefore_ = true;
    // Built only once the reader is ready, so PressKey sees the speed the program has set.
    const auto [ntFrame, payload] = frame();
    std::uint64_t before;
    {
        std::lock_guard lock(mutex_);
        before = PurgesLocked();
        // Recorded before writing, so the next frame and WaitForFrameTaken count only what follows
        // this one.
        purgesAtSend_ = before;
        waitsAtSend_ = waitsBlocked_;
    }
    if (variant == Variant::NT) return Send(ntFrame);
    // In this process the payload goes from the purge itself: a read timed per byte may
    // begin right after it and would not wait for this thread.
    const bool onPurge = inProcess && !byteTiming_;
    if (onPurge) {
        std::lock_guard lock(mutex_);
        payloadOnPurge_ = payload;
    }
    // The marker alone; the purge after the reader's wait wakes is awaited next.
    if (!Send({0x00})) return false;
    if (!WaitFor(limit, [&] { return PurgesLocked() > before; })) {
        std::lock_guard lock(mutex_);
        // Cleared so a later purge does not send a frame that failed.
        payloadOnPurge_.clear();
        return false;
    }
    // PortEvent already wrote the payload when it reported the purge; moving purgesAtSend_ past
    // that purge makes WaitForFrameTaken wait for the next one.
    if (onPurge) {
        std::lock_guard lock(mutex_);
        purgesAtSend_ = PurgesLocked();
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        purgesAtSend_ = PurgesLocked();
    }
    // In another process, or with byte timing on, the payload goes from this thread after the
    // purge is seen.
    return Send(payload);
}

bool Simulator::WaitForFrameTaken(milliseconds limit) const {
    return WaitFor(limit, [&] { return PurgesLocked() > purgesAtSend_; });
}

void Simulator::LineErrorOnNextByte() { win32::InjectLineError(device_); }

std::chrono::steady_clock::time_point Simulator::LastByteAt() const {
    std::lock_guard lock(mutex_);
    return lastByteAt_;
}

void Simulator::Unplug() {
    // Taken first, so no Send or PortEvent write is under way while Run closes the master.
    std::lock_guard sending(sendMutex_);
    {
        std::lock_guard lock(mutex_);
        unplug_ = true;
    }
    Ring();
    std::unique_lock lock(mutex_);
    // Waits without limit for Run to close the master; a second Unplug returns at once, as master_
    // is already -1.
    changed_.wait(lock, [&] { return master_ < 0; });
}

}  // namespace irsim
