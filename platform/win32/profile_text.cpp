/*
 * Implements the line and key rules of profile text, and KeyIndex, an index of a section's lines
 * by key. Keys are compared and hashed with ASCII case ignored, and HashNoCase lowers eight bytes
 * per step so that any two texts EqualsNoCase matches hash alike. KeyIndex keeps one
 * open-addressing table per count of "=" in a key, each built on first use by TableFor through
 * Enter. Appended, Replaced, Clear and Know keep the tables, the first-holder flags and the list
 * of lines with several "=" in step as the owner edits the lines.
 */
#include "platform/win32/profile_text.h"

#include <algorithm>
#include <cstring>

namespace win32::profile {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// memcpy reads eight unaligned bytes without breaking aliasing rules.
std::uint64_t Load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The last n (below 8) bytes, as Load8 would give them followed by zeros.
std::uint64_t LoadTail(const char* p, std::size_t n) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i)
        w |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return w;
}

// Eight bytes at once, "A" to "Z" made lower case and every other byte left as it is.
std::uint64_t LowerWord(std::uint64_t x) {
    // Per byte: low7 drops bit 7, so neither sum can carry into the next byte (0x7F + 0x3F =
    // 0xBE). Bit 7 of the first sum is set when the byte is at least "A", and of the second when
    // it is above "Z". ~x drops bytes that had bit 7 set. For "A" (0x41), 0x41 + 0x3F = 0x80 sets
    // the bit and 0x41 + 0x25 = 0x66 does not, so 0x80 >> 2 = 0x20 is ORed in, giving 0x61, "a".
    std::uint64_t low7 = x & (0x7F * kOnes);
    std::uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
    std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    std::uint64_t upper = atLeastA & ~aboveZ & ~x & (0x80 * kOnes);
    return x | (upper >> 2);
}

// The position of the (n + 1)-th "=" of the text, or npos.
std::size_t NthEquals(std::string_view text, std::uint32_t n) {
    // For n = 0 this is the first "="; for "a=b=c" and n = 1 it is position 3; npos once the text
    // runs out of "=".
    std::size_t at = text.find('=');
    for (std::uint32_t i = 0; i < n && at != std::string_view::npos; ++i)
        at = text.find('=', at + 1);
    return at;
}

std::uint32_t CountEquals(std::string_view s) {
    return static_cast<std::uint32_t>(std::count(s.begin(), s.end(), '='));
}

// Stops at the second "=" instead of counting all of them.
bool MoreThanOneEquals(std::string_view line) {
    std::size_t eq = line.find('=');
    return eq != std::string_view::npos && line.find('=', eq + 1) != std::string_view::npos;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Case folding keeps one byte per byte, so unequal lengths can never match.
    if (a.size() != b.size()) return false;
    // Names are mostly written as they are asked for.
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
    // Only "A" to "Z" fold; bytes above 0x7F must match exactly, as in LowerWord.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::uint32_t HashNoCase(std::string_view s) {
    // The length is mixed into the seed, so texts that differ only by trailing NUL bytes, which
    // the zero-filled tail cannot tell apart, still hash apart.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (s.size() * 0xC2B2AE3D27D4EB4Full);
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        h = (h ^ LowerWord(Load8(s.data() + i))) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    // A tail of 1 to 7 bytes is padded with zeros to a whole word.
    if (i < s.size()) {
        h = (h ^ LowerWord(LoadTail(s.data() + i, s.size() - i))) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::uint32_t>(h >> 32);
}

// pos must not exceed bytes.size(); at the end it gives an empty text with next equal to pos. For
// "k=v\r\nx" from 0: "\n" is at 4, next is 5, the "\r" at 3 is dropped and the text is "k=v". From
// 5 no "\n" is found, so the text is "x" and next is 6.
LineAt NextLine(std::string_view bytes, std::size_t pos) {
    const char* start = bytes.data() + pos;
    const void* nl = std::memchr(start, '\n', bytes.size() - pos);
    std::size_t end =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
    std::size_t next = nl ? end + 1 : end;
    // end > pos keeps the "\r" check inside this line, so an empty line never reaches back into
    // the previous line's bytes.
    if (end > pos && bytes[end - 1] == '\r') --end;
    return {bytes.substr(pos, end - pos), next};
}

std::optional<std::string_view> SectionHeaderName(std::string_view line) {
    std::string_view t = TrimFront(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    // close cannot be 0 because t starts with "[", so close - 1 never wraps. "[ Main ] x" gives
    // "Main"; text after "]" is ignored.
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(t.substr(1, close - 1));
}

std::optional<std::string_view> ValueAfter(std::string_view line, std::string_view key) {
    line = TrimFront(line);
    // The line needs at least one byte past the key for its "=". A key that is only a prefix of
    // the line's key fails below: key "ab" in "abc=1" leaves "c=1", which does not start with "=".
    if (line.size() <= key.size() || !EqualsNoCase(line.substr(0, key.size()), key))
        return std::nullopt;
    std::string_view rest = TrimFront(line.substr(key.size()));
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    // The raw value keeps its blanks and quotes; CleanValue strips them.
    return rest.substr(1);
}

std::string_view CleanValue(std::string_view raw) {
    // The platform's functions hand values out as C strings: a NUL ends one.
    std::size_t nul = raw.find('\0');
    if (nul != std::string_view::npos) raw = raw.substr(0, nul);
    std::string_view value = TrimBlanks(raw);
    // Only a pair enclosing the whole value goes: ' "a b" ' gives 'a b', while a lone '"a' stays
    // as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// "MDATA0=" gets level 1, so it is looked for among the keys before a line's second "=".
KeyIndex::Key::Key(std::string_view key)
    : text(key), level(CountEquals(key)), hash(HashNoCase(key)) {}

std::optional<std::uint32_t> KeyIndex::Find(const Lines& lines, const Key& key) {
    // Builds the table for the key's level on first use.
    Table& t = TableFor(lines, key.level);
    if (t.used == 0) return std::nullopt;
    const std::size_t mask = t.slots.size() - 1;
    // Linear probing over a power-of-two table kept at most half full, so an empty slot always
    // ends the search. A matching hash is checked against the line itself, since different keys
    // can share a hash.
    for (std::size_t i = key.hash & mask; t.slots[i].line != 0; i = (i + 1) & mask) {
        const Slot& slot = t.slots[i];
        if (slot.hash == key.hash && ValueAfter(lines[slot.line - 1], key.text))
            return slot.line - 1;
    }
    return std::nullopt;
}

std::optional<std::string_view> KeyIndex::FirstHolds(const Lines& lines, std::uint32_t line,
                                                     std::string_view key) {
    // The level-0 table, which sits first whenever it exists, fills first_; building it here makes
    // first_ valid.
    if (tables_.empty() || tables_.front().level != 0) TableFor(lines, 0);
    // A line past first_, or one that is not the first to hold its key before its first "=", gives
    // nullopt. ValueAfter then confirms that this key is the one the line holds.
    if (line >= first_.size() || !first_[line]) return std::nullopt;
    return ValueAfter(lines[line], key);
}

void KeyIndex::Appended(const Lines& lines, const Key& key, bool valueHasEquals) {
    const auto line = static_cast<std::uint32_t>(lines.size() - 1);
    // A line "key=value" has more than one "=" when the key or the value has one. Until the list
    // is known it is left alone, because the full scan that makes it known will find the line.
    const bool more = multiKnown_ && (key.level > 0 || valueHasEquals);
    // The new index is above every listed one, so push_back keeps multi_ ascending, which
    // Replaced's lower_bound needs.
    if (more) multi_.push_back(line);
    for (Table& t : tables_) {
        bool first = false;
        // The line's key of the key's own shape is the key; a line with one "=" holds no key
        // of a longer shape.
        if (t.level == key.level)
            first = Enter(t, lines, line, key.text, key.hash);
        else if (t.level == 0 || more)
            first = Enter(t, lines, line);
        // first_ grows only with a level-0 table; without one, TableFor assigns it whole when that
        // table is built.
        if (t.level == 0) first_.push_back(first);
    }
}

void KeyIndex::Replaced(const Lines& lines, std::uint32_t line, std::string_view key) {
    if (multiKnown_) {
        // multi_ stays ascending: the line is inserted or erased at its lower_bound place.
        auto at = std::lower_bound(multi_.begin(), multi_.end(), line);
        const bool listed = at != multi_.end() && *at == line;
        const bool more = MoreThanOneEquals(lines[line]);
        if (more && !listed) multi_.insert(at, line);
        if (!more && listed) multi_.erase(at);
    }
    // Keys of shapes up to the key's own lie in the unchanged text before the key's "=", while
    // longer shapes reach into the new value. Their tables go and are rebuilt when asked for.
    // Level 0 always stays, and so does first_.
    const std::uint32_t level = CountEquals(key);
    std::erase_if(tables_, [&](const Table& t) { return t.level > level; });
}

void KeyIndex::Clear() {
    // equalsAt_ goes too, as its positions belong to the old lines.
    tables_.clear();
    first_.clear();
    multi_.clear();
    multiKnown_ = false;
    equalsAt_.clear();
}

void KeyIndex::Know(std::vector<std::uint32_t> equalsAt, std::vector<std::uint32_t> multi) {
    // multi is expected ascending, like multi_ itself.
    equalsAt_ = std::move(equalsAt);
    multi_ = std::move(multi);
    multiKnown_ = true;
}

KeyIndex::Table& KeyIndex::TableFor(const Lines& lines, std::uint32_t level) {
    for (Table& t : tables_) {
        if (t.level == level) return t;
    }
    // The table of the plainest keys comes first: it is asked for most.
    Table& t = level == 0 ? *tables_.emplace(tables_.begin()) : tables_.emplace_back();
    t.level = level;
    // Most lines hold one key of the plainest shape: room for all of them at once.
    std::size_t room = 16;
    // Room is the smallest power of two from 16 that is at least twice the line count. 100 lines
    // give 256 slots, so all of them enter without Grow, which would run only past 128 entries.
    if (level == 0) {
        while (room < lines.size() * 2) room *= 2;
    }
    t.slots.assign(room, Slot{0, 0});
    // Keys with "=" in them are rare: the lines with more than one "=" are noted once, and only
    // they are looked at for such keys.
    if (level == 0) {
        first_.assign(lines.size(), false);
        // equalsAt_ fits only with one entry per line; after Appended it no longer does, and the
        // scan below runs instead.
        if (equalsAt_.size() == lines.size()) {
            for (std::uint32_t line = 0; line < lines.size(); ++line) {
                std::string_view key = TrimBlanks(lines[line].substr(0, equalsAt_[line]));
                first_[line] = Enter(t, lines, line, key, HashNoCase(key));
            }
            return t;
        }
        // The scan rebuilds multi_ in ascending order while it finds each line's first "=". Lines
        // without "=" hold no key and stay false in first_.
        multi_.clear();
        for (std::uint32_t line = 0; line < lines.size(); ++line) {
            std::string_view text = TrimFront(lines[line]);
            std::size_t eq = text.find('=');
            if (eq == std::string_view::npos) continue;
            if (text.find('=', eq + 1) != std::string_view::npos) multi_.push_back(line);
            std::string_view key = TrimBlanks(text.substr(0, eq));
            first_[line] = Enter(t, lines, line, key, HashNoCase(key));
        }
        multiKnown_ = true;
        return t;
    }
    // A level above 0 needs the list of lines with several "="; it is made here once when neither
    // Know nor the level-0 scan gave it.
    if (!multiKnown_) {
        for (std::uint32_t line = 0; line < lines.size(); ++line) {
            if (MoreThanOneEquals(lines[line])) multi_.push_back(line);
        }
        multiKnown_ = true;
    }
    // Each listed line enters at most once; one with fewer than level + 1 "=" drops out in Enter.
    for (std::uint32_t line : multi_) Enter(t, lines, line);
    return t;
}

bool KeyIndex::Enter(Table& t, const Lines& lines, std::uint32_t line) {
    std::string_view text = TrimFront(lines[line]);
    // The key of shape m lies before the (m + 1)-th "=": for "a=b=c" at level 1 it is "a=b".
    std::size_t eq = NthEquals(text, t.level);
    if (eq == std::string_view::npos) return false;
    std::string_view key = TrimBlanks(text.substr(0, eq));
    return Enter(t, lines, line, key, HashNoCase(key));
}

bool KeyIndex::Enter(Table& t, const Lines& lines, std::uint32_t line, std::string_view key,
                     std::uint32_t hash) {
    // Grows before the table would pass half full: with 16 slots the ninth entry ((8 + 1) * 2 = 18
    // > 16) doubles it to 32. Doubling keeps the size a power of two for the mask.
    if ((t.used + 1) * 2 > t.slots.size()) Grow(t);
    const std::size_t mask = t.slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = t.slots[i];
        if (slot.line == 0) {
            // Stores line + 1 so that 0 keeps meaning empty.
            slot = Slot{hash, line + 1};
            ++t.used;
            return true;
        }
        // An earlier line holds the key already and keeps it.
        if (slot.hash == hash && ValueAfter(lines[slot.line - 1], key)) return false;
    }
}

void KeyIndex::Grow(Table& t) {
    // Slots are placed again by their stored hash alone: the entries are already distinct keys, so
    // no line is read and used stays as it was.
    std::vector<Slot> old(t.slots.size() * 2, Slot{0, 0});
    old.swap(t.slots);
    const std::size_t mask = t.slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.line == 0) continue;
        std::size_t i = slot.hash & mask;
        while (t.slots[i].line != 0) i = (i + 1) & mask;
        t.slots[i] = slot;
    }
}

}  // namespace win32::profile
