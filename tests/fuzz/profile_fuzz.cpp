// The profile functions against a plain model of the file format: the input is a settings file;
// every key its lines hold (and some near misses) is read through the functions, outside and
// inside a snapshot scope, and compared with what a line-by-line reading of the bytes gives;
// single writes must change the bytes exactly as the model says, and a batch of writes must give
// the file that the same writes made one by one give.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/profile.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/temp_dir.h"

namespace {

// ---- the model: the file read line by line, as a person would read the rules ----

struct Line {
    // begin is the first byte of the line; textEnd excludes the "\n" and one "\r" before it; end
    // is just past the "\n".
    std::size_t begin, textEnd, end;  // the text, then its line end up to end
};

// For example "a\r\nb" gives {0,1,3} and {3,4,4}. A final "\n" adds no empty line, and an empty
// file has no lines.
std::vector<Line> Lines(const std::string& f) {
    std::vector<Line> lines;
    for (std::size_t pos = 0; pos < f.size();) {
        std::size_t nl = f.find('\n', pos);
        std::size_t end = nl == std::string::npos ? f.size() : nl + 1;
        std::size_t textEnd = nl == std::string::npos ? f.size() : nl;
        // Only one "\r" is removed, so "x\r\r\n" has the text "x\r". A file that ends in a lone
        // "\r" also has that byte outside the text.
        if (textEnd > pos && f[textEnd - 1] == '\r') --textEnd;
        lines.push_back({pos, textEnd, end});
        pos = end;
    }
    return lines;
}

// Only space and tab count as blanks, so a "\r" left inside a line's text is not trimmed.
bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string LeftTrim(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    return std::string(s);
}

// ASCII letters only; bytes above 0x7F stay as they are, so multibyte names compare byte by byte.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Anything after the first "]" is ignored, and the name inside is trimmed, so "  [ a ]  " names
// "a"; a line with "[" but no "]" is not a header.
std::optional<std::string> HeaderName(const std::string& text) {
    std::string t = LeftTrim(text);
    if (t.empty() || t[0] != '[' || t.find(']') == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, t.find(']') - 1));
}

// The raw value when the line's text holds the key.
std::optional<std::string> Holds(const std::string& text, const std::string& key) {
    std::string t = LeftTrim(text);
    // The key is matched case-insensitively as a prefix, then blanks, then "="; so with key
    // "MDATA0" the line "MDATA0==41" gives "=41", and with key "MDATA0=" it gives "41".
    if (t.size() <= key.size() || Lower(t.substr(0, key.size())) != Lower(key)) return std::nullopt;
    std::string rest = LeftTrim(t.substr(key.size()));
    if (rest.empty() || rest[0] != '=') return std::nullopt;
    return rest.substr(1);
}

std::string Text(const std::string& f, const Line& l) {
    return f.substr(l.begin, l.textEnd - l.begin);
}

// The header line of the first section of that name, and the end of its body.
std::optional<std::pair<std::size_t, std::size_t>> Section(const std::string& f,
                                                           const std::vector<Line>& lines,
                                                           const std::string& name) {
    // Only the first section with a matching name counts, so in "[ a ]...[A]" a read finds the
    // value under "[ a ]". Its body ends at the next header or at the end of the file.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto header = HeaderName(Text(f, lines[i]));
        if (!header || Lower(*header) != Lower(Trim(name))) continue;
        std::size_t j = i + 1;
        while (j < lines.size() && !HeaderName(Text(f, lines[j]))) ++j;
        return std::make_pair(i, j);
    }
    return std::nullopt;
}

// The first line of the body that holds the key wins. Its value is cut at a NUL and trimmed, and
// one pair of surrounding quotes is removed: `  k  =  " v "  ` reads as " v ".
std::optional<std::string> ModelGet(const std::string& f, const std::vector<Line>& lines,
                                    const std::string& section, const std::string& key) {
    auto s = Section(f, lines, section);
    if (!s) return std::nullopt;
    for (std::size_t i = s->first + 1; i < s->second; ++i) {
        auto raw = Holds(Text(f, lines[i]), Trim(key));
        if (!raw) continue;
        std::string v = Trim(raw->substr(0, raw->find('\0')));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
    }
    return std::nullopt;
}

// What a line needs before another may follow it.
std::string Completion(const std::string& f, const Line& l) {
    // A line end ending in "\n" needs nothing; a one-byte end that is not "\n" can only be a lone
    // "\r".
    std::size_t endBytes = l.end - l.textEnd;
    if (endBytes > 0 && f[l.end - 1] == '\n') return "";
    return endBytes == 1 ? "\n" : "";  // a lone "\r"; an empty end is completed by the caller
}

// A matching line has only its text replaced, and its own line end stays. Otherwise the new line
// goes after the last non-blank line of the section, or after the header, so "[s]\nk=1\n\n[t]"
// with x=2 becomes "[s]\nk=1\nx=2\n\n[t]". Without the section, the section is appended at the
// end.
std::string ModelWrite(std::string f, const std::string& section, const std::string& key,
                       const std::string& value) {
    auto lines = Lines(f);
    const std::string line = Trim(key) + "=" + value;
    // The file's first line sets the line end: "[s]\r\nk=v" makes new lines end in "\r\n"; an
    // empty file uses "\n".
    const std::string eol =
        !lines.empty() && lines[0].textEnd < lines[0].end && f[lines[0].textEnd] == '\r' ? "\r\n"
                                                                                         : "\n";
    // A last line without any line end gets eol before the next line can follow it.
    auto complete = [&](const Line& l) { return l.end == l.textEnd ? eol : Completion(f, l); };
    if (auto s = Section(f, lines, section)) {
        std::size_t after = s->first;
        for (std::size_t i = s->first + 1; i < s->second; ++i) {
            if (Holds(Text(f, lines[i]), Trim(key)))
                return f.replace(lines[i].begin, lines[i].textEnd - lines[i].begin, line);
            if (!Trim(Text(f, lines[i])).empty()) after = i;
        }
        const Line& l = lines[after];
        return f.insert(l.end, complete(l) + line + eol);
    }
    // An empty file gets nothing before the header, so writing k=v under s gives "[s]\nk=v\n".
    std::string before = lines.empty() ? "" : complete(lines.back());
    return f + before + "[" + Trim(section) + "]" + eol + line + eol;
}

// ---- the functions under test ----

using qvtest::ReadFile;
using qvtest::WriteFile;

// Cuts at the first NUL, as a function taking a C string sees the text.
std::string CString(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

struct Query {
    std::string section, key;
};

// The keys of the file's first lines under their sections, with near misses.
std::vector<Query> QueriesOf(const std::string& f) {
    // Three fixed queries are always included. Each "=" of a line then gives a key, so
    // "MDATA0==41" gives the keys "MDATA0" and "MDATA0=". The cap of 40 can stop partway through a
    // line.
    std::vector<Query> queries{{"s", "k"}, {"", ""}, {"R0", "MDATA0="}};
    std::string section;
    auto lines = Lines(f);
    for (std::size_t i = 0; i < lines.size() && queries.size() < 40; ++i) {
        // Cut at a NUL because the queries reach the functions through c_str().
        std::string text = CString(Text(f, lines[i]));
        if (auto h = HeaderName(text)) {
            section = *h;
            continue;
        }
        for (std::size_t eq = text.find('='); eq != std::string::npos && queries.size() < 40;
             eq = text.find('=', eq + 1)) {
            std::string key = text.substr(0, eq);
            queries.push_back({section, key});
            // The same query in lower case with blanks around it must read the same, since the
            // model trims and ignores case.
            queries.push_back({" " + Lower(section) + "\t", Lower(key) + " "});
            if (!key.empty()) queries.push_back({section, key.substr(0, key.size() - 1)});
        }
    }
    return queries;
}

void CheckReads(const std::string& ini, const std::string& f, const std::vector<Query>& queries,
                DWORD small) {
    const auto lines = Lines(f);
    for (const Query& q : queries) {
        auto expected = ModelGet(f, lines, q.section, q.key);
        std::string want = expected ? *expected : "<none>";
        char value[300];
        DWORD n = GetPrivateProfileStringA(q.section.c_str(), q.key.c_str(), "<none>", value,
                                           sizeof value, ini.c_str());
        // The returned count must equal the length of the text that was copied.
        QV_FUZZ_CHECK(n == std::strlen(value), "the length returned is the length copied");
        QV_FUZZ_CHECK(std::string(value) == want.substr(0, sizeof value - 1),
                      "a read gives what the model reads");
        n = GetPrivateProfileStringA(q.section.c_str(), q.key.c_str(), "<none>", value, small,
                                     ini.c_str());
        QV_FUZZ_CHECK(n == std::strlen(value) && std::string(value) == want.substr(0, small - 1),
                      "a value is cut to the buffer's size less one");
    }
}

// Up to 12 queries that a program could write are written both through a batch and one by one.
// Value i is input.substr(i * 7 % (size + 1), i % 5), cut at a NUL and emptied if it holds a line
// end; with size 10 and i = 3, it starts at 21 % 11 = 10.
void CheckBatch(const std::string& input, const std::vector<Query>& queries) {
    const std::string batched = qvfuzz::Folder() + "/batch.ini";
    const std::string single = qvfuzz::Folder() + "/single.ini";
    // The folder lasts for the whole process, so files left by the previous input are removed
    // first, and the model starts from an empty file.
    std::remove(batched.c_str());
    std::remove(single.c_str());
    // What the programs write: no line ends in names or values, no "]" in a section name and
    // no key that starts like a header.
    auto usable = [](const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; };
    std::vector<Query> writes;
    for (const Query& q : queries) {
        if (usable(q.section) && usable(q.key) && q.section.find(']') == std::string::npos &&
            LeftTrim(q.key).rfind('[', 0) != 0 && writes.size() < 12)
            writes.push_back(q);
    }
    std::string model;
    {
        win32::ProfileWriteBatch batch(batched);
        for (std::size_t i = 0; i < writes.size(); ++i) {
            std::string value = CString(input.substr(i * 7 % (input.size() + 1), i % 5));
            if (!usable(value)) value.clear();
            const Query& w = writes[i];
            QV_FUZZ_CHECK(WritePrivateProfileStringA(w.section.c_str(), w.key.c_str(),
                                                     value.c_str(), batched.c_str()),
                          "a batched write is taken");
            QV_FUZZ_CHECK(WritePrivateProfileStringA(w.section.c_str(), w.key.c_str(),
                                                     value.c_str(), single.c_str()),
                          "a single write succeeds");
            model = ModelWrite(model, w.section, w.key, value);
        }
        QV_FUZZ_CHECK(batch.Commit(), "a batch commits");
    }
    QV_FUZZ_CHECK(ReadFile(batched) == ReadFile(single),
                  "a batch gives the file of the same writes one by one");
    QV_FUZZ_CHECK(ReadFile(single) == model, "writes one by one give the model's file");
}

}  // namespace

// Writes the input as the file, reads every query outside a snapshot scope and then twice inside
// one, makes up to three single writes checked against the model, reads again, and finally
// compares batched and single writes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string ini = qvfuzz::Folder() + "/test.ini";
    WriteFile(ini, input);
    const auto queries = QueriesOf(input);
    // The short buffer is from 1 to 9 bytes; for a size of 20 it is 1 + 20 % 9 = 3.
    const DWORD small = static_cast<DWORD>(1 + size % 9);

    CheckReads(ini, input, queries, small);
    {
        win32::ProfileSnapshotScope scope;
        CheckReads(ini, input, queries, small);
        CheckReads(ini, input, queries, small);
    }

    // Single writes change exactly what the model changes.
    std::string expected = input;
    for (std::size_t i = 0; i < queries.size() && i < 3; ++i) {
        // Query (i * 5 + size) % count gets a value taken from a third of the way into the input,
        // of length 1, 4 or 7, cut at a NUL.
        const Query& q = queries[(i * 5 + size) % queries.size()];
        std::string value = CString(input.substr(size / 3, 1 + i * 3));
        QV_FUZZ_CHECK(WritePrivateProfileStringA(q.section.c_str(), q.key.c_str(), value.c_str(),
                                                 ini.c_str()),
                      "a single write succeeds");
        // Section and key are cut at a NUL for the model, as the function received them through
        // c_str().
        expected = ModelWrite(expected, CString(q.section), CString(q.key), value);
        QV_FUZZ_CHECK(ReadFile(ini) == expected, "a single write changes what the model changes");
    }
    // Reads after the writes must match the model's file.
    CheckReads(ini, expected, queries, small);

    CheckBatch(input, queries);
    return 0;
}

namespace qvfuzz {

// The inputs cover CRLF and lone "\r" line ends, blanks and quotes around names and values,
// duplicate keys and sections, keys holding "=", and a header without a line end.
std::vector<std::string> Seeds() {
    return {
        "",
        "[s]\nk=v\n",
        "[init]\r\nport=3\r\nUseRC=0\r\n[R0]\r\nMDif=0\r\nMDATA00=40BF\r\nMDATA0==41\r\n",
        "; comment\n[R0]\nMDATA0=L=a=b\nMDATA0==40BF\nMDATA===0102\nMDATA;0=FF\n\n[R0DATA0=]\n"
        "DataDif=1\nDATA0=S=\"/usr/bin/x y\" --a=b\nDATA0==12ED\n",
        "  [ a ]  \n  k  =  \" v \"  \n[A]\nk=dup\n[b]\r\r\nx=1\r\r\nx=2\n[c]",
        std::string("[s]\nk=ab\0cd\nn=12\0"
                    "3\n[t]\n=\n==\n===x\n",
                    34),
        "[R0]\nMDif=0\nMDATA00L=テレビ\nMDATA00=40bf\nMDATA00O=40b.\n"
        "[R0DATA00]\nDataDif=2\nDATA00L=電源\nDATA00O=12e.\nDATA00=12ed\nDATA00S=\"/a b\" c\n",
    };
}

// Header brackets, "=", every line end, quotes, blanks, a NUL and the key names of the seeds.
std::vector<std::string> Tokens() {
    return {"[",       "]",        "=",          "==",    "\r\n",  "\n",       "\r",
            "\"",      " ",        "\t",         "[R0]",  "[s]",   "k=",       "MDATA00",
            "MDATA0=", "DATA0=S",  "[R0DATA0=]", "UseRC", "MDif=", "DataDif=", std::string(1, '\0'),
            ";",       "[init]\n", "usewindow"};
}

}  // namespace qvfuzz
