// In-memory profile (INI) file that can be changed, line by line: the writer's batch holds the
// section it is writing in one. Lines, sections and keys follow the rules of profile_text.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/profile_text.h"

namespace win32 {

class ProfileDocument {
public:
    ProfileDocument() = default;
    ProfileDocument(ProfileDocument&&) = default;
    ProfileDocument& operator=(ProfileDocument&&) = default;
    // Takes the bytes of a file; LF and CRLF line ends are both accepted.
    static ProfileDocument Parse(std::string bytes);

    // The raw value of the key in the first section of that name; nullopt when missing.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key);

    // Sets the key: the first line holding it is replaced; otherwise a new line goes after the
    // last line of its section that is not blank, and a missing section is added at the end.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // Appends the file's bytes to out; every line ends as the first line of the parsed file did.
    void Serialize(std::string& out) const;
    // Empties the document, keeping its first block of text storage for reuse.
    void Clear();

private:
    struct Section {
        std::string_view name;
        std::optional<std::string_view> header;  // none for the lines before the first section
        profile::KeyIndex::Lines body;
        profile::KeyIndex index;
    };

    std::string_view Store(std::string_view a, std::string_view b = {}, std::string_view c = {});
    std::uint32_t AddSection(std::optional<std::string_view> header, std::string_view name);
    std::optional<std::uint32_t> FindSection(std::string_view name) const;
    void PlaceSection(std::uint32_t index);

    // The parsed file's bytes, held apart so that moving the document keeps lines valid;
    // lines point into it or into chunks_.
    std::unique_ptr<std::string> file_;
    struct FreeChunk {
        void operator()(char* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<char, FreeChunk>> chunks_;
    std::size_t firstChunkSize_ = 0;
    std::size_t lastChunkSize_ = 0;
    char* chunkFree_ = nullptr;
    std::size_t chunkLeft_ = 0;

    std::vector<Section> sections_;  // sections_[0] holds the lines before the first section
    std::vector<std::uint32_t> sectionSlots_;   // open addressing over section index + 1
    std::vector<std::uint32_t> sectionHashes_;  // 0 for a section that is not found by name
    std::uint32_t lastSet_ = 0;  // the section of the last Set: writers fill one at a time
    bool crlf_ = false;
};

}  // namespace win32
