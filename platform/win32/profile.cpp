#include "platform/win32/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/win32/profile_document.h"

namespace win32 {
namespace {

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

std::optional<FileIdentity> Identify(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

bool ReadWholeFile(const std::string& path, std::string& out, FileIdentity& id) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    id = FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    out.clear();
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (true) {
        if (got == out.size()) out.resize(out.size() + 4096);  // the file may have grown
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    ::close(fd);
    return true;
}

bool RecentlyModified(const FileIdentity& id) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    long long ageNs = (static_cast<long long>(now.tv_sec) - id.mtime.tv_sec) * 1000000000LL +
                      (now.tv_nsec - id.mtime.tv_nsec);
    return ageNs < 50LL * 1000000LL;
}

using DocPtr = std::shared_ptr<const ProfileDocument>;

// Parsed files, newest first; a few are enough for the programs.
class ProfileCache {
public:
    // Null when the file is missing or cannot be read.
    DocPtr Get(const std::string& path) {
        auto id = Identify(path);
        if (!id) return nullptr;
        {
            std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->path == path && it->id == *id) {
                    entries_.splice(entries_.begin(), entries_, it);
                    return it->doc;
                }
            }
        }
        std::string bytes;
        FileIdentity readId;
        if (!ReadWholeFile(path, bytes, readId)) return nullptr;
        auto doc = std::make_shared<const ProfileDocument>(ProfileDocument::Parse(std::move(bytes)));
        // A file changed within the last moments may change again within the same tick of
        // its clock, unseen by size and time: such a copy is used once, not kept.
        if (RecentlyModified(readId)) return doc;
        std::lock_guard lock(mutex_);
        entries_.remove_if([&](const Entry& e) { return e.path == path; });
        entries_.push_front({path, readId, doc});
        if (entries_.size() > kMaxFiles) entries_.pop_back();
        return doc;
    }

    void Forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        entries_.remove_if([&](const Entry& e) { return e.path == path; });
    }

private:
    static constexpr std::size_t kMaxFiles = 4;
    struct Entry {
        std::string path;
        FileIdentity id;
        DocPtr doc;
    };
    std::mutex mutex_;
    std::list<Entry> entries_;
};

ProfileCache& Cache() {
    static ProfileCache cache;
    return cache;
}

struct SnapshotState {
    int depth = 0;
    // The last file and section asked for are kept apart: a reader asks for one file and one
    // section many times in a row. The scope holds every document it used alive.
    std::string lastPath;
    DocPtr lastDoc;
    bool lastValid = false;
    std::unordered_map<std::string, DocPtr> others;
    const ProfileDocument* sectionDoc = nullptr;
    std::string sectionName;
    std::optional<std::uint32_t> sectionId;
};
thread_local SnapshotState tSnapshot;
thread_local ProfileWriteBatch* tBatch = nullptr;

DocPtr Lookup(const char* fileName) {
    if (tSnapshot.depth == 0) return Cache().Get(fileName);
    SnapshotState& s = tSnapshot;
    if (s.lastValid && s.lastPath == fileName) return s.lastDoc;
    if (s.lastValid) s.others[s.lastPath] = s.lastDoc;
    auto it = s.others.find(fileName);
    DocPtr doc = it != s.others.end() ? it->second : Cache().Get(fileName);
    s.lastPath = fileName;
    s.lastDoc = doc;
    s.lastValid = true;
    return doc;
}

std::optional<std::string_view> FindValue(const DocPtr& doc, LPCSTR section, LPCSTR key) {
    if (!doc) return std::nullopt;
    if (tSnapshot.depth == 0) return doc->Find(section, key);
    SnapshotState& s = tSnapshot;
    if (s.sectionDoc != doc.get() || s.sectionName != section) {
        s.sectionDoc = doc.get();
        s.sectionName = section;
        s.sectionId = doc->FindSection(section);
    }
    if (!s.sectionId) return std::nullopt;
    return doc->FindIn(*s.sectionId, key);
}

std::string TempNameBeside(const std::string& path) { return path + ".XXXXXX"; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// name compared with a lower-cased text, without regard to case.
bool SameLowerCase(std::string_view name, std::string_view lower) {
    if (name.size() != lower.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != lower[i]) return false;
    }
    return true;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

bool WriteDocument(const std::string& fileName, const ProfileDocument& doc) {
    AtomicFileWriter writer(fileName);
    doc.Serialize([&](std::string_view piece) { writer.Write(piece); });
    return writer.Commit();
}

namespace {

}  // namespace

ProfileSnapshotScope::ProfileSnapshotScope() { ++tSnapshot.depth; }

ProfileSnapshotScope::~ProfileSnapshotScope() {
    if (--tSnapshot.depth == 0) tSnapshot = SnapshotState{};
}

ProfileWriteBatch::ProfileWriteBatch(std::string fileName)
    : fileName_(std::move(fileName)),
      out_(std::make_unique<AtomicFileWriter>(fileName_)),
      doc_(std::make_unique<ProfileDocument>()),
      outer_(tBatch) {
    tBatch = this;
}

ProfileWriteBatch::~ProfileWriteBatch() { tBatch = outer_; }

void ProfileWriteBatch::WriteOpenSection() {
    if (open_.empty()) return;
    doc_->Serialize([&](std::string_view piece) { out_->Write(piece); });
    written_.insert(open_);
    doc_->Clear();
    open_.clear();
}

bool ProfileWriteBatch::Set(std::string_view section, std::string_view key,
                            std::string_view value) {
    if (failed_) return false;
    if (!whole_) {
        std::string_view name = TrimBlanks(section);
        if (open_.empty() || !SameLowerCase(name, open_)) {
            WriteOpenSection();
            if (written_.count(LowerCase(name)) == 0) {
                open_ = LowerCase(name);
            } else {
                // A section already written out is written again: hold the whole file.
                std::string bytes;
                if (!out_->ReadBack(bytes)) {
                    failed_ = true;
                    return false;
                }
                *doc_ = ProfileDocument::Parse(std::move(bytes));
                whole_ = true;
            }
        }
    }
    doc_->Set(section, key, value);
    return true;
}

bool ProfileWriteBatch::Commit() {
    if (failed_) return false;
    if (whole_) {
        if (!out_->Restart()) return false;
        doc_->Serialize([&](std::string_view piece) { out_->Write(piece); });
    } else {
        WriteOpenSection();
    }
    bool ok = out_->Commit();
    Cache().Forget(fileName_);
    return ok;
}

AtomicFileWriter::AtomicFileWriter(const std::string& fileName) : target_(fileName) {
    // Replace the file a link names, not the link.
    if (char* real = ::realpath(fileName.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
    }
    mode_t mode = 0666;
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return;
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    temp_ = TempNameBeside(target_);
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) return;
    ok_ = ::fchmod(fd_, mode) == 0;
    buffer_.reserve(kBufferSize);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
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

bool AtomicFileWriter::Commit() {
    if (fd_ < 0) return false;
    bool ok = Flush() && ::fsync(fd_) == 0;
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    ok = ok && ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) ::unlink(temp_.c_str());
    return ok;
}

bool ReplaceFileAtomically(const std::string& fileName, std::string_view bytes) {
    AtomicFileWriter writer(fileName);
    writer.Write(bytes);
    return writer.Commit();
}

}  // namespace win32

using win32::Cache;

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
    auto doc = win32::Lookup(fileName);  // holds the text that the value points into
    auto value = win32::FindValue(doc, section, key);
    if (!value || value->empty()) return static_cast<UINT>(defaultValue);
    // Decimal with an optional sign; reading stops at the first other character.
    std::string_view v = *value;
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) n = -n;
    n = std::clamp<long long>(n, INT_MIN, INT_MAX);
    return static_cast<UINT>(static_cast<INT>(n));
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
    if (!buffer || size == 0) return 0;
    std::string_view text = defaultValue ? std::string_view(defaultValue) : std::string_view();
    win32::DocPtr doc;  // holds the text that the value points into
    if (section && key && fileName) {
        doc = win32::Lookup(fileName);
        if (auto value = win32::FindValue(doc, section, key)) text = *value;
    }
    std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    if (n > 0) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!section || !key || !value || !fileName) return FALSE;
    for (win32::ProfileWriteBatch* b = win32::tBatch; b; b = b->outer_) {
        if (b->fileName_ == fileName) return b->Set(section, key, value) ? TRUE : FALSE;
    }
    std::string path(fileName);
    std::string bytes;
    win32::ProfileDocument doc;
    if (auto id = win32::Identify(path)) {
        win32::FileIdentity readId;
        if (!win32::ReadWholeFile(path, bytes, readId)) return FALSE;
        doc = win32::ProfileDocument::Parse(std::move(bytes));
    } else if (::access(fileName, F_OK) == 0) {
        return FALSE;  // there, but not a regular file
    }
    doc.Set(section, key, value);
    bool ok = win32::WriteDocument(path, doc);
    Cache().Forget(path);
    return ok ? TRUE : FALSE;
}
