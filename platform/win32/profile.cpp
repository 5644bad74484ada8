#include "platform/win32/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>

#include "platform/win32/profile_document.h"
#include "platform/win32/profile_file.h"

namespace win32 {
namespace {

using profile::FileIdentity;
using profile::LoadedSection;
using profile::ProfileFile;
using profile::SectionSpan;
using profile::TrimBlanks;

// An open file, closed with the object.
class OpenFile {
public:
    // Without blocking: a named pipe or a device in the file's place must not hold the caller.
    explicit OpenFile(const char* path)
        : fd_(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {
        if (fd_ >= 0) id_ = profile::IdentityOf(fd_);
    }
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    // A regular file that could be opened: missing and unreadable files read as missing.
    bool Ok() const { return id_.has_value(); }
    int fd() const { return fd_; }
    const FileIdentity& Identity() const { return *id_; }

private:
    int fd_;
    std::optional<FileIdentity> id_;
};

// The section tables of the files read last, each kept while its file stays as it was.
class SectionTables {
public:
    std::shared_ptr<ProfileFile> For(const std::string& path, const FileIdentity& id) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->path != path) continue;
            if (it->file->Identity() == id) {
                entries_.splice(entries_.begin(), entries_, it);
                return it->file;
            }
            entries_.erase(it);
            break;
        }
        auto file = std::make_shared<ProfileFile>(id);
        // A file that changed a moment ago may change again unseen by its identity: such a
        // table serves one call or one reader only.
        if (file->Trusted()) {
            entries_.push_front({path, file});
            if (entries_.size() > kMaxFiles) entries_.pop_back();
        }
        return file;
    }

    // Drops the table when it has grown beyond a small part of its file (a file of a great many
    // tiny sections): such a file is read again at each call instead.
    void Trim(const std::string& path, ProfileFile& file) {
        const std::size_t allowed = std::max<std::size_t>(
            kAlwaysAllowed, static_cast<std::size_t>(file.Identity().size) / 16);
        if (file.MemoryUse() <= allowed) return;
        Forget(path);
    }

    void Forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        entries_.remove_if([&](const Entry& e) { return e.path == path; });
    }

    std::size_t Bytes() {
        std::lock_guard lock(mutex_);
        std::size_t bytes = 0;
        for (Entry& e : entries_) bytes += e.path.capacity() + e.file->MemoryUse();
        return bytes;
    }

private:
    static constexpr std::size_t kMaxFiles = 4;
    static constexpr std::size_t kAlwaysAllowed = 256 * 1024;
    struct Entry {
        std::string path;
        std::shared_ptr<ProfileFile> file;
    };
    std::mutex mutex_;
    std::list<Entry> entries_;
};

SectionTables& Tables() {
    static SectionTables tables;
    return tables;
}

// One file as a snapshot scope sees it: held open, so a file replaced meanwhile is not seen,
// with the sections read last.
class SnapshotFile {
public:
    explicit SnapshotFile(std::string path) : path_(std::move(path)), file_(path_.c_str()) {
        if (file_.Ok()) table_ = Tables().For(path_, file_.Identity());
    }
    const std::string& Path() const { return path_; }
    ~SnapshotFile() {
        if (table_) Tables().Trim(path_, *table_);
    }

    // The section, or null when the file or the section is missing.
    LoadedSection* Section(const char* name) {
        if (last_ && std::strcmp(last_->asked.c_str(), name) == 0) return last_->section.get();
        for (Held& h : held_) {
            if (std::strcmp(h.asked.c_str(), name) == 0) {
                h.use = ++clock_;
                last_ = &h;
                return h.section.get();
            }
        }
        std::string_view trimmed = TrimBlanks(name);
        for (Held& h : held_) {
            if (profile::EqualsNoCase(h.name, trimmed)) {
                h.asked = name;
                h.use = ++clock_;
                last_ = &h;
                return h.section.get();
            }
        }
        Held& h = Hold(std::string(trimmed), Load(trimmed));
        h.asked = name;
        last_ = &h;
        return h.section.get();
    }

private:
    struct Held {
        std::string name;   // trimmed
        std::string asked;  // as last asked for
        std::unique_ptr<LoadedSection> section;
        std::uint64_t use = 0;
    };
    static constexpr std::size_t kHeldSections = 8;
    static constexpr std::size_t kHeldBytes = 16 << 20;

    std::unique_ptr<LoadedSection> Load(std::string_view name) {
        for (int attempt = 0; attempt < 2 && table_; ++attempt) {
            auto span = table_->FindSection(file_.fd(), name);
            if (!span) return nullptr;
            auto section = spare_ ? std::move(spare_) : std::make_unique<LoadedSection>();
            bool read = section->Load(file_.fd(), *span);
            auto now = profile::IdentityOf(file_.fd());
            if (read && now && *now == table_->Identity()) return section;
            // Rewritten in place since the table was made: from here on the new version.
            held_.clear();
            last_ = nullptr;
            if (!now) break;
            table_ = std::make_shared<ProfileFile>(*now);
        }
        return nullptr;
    }

    Held& Hold(std::string name, std::unique_ptr<LoadedSection> section) {
        std::size_t bytes = section ? section->Bytes() : 0;
        for (const Held& h : held_) bytes += h.section ? h.section->Bytes() : 0;
        while (!held_.empty() && (held_.size() >= kHeldSections || bytes > kHeldBytes)) {
            auto oldest =
                std::min_element(held_.begin(), held_.end(),
                                 [](const Held& a, const Held& b) { return a.use < b.use; });
            bytes -= oldest->section ? oldest->section->Bytes() : 0;
            if (oldest->section) spare_ = std::move(oldest->section);
            held_.erase(oldest);
        }
        held_.push_back(Held{std::move(name), {}, std::move(section), ++clock_});
        return held_.back();
    }

    std::string path_;
    OpenFile file_;
    std::shared_ptr<ProfileFile> table_;
    std::list<Held> held_;
    std::unique_ptr<LoadedSection> spare_;  // the last one let go, for its room
    Held* last_ = nullptr;
    std::uint64_t clock_ = 0;
};

struct SnapshotState {
    int depth = 0;
    std::list<SnapshotFile> files;
    SnapshotFile* last = nullptr;
};
thread_local SnapshotState tSnapshot;
thread_local ProfileWriteBatch* tBatch = nullptr;

SnapshotFile& SnapshotOf(const char* fileName) {
    SnapshotState& s = tSnapshot;
    if (s.last && std::strcmp(s.last->Path().c_str(), fileName) == 0) return *s.last;
    auto it = std::find_if(s.files.begin(), s.files.end(),
                           [&](const SnapshotFile& f) { return f.Path() == fileName; });
    if (it == s.files.end()) it = s.files.emplace(s.files.end(), fileName);
    s.last = &*it;
    return *it;
}

// Calls f with the raw value of the key, or with nullopt when the file, section or key is
// missing; the value lives only as long as the call.
template <class F>
auto WithValue(LPCSTR section, LPCSTR key, LPCSTR fileName, F f) {
    const std::string_view trimmedKey = TrimBlanks(key);
    if (tSnapshot.depth > 0) {
        LoadedSection* s = SnapshotOf(fileName).Section(section);
        return f(s ? s->Find(trimmedKey) : std::nullopt);
    }
    OpenFile file(fileName);
    if (!file.Ok()) return f(std::nullopt);
    const std::string path(fileName);
    auto table = Tables().For(path, file.Identity());
    auto span = table->FindSection(file.fd(), TrimBlanks(section));
    Tables().Trim(path, *table);
    if (!span) return f(std::nullopt);
    // One section's bytes, searched once and let go.
    std::string body(static_cast<std::size_t>(span->bodyEnd - span->bodyBegin), '\0');
    if (!profile::ReadAt(file.fd(), body.data(), body.size(), span->bodyBegin))
        return f(std::nullopt);
    return f(profile::FindInBody(body, trimmedKey));
}

// Where a single write changes a file: bytes from..to are replaced by text.
struct Edit {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::string text;
};

// What a line that ends in last needs before another line can follow it: a line without an end
// gets one; a lone "\r" at the end of the file becomes "\r\n", which reads as the same line.
std::string_view LineEndFor(char last, std::string_view eol) {
    if (last == '\n') return {};
    return last == '\r' ? std::string_view("\n") : eol;
}

// The change that sets the key in a section of the file: its first line that holds the key is
// replaced, keeping its own line end; else a new line follows the last line that is not blank
// (or the header, whose last byte is headerLast).
Edit EditSection(std::string_view body, std::uint64_t bodyBegin, char headerLast,
                 std::string_view key, std::string_view line, std::string_view eol) {
    std::size_t after = 0;
    char last = headerLast;
    for (std::size_t pos = 0; pos < body.size();) {
        profile::LineAt l = profile::NextLine(body, pos);
        if (profile::ValueAfter(l.text, key)) {
            std::uint64_t at = bodyBegin + pos;
            return Edit{at, at + l.text.size(), std::string(line)};
        }
        if (!TrimBlanks(l.text).empty()) {
            after = l.next;
            last = body[l.next - 1];
        }
        pos = l.next;
    }
    std::string text(LineEndFor(last, eol));
    text.append(line).append(eol);
    return Edit{bodyBegin + after, bodyBegin + after, std::move(text)};
}

bool WriteOneKey(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    const std::string line = std::string(key) + "=" + std::string(value);
    AtomicFileWriter out(path);
    OpenFile file(path.c_str());
    if (!file.Ok()) {
        if (::access(path.c_str(), F_OK) == 0) return false;  // there, but unreadable or no file
        out.Write("[" + std::string(section) + "]\n" + line + "\n");
        return out.Commit();
    }
    // The file is copied around the change, never held whole: untouched lines keep their bytes.
    const auto size = static_cast<std::uint64_t>(file.Identity().size);
    ProfileFile table(file.Identity());
    const std::string_view eol = table.FirstLineEndsInCrLf(file.fd()) ? "\r\n" : "\n";
    Edit edit;
    if (auto span = table.FindSection(file.fd(), section)) {
        std::string body(static_cast<std::size_t>(span->bodyEnd - span->bodyBegin), '\0');
        char headerLast = 0;
        if (!profile::ReadAt(file.fd(), body.data(), body.size(), span->bodyBegin) ||
            !profile::ReadAt(file.fd(), &headerLast, 1, span->bodyBegin - 1))
            return false;
        edit = EditSection(body, span->bodyBegin, headerLast, key, line, eol);
    } else {
        char last = '\n';
        if (size > 0 && !profile::ReadAt(file.fd(), &last, 1, size - 1)) return false;
        edit.from = edit.to = size;
        edit.text = LineEndFor(last, eol);
        edit.text.append("[").append(section).append("]").append(eol).append(line).append(eol);
    }
    out.Copy(file.fd(), 0, edit.from);
    out.Write(edit.text);
    out.Copy(file.fd(), edit.to, size - edit.to);
    return out.Commit();
}

}  // namespace

std::size_t ProfileBytesHeld() { return Tables().Bytes(); }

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

namespace {

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(profile::Lower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

void ProfileWriteBatch::WriteOpenSection() {
    if (!open_) return;
    Put(*doc_);
    written_.insert(*open_);
    doc_->Clear();
    open_.reset();
}

void ProfileWriteBatch::Put(const ProfileDocument& doc) {
    out_->WriteWith([&](std::string& buffer) { doc.Serialize(buffer); });
}

bool ProfileWriteBatch::Set(std::string_view section, std::string_view key,
                            std::string_view value) {
    if (failed_) return false;
    if (!whole_) {
        std::string_view name = TrimBlanks(section);
        if (!open_ || !profile::EqualsNoCase(name, *open_)) {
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
        Put(*doc_);
    } else {
        WriteOpenSection();
    }
    bool ok = out_->Commit();
    Tables().Forget(fileName_);
    return ok;
}

}  // namespace win32

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
    return win32::WithValue(section, key, fileName, [&](std::optional<std::string_view> raw) {
        if (!raw) return static_cast<UINT>(defaultValue);
        std::string_view v = win32::profile::CleanValue(*raw);
        if (v.empty()) return static_cast<UINT>(defaultValue);
        // Decimal with an optional sign; reading stops at the first other character.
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
    });
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
    if (!buffer || size == 0) return 0;
    auto copy = [&](std::string_view text) {
        std::size_t n = std::min<std::size_t>(text.size(), size - 1);
        if (n > 0) std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return static_cast<DWORD>(n);
    };
    std::string_view fallback = defaultValue ? std::string_view(defaultValue) : std::string_view();
    if (!section || !key || !fileName) return copy(fallback);
    return win32::WithValue(section, key, fileName, [&](std::optional<std::string_view> raw) {
        return copy(raw ? win32::profile::CleanValue(*raw) : fallback);
    });
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!section || !key || !value || !fileName) return FALSE;
    for (win32::ProfileWriteBatch* b = win32::tBatch; b; b = b->outer_) {
        if (std::strcmp(b->fileName_.c_str(), fileName) == 0)
            return b->Set(section, key, value) ? TRUE : FALSE;
    }
    const std::string path(fileName);
    bool ok = win32::WriteOneKey(path, section, key, value);
    win32::Tables().Forget(path);
    return ok ? TRUE : FALSE;
}
