#include "platform/win32/profile_file.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace win32::profile {

namespace {

constexpr std::size_t kLargestChunk = 256 << 10;
// Longer than any tick of the file system's clock.
constexpr std::int64_t kSettledNs = 50'000'000;

std::int64_t Ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool Settled(const FileIdentity& id) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Ns(now) - id.ctimeNs > kSettledNs;
}

const char* Find(const char* from, const char* to, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(to - from)));
}

}  // namespace

std::optional<FileIdentity> IdentityOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)};
}

bool ReadAt(int fd, char* to, std::size_t length, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < length) {
        ssize_t n = ::pread(fd, to + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

ProfileFile::ProfileFile(const FileIdentity& id) : id_(id), trusted_(Settled(id)) {}

std::optional<SectionSpan> ProfileFile::FindSection(int fd, std::string_view name) {
    const std::uint32_t hash = HashNoCase(name);
    std::lock_guard lock(mutex_);
    while (true) {
        auto entry = Lookup(name, hash);
        if (entry && open_ != entry) return entries_[*entry].span;
        if (done_) return std::nullopt;
        if (!ScanMore(fd)) return std::nullopt;
    }
}

bool ProfileFile::ScanMore(int fd) {
    const std::uint64_t size = static_cast<std::uint64_t>(id_.size);
    if (scanned_ < size) {
        // Small reads first: the sections asked for first often lie at the start. The buffer
        // has room for the largest read (or the file) from the start, but only what is read
        // into it costs memory; it stays until the pass is done, as fresh memory costs page
        // faults.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, size - scanned_));
        if (!buffer_) {
            buffer_ = std::make_unique_for_overwrite<char[]>(
                static_cast<std::size_t>(std::min<std::uint64_t>(kLargestChunk, size)));
        }
        if (!ReadAt(fd, buffer_.get(), n, scanned_)) {
            done_ = true;  // the file shrank under the reader: what was found stands
            buffer_.reset();
            return false;
        }
        Scan(buffer_.get(), n, scanned_);
        scanned_ += n;
        chunk_ = std::min(chunk_ * 2, kLargestChunk);
        if (scanned_ < size) return true;
    }
    // The last line may be a header without a line end.
    if (inHeader_ && headerClosed_) EndHeader(size);
    inHeader_ = false;
    if (open_) entries_[*open_].span.bodyEnd = size;
    open_.reset();
    done_ = true;
    headerName_ = std::string();
    buffer_.reset();
    return true;
}

// One pass: "[" is rare, so the bytes are skipped to the next one and only its own line is
// looked at; a header line may run on into the next piece, so its state is kept.
void ProfileFile::Scan(const char* data, std::size_t n, std::uint64_t at) {
    const char* p = data;
    const char* const end = data + n;
    auto offset = [&](const char* q) { return at + static_cast<std::uint64_t>(q - data); };
    while (p < end) {
        if (inHeader_) {
            const char* nl = Find(p, end, '\n');
            const char* lineEnd = nl ? nl : end;
            if (!headerClosed_) {
                const char* close = Find(p, lineEnd, ']');
                if (close) {
                    headerName_.append(p, close);
                    headerClosed_ = true;
                } else if (nl) {
                    inHeader_ = false;  // "[" without "]": a line like any other
                } else {
                    headerName_.append(p, end);
                }
            }
            if (!nl) break;
            if (inHeader_) EndHeader(offset(nl) + 1);
            inHeader_ = false;
            p = nl + 1;
            lineBlank_ = true;
            lineStart_ = offset(p);
            continue;
        }
        const char* open = Find(p, end, '[');
        if (!open) {
            const char* e = end;
            while (e > p && IsBlank(e[-1])) --e;
            if (e > p) {
                lineBlank_ = e[-1] == '\n';
                if (lineBlank_) lineStart_ = offset(e);
            }
            break;
        }
        const char* b = open;
        while (b > p && IsBlank(b[-1])) --b;
        bool atLineStart = b > p ? b[-1] == '\n' : lineBlank_;
        if (atLineStart) {
            inHeader_ = true;
            headerClosed_ = false;
            headerStart_ = b > p ? offset(b) : lineStart_;
            headerName_.clear();
        } else {
            lineBlank_ = false;
        }
        p = open + 1;
    }
}

void ProfileFile::EndHeader(std::uint64_t bodyBegin) {
    if (open_) entries_[*open_].span.bodyEnd = headerStart_;
    open_.reset();
    std::string_view name = TrimBlanks(headerName_);
    const std::uint32_t hash = HashNoCase(name);
    // Of repeated sections the first is used.
    if (Lookup(name, hash)) return;
    const auto index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{names_.size(), static_cast<std::uint32_t>(name.size()), hash,
                             SectionSpan{headerStart_, bodyBegin, bodyBegin}});
    names_.append(name);
    Place(index);
    open_ = index;
}

std::optional<std::uint32_t> ProfileFile::Lookup(std::string_view name, std::uint32_t hash) const {
    if (table_.empty()) return std::nullopt;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = hash & mask; table_[i] != 0; i = (i + 1) & mask) {
        const Entry& e = entries_[table_[i] - 1];
        if (e.hash == hash &&
            EqualsNoCase(std::string_view(names_).substr(e.name, e.nameLength), name))
            return table_[i] - 1;
    }
    return std::nullopt;
}

void ProfileFile::Place(std::uint32_t entry) {
    if (entries_.size() * 2 > table_.size()) {
        table_.assign(std::max<std::size_t>(64, table_.size() * 2), 0);
        const std::size_t mask = table_.size() - 1;
        for (std::uint32_t e = 0; e < entries_.size(); ++e) {
            std::size_t i = entries_[e].hash & mask;
            while (table_[i] != 0) i = (i + 1) & mask;
            table_[i] = e + 1;
        }
        return;
    }
    const std::size_t mask = table_.size() - 1;
    std::size_t i = entries_[entry].hash & mask;
    while (table_[i] != 0) i = (i + 1) & mask;
    table_[i] = entry + 1;
}

bool ProfileFile::FirstLineEndsInCrLf(int fd) {
    std::lock_guard lock(mutex_);
    if (crlf_) return *crlf_;
    const std::uint64_t size = static_cast<std::uint64_t>(id_.size);
    std::size_t step = 4096;
    std::string piece;
    char last = 0;
    for (std::uint64_t at = 0; at < size;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(step, size - at));
        piece.resize(n);
        if (!ReadAt(fd, piece.data(), n, at)) break;
        std::size_t nl = piece.find('\n');
        if (nl != std::string::npos) {
            last = nl > 0 ? piece[nl - 1] : last;
            crlf_ = last == '\r';
            return *crlf_;
        }
        last = piece.back();
        at += n;
        step = std::min(step * 2, kLargestChunk);
    }
    // A file of one line: its end is "\r" when it ends in one.
    crlf_ = last == '\r';
    return *crlf_;
}

std::size_t ProfileFile::MemoryUse() {
    std::lock_guard lock(mutex_);
    return entries_.capacity() * sizeof(Entry) + names_.capacity() +
           table_.capacity() * sizeof(std::uint32_t) + headerName_.capacity() +
           (buffer_ ? std::min<std::size_t>(chunk_, kLargestChunk) : 0);
}

bool LoadedSection::Load(int fd, const SectionSpan& span) {
    size_ = static_cast<std::size_t>(span.bodyEnd - span.bodyBegin);
    // The room of a section read before is used again: fresh memory costs page faults.
    if (size_ > room_) {
        bytes_ = std::make_unique_for_overwrite<char[]>(size_);
        room_ = size_;
    }
    lines_.clear();
    index_.Clear();
    last_ = asked_ = 0;
    if (!ReadAt(fd, bytes_.get(), size_, span.bodyBegin)) return false;
    std::string_view body(bytes_.get(), size_);
    // Only a line with an "=" can hold a key; where its first "=" lies, and whether it holds
    // another, is noted for the index on the way.
    std::vector<std::uint32_t> equalsAt, multi;
    for (std::size_t pos = 0; pos < body.size();) {
        LineAt line = NextLine(body, pos);
        std::size_t eq = line.text.find('=');
        if (eq != std::string_view::npos) {
            if (line.text.find('=', eq + 1) != std::string_view::npos)
                multi.push_back(static_cast<std::uint32_t>(lines_.size()));
            lines_.push_back(line.text);
            equalsAt.push_back(static_cast<std::uint32_t>(eq));
        }
        pos = line.next;
    }
    index_.Know(std::move(equalsAt), std::move(multi));
    return true;
}

std::optional<std::string_view> LoadedSection::Find(std::string_view key) {
    // Readers ask for keys in a steady pattern through the section (a code, its command, its
    // label, ...): the line the pattern gives is tried before the index is searched.
    if (key.find('=') == std::string_view::npos) {
        for (std::uint32_t guess : {last_ + steps_[asked_ % kPattern], last_ + 1}) {
            if (auto value = index_.FirstHolds(lines_, guess, key)) {
                Found(guess);
                return value;
            }
        }
    }
    auto line = index_.Find(lines_, key);
    if (!line) return std::nullopt;
    Found(*line);
    return ValueAfter(lines_[*line], key);
}

void LoadedSection::Found(std::uint32_t line) {
    steps_[asked_++ % kPattern] = line - last_;
    last_ = line;
}

std::optional<std::string_view> FindInBody(std::string_view body, std::string_view key) {
    for (std::size_t pos = 0; pos < body.size();) {
        LineAt line = NextLine(body, pos);
        if (auto value = ValueAfter(line.text, key)) return value;
        pos = line.next;
    }
    return std::nullopt;
}

}  // namespace win32::profile
