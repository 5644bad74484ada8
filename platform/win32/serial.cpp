/*
 * Serves the Win32 serial calls (CreateFileA on COM names, the Comm functions and ReadFile) over
 * POSIX terminals. CreateFileA opens and locks the tty, makes it raw with line errors marked in
 * the data, and wraps it in a SerialPort. The Registry holds that port weakly, together with the
 * observers told of every step and the clock by which read timeouts count. Each port fills a byte
 * queue and an event history by decoding what it pulls from the nonblocking descriptor. WaitEvent
 * and Read look at that state under the lock and otherwise sleep in ppoll on the descriptor and an
 * eventfd bell. Every change a blocked call must notice rings the bell: the last close, Wake, a
 * read abort, ClearErrors, a clock move.
 */
#include "platform/win32/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "platform/win32/system.h"

namespace win32 {
namespace {

using Clock = std::chrono::steady_clock;

// One baud rate and the termios speed code that stands for it.
struct Speed {
    DWORD baud;
    speed_t code;
};
constexpr Speed kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Only the rates in kSpeeds are accepted; SetState rejects any other, such as 14400, with
// ERROR_INVALID_PARAMETER.
std::optional<speed_t> SpeedCode(DWORD baud) {
    for (const Speed& s : kSpeeds)
        if (s.baud == baud) return s.code;
    return std::nullopt;
}

// A code missing from the table, for instance one left on the tty by another program, reads as
// 9600.
DWORD BaudOf(speed_t code) {
    for (const Speed& s : kSpeeds)
        if (s.code == code) return s.baud;
    return 9600;
}

// The queue holds at most this many bytes; more are lost, as in a driver's full buffer.
constexpr std::size_t kQueueLimit = 64 * 1024;

class SerialPort;

// Process-wide state shared by every port: the observers, a weak list of the ports opened, and the
// clock that reads use.
class Registry {
public:
    static Registry& Get() {
        static auto* registry = new Registry;  // ports may outlive static destruction
        return *registry;
    }

    void Notify(const std::string& device, const SerialEvent& event) {
        // Under the shared lock several ports can notify at once. Observers are called while it is
        // held, so PortEvent must not call AddObserver or RemoveObserver.
        std::shared_lock lock(observersMutex_);
        for (SerialObserver* o : observers_) o->PortEvent(device, event);
    }

    void AddObserver(SerialObserver* o) {
        std::unique_lock lock(observersMutex_);
        observers_.push_back(o);
    }

    void RemoveObserver(SerialObserver* o) {
        std::unique_lock lock(observersMutex_);
        observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
    }

    void AddPort(const std::shared_ptr<SerialPort>& port) {
        std::lock_guard lock(portsMutex_);
        // Expired entries are pruned on each add, so ports closed long ago do not pile up in the
        // list.
        std::erase_if(ports_, [](const std::weak_ptr<SerialPort>& p) { return p.expired(); });
        ports_.push_back(port);
    }

    // The time by which reads count their limits, looked at anew each time, so that a call
    // goes over to a clock put in or taken out meanwhile.
    struct Time {
        Clock::time_point now;
        bool manual;  // a test's: it moves only when the test says so
        std::uint64_t moves;
    };
    Time Now() {
        std::lock_guard lock(clockMutex_);
        // manual is true whenever a test clock is set, and moves tells Park which clock step this
        // reading belongs to.
        return {clock_ ? clock_->Now() : Clock::now(), clock_ != nullptr, clockMoves_};
    }

    void SetClock(std::shared_ptr<const SerialClock> clock) {
        std::lock_guard lock(clockMutex_);
        clock_ = std::move(clock);
    }

    // Counted under the lock that Now reads the time under: whoever sees the new count has
    // seen the new time.
    std::uint64_t ClockMoved() {
        std::lock_guard lock(clockMutex_);
        return ++clockMoves_;
    }

    // Strong references are taken under the lock, so a caller can walk the result without the lock
    // and no port is destroyed midway.
    std::vector<std::shared_ptr<SerialPort>> Ports() {
        std::lock_guard lock(portsMutex_);
        std::vector<std::shared_ptr<SerialPort>> alive;
        for (auto& p : ports_)
            if (auto s = p.lock()) alive.push_back(s);
        return alive;
    }

private:
    std::shared_mutex observersMutex_;
    std::vector<SerialObserver*> observers_;
    std::mutex portsMutex_;
    std::vector<std::weak_ptr<SerialPort>> ports_;
    std::mutex clockMutex_;
    std::shared_ptr<const SerialClock> clock_;  // a test's, or null: the steady clock
    std::uint64_t clockMoves_ = 0;
};

// The time by which reads count their limits now.
Clock::time_point ReadTime() { return Registry::Get().Now().now; }

// Done lets a call go on. End turns Aborted into ERROR_OPERATION_ABORTED and Failed into
// ERROR_GEN_FAILURE.
enum class Outcome { Done, Aborted, Failed };

// One open serial device. A call holds it through a shared_ptr, so it can outlive its last handle
// while a blocked call still runs.
class SerialPort : public KernelObject {
public:
    // The DCB is derived from the tty's current termios, and fields termios does not carry get
    // fixed values. For example, a tty at B19200 with CS7, PARENB and PARODD reads back as 19200
    // baud, 7 bits, ODDPARITY.
    SerialPort(int fd, int bell, std::string device, const termios& tio)
        : fd_(fd), bell_(bell), device_(std::move(device)) {
        std::memset(&dcb_, 0, sizeof dcb_);
        dcb_.DCBlength = sizeof(DCB);
        dcb_.BaudRate = BaudOf(::cfgetospeed(&tio));
        dcb_.fBinary = 1;
        dcb_.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
        dcb_.fDtrControl = DTR_CONTROL_ENABLE;
        dcb_.fRtsControl = RTS_CONTROL_ENABLE;
        dcb_.XonLim = 2048;
        dcb_.XoffLim = 512;
        switch (tio.c_cflag & CSIZE) {
            case CS5:
                dcb_.ByteSize = 5;
                break;
            case CS6:
                dcb_.ByteSize = 6;
                break;
            case CS7:
                dcb_.ByteSize = 7;
                break;
            default:
                dcb_.ByteSize = 8;
                break;
        }
        if (!(tio.c_cflag & PARENB))
            dcb_.Parity = NOPARITY;
        else if (tio.c_cflag & CMSPAR)
            dcb_.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
        else
            dcb_.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
        dcb_.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
        dcb_.XonChar = 0x11;
        dcb_.XoffChar = 0x13;
        // All-zero timeouts give Read no deadline at all: it waits until every wanted byte has
        // come.
        std::memset(&timeouts_, 0, sizeof timeouts_);
    }

    // Runs when the last reference goes, which can come after LastHandleClosed if a blocked call
    // was still holding the port.
    ~SerialPort() override {
        ::close(fd_);
        ::close(bell_);
    }

    const std::string& Device() const { return device_; }

    // Sets closed_ and frees the device, then rings so that any blocked call sees closed_ and ends
    // aborted.
    void LastHandleClosed() override {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            // The descriptor stays open while a blocked call still holds the port, but the
            // device is free for the next opener from now on.
            ::ioctl(fd_, TIOCNXCL);
            ::flock(fd_, LOCK_UN);
        }
        // Rung after the lock is released; the woken call takes that lock in Check.
        Ring();
        Registry::Get().Notify(device_, {SerialEvent::Kind::Closed});
    }

    // The next Check, whether in a call that is blocked now or in a later one, ends that call
    // aborted once and clears the flag.
    void Wake() {
        {
            std::lock_guard lock(mutex_);
            wakePending_ = true;
        }
        Ring();
    }

    // A blocked call looks at its state again, and goes on.
    void Nudge() { Ring(); }

    // The next byte that arrives counts as received with an error (CE_FRAME, plus EV_ERR when
    // masked).
    void InjectError() {
        std::lock_guard lock(mutex_);
        errorNext_ = true;
    }

    bool Closed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    BOOL GetState(DCB* dcb) {
        std::lock_guard lock(mutex_);
        *dcb = dcb_;
        return TRUE;
    }

    BOOL SetState(const DCB& dcb) {
        // Everything is validated before the tty is touched, so a bad DCB changes nothing.
        auto speed = SpeedCode(dcb.BaudRate);
        if (!speed || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
            dcb.StopBits > TWOSTOPBITS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        {
            std::lock_guard lock(mutex_);
            termios tio;
            if (::tcgetattr(fd_, &tio) != 0) return Fail(ERROR_GEN_FAILURE);
            ::cfsetispeed(&tio, *speed);
            ::cfsetospeed(&tio, *speed);
            // Only the bits this DCB maps are cleared, and every other cflag setting stays as it
            // was.
            tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
            static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
            // ByteSize 5 to 8, checked above, picks entries 0 to 3.
            tio.c_cflag |= kSizes[dcb.ByteSize - 5];
            if (dcb.Parity != NOPARITY) tio.c_cflag |= PARENB;
            // MARK parity is PARENB|PARODD|CMSPAR and SPACE is PARENB|CMSPAR; ODD and EVEN leave
            // CMSPAR clear.
            if (dcb.Parity == ODDPARITY || dcb.Parity == MARKPARITY) tio.c_cflag |= PARODD;
            if (dcb.Parity == MARKPARITY || dcb.Parity == SPACEPARITY) tio.c_cflag |= CMSPAR;
            if (dcb.StopBits != ONESTOPBIT) tio.c_cflag |= CSTOPB;
            // CTS output flow and RTS handshake share the single CRTSCTS bit, so either one turns
            // on both directions.
            if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
                tio.c_cflag |= CRTSCTS;
            tio.c_iflag &= ~(IXON | IXOFF);
            if (dcb.fOutX) tio.c_iflag |= IXON;
            if (dcb.fInX) tio.c_iflag |= IXOFF;
            tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
            tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
            if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return Fail(ERROR_INVALID_PARAMETER);
            SetLine(TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
            // Under handshake the driver drives RTS, so the line is left alone.
            if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE)
                SetLine(TIOCM_RTS, dcb.fRtsControl != RTS_CONTROL_DISABLE);
            // Stored as given, and only after tcsetattr succeeded. Fields never applied to the
            // tty, such as EvtChar, still take effect here, because Arrive reads EvtChar from
            // dcb_.
            dcb_ = dcb;
        }
        SerialEvent e{SerialEvent::Kind::StateSet};
        e.dcb = dcb;
        Registry::Get().Notify(device_, e);
        return TRUE;
    }

    BOOL SetMask(DWORD mask) {
        {
            std::lock_guard lock(mutex_);
            mask_ = mask;
            // Clearing the history means events raised under the old mask cannot satisfy the next
            // wait.
            history_ = 0;
        }
        Registry::Get().Notify(device_, {SerialEvent::Kind::MaskSet, mask});
        return TRUE;
    }

    DWORD Mask() {
        std::lock_guard lock(mutex_);
        return mask_;
    }

    BOOL SetTimeouts(const COMMTIMEOUTS& t) {
        {
            std::lock_guard lock(mutex_);
            timeouts_ = t;
        }
        SerialEvent e{SerialEvent::Kind::TimeoutsSet};
        e.timeouts = t;
        Registry::Get().Notify(device_, e);
        return TRUE;
    }

    COMMTIMEOUTS Timeouts() {
        std::lock_guard lock(mutex_);
        return timeouts_;
    }

    BOOL Escape(DWORD function) {
        {
            std::lock_guard lock(mutex_);
            switch (function) {
                case SETRTS:
                    SetLine(TIOCM_RTS, true);
                    break;
                case CLRRTS:
                    SetLine(TIOCM_RTS, false);
                    break;
                case SETDTR:
                    SetLine(TIOCM_DTR, true);
                    break;
                case CLRDTR:
                    SetLine(TIOCM_DTR, false);
                    break;
                case SETBREAK:
                    // The result is ignored, as for the modem lines.
                    IgnoreNoLines(::ioctl(fd_, TIOCSBRK));
                    break;
                case CLRBREAK:
                    IgnoreNoLines(::ioctl(fd_, TIOCCBRK));
                    break;
                case SETXOFF:
                    ::tcflow(fd_, TCOOFF);
                    break;
                case SETXON:
                    ::tcflow(fd_, TCOON);
                    break;
                default:
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return FALSE;
            }
        }
        Registry::Get().Notify(device_, {SerialEvent::Kind::Escape, function});
        return TRUE;
    }

    BOOL Transmit(char c) {
        SerialEvent e{SerialEvent::Kind::Transmit, static_cast<BYTE>(c)};
        {
            std::lock_guard lock(mutex_);
            ssize_t n;
            // Retried only on EINTR. The descriptor is nonblocking, so a full output buffer gives
            // EAGAIN and the call fails with ERROR_GEN_FAILURE.
            while ((n = ::write(fd_, &c, 1)) < 0 && errno == EINTR) {
            }
            if (n != 1) return Fail(ERROR_GEN_FAILURE);
            // The event carries the line settings the byte went out under.
            e.dcb = dcb_;
        }
        Registry::Get().Notify(device_, e);
        return TRUE;
    }

    BOOL Purge(DWORD flags) {
        {
            std::lock_guard lock(mutex_);
            // The half-decoded mark state is reset too, so a 0xFF left pending cannot pair up with
            // later bytes.
            if (flags & PURGE_RXCLEAR) {
                ::tcflush(fd_, TCIFLUSH);
                queue_.clear();
                history_ = 0;
                markState_ = 0;
            }
            if (flags & PURGE_TXCLEAR) ::tcflush(fd_, TCOFLUSH);
            // A counter rather than a flag: each Read notes it at its start and ends aborted once
            // it has changed. A blocked WaitEvent is not ended by this.
            if (flags & PURGE_RXABORT) ++readAborts_;
        }
        if (flags & PURGE_RXABORT) Ring();
        Registry::Get().Notify(device_, {SerialEvent::Kind::Purge, flags});
        return TRUE;
    }

    BOOL ClearErrors(DWORD* errors, COMSTAT* stat) {
        {
            std::lock_guard lock(mutex_);
            // What the device has sent so far counts, as a driver would have taken it in.
            if (!closed_ && !deviceFailed_) Pull();
            // Read and reset together, so each CE_ flag is reported once.
            if (errors) *errors = errors_;
            errors_ = 0;
            if (stat) {
                *stat = COMSTAT{};
                stat->cbInQue = static_cast<DWORD>(queue_.size());
            }
        }
        // A wait blocked elsewhere looks again at the events the bytes taken here raised.
        Ring();
        return TRUE;
    }

    BOOL WaitEvent(DWORD* events) {
        // Held through Park, so a Read on another thread waits until this wait ends. ClearErrors
        // and Purge take only mutex_ and get through.
        std::lock_guard io(ioMutex_);
        bool told = false;
        while (true) {
            DWORD mask;
            {
                std::lock_guard lock(mutex_);
                // With no failed flag, a failed device ends the wait at once.
                Outcome o = Check(nullptr);
                if (o != Outcome::Done) return End(o);
                mask = mask_;
                // The mask is checked on every turn, since SetMask may change it while the call
                // sleeps; a mask of 0 fails.
                if (mask == 0) return Fail(ERROR_INVALID_PARAMETER);
                // Only masked bits are returned. For example, with mask EV_RXCHAR|EV_ERR and
                // history EV_RXCHAR, the caller gets EV_RXCHAR.
                if (history_ & mask) {
                    *events = history_ & mask;
                    history_ = 0;
                    return TRUE;
                }
            }
            // Observers hear WaitBlocked once per call, not once for every wake.
            if (!told) {
                Registry::Get().Notify(device_, {SerialEvent::Kind::WaitBlocked, mask});
                told = true;
            }
            Park(std::nullopt);
        }
    }

    BOOL Read(BYTE* buffer, DWORD wanted, DWORD* got) {
        std::lock_guard io(ioMutex_);
        *got = 0;
        // Every deadline counts from this instant, taken before the lock.
        const Clock::time_point start = ReadTime();
        COMMTIMEOUTS t;
        std::uint64_t aborts;
        {
            std::lock_guard lock(mutex_);
            t = timeouts_;
            aborts = readAborts_;
        }
        // MAXDWORD interval with both totals 0: return whatever is queued at once, even 0 bytes.
        const bool returnAtOnce = t.ReadIntervalTimeout == MAXDWORD &&
                                  t.ReadTotalTimeoutMultiplier == 0 &&
                                  t.ReadTotalTimeoutConstant == 0;
        // MAXDWORD interval and multiplier with a constant between 1 and MAXDWORD-1: return as
        // soon as any byte is there, or with 0 bytes after the constant's milliseconds.
        const bool firstByteOrConstant =
            t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
            t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
        std::optional<Clock::time_point> totalDeadline;
        if (firstByteOrConstant) {
            totalDeadline = start + std::chrono::milliseconds(t.ReadTotalTimeoutConstant);
        } else if (!returnAtOnce &&
                   (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0)) {
            // Done in 64 bits, so MAXDWORD times MAXDWORD cannot wrap. For example, a multiplier
            // of 10 and a constant of 100 with 50 bytes wanted give 600 ms after start.
            std::uint64_t ms =
                std::uint64_t(t.ReadTotalTimeoutMultiplier) * wanted + t.ReadTotalTimeoutConstant;
            totalDeadline = start + std::chrono::milliseconds(ms);
        }
        // The interval limit starts to count only after the first byte, through the *got > 0 test
        // below.
        const bool useInterval = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
        Clock::time_point lastByte = start;
        bool told = false;
        while (*got < wanted) {
            bool failed = false;
            {
                std::lock_guard lock(mutex_);
                // Passing failed lets a failed device still hand over what is queued; the call
                // then ends Failed, with *got holding the bytes copied.
                Outcome o = Check(&failed);
                if (o == Outcome::Aborted) return End(o);
                // A purge with PURGE_RXABORT since this read began.
                if (readAborts_ != aborts) return End(Outcome::Aborted);
                DWORD take =
                    static_cast<DWORD>(std::min<std::size_t>(wanted - *got, queue_.size()));
                if (take > 0) {
                    std::copy_n(queue_.begin(), take, buffer + *got);
                    queue_.erase(queue_.begin(), queue_.begin() + take);
                    *got += take;
                    // The interval counts from the last chunk taken, not from each byte within it.
                    lastByte = ReadTime();
                }
            }
            if (*got == wanted) break;
            if (failed) return End(Outcome::Failed);
            if (returnAtOnce || (firstByteOrConstant && *got > 0)) break;
            std::optional<Clock::time_point> deadline = totalDeadline;
            if (useInterval && *got > 0) {
                auto d = lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout);
                // The earlier of the two limits wins. For example, with a 20 ms interval, a last
                // byte at 100 ms and a total deadline at 600 ms, the read waits until 120 ms.
                if (!deadline || d < *deadline) deadline = d;
            }
            // A passed deadline returns TRUE with whatever *got holds, possibly short or 0.
            if (deadline && ReadTime() >= *deadline) break;
            if (!told) {
                Registry::Get().Notify(device_, {SerialEvent::Kind::ReadBlocked, wanted});
                told = true;
            }
            Park(deadline);
        }
        return TRUE;
    }

private:
    BOOL Fail(DWORD error) {
        SetLastError(error);
        return FALSE;
    }

    BOOL End(Outcome o) {
        return Fail(o == Outcome::Aborted ? ERROR_OPERATION_ABORTED : ERROR_GEN_FAILURE);
    }

    // With the state locked: takes in what the device has for us and tells whether the call
    // must end. A device that has failed ends a wait at once; a read first takes what is
    // queued (failed is then set instead).
    Outcome Check(bool* failed) {
        // Reading the eventfd resets its count to zero, and EAGAIN shows it was not rung. One
        // check therefore takes in every ring made before it.
        std::uint64_t rung;
        while (::read(bell_, &rung, sizeof rung) < 0 && errno == EINTR) {
        }
        // Closing is tested before a pending wake, and both end the call without pulling more
        // data.
        if (closed_) return Outcome::Aborted;
        if (wakePending_) {
            wakePending_ = false;
            return Outcome::Aborted;
        }
        // Pull runs only while the device is healthy; a device once failed stays failed.
        if (!deviceFailed_) Pull();
        if (deviceFailed_) {
            if (!failed) return Outcome::Failed;
            *failed = true;
        }
        return Outcome::Done;
    }

    // Reads whatever the driver holds into the queue, raising events as the bytes come. The
    // line is in PARMRK mode: 0xFF 0xFF is the byte 0xFF, 0xFF 0x00 c is c received with an
    // error (0xFF 0x00 0x00 also a break).
    void Pull() {
        // Reads in chunks until the driver is empty (EAGAIN) or the device fails.
        BYTE chunk[4096];
        while (true) {
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // 0 bytes from a nonblocking tty is end of file.
            if (n <= 0) {
                deviceFailed_ = true;  // hung up or gone
                return;
            }
            for (ssize_t i = 0; i < n; ++i) Decode(chunk[i]);
        }
    }

    // Mark states: 0 plain, 1 after 0xFF, 2 after 0xFF 0x00. For example, FF 00 41 arrives as 'A'
    // with an error, FF FF as one 0xFF, and FF 00 00 as a break.
    void Decode(BYTE b) {
        switch (markState_) {
            case 0:
                if (b == 0xFF)
                    markState_ = 1;
                else
                    Arrive(b, false, false);
                return;
            case 1:
                if (b == 0x00) {
                    markState_ = 2;
                    return;
                }
                markState_ = 0;
                // A 0xFF followed by any other byte passes both bytes on unmarked.
                if (b != 0xFF) Arrive(0xFF, false, false);
                Arrive(b, false, false);
                return;
            default:
                markState_ = 0;
                // The byte after 0xFF 0x00 carries an error, and 0x00 there means a break.
                Arrive(b, true, b == 0x00);
                return;
        }
    }

    void Arrive(BYTE b, bool error, bool lineBreak) {
        // Counts every byte, including those later dropped for a full queue; Park reports this
        // count in Idle events.
        ++received_;
        if (errorNext_) {
            error = true;
            errorNext_ = false;
        }
        // A break sets CE_BREAK and every other marked error sets CE_FRAME, since the marking does
        // not tell parity from framing.
        if (error) errors_ |= lineBreak ? CE_BREAK : CE_FRAME;
        if (error && (mask_ & EV_ERR)) history_ |= EV_ERR;
        if (lineBreak && (mask_ & EV_BREAK)) history_ |= EV_BREAK;
        // The events come as the byte arrives, whether or not the queue has room for it, as a
        // driver raises them: a reader that waits for the marker wakes and purges even after a
        // flood has filled the queue.
        if (mask_ & EV_RXCHAR) history_ |= EV_RXCHAR;
        // EV_RXFLAG needs the byte to equal the EvtChar from the last DCB set.
        if (b == static_cast<BYTE>(dcb_.EvtChar) && (mask_ & EV_RXFLAG)) history_ |= EV_RXFLAG;
        // Full queue: the byte is dropped and CE_RXOVER is set until ClearErrors reads it.
        if (queue_.size() >= kQueueLimit) {
            errors_ |= CE_RXOVER;
            return;
        }
        queue_.push_back(b);
    }

    // Blocks until the device has something, the port is rung, or the deadline passes.
    void Park(std::optional<Clock::time_point> deadline) {
        // Read once, so the decision, the Idle event and the timeout all rest on the same instant.
        const Registry::Time time = Registry::Get().Now();
        // A test clock already at or past the deadline returns at once: otherwise ppoll below,
        // given no timeout, would wait for a ring.
        if (deadline && time.manual && time.now >= *deadline) return;
        SerialEvent idle{SerialEvent::Kind::Idle};
        {
            std::lock_guard lock(mutex_);
            // received_ is read under the lock, because Pull changes it from other threads.
            idle.value = received_;
        }
        idle.clockMoves = time.moves;
        Registry::Get().Notify(device_, idle);
        // Woken by data on the device or by a ring of the bell.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {bell_, POLLIN, 0}};
        timespec ts{};
        timespec* limit = nullptr;
        // A test's time moves only when the test says so (and rings): no need to wake for it.
        if (deadline && !time.manual) {
            // Clamped at zero, so a deadline just passed gives an immediate timeout instead of a
            // negative one.
            auto left = std::max(*deadline - time.now, Clock::duration::zero());
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            ts.tv_sec = static_cast<time_t>(ns / 1000000000);
            ts.tv_nsec = static_cast<long>(ns % 1000000000);
            limit = &ts;
        }
        // Data, a timeout, a signal or an error all simply return; the caller's loop looks at the
        // state again.
        int rc = ::ppoll(fds, 2, limit, nullptr);
        // A hang-up with no data left marks the device failed here. With data pending, Pull reads
        // the data first and finds the end itself.
        if (rc > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
            !(fds[0].revents & POLLIN)) {
            std::lock_guard lock(mutex_);
            deviceFailed_ = true;
        }
    }

    // Adds 1 to the eventfd; several rings before one Check count as a single wake.
    void Ring() {
        std::uint64_t one = 1;
        while (::write(bell_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // A device without modem lines takes the change without effect.
    void IgnoreNoLines(int) {}
    void SetLine(int line, bool on) {
        IgnoreNoLines(::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line));
    }

    // Nonblocking, so every read and write here returns at once.
    const int fd_;
    const int bell_;  // eventfd: rung to make a blocked call look at the state again
    const std::string device_;
    std::mutex ioMutex_;  // one blocking call at a time, as on a synchronous handle
    std::mutex mutex_;    // the state below
    DCB dcb_;
    COMMTIMEOUTS timeouts_;
    // EV_ flags that history_ may collect.
    DWORD mask_ = 0;
    // Events raised since the last wait, SetMask or RX purge; only bits in mask_ are ever set.
    DWORD history_ = 0;
    DWORD errors_ = 0;  // CE_ flags since the last ClearCommError
    DWORD received_ = 0;
    std::deque<BYTE> queue_;
    // The PARMRK decoding state kept between chunks; see Decode.
    int markState_ = 0;
    bool errorNext_ = false;
    bool closed_ = false;
    bool wakePending_ = false;
    bool deviceFailed_ = false;
    // Bumped by each PURGE_RXABORT and compared by Read.
    std::uint64_t readAborts_ = 0;
};

// Null for a handle that is not a serial port, and every caller then returns FALSE.
std::shared_ptr<SerialPort> PortOf(HANDLE h) { return ObjectAs<SerialPort>(h); }

// "COMn" (any case, also behind "\\.\"): the path to open, or empty when the name is not a
// port's.
std::string DevicePathFor(std::string name) {
    // Takes off the "\\.\" device prefix.
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    // A name with a slash is refused, so it stays a single path component when joined to the
    // program's folder below.
    if (name.size() < 4 || strncasecmp(name.c_str(), "COM", 3) != 0 ||
        name.find('/') != std::string::npos)
        return {};
    char module[MAX_PATH];
    // An entry beside the executable with the port's name wins. lstat also counts a dangling
    // symbolic link. For example, COM3 opens /opt/app/COM3 if that exists.
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    if (n > 0 && n < sizeof module) {
        std::string folder(module, n);
        auto slash = folder.rfind('/');
        if (slash != std::string::npos) {
            std::string local = folder.substr(0, slash + 1) + name;
            struct stat st;
            if (::lstat(local.c_str(), &st) == 0) return local;
        }
    }
    // Otherwise only COM followed by 1 to 3 digits is a port.
    const std::string digits = name.substr(3);
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    int number = std::atoi(digits.c_str());
    if (number < 1) return {};
    // COM1 maps to /dev/ttyS0 and COM12 to /dev/ttyS11; COM0 was refused above.
    return "/dev/ttyS" + std::to_string(number - 1);
}

// A missing device reads as not found, and one that is busy or forbidden as access denied.
DWORD ErrorOfOpen(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EBUSY:
        case EACCES:
        case EPERM:
        case EWOULDBLOCK:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Closes the descriptor when one is passed.
HANDLE OpenFailed(DWORD error, int fd = -1) {
    if (fd >= 0) ::close(fd);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// A handle that is not a serial port gives FALSE, and no error code is set.
BOOL WakeCommPort(HANDLE port) {
    auto p = PortOf(port);
    if (!p) return FALSE;
    p->Wake();
    return TRUE;
}

void AddSerialObserver(SerialObserver* observer) { Registry::Get().AddObserver(observer); }
void RemoveSerialObserver(SerialObserver* observer) { Registry::Get().RemoveObserver(observer); }

// Matched on the resolved device path. Every open port on that device gets the error; closed ones
// are skipped.
void InjectLineError(const std::string& device) {
    for (auto& port : Registry::Get().Ports())
        if (port->Device() == device && !port->Closed()) port->InjectError();
}

// Counted as a move, so blocked calls look at the new clock at once.
void SetSerialClock(std::shared_ptr<const SerialClock> clock) {
    Registry::Get().SetClock(std::move(clock));
    SerialClockMoved();
}

// The count rises before the ports are nudged, so a woken call reading the time sees the new
// value.
std::uint64_t SerialClockMoved() {
    const std::uint64_t moves = Registry::Get().ClockMoved();
    for (auto& port : Registry::Get().Ports()) port->Nudge();
    return moves;
}

}  // namespace win32

// Only OPEN_EXISTING without overlapped I/O is served; the access, share and template arguments
// are ignored.
HANDLE CreateFileA(LPCSTR fileName, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
    using namespace win32;
    if (!fileName || creationDisposition != OPEN_EXISTING ||
        (flagsAndAttributes & FILE_FLAG_OVERLAPPED))
        return OpenFailed(ERROR_INVALID_PARAMETER);
    std::string path = DevicePathFor(fileName);
    if (path.empty()) return OpenFailed(ERROR_FILE_NOT_FOUND);

    // O_NONBLOCK keeps open from waiting for carrier and lets Pull drain without blocking;
    // O_NOCTTY keeps the port from becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenFailed(ErrorOfOpen(errno));
    // Anything that is not a terminal, such as a plain file beside the program, counts as not
    // found.
    if (!::isatty(fd)) return OpenFailed(ERROR_FILE_NOT_FOUND, fd);
    // The lock stops every other opener, root included; TIOCEXCL also those that do not lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return OpenFailed(ERROR_ACCESS_DENIED, fd);
    ::ioctl(fd, TIOCEXCL);

    termios tio;
    if (::tcgetattr(fd, &tio) != 0) return OpenFailed(ERROR_GEN_FAILURE, fd);
    // Always raw: errors marked in the data (PARMRK), no echo, no line editing, no
    // translation, no signals.
    tio.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | IMAXBEL | IUCLC);
    // Marks errors in the data for Decode; IGNPAR and ISTRIP were cleared above, so a received
    // 0xFF comes doubled.
    tio.c_iflag |= PARMRK | INPCK;
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN);
    // CLOCAL ignores carrier detect and CREAD enables the receiver.
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return OpenFailed(ERROR_GEN_FAILURE, fd);
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);  // no effect on a device without modem lines

    // The bell that makes blocked calls look at the port's state again.
    int bell = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (bell < 0) return OpenFailed(ERROR_NOT_ENOUGH_MEMORY, fd);
    // A canonical path, so observers and InjectLineError see one name whether the port was reached
    // through COMn or through a link.
    char* real = ::realpath(path.c_str(), nullptr);
    std::string device = real ? real : path;
    std::free(real);
    auto port = std::make_shared<SerialPort>(fd, bell, device, tio);
    // Registered before the handle exists, and Opened is sent only once it does.
    Registry::Get().AddPort(port);
    HANDLE h = NewHandle(port);
    Registry::Get().Notify(device, {SerialEvent::Kind::Opened});
    return h;
}

BOOL GetCommState(HANDLE port, DCB* dcb) {
    auto p = win32::PortOf(port);
    // A null DCB pointer gives FALSE, and no error code is set.
    if (!p || !dcb) return FALSE;
    return p->GetState(dcb);
}

BOOL SetCommState(HANDLE port, DCB* dcb) {
    auto p = win32::PortOf(port);
    if (!p || !dcb) return FALSE;
    return p->SetState(*dcb);
}

BOOL SetCommMask(HANDLE port, DWORD eventMask) {
    auto p = win32::PortOf(port);
    return p ? p->SetMask(eventMask) : FALSE;
}

BOOL GetCommMask(HANDLE port, LPDWORD eventMask) {
    auto p = win32::PortOf(port);
    if (!p || !eventMask) return FALSE;
    *eventMask = p->Mask();
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    auto p = win32::PortOf(port);
    if (!p || !timeouts) return FALSE;
    return p->SetTimeouts(*timeouts);
}

BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    auto p = win32::PortOf(port);
    if (!p || !timeouts) return FALSE;
    *timeouts = p->Timeouts();
    return TRUE;
}

BOOL WaitCommEvent(HANDLE port, LPDWORD eventMask, OVERLAPPED* overlapped) {
    // Overlapped waits are not served.
    if (overlapped || !eventMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto p = win32::PortOf(port);
    return p ? p->WaitEvent(eventMask) : FALSE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              OVERLAPPED* overlapped) {
    DWORD ignored = 0;
    // bytesRead may be null; the count then goes to a local.
    if (!bytesRead) bytesRead = &ignored;
    *bytesRead = 0;
    // A null buffer is allowed only for 0 bytes, and that read returns TRUE without looping.
    if (overlapped || (!buffer && bytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto p = win32::PortOf(file);
    return p ? p->Read(static_cast<BYTE*>(buffer), bytesToRead, bytesRead) : FALSE;
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
    auto p = win32::PortOf(port);
    return p ? p->Purge(flags) : FALSE;
}

BOOL ClearCommError(HANDLE port, LPDWORD errors, COMSTAT* stat) {
    auto p = win32::PortOf(port);
    return p ? p->ClearErrors(errors, stat) : FALSE;
}

BOOL EscapeCommFunction(HANDLE port, DWORD function) {
    auto p = win32::PortOf(port);
    return p ? p->Escape(function) : FALSE;
}

BOOL TransmitCommChar(HANDLE port, char c) {
    auto p = win32::PortOf(port);
    return p ? p->Transmit(c) : FALSE;
}
