/*
 * Holds a profile file in memory as sections of line views for the write batch. Parse splits a
 * file's bytes into sections whose lines point into the kept bytes. Set rewrites or adds key
 * lines, copying their text into growing blocks through Store. Serialize writes every section back
 * with the line end of the file's first line. Sections are found through an open-addressed table
 * of case-insensitive hashes, and only the first of repeated names is entered in it. Clear drops
 * everything but the first block, so line views taken before it must not be used after it.
 */
#include "platform/win32/profile_document.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace win32 {

using profile::EqualsNoCase;
using profile::HashNoCase;
using profile::TrimBlanks;

namespace {

// Blocks of at least this size are rounded up to a multiple of it and aligned on it; block sizes
// start at 64 KiB and double up to 4 MiB.
constexpr std::size_t kHugePage = 2 << 20;
constexpr std::size_t kFirstChunk = 64 << 10;
constexpr std::size_t kLargestChunk = 4 << 20;

}  // namespace

ProfileDocument ProfileDocument::Parse(std::string bytes) {
    ProfileDocument doc;
    doc.file_ = std::make_unique<std::string>(std::move(bytes));
    std::string_view data(*doc.file_);
    // Section 0 takes the lines before any header; having no header, it is never findable and
    // Serialize writes its lines bare.
    doc.AddSection(std::nullopt, {});
    std::uint32_t current = 0;
    for (std::size_t pos = 0; pos < data.size();) {
        profile::LineAt line = profile::NextLine(data, pos);
        // Only the first line decides: "a=1\r\n" has text size 3 and next 5, so data[3] is '\r'
        // and the whole document is written with CRLF.
        if (pos == 0) doc.crlf_ = line.text.size() < line.next && data[line.text.size()] == '\r';
        if (auto name = profile::SectionHeaderName(line.text))
            current = doc.AddSection(line.text, *name);
        else
            doc.sections_[current].body.push_back(line.text);
        pos = line.next;
    }
    return doc;
}

std::string_view ProfileDocument::Store(std::string_view a, std::string_view b,
                                        std::string_view c) {
    std::size_t n = a.size() + b.size() + c.size();
    if (n > chunkLeft_) {
        // Blocks grow with the document; large ones lie on huge-page boundaries, so that a big
        // file costs few page faults.
        std::size_t size =
            chunks_.empty() ? kFirstChunk : std::min(lastChunkSize_ * 2, kLargestChunk);
        // One store larger than the planned block still fits in a single block: n of 100 KiB gives
        // 128 KiB.
        size = std::max(size, (n + kFirstChunk - 1) / kFirstChunk * kFirstChunk);
        char* block;
        if (size >= kHugePage) {
            // A 5 MiB store is rounded to 6 MiB here.
            size = (size + kHugePage - 1) / kHugePage * kHugePage;
            block = static_cast<char*>(std::aligned_alloc(kHugePage, size));
            if (block) ::madvise(block, size, MADV_HUGEPAGE);
        } else {
            block = static_cast<char*>(std::malloc(size));
        }
        // Nothing in the document has changed yet when this throws.
        if (!block) throw std::bad_alloc();
        chunks_.emplace_back(block);
        // Kept so that Clear can reuse the first block at its full size.
        if (chunks_.size() == 1) firstChunkSize_ = size;
        lastChunkSize_ = size;
        chunkFree_ = block;
        chunkLeft_ = size;
    }
    char* p = chunkFree_;
    std::memcpy(p, a.data(), a.size());
    std::memcpy(p + a.size(), b.data(), b.size());
    std::memcpy(p + a.size() + b.size(), c.data(), c.size());
    chunkFree_ += n;
    chunkLeft_ -= n;
    return {p, n};
}

std::uint32_t ProfileDocument::AddSection(std::optional<std::string_view> header,
                                          std::string_view name) {
    const auto index = static_cast<std::uint32_t>(sections_.size());
    // Of repeated sections the first is used; the lines before any section have no name.
    const bool findable = header && !FindSection(name);
    sections_.push_back(Section{name, header, {}, {}});
    // The hash has its low bit set, so a zero hash marks a section that is not in the table; slots
    // hold index + 1, so zero marks an empty slot.
    sectionHashes_.push_back(findable ? (HashNoCase(name) | 1) : 0);
    if (findable) PlaceSection(index);
    return index;
}

void ProfileDocument::PlaceSection(std::uint32_t index) {
    // The slot count stays a power of two at least twice the section count: index 32 needs 66
    // slots, so 64 grows to 128 and every earlier findable section is placed again.
    if ((index + 1) * 2 > sectionSlots_.size()) {
        sectionSlots_.assign(sectionSlots_.empty() ? 64 : sectionSlots_.size() * 2, 0);
        for (std::uint32_t s = 0; s < index; ++s) {
            if (sectionHashes_[s] != 0) PlaceSection(s);
        }
    }
    const std::size_t mask = sectionSlots_.size() - 1;
    std::size_t i = sectionHashes_[index] & mask;
    while (sectionSlots_[i] != 0) i = (i + 1) & mask;
    sectionSlots_[i] = index + 1;
}

std::optional<std::uint32_t> ProfileDocument::FindSection(std::string_view name) const {
    if (sectionSlots_.empty()) return std::nullopt;
    const std::uint32_t h = HashNoCase(name) | 1;
    const std::size_t mask = sectionSlots_.size() - 1;
    // The table is never more than half full, so probing always reaches an empty slot and stops.
    for (std::size_t i = h & mask; sectionSlots_[i] != 0; i = (i + 1) & mask) {
        const std::uint32_t s = sectionSlots_[i] - 1;
        if (sectionHashes_[s] == h && EqualsNoCase(sections_[s].name, name)) return s;
    }
    return std::nullopt;
}

std::optional<std::string_view> ProfileDocument::Find(std::string_view section,
                                                      std::string_view key) {
    auto s = FindSection(TrimBlanks(section));
    if (!s) return std::nullopt;
    Section& sec = sections_[*s];
    key = TrimBlanks(key);
    auto line = sec.index.Find(sec.body, key);
    if (!line) return std::nullopt;
    return profile::ValueAfter(sec.body[*line], key);
}

void ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (sections_.empty()) AddSection(std::nullopt, {});
    section = TrimBlanks(section);
    key = TrimBlanks(key);

    std::uint32_t index;
    // Index 0 is the unnamed section, so lastSet_ 0 means no earlier Set; a run of Sets on one
    // section skips the hash lookup.
    if (lastSet_ != 0 && EqualsNoCase(sections_[lastSet_].name, section)) {
        index = lastSet_;
    } else if (auto found = FindSection(section)) {
        index = *found;
    } else {
        std::string_view header = Store("[", section, "]");
        // The name is a view inside the stored "[name]", starting just after '['.
        index = AddSection(header, header.substr(1, section.size()));
    }
    lastSet_ = index;
    Section& s = sections_[index];
    const profile::KeyIndex::Key asked(key);
    if (auto line = s.index.Find(s.body, asked)) {
        std::string_view& old = s.body[*line];
        const bool equalsAfterKey =
            profile::ValueAfter(old, key)->find('=') != std::string_view::npos ||
            value.find('=') != std::string_view::npos;
        old = Store(key, "=", value);
        // Only keys that reach into the value can have changed.
        if (equalsAfterKey) s.index.Replaced(s.body, *line, key);
        return;
    }
    std::string_view line = Store(key, "=", value);
    // After the section's last line that is not blank, so blank lines that close it stay last.
    auto at = s.body.end();
    while (at != s.body.begin() && TrimBlanks(*(at - 1)).empty()) --at;
    // Appending keeps the key index valid; inserting before the trailing blank lines moves later
    // lines, so the index is cleared.
    if (at == s.body.end()) {
        s.body.push_back(line);
        s.index.Appended(s.body, asked, value.find('=') != std::string_view::npos);
    } else {
        s.body.insert(at, line);
        s.index.Clear();
    }
}

void ProfileDocument::Clear() {
    file_.reset();
    // Later Stores refill the first block from its start.
    if (chunks_.size() > 1) chunks_.erase(chunks_.begin() + 1, chunks_.end());
    chunkFree_ = chunks_.empty() ? nullptr : chunks_.front().get();
    chunkLeft_ = chunks_.empty() ? 0 : firstChunkSize_;
    lastChunkSize_ = firstChunkSize_;
    sections_.clear();
    sectionSlots_.clear();
    sectionHashes_.clear();
    lastSet_ = 0;
    crlf_ = false;
}

void ProfileDocument::Serialize(std::string& out) const {
    std::string_view eol = crlf_ ? "\r\n" : "\n";
    for (const Section& s : sections_) {
        // Appends to out without clearing it; every line, the last included, gets a line end, so a
        // file without a final line end gains one.
        if (s.header) out.append(*s.header).append(eol);
        for (std::string_view l : s.body) out.append(l).append(eol);
    }
}

}  // namespace win32
