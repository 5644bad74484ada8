#include "platform/win32/profile_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace win32 {
namespace {

constexpr int kMaxLinks = 40;
constexpr std::size_t kSuffixLength = 8;

// The file a path stands for once every symbolic link on its last part is followed; a link
// that names nothing yet gives the file it names. nullopt when the path cannot be followed.
std::optional<std::string> FileNamedBy(std::string path) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return std::nullopt;
        link.resize(static_cast<std::size_t>(n));
        std::size_t slash = path.rfind('/');
        if (link.front() == '/' || slash == std::string::npos)
            path = link;
        else
            path = path.substr(0, slash + 1) + link;
    }
    return std::nullopt;
}

// Names of the new files beside target: "." target ".save-" and a random suffix, so that what
// an earlier save left can be told from any file that this layer did not make.
std::string TempPrefix(const std::string& target) {
    std::size_t slash = target.rfind('/');
    return "." + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".save-";
}

std::string RandomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kSuffixLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                             reinterpret_cast<std::uintptr_t>(&seed);
        std::memcpy(bytes, &seed, sizeof bytes);
    }
    std::string suffix;
    for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
    return suffix;
}

// Removes the new files of earlier saves of target that were killed between naming their file
// and renaming it. A save holds a lock on its file all along, so a file of ours that nobody
// holds is one that was left.
void RemoveLeftovers(const std::string& folder, const std::string& prefix) {
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(::dup(dirFd));
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (name.size() != prefix.size() + kSuffixLength || name.substr(0, prefix.size()) != prefix)
            continue;
        int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dirFd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
    ::close(dirFd);
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& fileName) {
    auto target = FileNamedBy(fileName);
    if (!target) return;
    target_ = *target;
    folder_ = FolderOf(target_);
    mode_t mode = 0666;
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return;
        // A file its user may not read or write is not to be replaced behind his back.
        if (::faccessat(AT_FDCWD, target_.c_str(), R_OK | W_OK, AT_EACCESS) != 0) return;
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    RemoveLeftovers(folder_, TempPrefix(target_));
    // Without a name until it is complete: a save killed before then leaves nothing.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != ENOENT && errno != EACCES && errno != EROFS && errno != ENOSPC) {
        // A file system without unnamed files: a named one, locked at once.
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            temp_ = folder_ + "/" + TempPrefix(target_) + RandomSuffix();
            fd_ = ::open(temp_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) temp_.clear();
    }
    if (fd_ < 0) return;
    ok_ = ::flock(fd_, LOCK_EX) == 0 && ::fchmod(fd_, mode) == 0;
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ < 0) return;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    ::close(fd_);
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (!ok_) return;
    if (buffer_.size() + bytes.size() > kBufferSize && !Flush()) return;
    if (bytes.size() > kBufferSize) {
        WriteAll(bytes);
        return;
    }
    buffer_.append(bytes);
}

void AtomicFileWriter::Copy(int fd, std::uint64_t offset, std::uint64_t length) {
    if (!ok_ || !Flush()) return;
    auto from = static_cast<off_t>(offset);
    while (length > 0) {
        ssize_t n = ::copy_file_range(fd, &from, fd_, nullptr, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            length -= static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0 ||
            (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) {
            ok_ = false;  // the file ended before its length: it changed under the writer
            return;
        }
        break;  // no copy in the kernel here: through a buffer
    }
    std::string piece;
    while (ok_ && length > 0) {
        piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, kBufferSize)));
        ssize_t n = ::pread(fd, piece.data(), piece.size(), from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok_ = false;
            return;
        }
        WriteAll(std::string_view(piece.data(), static_cast<std::size_t>(n)));
        from += n;
        length -= static_cast<std::uint64_t>(n);
    }
}

bool AtomicFileWriter::Flush() {
    WriteAll(buffer_);
    buffer_.clear();
    return ok_;
}

void AtomicFileWriter::WriteAll(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (ok_ && left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok_ = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool AtomicFileWriter::ReadBack(std::string& bytes) {
    if (fd_ < 0 || !Flush()) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::Restart() {
    buffer_.clear();
    ok_ = ok_ && fd_ >= 0 && ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
    return ok_;
}

// Gives the unnamed new file a name beside the target, for the rename.
bool AtomicFileWriter::GiveName() {
    if (!temp_.empty()) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = folder_ + "/" + TempPrefix(target_) + RandomSuffix();
        int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT)  // no /proc
            rc = ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (rc == 0) {
            temp_ = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool AtomicFileWriter::Commit() {
    if (fd_ < 0) return false;
    bool ok = ok_ && Flush() && ::fsync(fd_) == 0 && GiveName() &&
              ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (ok) {
        temp_.clear();
        // The rename itself must reach the disk, or a power cut could bring back the old file
        // or none.
        int dirFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0 || (::fsync(dirFd) != 0 && errno != EINVAL && errno != EROFS)) ok = false;
        if (dirFd >= 0) ::close(dirFd);
    } else if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    ::close(fd_);  // lets go of the lock
    fd_ = -1;
    return ok;
}

bool ReplaceFileAtomically(const std::string& fileName, std::string_view bytes) {
    AtomicFileWriter writer(fileName);
    writer.Write(bytes);
    return writer.Commit();
}

}  // namespace win32
