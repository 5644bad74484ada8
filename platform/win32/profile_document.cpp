#include "platform/win32/profile_document.h"

#include <cstring>

namespace win32 {

namespace {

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

std::uint32_t HashNoCase(std::string_view s, std::uint32_t seed) {
    std::uint32_t h = 2166136261u ^ (seed * 0x9E3779B9u);
    for (unsigned char c : s) {
        h ^= Lower(c);
        h *= 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// "[name]" gives the name between the brackets, blanks trimmed.
std::optional<std::string_view> SectionHeaderName(std::string_view line) {
    std::string_view t = TrimBlanks(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(t.substr(1, close - 1));
}

}  // namespace

ProfileDocument ProfileDocument::Parse(std::string bytes) {
    ProfileDocument doc;
    doc.arena_ = std::move(bytes);
    const char* data = doc.arena_.data();
    const std::size_t size = doc.arena_.size();
    // A rough guess of the line count keeps the vectors from growing many times.
    doc.lines_.reserve(size / 24 + 4);
    doc.AddSection(kNoLine, {});
    std::uint32_t current = 0;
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
        std::uint32_t line = static_cast<std::uint32_t>(doc.lines_.size());
        doc.lines_.push_back({pos, static_cast<std::uint32_t>(end - pos)});
        std::string_view text(data + pos, end - pos);
        if (auto name = SectionHeaderName(text)) {
            current = doc.AddSection(line, *name);
        } else {
            doc.sections_[current].body.push_back(line);
            doc.IndexLine(current, line);
        }
        pos = next;
    }
    return doc;
}

std::uint32_t ProfileDocument::AddLine(std::string_view text) {
    Line l{arena_.size(), static_cast<std::uint32_t>(text.size())};
    arena_.append(text);
    lines_.push_back(l);
    return static_cast<std::uint32_t>(lines_.size() - 1);
}

std::uint32_t ProfileDocument::AddSection(std::uint32_t header, std::string_view name) {
    std::uint32_t index = static_cast<std::uint32_t>(sections_.size());
    std::size_t nameOff = name.empty() ? 0 : static_cast<std::size_t>(name.data() - arena_.data());
    // The lines before any section have no name, and of repeated sections the first is used:
    // neither is indexed (hash 0).
    std::uint32_t h = (header == kNoLine || FindSection(name)) ? 0 : (HashNoCase(name, 0) | 1);
    sections_.push_back({header, nameOff, static_cast<std::uint32_t>(name.size()), {}});
    sectionHashes_.push_back(h);
    if (h == 0) return index;
    if ((index + 1) * 2 > sectionSlots_.size()) {
        std::size_t cap = sectionSlots_.empty() ? 64 : sectionSlots_.size() * 2;
        sectionSlots_.assign(cap, 0);
        for (std::uint32_t s = 0; s < index; ++s) {
            if (sectionHashes_[s] != 0) PlaceSection(s);
        }
    }
    PlaceSection(index);
    return index;
}

void ProfileDocument::PlaceSection(std::uint32_t index) {
    std::size_t mask = sectionSlots_.size() - 1;
    std::size_t i = sectionHashes_[index] & mask;
    while (sectionSlots_[i] != 0) i = (i + 1) & mask;
    sectionSlots_[i] = index + 1;
}

std::optional<std::uint32_t> ProfileDocument::FindSection(std::string_view name) const {
    if (sectionSlots_.empty()) return std::nullopt;
    std::uint32_t h = HashNoCase(name, 0) | 1;
    std::size_t mask = sectionSlots_.size() - 1;
    for (std::size_t i = h & mask; sectionSlots_[i] != 0; i = (i + 1) & mask) {
        std::uint32_t s = sectionSlots_[i] - 1;
        if (sectionHashes_[s] == h && EqualsNoCase(SectionName(sections_[s]), name)) return s;
    }
    return std::nullopt;
}

void ProfileDocument::IndexLine(std::uint32_t section, std::uint32_t line) {
    std::string_view text = LineText(line);
    std::size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    if (begin > 0xFFFF) return;
    // Every "=" may end the key: a key is found again by its whole name.
    for (std::size_t eq = text.find('=', begin); eq != std::string_view::npos;
         eq = text.find('=', eq + 1)) {
        std::string_view key = TrimBlanks(text.substr(begin, eq - begin));
        if (key.size() > 0xFFFF) break;
        Slot slot{HashNoCase(key, section), line + 1, section, static_cast<std::uint16_t>(begin),
                  static_cast<std::uint16_t>(key.size())};
        InsertSlot(slot);
    }
}

void ProfileDocument::InsertSlot(const Slot& slot) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    std::size_t mask = slots_.size() - 1;
    std::string_view key = LineText(slot.line - 1).substr(slot.keyBegin, slot.keyLen);
    for (std::size_t i = slot.hash & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.line == 0) {
            s = slot;
            ++used_;
            return;
        }
        // The first line of a section that holds the key keeps it.
        if (s.hash == slot.hash && s.section == slot.section && s.keyLen == slot.keyLen &&
            EqualsNoCase(LineText(s.line - 1).substr(s.keyBegin, s.keyLen), key))
            return;
    }
}

void ProfileDocument::Grow() {
    std::size_t cap = slots_.empty() ? 1024 : slots_.size() * 2;
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(cap, Slot{0, 0, 0, 0, 0});
    std::size_t mask = cap - 1;
    for (const Slot& s : old) {
        if (s.line == 0) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].line != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void ProfileDocument::Reindex() {
    std::fill(slots_.begin(), slots_.end(), Slot{0, 0, 0, 0, 0});
    used_ = 0;
    for (std::uint32_t s = 0; s < sections_.size(); ++s) {
        for (std::uint32_t line : sections_[s].body) IndexLine(s, line);
    }
}

std::optional<std::uint32_t> ProfileDocument::FindLine(std::uint32_t section,
                                                       std::string_view key) const {
    if (slots_.empty()) return std::nullopt;
    key = TrimBlanks(key);
    std::uint32_t h = HashNoCase(key, section);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask; slots_[i].line != 0; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.hash == h && s.section == section && s.keyLen == key.size() &&
            EqualsNoCase(LineText(s.line - 1).substr(s.keyBegin, s.keyLen), key))
            return s.line - 1;
    }
    return std::nullopt;
}

std::optional<std::string_view> ProfileDocument::Find(std::string_view section,
                                                      std::string_view key) const {
    auto s = FindSection(TrimBlanks(section));
    if (!s) return std::nullopt;
    key = TrimBlanks(key);
    auto line = FindLine(*s, key);
    if (!line) return std::nullopt;
    std::string_view text = LineText(*line);
    std::size_t begin = 0;
    while (IsBlank(text[begin])) ++begin;
    std::size_t eq = text.find('=', begin + key.size());
    std::string_view value = TrimBlanks(text.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

void ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (sections_.empty()) AddSection(kNoLine, {});
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    std::string text;
    text.reserve(key.size() + 1 + value.size());
    text.append(key).append("=").append(value);

    auto s = FindSection(section);
    if (!s) {
        std::string header;
        header.reserve(section.size() + 2);
        header.append("[").append(section).append("]");
        std::uint32_t line = AddLine(header);
        std::string_view name = LineText(line).substr(1, section.size());
        s = AddSection(line, name);
    } else if (auto line = FindLine(*s, key)) {
        std::string_view old = LineText(*line);
        bool candidatesChange = old.find('=', old.find('=') + 1) != std::string_view::npos ||
                                value.find('=') != std::string_view::npos;
        lines_[*line] = Line{arena_.size(), static_cast<std::uint32_t>(text.size())};
        arena_.append(text);
        if (candidatesChange) Reindex();
        return;
    }
    std::uint32_t line = AddLine(text);
    // After the section's last non-blank line, so blank lines that close it stay last.
    auto& body = sections_[*s].body;
    auto at = body.end();
    while (at != body.begin() && TrimBlanks(LineText(*(at - 1))).empty()) --at;
    body.insert(at, line);
    IndexLine(*s, line);
}

std::string ProfileDocument::Serialize() const {
    const char* eol = crlf_ ? "\r\n" : "\n";
    std::string out;
    out.reserve(arena_.size() + lines_.size() * (crlf_ ? 2 : 1));
    for (const Section& s : sections_) {
        if (s.header != kNoLine) out.append(LineText(s.header)).append(eol);
        for (std::uint32_t line : s.body) out.append(LineText(line)).append(eol);
    }
    return out;
}

}  // namespace win32
