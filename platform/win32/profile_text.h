// The text rules of profile (INI) files, in one place for the file reader, the in-memory
// document and the writers, so that every path finds the same line for the same key.
//
// A line is the bytes up to "\n", less one "\r" before it. A section header is a line that,
// after blanks, starts with "[" and holds a "]"; its name is what lies between, blanks trimmed.
// A line holds key K when, after blanks, it starts with K (ASCII case ignored), then blanks,
// then "=". Keys may hold "=" themselves ("MDATA0=" of entry 12): such a line holds one key
// for every "=" in it, and the first line of a section that holds a key gives its value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace win32::profile {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool EqualsNoCase(std::string_view a, std::string_view b);

inline std::string_view TrimFront(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

inline std::string_view TrimBlanks(std::string_view s) {
    s = TrimFront(s);
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return s.substr(0, n);
}
// Hash of the text with ASCII case ignored.
std::uint32_t HashNoCase(std::string_view s);

// The line that starts at pos: its text (without its end) and where the next one starts.
struct LineAt {
    std::string_view text;
    std::size_t next;
};
LineAt NextLine(std::string_view bytes, std::size_t pos);

// The name of a section header line; nullopt when the line is no header.
std::optional<std::string_view> SectionHeaderName(std::string_view line);
// The raw value after key in the line; nullopt when the line does not hold the key.
std::optional<std::string_view> ValueAfter(std::string_view line, std::string_view key);
// What a reader is given of a raw value: up to its first NUL, blanks around it trimmed and a
// pair of double quotes around the whole of it dropped.
std::string_view CleanValue(std::string_view raw);

// Finds the first of a section's lines that holds a key. A key with m "=" in it can only be the
// text before the (m + 1)-th "=" of a line, so there is one table per m, built when a key of
// that shape is first asked for: each line enters a table at most once and costs the bytes up
// to that "=", so building is linear in the section whatever its lines hold.
class KeyIndex {
public:
    using Lines = std::vector<std::string_view>;
    // A key (trimmed by the caller) with its shape and hash, worked out once.
    struct Key {
        explicit Key(std::string_view key);
        std::string_view text;
        std::uint32_t level;  // the "=" in it
        std::uint32_t hash;
    };
    // The index of the first line holding key.
    std::optional<std::uint32_t> Find(const Lines& lines, std::string_view key) {
        return Find(lines, Key(key));
    }
    std::optional<std::uint32_t> Find(const Lines& lines, const Key& key);
    // The raw value of key (one without "=") when line is the first line to hold it: known
    // without a search.
    std::optional<std::string_view> FirstHolds(const Lines& lines, std::uint32_t line,
                                               std::string_view key);
    // The last line is new, key "=" a value: it joins the tables built so far. valueHasEquals
    // tells whether that value holds an "=".
    void Appended(const Lines& lines, const Key& key, bool valueHasEquals);
    // The line changed to hold key and nothing of its old text before the key's "=": the
    // tables for keys longer than key's shape are dropped, the others stay right.
    void Replaced(const Lines& lines, std::uint32_t line, std::string_view key);
    // Lines were moved: every table is built again when next needed.
    void Clear();
    // What the owner of the lines found while it split them: where each line's first "=" lies
    // and which lines hold more than one. Saves the index a pass over the lines; good until
    // the lines change.
    void Know(std::vector<std::uint32_t> equalsAt, std::vector<std::uint32_t> multi);

private:
    struct Slot {
        std::uint32_t hash;
        std::uint32_t line;  // index + 1; 0 marks an empty slot
    };
    struct Table {
        std::uint32_t level;
        std::uint32_t used = 0;
        std::vector<Slot> slots;
    };
    Table& TableFor(const Lines& lines, std::uint32_t level);
    // Enters the line's key of the table's shape, unless an earlier line holds it; false then,
    // or when the line holds no key of that shape.
    static bool Enter(Table& t, const Lines& lines, std::uint32_t line);
    static bool Enter(Table& t, const Lines& lines, std::uint32_t line, std::string_view key,
                      std::uint32_t hash);
    static void Grow(Table& t);
    std::vector<Table> tables_;
    // For each line, whether it is the first of the section to hold the key before its first
    // "=": known once the table of such keys is built, and kept as lines are appended.
    std::vector<bool> first_;
    // The lines with more than one "=", in order: only they hold keys with "=" in them.
    std::vector<std::uint32_t> multi_;
    bool multiKnown_ = false;
    std::vector<std::uint32_t> equalsAt_;  // given by Know, or empty
};

}  // namespace win32::profile
