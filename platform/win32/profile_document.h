// In-memory profile (INI) file: the lines of one file with an index for lookups by
// section and key. Names are compared without regard to ASCII case. A key is found by its
// whole name: a line matches key K when it starts with K, then optional blanks, then "=".
// So keys that hold "=" themselves ("MDATA0=") are found, and the first such line of the
// section wins.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

class ProfileDocument {
public:
    ProfileDocument() = default;
    ProfileDocument(ProfileDocument&&) = default;
    ProfileDocument& operator=(ProfileDocument&&) = default;
    // Takes the bytes of a file; LF and CRLF line ends are both accepted.
    static ProfileDocument Parse(std::string bytes);

    // A section by name; the first of repeated sections. nullopt when missing.
    std::optional<std::uint32_t> FindSection(std::string_view name) const;
    // The value of the key in a section found before: blanks around it and a pair of double
    // quotes around the whole value removed; nullopt when the key is missing.
    std::optional<std::string_view> FindIn(std::uint32_t section, std::string_view key) const;
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // Sets the key: the first matching line is replaced; otherwise a new line goes to the end
    // of its section, and a missing section is added at the end of the file.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // Hands the file's bytes to put, a piece at a time, in the order of the file.
    void Serialize(const std::function<void(std::string_view)>& put) const;
    // Names of the sections, in the order of the file.
    std::vector<std::string_view> SectionNames() const;
    // Empties the document, keeping its first block of text storage for reuse.
    void Clear();

private:
    struct Line {
        const char* text;
        std::uint32_t len;
        std::string_view view() const { return {text, len}; }
    };
    struct Slot {
        std::uint32_t hash;
        std::uint32_t line;  // index in the section's body + 1; 0 marks an empty slot
    };
    struct Section {
        std::string_view name;
        std::optional<Line> header;  // none for the lines before the first section
        bool indexed = false;        // false for those lines and for repeated sections
        std::vector<Line> body;
        std::vector<Slot> slots;  // key candidates of the body: one per "=" of a line
        std::uint32_t used = 0;
    };

    Line Store(std::string_view a, std::string_view b = {}, std::string_view c = {});
    std::uint32_t AddSection(std::optional<Line> header, std::string_view name);
    void PlaceSection(std::uint32_t index, std::uint32_t hash);
    std::optional<std::uint32_t> FindLine(const Section& s, std::string_view key,
                                          std::uint32_t hash) const;
    static void IndexLine(Section& s, std::uint32_t line);
    static void InsertSlot(Section& s, Slot slot, std::string_view key);
    static void Grow(Section& s);
    static void Reindex(Section& s);

    // The parsed file's bytes, held apart so that moving the document keeps lines valid;
    // lines point into it or into chunks_.
    std::unique_ptr<std::string> file_;
    struct FreeChunk {
        void operator()(char* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<char, FreeChunk>> chunks_;
    std::size_t firstChunkSize_ = 0;
    char* chunkFree_ = nullptr;
    std::size_t chunkLeft_ = 0;

    std::vector<Section> sections_;  // sections_[0] holds the lines before the first section
    std::vector<std::uint32_t> sectionSlots_;  // open addressing over section index + 1
    std::vector<std::uint32_t> sectionHashes_;
    std::uint32_t lastSet_ = 0;  // the section of the last Set: writers fill one at a time
    bool crlf_ = false;
};

}  // namespace win32
