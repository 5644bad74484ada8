// A profile file on disk, read as far as the callers need it. The file is never held whole:
// one pass over its bytes, through a small buffer, finds the section headers (and stops as soon
// as the section asked for and its end are known); a section's bytes are read when it is asked
// for. What stays between calls is the table of sections, a small fraction of the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/profile_text.h"

namespace win32::profile {

// What tells one version of a file from another. The change time is set by the system at every
// change of the file, so unlike the modification time no program can set it back.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of an open regular file; nullopt for anything else.
std::optional<FileIdentity> IdentityOf(int fd);

// A section's place in the file: its header line starts at header, its body (the lines up to
// the next header) runs from bodyBegin to bodyEnd.
struct SectionSpan {
    std::uint64_t header = 0;
    std::uint64_t bodyBegin = 0;
    std::uint64_t bodyEnd = 0;
};

// The section table of one version of a file. Safe to share between threads.
class ProfileFile {
public:
    explicit ProfileFile(const FileIdentity& id);
    const FileIdentity& Identity() const { return id_; }
    // True when no change of the file can go unseen by its identity: the file had not changed
    // for a while when it was first read, so any later change gives it a new change time.
    bool Trusted() const { return trusted_; }
    // The first section of that name (trimmed), read through fd as far as needed.
    std::optional<SectionSpan> FindSection(int fd, std::string_view name);
    // The line end that new lines take: the one of the file's first line.
    bool FirstLineEndsInCrLf(int fd);
    // Bytes kept for the table.
    std::size_t MemoryUse();

private:
    struct Entry {
        std::uint64_t name;  // offset in names_
        std::uint32_t nameLength;
        std::uint32_t hash;
        SectionSpan span;
    };
    bool ScanMore(int fd);
    void Scan(const char* data, std::size_t n, std::uint64_t at);
    void EndHeader(std::uint64_t bodyBegin);
    std::optional<std::uint32_t> Lookup(std::string_view name, std::uint32_t hash) const;
    void Place(std::uint32_t entry);

    const FileIdentity id_;
    const bool trusted_;
    std::mutex mutex_;
    std::vector<Entry> entries_;  // the first section of each name, in the order of the file
    std::string names_;
    std::vector<std::uint32_t> table_;  // open addressing over entry index + 1
    // The pass over the bytes: how far it got, and the state of the line it stopped in.
    std::uint64_t scanned_ = 0;
    std::size_t chunk_ = 64 * 1024;
    std::unique_ptr<char[]> buffer_;
    bool done_ = false;
    bool lineBlank_ = true;  // the line so far holds nothing but blanks
    std::uint64_t lineStart_ = 0;
    bool inHeader_ = false;      // "[" seen at the start of the line
    bool headerClosed_ = false;  // and its "]"
    std::uint64_t headerStart_ = 0;
    std::string headerName_;
    std::optional<std::uint32_t> open_;  // the entry whose end is the next header
    std::optional<bool> crlf_;
};

// One section's lines that hold an "=", read from the file, with their key index.
class LoadedSection {
public:
    // The section's body from fd, in place of what it held; false when it cannot be read whole.
    bool Load(int fd, const SectionSpan& span);
    // The raw value of the first line holding key (trimmed).
    std::optional<std::string_view> Find(std::string_view key);
    std::size_t Bytes() const { return size_; }

private:
    void Found(std::uint32_t line);
    static constexpr std::uint32_t kPattern = 4;
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
    KeyIndex::Lines lines_;
    KeyIndex index_;
    // The line found last and the steps between the lines found last, which unsigned
    // arithmetic lets go backwards too.
    std::uint32_t last_ = 0;
    std::uint32_t steps_[kPattern] = {1, 1, 1, 1};
    std::uint32_t asked_ = 0;
};

// The raw value of the first line of the body that holds key, found by reading it once.
std::optional<std::string_view> FindInBody(std::string_view body, std::string_view key);

// Reads length bytes at offset; false when fewer could be had.
bool ReadAt(int fd, char* to, std::size_t length, std::uint64_t offset);

}  // namespace win32::profile
