/*
 * Converts integers to and from text, compares and upper-cases text by ASCII rules only, finds
 * where the last UTF-8 character starts, and takes apart and checks directory paths. StrToInt
 * reports every text it rejects through NotAnInteger, which throws EConvertError with the text in
 * quotes. The other functions here throw nothing of their own, and none of them keeps state
 * between calls.
 */
#include "platform/vcl/sysutils.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

[[noreturn]] void NotAnInteger(const AnsiString& text) {
    throw EConvertError("'" + text + "' is not a valid integer value");
}

// Gives -1 for any byte that is not a hexadecimal digit. StrToInt also rejects a digit at or above
// its base, so 'a' fails in decimal text.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

AnsiString IntToStr(int value) { return std::to_string(value); }

AnsiString IntToStr(std::int64_t value) { return std::to_string(value); }

// The 16-byte buffer holds the at most 8 hex digits of a 32-bit unsigned value. Padding only adds
// digits and never cuts them: IntToHex(255, 4) gives "00FF", and IntToHex(-1, 2) gives "FFFFFFFF".
AnsiString IntToHex(int value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(value));
    AnsiString text = buffer;
    if (digits > static_cast<int>(text.size()))
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

int StrToInt(const AnsiString& text) {
    std::size_t i = 0;
    bool negative = false;
    // The sign is read before the base prefix, so "-$10" parses but "$-10" does not.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A text that is only a sign or a prefix, such as "-" or "0x", has no digits and is rejected
    // here.
    if (i == text.size()) NotAnInteger(text);
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int d = DigitValue(text[i]);
        if (d < 0 || d >= base) NotAnInteger(text);
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // This check runs after every digit, so the 64-bit total cannot overflow however many
        // digits follow.
        if (value > 0xFFFFFFFFull) NotAnInteger(text);
    }
    if (base == 16) {
        // Hexadecimal gives the 32-bit pattern, so "$FFFFFFFF" is -1.
        auto bits = static_cast<std::uint32_t>(value);
        // The 32-bit pattern is negated, so "-$1" goes 1, then 0xFFFFFFFF, then -1.
        if (negative) bits = 0u - bits;
        return static_cast<int>(bits);
    }
    // The negative limit is one higher so that "-2147483648" is accepted. The negation is done in
    // 64 bits so it does not overflow int.
    if (negative ? value > 2147483648ull : value > 2147483647ull) NotAnInteger(text);
    return negative ? static_cast<int>(-static_cast<std::int64_t>(value)) : static_cast<int>(value);
}

AnsiString UpperCase(const AnsiString& text) {
    AnsiString out = text;
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

const char* AnsiLastChar(const AnsiString& text) {
    if (text.empty()) return nullptr;
    const std::size_t last = text.size() - 1;
    auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Back over the continuation bytes (10xxxxxx) to the lead byte that announces them.
    std::size_t lead = last;
    while (lead > 0 && last - lead < 3 && (byte(lead) & 0xC0) == 0x80) --lead;
    // For "a\xC3\xA9", lead goes back from 2 to 1, 0xC3 announces 2 bytes, and 3 - 1 = 2, so the
    // result points at 1. For "a\xA9", the walk reaches 'a', which announces 1 byte, but 2 bytes
    // remain, so the result points at the last byte.
    const unsigned char b = byte(lead);
    const std::size_t length = b >= 0xF0 && b < 0xF8   ? 4
                               : b >= 0xE0 && b < 0xF0 ? 3
                               : b >= 0xC0 && b < 0xE0 ? 2
                                                       : 1;
    return text.data() + (length == text.size() - lead ? lead : last);
}

int CompareText(const AnsiString& a, const AnsiString& b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes are compared as unsigned, so bytes above 0x7F sort after ASCII. "abc" against
        // "ABD" compares 'C' with 'D' and gives -1.
        auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
        auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When the shared prefix is equal, the shorter text sorts first.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(const AnsiString& a, const AnsiString& b) { return CompareText(a, b) == 0; }

AnsiString ExtractFileDir(const AnsiString& path) {
    // "/" never occurs inside a multi-byte UTF-8 character, so a byte search is safe.
    std::size_t last = path.rfind('/');
    if (last == AnsiString::npos) return "";
    // "/usr/lib" gives "/usr", while "/a" keeps its slash and gives "/".
    if (last == 0 || path[last - 1] == '/') return path.substr(0, last + 1);
    return path.substr(0, last);
}

bool DirectoryExists(const AnsiString& path) {
    if (path.empty()) return false;
    struct stat st {};
    // stat follows symbolic links, so a link to a directory counts. Any stat failure gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
