#include "platform/win32/profile_document.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace win32 {

namespace {

constexpr std::size_t kHugePage = 2 << 20;
constexpr std::size_t kChunk = 4 << 20;

inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::uint32_t HashNoCase(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= Lower(c);
        h *= 16777619u;
    }
    // Multiply-shift: the table index takes the low bits, which FNV leaves poorly mixed.
    return static_cast<std::uint32_t>((h * 0x9E3779B97F4A7C15ull) >> 32);
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view TrimFront(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

// "[name]" gives the name between the brackets, blanks trimmed.
std::optional<std::string_view> SectionHeaderName(std::string_view line) {
    std::string_view t = TrimFront(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(t.substr(1, close - 1));
}

// The value after key K when the line is "K = value"; nullopt when the line does not start
// with the key.
std::optional<std::string_view> ValueAfter(std::string_view line, std::string_view key) {
    line = TrimFront(line);
    if (line.size() <= key.size() || !EqualsNoCase(line.substr(0, key.size()), key))
        return std::nullopt;
    std::string_view rest = TrimFront(line.substr(key.size()));
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    return rest.substr(1);
}

}  // namespace

ProfileDocument ProfileDocument::Parse(std::string bytes) {
    ProfileDocument doc;
    doc.file_ = std::make_unique<std::string>(std::move(bytes));
    const char* data = doc.file_->data();
    const std::size_t size = doc.file_->size();
    doc.AddSection(std::nullopt, {});
    Section* current = &doc.sections_[0];
    std::size_t pos = 0;
    bool first = true;
    while (pos < size) {
        const void* nl = std::memchr(data + pos, '\n', size - pos);
        std::size_t end = nl ? static_cast<const char*>(nl) - data : size;
        std::size_t next = nl ? end + 1 : size;
        if (end > pos && data[end - 1] == '\r') {
            --end;
            if (first) doc.crlf_ = true;
        }
        first = first && !nl;
        Line line{data + pos, static_cast<std::uint32_t>(end - pos)};
        if (auto name = SectionHeaderName(line.view())) {
            current = &doc.sections_[doc.AddSection(line, *name)];
        } else {
            current->body.push_back(line);
            if (current->indexed) IndexLine(*current, static_cast<std::uint32_t>(current->body.size() - 1));
        }
        pos = next;
    }
    return doc;
}

ProfileDocument::Line ProfileDocument::Store(std::string_view a, std::string_view b,
                                             std::string_view c) {
    std::size_t n = a.size() + b.size() + c.size();
    if (n > chunkLeft_) {
        // Large blocks on huge-page boundaries: a big file then costs few page faults.
        std::size_t size = (std::max<std::size_t>(n, kChunk) + kChunk - 1) / kChunk * kChunk;
        char* block = static_cast<char*>(std::aligned_alloc(kHugePage, size));
        if (!block) throw std::bad_alloc();
        ::madvise(block, size, MADV_HUGEPAGE);
        chunks_.emplace_back(block);
        if (chunks_.size() == 1) firstChunkSize_ = size;
        chunkFree_ = block;
        chunkLeft_ = size;
    }
    char* p = chunkFree_;
    std::memcpy(p, a.data(), a.size());
    std::memcpy(p + a.size(), b.data(), b.size());
    std::memcpy(p + a.size() + b.size(), c.data(), c.size());
    chunkFree_ += n;
    chunkLeft_ -= n;
    return Line{p, static_cast<std::uint32_t>(n)};
}

std::uint32_t ProfileDocument::AddSection(std::optional<Line> header, std::string_view name) {
    std::uint32_t index = static_cast<std::uint32_t>(sections_.size());
    // Of repeated sections the first is used; the lines before any section have no name.
    bool indexed = header && !FindSection(name);
    sections_.push_back(Section{name, header, indexed, {}, {}, 0});
    std::uint32_t h = indexed ? (HashNoCase(name) | 1) : 0;
    sectionHashes_.push_back(h);
    if (!indexed) return index;
    if ((index + 1) * 2 > sectionSlots_.size()) {
        std::size_t cap = sectionSlots_.empty() ? 64 : sectionSlots_.size() * 2;
        sectionSlots_.assign(cap, 0);
        for (std::uint32_t s = 0; s < index; ++s) {
            if (sectionHashes_[s] != 0) PlaceSection(s, sectionHashes_[s]);
        }
    }
    PlaceSection(index, h);
    return index;
}

void ProfileDocument::PlaceSection(std::uint32_t index, std::uint32_t hash) {
    std::size_t mask = sectionSlots_.size() - 1;
    std::size_t i = hash & mask;
    while (sectionSlots_[i] != 0) i = (i + 1) & mask;
    sectionSlots_[i] = index + 1;
}

std::optional<std::uint32_t> ProfileDocument::FindSection(std::string_view name) const {
    if (sectionSlots_.empty()) return std::nullopt;
    name = TrimBlanks(name);
    std::uint32_t h = HashNoCase(name) | 1;
    std::size_t mask = sectionSlots_.size() - 1;
    for (std::size_t i = h & mask; sectionSlots_[i] != 0; i = (i + 1) & mask) {
        std::uint32_t s = sectionSlots_[i] - 1;
        if (sectionHashes_[s] == h && EqualsNoCase(sections_[s].name, name)) return s;
    }
    return std::nullopt;
}

void ProfileDocument::IndexLine(Section& s, std::uint32_t line) {
    std::string_view text = TrimFront(s.body[line].view());
    // Every "=" may end the key: a key is found again by its whole name.
    for (std::size_t eq = text.find('='); eq != std::string_view::npos;
         eq = text.find('=', eq + 1)) {
        std::string_view key = TrimBlanks(text.substr(0, eq));
        InsertSlot(s, Slot{HashNoCase(key), line + 1}, key);
    }
}

void ProfileDocument::InsertSlot(Section& s, Slot slot, std::string_view key) {
    if ((s.used + 1) * 2 > s.slots.size()) Grow(s);  // at most half full: short probes
    std::size_t mask = s.slots.size() - 1;
    for (std::size_t i = slot.hash & mask;; i = (i + 1) & mask) {
        Slot& at = s.slots[i];
        if (at.line == 0) {
            at = slot;
            ++s.used;
            return;
        }
        // The first line of the section that holds the key keeps it.
        if (at.hash == slot.hash && ValueAfter(s.body[at.line - 1].view(), key)) return;
    }
}

void ProfileDocument::Grow(Section& s) {
    std::size_t cap = s.slots.empty() ? 16 : s.slots.size() * 2;
    std::vector<Slot> old(cap, Slot{0, 0});
    old.swap(s.slots);
    std::size_t mask = cap - 1;
    for (const Slot& slot : old) {
        if (slot.line == 0) continue;
        std::size_t i = slot.hash & mask;
        while (s.slots[i].line != 0) i = (i + 1) & mask;
        s.slots[i] = slot;
    }
}

void ProfileDocument::Reindex(Section& s) {
    std::fill(s.slots.begin(), s.slots.end(), Slot{0, 0});
    s.used = 0;
    for (std::uint32_t line = 0; line < s.body.size(); ++line) IndexLine(s, line);
}

std::optional<std::uint32_t> ProfileDocument::FindLine(const Section& s, std::string_view key,
                                                       std::uint32_t hash) const {
    if (s.slots.empty()) return std::nullopt;
    std::size_t mask = s.slots.size() - 1;
    for (std::size_t i = hash & mask; s.slots[i].line != 0; i = (i + 1) & mask) {
        const Slot& slot = s.slots[i];
        if (slot.hash == hash && ValueAfter(s.body[slot.line - 1].view(), key))
            return slot.line - 1;
    }
    return std::nullopt;
}

std::optional<std::string_view> ProfileDocument::FindIn(std::uint32_t section,
                                                        std::string_view key) const {
    const Section& s = sections_[section];
    key = TrimBlanks(key);
    auto line = FindLine(s, key, HashNoCase(key));
    if (!line) return std::nullopt;
    std::string_view value = TrimBlanks(*ValueAfter(s.body[*line].view(), key));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

std::optional<std::string_view> ProfileDocument::Find(std::string_view section,
                                                      std::string_view key) const {
    auto s = FindSection(section);
    if (!s) return std::nullopt;
    return FindIn(*s, key);
}

void ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (sections_.empty()) AddSection(std::nullopt, {});
    section = TrimBlanks(section);
    key = TrimBlanks(key);

    std::uint32_t index;
    if (lastSet_ != 0 && EqualsNoCase(sections_[lastSet_].name, section)) {
        index = lastSet_;
    } else if (auto found = FindSection(section)) {
        index = *found;
    } else {
        Line header = Store("[", section, "]");
        index = AddSection(header, std::string_view(header.text + 1, section.size()));
    }
    lastSet_ = index;
    Section& s = sections_[index];
    std::uint32_t hash = HashNoCase(key);
    if (auto line = FindLine(s, key, hash)) {
        Line& old = s.body[*line];
        std::string_view oldValue = *ValueAfter(old.view(), key);
        old = Store(key, "=", value);
        // Candidates reaching into the value change with it.
        if (oldValue.find('=') != std::string_view::npos ||
            value.find('=') != std::string_view::npos)
            Reindex(s);
        return;
    }
    Line line = Store(key, "=", value);
    // After the section's last non-blank line, so blank lines that close it stay last.
    auto at = s.body.end();
    while (at != s.body.begin() && TrimBlanks((at - 1)->view()).empty()) --at;
    if (at == s.body.end()) {
        s.body.push_back(line);
        std::uint32_t added = static_cast<std::uint32_t>(s.body.size() - 1);
        // Without "=" in key or value the key is the line's only candidate.
        if (key.find('=') == std::string_view::npos && value.find('=') == std::string_view::npos)
            InsertSlot(s, Slot{hash, added + 1}, key);
        else
            IndexLine(s, added);
    } else {
        s.body.insert(at, line);
        Reindex(s);
    }
}

std::vector<std::string_view> ProfileDocument::SectionNames() const {
    std::vector<std::string_view> names;
    for (const Section& s : sections_) {
        if (s.header) names.push_back(s.name);
    }
    return names;
}

void ProfileDocument::Clear() {
    file_.reset();
    if (chunks_.size() > 1) chunks_.erase(chunks_.begin() + 1, chunks_.end());
    chunkFree_ = chunks_.empty() ? nullptr : chunks_.front().get();
    chunkLeft_ = chunks_.empty() ? 0 : firstChunkSize_;
    sections_.clear();
    sectionSlots_.clear();
    sectionHashes_.clear();
    lastSet_ = 0;
    crlf_ = false;
}

void ProfileDocument::Serialize(const std::function<void(std::string_view)>& put) const {
    std::string_view eol = crlf_ ? "\r\n" : "\n";
    for (const Section& s : sections_) {
        if (s.header) {
            put(s.header->view());
            put(eol);
        }
        for (const Line& l : s.body) {
            put(l.view());
            put(eol);
        }
    }
}

}  // namespace win32
