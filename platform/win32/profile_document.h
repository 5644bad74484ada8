// In-memory profile (INI) file: the lines of one file with an index for lookups by
// section and key. Names are compared without regard to ASCII case. A key is found by its
// whole name: a line matches key K when it starts with K, then optional blanks, then "=".
// So keys that hold "=" themselves ("MDATA0=") are found, and the first such line of the
// section wins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

class ProfileDocument {
public:
    ProfileDocument() = default;
    // Takes the bytes of a file; LF and CRLF line ends are both accepted.
    static ProfileDocument Parse(std::string bytes);

    // The value of the key, blanks around it and a pair of double quotes around the whole
    // value removed; nullopt when the section or the key is missing.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // Sets the key: the first matching line is replaced; otherwise a new line goes to the end
    // of its section, and a missing section is added at the end of the file.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    std::string Serialize() const;
    std::size_t SizeHint() const { return arena_.size(); }

private:
    struct Line {
        std::uint64_t off;
        std::uint32_t len;
    };
    struct Section {
        std::uint32_t header;  // line index of "[name]", or kNoLine for the lines before any
        std::size_t nameOff;  // offset and length of the name in the arena
        std::uint32_t nameLen;
        std::vector<std::uint32_t> body;  // line indexes in file order
    };
    struct Slot {
        std::uint32_t hash;
        std::uint32_t line;  // line index + 1; 0 marks an empty slot
        std::uint32_t section;
        std::uint16_t keyBegin;
        std::uint16_t keyLen;
    };
    static constexpr std::uint32_t kNoLine = 0xFFFFFFFFu;

    std::string_view LineText(std::uint32_t line) const {
        return std::string_view(arena_).substr(lines_[line].off, lines_[line].len);
    }
    std::string_view SectionName(const Section& s) const {
        return std::string_view(arena_).substr(s.nameOff, s.nameLen);
    }
    std::uint32_t AddLine(std::string_view text);
    std::uint32_t AddSection(std::uint32_t header, std::string_view name);
    void PlaceSection(std::uint32_t index);
    std::optional<std::uint32_t> FindSection(std::string_view name) const;
    std::optional<std::uint32_t> FindLine(std::uint32_t section, std::string_view key) const;
    void IndexLine(std::uint32_t section, std::uint32_t line);
    void InsertSlot(const Slot& slot);
    void Grow();
    void Reindex();

    std::string arena_;
    std::vector<Line> lines_;
    std::vector<Section> sections_;  // sections_[0] holds the lines before the first section
    // Section names: open addressing over section indexes + 1; sectionHashes_ runs parallel
    // to sections_.
    std::vector<std::uint32_t> sectionSlots_;
    std::vector<std::uint32_t> sectionHashes_;
    // Key candidates of every line: one per "=" in it.
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    bool crlf_ = false;
};

}  // namespace win32
