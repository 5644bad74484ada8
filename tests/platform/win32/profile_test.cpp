/*
 * Tests the INI profile functions GetPrivateProfileStringA, GetPrivateProfileIntA and
 * WritePrivateProfileStringA against real files in a temporary folder, together with the win32
 * helpers that change how those calls reach the disk. Plain reads go back to the file on every
 * call, while an open ProfileSnapshotScope pins the version first read. Writes made while a
 * ProfileWriteBatch lives are held in memory, start from an empty file and reach the disk only at
 * Commit. ReplaceFileAtomically swaps a file's contents, and a failed or killed save must leave
 * the old file and no temporary files behind. The second group runs the risky cases (pipes,
 * size-limit signals, huge lines, dropped rights) in a child process through RunInChild.
 */
#include "platform/win32/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using qvtest::ReadFile;
using qvtest::TempDir;
using qvtest::WriteFile;

// Reads into a buffer of size+1 bytes prefilled with '#' while passing only size, then checks that
// the returned count equals the length up to the first NUL, so every caller also tests the return
// value; a missing key yields "<default>" unless another default is given.
std::string Get(const std::string& file, const char* section, const char* key,
                const char* def = "<default>", DWORD size = 260) {
    std::vector<char> buf(size + 1, '#');
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, file.c_str());
    std::string s(buf.data());
    EXPECT_EQ(n, s.size());
    return s;
}

// Casts the unsigned result back to int so negative values and the clamp at the int limits compare
// as signed numbers.
int GetInt(const std::string& file, const char* section, const char* key, int def) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, def, file.c_str()));
}

class ProfileTest : public ::testing::Test {
protected:
    // Declared before ini, so the folder exists when ini's initializer calls File on it; swapping
    // the two fields would use dir before it is constructed.
    TempDir dir;
    std::string ini = dir.File("test.ini");
};

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(Get(ini, "init", "port"), "<default>");
    EXPECT_EQ(GetInt(ini, "init", "port", -1), -1);
    WriteFile(ini, "[init]\nport=3\n");
    // Section and key must match a whole name, so "portx" does not find "port".
    EXPECT_EQ(Get(ini, "other", "port"), "<default>");
    EXPECT_EQ(Get(ini, "init", "portx"), "<default>");
    EXPECT_EQ(GetInt(ini, "init", "UseRC", 7), 7);
    EXPECT_EQ(Get(ini, "init", "port"), "3");
    // A null default reads as an empty string, with a returned count of 0.
    EXPECT_EQ(Get(ini, "init", "missing", nullptr), "");
}

TEST_F(ProfileTest, NamesAreComparedWithoutRegardToCase) {
    WriteFile(ini, "[Init]\nUseWindow=1\n[r0]\nMDATA0a=40bf\n");
    // Both spellings find "[Init]" and "UseWindow" as written in the file.
    EXPECT_EQ(GetInt(ini, "init", "usewindow", 0), 1);
    EXPECT_EQ(GetInt(ini, "INIT", "USEWINDOW", 0), 1);
    EXPECT_EQ(Get(ini, "R0", "mdata0A"), "40bf");
}

TEST_F(ProfileTest, IntegersAreReadAsSignedDecimal) {
    WriteFile(ini,
              "[s]\nneg=-5\nlead= 12abc\nempty=\ntext=abc\nbig=99999999999\nsmall=-99999999999\n");
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"neg", -5},         {"lead", 12},         {"empty", 42},
                 {"text", 0},         {"big", 2147483647},  {"small", -2147483647 - 1}};
    // Leading blanks are skipped and digits stop at the first non-digit ("lead" gives 12), an
    // empty value falls back to the default 42, text without digits gives 0, and out-of-range
    // numbers clamp to the int limits.
    for (const auto& c : cases) EXPECT_EQ(GetInt(ini, "s", c.key, 42), c.expected) << c.key;
}

TEST_F(ProfileTest, ValueLongerThanTheBufferIsCutToSizeLessOne) {
    WriteFile(ini, "[s]\nk=0123456789\n");
    std::vector<char> buf(8, '#');
    // With size 5 only 4 characters fit before the terminating NUL, and the count returned is the
    // 4 copied, not the 10 of the value.
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf.data(), 5, ini.c_str()), 4u);
    EXPECT_STREQ(buf.data(), "0123");
    EXPECT_EQ(buf[5], '#');  // nothing written beyond the buffer
    // Size 11 is the smallest that holds all ten digits plus the NUL; one byte less drops the last
    // digit.
    EXPECT_EQ(Get(ini, "s", "k", "", 11), "0123456789");
    EXPECT_EQ(Get(ini, "s", "k", "", 10), "012345678");
    // The default is cut the same way.
    EXPECT_EQ(Get(ini, "s", "none", "abcdef", 4), "abc");
}

TEST_F(ProfileTest, NewKeyGoesToTheEndOfItsSectionAndNewSectionToTheEnd) {
    WriteFile(ini, "[a]\nx=1\n\n[b]\ny=2\n");
    // The new key goes right after x=1, before the blank line that ends [a].
    ASSERT_TRUE(WritePrivateProfileStringA("a", "z", "3", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("c", "w", "4", ini.c_str()));
    // "B" and "Y" match [b] and y without regard to case, and the replaced line takes the spelling
    // given here, so it reads "Y=5".
    ASSERT_TRUE(WritePrivateProfileStringA("B", "Y", "5", ini.c_str()));
    EXPECT_EQ(ReadFile(ini), "[a]\nx=1\nz=3\n\n[b]\nY=5\n[c]\nw=4\n");
}

TEST_F(ProfileTest, WriteCreatesTheFile) {
    ASSERT_TRUE(WritePrivateProfileStringA("init", "port", "3", ini.c_str()));
    // An empty value is stored as "UseRC=" and does not remove the key.
    ASSERT_TRUE(WritePrivateProfileStringA("init", "UseRC", "", ini.c_str()));
    EXPECT_EQ(ReadFile(ini), "[init]\nport=3\nUseRC=\n");
    EXPECT_EQ(Get(ini, "init", "UseRC"), "");  // present and empty, not the default
}

TEST_F(ProfileTest, WriteIntoAMissingFolderFails) {
    std::string bad = dir.File("no/such/folder/x.ini");
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", bad.c_str()));
    // A null section or a null value is refused, and none of these calls creates the file, as the
    // last check shows.
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", nullptr, ini.c_str()));
    EXPECT_FALSE(qvtest::FileExists(ini));
}

// Entry indexes put "=", ";" and the other characters after "9" into key names.
std::string EntryIndex(int v) {
    // Each hex digit of v maps to '0'..'9' below 10 and to 0x31+n above that, so 10 gives ';' and
    // 12 gives '='; EntryIndex(12) is "0=" and EntryIndex(204) is "==".
    auto half = [](int n) { return static_cast<char>(n < 10 ? '0' + n : 0x31 + n); };
    return {half(v / 16), half(v % 16)};
}

TEST_F(ProfileTest, KeysHoldingEqualsOrSemicolonAreFoundByTheirWholeName) {
    {
        // The batch holds all 256 × 7 = 1792 writes in memory and saves the file once at Commit.
        win32::ProfileWriteBatch batch(ini);
        for (int v = 0; v < 256; ++v) {
            std::string e = EntryIndex(v);
            std::string code = "C" + std::to_string(v);
            // "MDATA0=L" is written before "MDATA0=", so a lookup of the shorter name must not
            // stop at a line that merely starts with it.
            for (const char* suffix : {"L", "", "O"}) {
                std::string key = "MDATA" + e + suffix;
                // Every third value also holds "=x", so a line such as "MDATA0==C12=x" has '='
                // both inside its key and inside its value.
                std::string value = std::string(suffix) + code + (v % 3 == 0 ? "=x" : "");
                ASSERT_TRUE(WritePrivateProfileStringA("R0", key.c_str(), value.c_str(), ini.c_str()));
            }
            for (const char* suffix : {"L", "O", "", "S"}) {
                std::string key = "DATA" + e + suffix;
                std::string value = std::string("d") + suffix + code;
                ASSERT_TRUE(
                    WritePrivateProfileStringA("R0DATA0=", key.c_str(), value.c_str(), ini.c_str()));
            }
        }
        ASSERT_TRUE(batch.Commit());
    }
    for (int v = 0; v < 256; ++v) {
        std::string e = EntryIndex(v);
        std::string code = "C" + std::to_string(v);
        std::string eq = v % 3 == 0 ? "=x" : "";
        EXPECT_EQ(Get(ini, "R0", ("MDATA" + e).c_str()), code + eq) << e;
        EXPECT_EQ(Get(ini, "R0", ("MDATA" + e + "L").c_str()), "L" + code + eq) << e;
        EXPECT_EQ(Get(ini, "R0", ("MDATA" + e + "O").c_str()), "O" + code + eq) << e;
        for (const char* suffix : {"L", "O", "", "S"}) {
            EXPECT_EQ(Get(ini, "r0data0=", ("DATA" + e + suffix).c_str()),
                      std::string("d") + suffix + code)
                << e << suffix;
        }
    }
    // Rewriting such a key replaces its own line only.
    ASSERT_TRUE(WritePrivateProfileStringA("R0", "MDATA0=", "NEW", ini.c_str()));
    EXPECT_EQ(Get(ini, "R0", "MDATA0="), "NEW");
    EXPECT_EQ(Get(ini, "R0", "MDATA0=L"), "LC12=x");
    EXPECT_EQ(Get(ini, "R0", "MDATA=="), "C204=x");
}

TEST_F(ProfileTest, FilesWrittenByHandWithEqualsInKeysAreRead) {
    // Read by name, each line gives the text after the requested name and its '=': "MDATA0=L=a=b"
    // read as MDATA0=L gives "a=b", and the ';' inside "MDATA;0" does not start a comment.
    WriteFile(ini, "[R0]\nMDATA0==40BF\nMDATA0=L=a=b\nMDATA===0102\nMDATA;0=FF\n");
    EXPECT_EQ(Get(ini, "R0", "MDATA0="), "40BF");
    EXPECT_EQ(Get(ini, "R0", "MDATA0=L"), "a=b");
    EXPECT_EQ(Get(ini, "R0", "MDATA=="), "0102");
    EXPECT_EQ(Get(ini, "R0", "MDATA;0"), "FF");
}

TEST_F(ProfileTest, DoubleQuotesAroundAWholeValueAreDropped) {
    // Quotes are dropped only when a value both starts and ends with one; blanks around the value
    // are trimmed while inner ones stay.
    WriteFile(ini,
              "[s]\nq=\"C:/Program Files/x.exe\"\ninner=\"a\" b \"c\"\nhalf=\"open\nblank=  v w  \n");
    EXPECT_EQ(Get(ini, "s", "q"), "C:/Program Files/x.exe");
    EXPECT_EQ(Get(ini, "s", "inner"), "a\" b \"c");
    EXPECT_EQ(Get(ini, "s", "half"), "\"open");
    EXPECT_EQ(Get(ini, "s", "blank"), "v w");
}

TEST_F(ProfileTest, LfAndCrlfFilesReadAlike) {
    for (const char* eol : {"\n", "\r\n"}) {
        std::string e(eol);
        // The last line has no line end in either form, and must still be read.
        WriteFile(ini, "[init]" + e + "port=3" + e + "[R0]" + e + "MDif=2" + e + "last=x");
        EXPECT_EQ(GetInt(ini, "init", "port", -1), 3);
        EXPECT_EQ(GetInt(ini, "R0", "MDif", -1), 2);
        EXPECT_EQ(Get(ini, "R0", "last"), "x");
    }
    // A CRLF file keeps its line ends when written to.
    ASSERT_TRUE(WritePrivateProfileStringA("R0", "new", "y", ini.c_str()));
    EXPECT_EQ(ReadFile(ini), "[init]\r\nport=3\r\n[R0]\r\nMDif=2\r\nlast=x\r\nnew=y\r\n");
}

TEST_F(ProfileTest, EveryCallSeesTheFileAsItIsNow) {
    WriteFile(ini, "[s]\nk=a\n");
    EXPECT_EQ(Get(ini, "s", "k"), "a");
    // Size and modification time may both be unchanged here, so the read cannot rely on them to
    // notice the new content.
    WriteFile(ini, "[s]\nk=b\n");  // same size, same moment
    EXPECT_EQ(Get(ini, "s", "k"), "b");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "c", ini.c_str()));
    EXPECT_EQ(Get(ini, "s", "k"), "c");
    // Once the file is gone the default comes back, with no stale copy.
    std::remove(ini.c_str());
    EXPECT_EQ(Get(ini, "s", "k"), "<default>");
}

TEST_F(ProfileTest, ASnapshotScopeSeesOneVersionOfTheFile) {
    WriteFile(ini, "[s]\nk=a\n");
    {
        // Inside the scope the version first read is reused even after the disk changes; leaving
        // the scope drops it.
        win32::ProfileSnapshotScope scope;
        EXPECT_EQ(Get(ini, "s", "k"), "a");
        WriteFile(ini, "[s]\nk=b\n");
        EXPECT_EQ(Get(ini, "s", "k"), "a");
    }
    EXPECT_EQ(Get(ini, "s", "k"), "b");
}

TEST_F(ProfileTest, ABatchWritesNothingUntilItCommits) {
    WriteFile(ini, "[old]\nk=1\n");
    {
        win32::ProfileWriteBatch batch(ini);
        // Writes into the batch succeed but touch nothing on disk, and reads still go to the file,
        // so the pending key stays invisible.
        ASSERT_TRUE(WritePrivateProfileStringA("new", "k", "2", ini.c_str()));
        ASSERT_TRUE(WritePrivateProfileStringA("new", "K", "3", ini.c_str()));
        EXPECT_EQ(ReadFile(ini), "[old]\nk=1\n");
        EXPECT_EQ(Get(ini, "new", "k"), "<default>");  // reads still see the disk
    }
    // Destroying a batch without Commit discards its writes.
    EXPECT_EQ(ReadFile(ini), "[old]\nk=1\n");  // dropped without Commit
    {
        win32::ProfileWriteBatch batch(ini);
        ASSERT_TRUE(WritePrivateProfileStringA("new", "k", "2", ini.c_str()));
        ASSERT_TRUE(batch.Commit());
    }
    // The saved file holds only the batch's writes: [old] is gone because the batch does not start
    // from what the disk held, and "K" replaced "k".
    EXPECT_EQ(ReadFile(ini), "[new]\nk=2\n");  // the batch starts from an empty file
}

TEST_F(ProfileTest, ABatchGivesTheFileOfTheSameWritesMadeOneByOne) {
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    };
    // Sections left and written again, names in other cases, keys replaced, keys with "=".
    const Write writes[] = {
        {"init", "port", "3"},     {"R0", "MDif", "0"},     {"R0", "MDATA00", "40"},
        {"R0DATA00", "DataDif", "1"}, {"R0DATA00", "DATA00", "10"}, {"R0", "MDATA0=", "41"},
        {"R0DATA0=", "DataDif", "0"}, {"r0data00", "DATA00", "11"}, {"R0DATA00", "DATA01", "12"},
        {"INIT", "UseRC", "0"},    {"R0", "mdata00", "42"}, {"R0DATA0=", "DATA0=S", "a=b"},
        {"R1", "MDif", "2"},
    };
    // The same list written straight into one.ini is the reference for the batch.
    std::string oneByOne = dir.File("one.ini");
    for (const Write& w : writes)
        ASSERT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, oneByOne.c_str()));
    {
        win32::ProfileWriteBatch batch(ini);
        for (const Write& w : writes)
            ASSERT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, ini.c_str()));
        ASSERT_TRUE(batch.Commit());
    }
    EXPECT_EQ(ReadFile(ini), ReadFile(oneByOne));
    // Traced: mdata00=42 replaces MDATA00=40 in place with the new spelling, UseRC joins [init]
    // though written after other sections, and r0data00 lands in [R0DATA00] under its first
    // spelling.
    EXPECT_EQ(ReadFile(ini),
              "[init]\nport=3\nUseRC=0\n[R0]\nMDif=0\nmdata00=42\nMDATA0==41\n"
              "[R0DATA00]\nDataDif=1\nDATA00=11\nDATA01=12\n[R0DATA0=]\nDataDif=0\nDATA0=S=a=b\n"
              "[R1]\nMDif=2\n");
}

TEST_F(ProfileTest, ABatchIntoAFolderThatCannotBeWrittenFails) {
    std::string bad = dir.File("missing/x.ini");
    win32::ProfileWriteBatch batch(bad);
    // Inside the batch nothing touches the disk, so the missing folder surfaces only at Commit.
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "v", bad.c_str()));
    EXPECT_FALSE(batch.Commit());
}

TEST_F(ProfileTest, ReplacingAFileKeepsItsModeAndFollowsALink) {
    WriteFile(ini, "old");
    ::chmod(ini.c_str(), 0640);
    std::string link = dir.File("link.ini");
    ASSERT_EQ(::symlink(ini.c_str(), link.c_str()), 0);
    // Replacing through the link rewrites its target and leaves the link itself a link.
    ASSERT_TRUE(win32::ReplaceFileAtomically(link, "new"));
    EXPECT_EQ(ReadFile(ini), "new");
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ProfileTest, AFailedReplaceLeavesTheOldFileAndNoLeftovers) {
    std::string sub = dir.File("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    // A folder where the file should be cannot be replaced.
    EXPECT_FALSE(win32::ReplaceFileAtomically(sub, "x"));
    EXPECT_FALSE(win32::ReplaceFileAtomically(dir.File("missing/x.ini"), "x"));
    WriteFile(ini, "old");
    ASSERT_TRUE(win32::ReplaceFileAtomically(ini, "new"));
    int files = 0;
    // Only regular files are counted, so the sub folder is skipped and the one file must be
    // test.ini.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);  // no temporary file stays behind
}

}  // namespace

namespace {

using qvtest::ReadFile;
using qvtest::RunInChild;
using qvtest::TempDir;
using qvtest::WriteFile;

class ProfileMendTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string ini = dir.File("test.ini");

    // The names of the files in the folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ProfileMendTest, AValueEndsAtItsFirstNul) {
    // The split literal keeps "3" from being read as an octal digit of the "\0" escape, and the
    // explicit length keeps the embedded NULs in the string.
    WriteFile(ini, std::string("[s]\nk=ab\0cd\nq=\"x\0y\"\nn=12\0"
                               "3\n",
                               25));
    struct Case {
        const char* key;
        DWORD size;
        const char* value;
    } cases[] = {{"k", 260, "ab"}, {"k", 2, "a"}, {"q", 260, "\"x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<char> buf(c.size + 8, '#');
        // The length returned is the length copied.
        EXPECT_EQ(GetPrivateProfileStringA("s", c.key, "", buf.data(), c.size, ini.c_str()),
                  std::strlen(c.value));
        EXPECT_STREQ(buf.data(), c.value);
        // Repeats the read inside a snapshot scope so the pinned path must also cut at the NUL.
        win32::ProfileSnapshotScope scope;
        EXPECT_EQ(Get(ini, "s", c.key, "", c.size), c.value);
    }
    EXPECT_EQ(GetInt(ini, "s", "n", -1), 12);
}

// A read must not wait for a writer of a pipe that stands where the file should be.
TEST_F(ProfileMendTest, ANamedPipeInPlaceOfTheFileReadsAsMissing) {
    ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    // In the child, alarm ends the process after 60 seconds if opening the pipe blocks; a result
    // of 0 needs the default "d" (count 1), the int default 7 and a refused write.
    int result = RunInChild([&] {
        ::alarm(60);
        char value[8];
        return GetPrivateProfileStringA("s", "k", "d", value, sizeof value, ini.c_str()) == 1 &&
                       GetPrivateProfileIntA("s", "k", 7, ini.c_str()) == 7 &&
                       !WritePrivateProfileStringA("s", "k", "v", ini.c_str())
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
}

// One line of two million "=" (and a key after it), read and written in a child that a
// watchdog ends: linear work takes a moment, work that grows with the square of the line
// would take hours.
TEST_F(ProfileMendTest, ReadingAndWritingAreLinearWhateverALineHolds) {
    const std::string equals(2'000'000, '=');
    // Traced: "k==v" is key "k" with value "=v" (count 2) or key "k=" with value "v" (count 1);
    // "a" plus the run read as "a==" and "x" in [t] give values longer than the 16-byte buffer, so
    // 15 characters are copied.
    WriteFile(ini, "[s]\n" + equals + "\nk==v\n" + "a" + equals + "\n[t]\n" + "x" + equals + "\n");
    int result = RunInChild([&] {
        ::alarm(120);
        char value[16];
        int failures = 0;
        failures += GetPrivateProfileStringA("s", "k", "", value, sizeof value, ini.c_str()) != 2;
        failures += GetPrivateProfileStringA("s", "k=", "", value, sizeof value, ini.c_str()) != 1;
        {
            win32::ProfileSnapshotScope scope;
            failures +=
                GetPrivateProfileStringA("s", "k", "", value, sizeof value, ini.c_str()) != 2;
            failures += GetPrivateProfileStringA("s", "a==", "", value, sizeof value,
                                                 ini.c_str()) != 16 - 1;
            failures +=
                GetPrivateProfileStringA("t", "x", "", value, sizeof value, ini.c_str()) != 16 - 1;
        }
        failures += !WritePrivateProfileStringA("s", "k", "w", ini.c_str());
        failures += !WritePrivateProfileStringA("t", "x=", "y", ini.c_str());
        {
            win32::ProfileWriteBatch batch(ini);
            // Keys made of the whole run, and one starting with "b", go into the batch; the run
            // key is written twice, so the second must replace the first.
            WritePrivateProfileStringA("s", equals.c_str(), "1", ini.c_str());
            WritePrivateProfileStringA("s", ("b" + equals).c_str(), "2", ini.c_str());
            WritePrivateProfileStringA("s", equals.c_str(), "3", ini.c_str());
            failures += !batch.Commit();
        }
        return failures;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(ProfileMendTest, AWriteKeepsTheBytesOfEveryLineItDoesNotTouch) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        std::string after;
    } cases[] = {
        {"a line ending in CR CR LF", "[s]\na=1\r\r\nb=2\n", "s", "c", "[s]\na=1\r\r\nb=2\nc=3\n"},
        {"mixed line ends, the replaced line keeps its own", "[s]\r\na=1\nb=2\r\n[t]\nx=1", "s",
         "B", "[s]\r\na=1\nB=3\r\n[t]\nx=1"},
        {"blanks and comments", "; note\r\n[s]\r\n  a = 1 \r\n\r\n", "s", "a",
         "; note\r\n[s]\r\na=3\r\n\r\n"},
        {"a file without a last line end", "[s]\na=1", "t", "k", "[s]\na=1\n[t]\nk=3\n"},
        {"a header without a line end", "[s]", "s", "k", "[s]\nk=3\n"},
        {"a lone CR at the end", "[s]\r\na=1\r", "s", "b", "[s]\r\na=1\r\nb=3\r\n"},
        {"blank lines close the section", "[s]\na=1\n\n \n[t]\n", "s", "b",
         "[s]\na=1\nb=3\n\n \n[t]\n"},
    };
    // Untouched lines keep their exact bytes, CR CR LF and spacing included; a replaced line
    // becomes key=value without its old blanks but keeps its own line end; a missing final line
    // end or lone CR is completed first, and new keys go before the blank lines that close a
    // section.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(ini, c.before);
        ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, "3", ini.c_str()));
        EXPECT_EQ(ReadFile(ini), c.after);
    }
}

void SetModified(const std::string& path, time_t when) {
    // Sets both access and modification time to when, in whole seconds.
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The change lands within the second of the first lookup, or leaves size and modification
// time as they were: each is seen at the next lookup all the same.
TEST_F(ProfileMendTest, AChangeOnDiskIsSeenByTheNextLookup) {
    struct Case {
        const char* name;
        std::string second;
        bool sameTime;  // the modification time is put back to that of the first version
        bool replaced;  // a new file renamed over the old one instead of a rewrite in place
    } cases[] = {
        {"grown", "[s]\nk=bb\n", false, false},
        {"shrunk", "[t]\n", false, false},
        {"same size, same time", "[s]\nk=c\n", true, false},
        {"replaced, same size and time", "[s]\nk=d\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(ini, "[s]\nk=a\n");
        // A fixed time that the sameTime cases restore, so the modification time cannot tell the
        // two versions apart.
        SetModified(ini, 1'000'000'000);
        EXPECT_EQ(Get(ini, "s", "k"), "a");
        // The second lookup may be served from whatever the first one kept, which the change below
        // must invalidate.
        EXPECT_EQ(Get(ini, "s", "k"), "a");
        std::string target = c.replaced ? dir.File("new.ini") : ini;
        WriteFile(target, c.second);
        if (c.sameTime) SetModified(target, 1'000'000'000);
        if (c.replaced) {
            ASSERT_EQ(std::rename(target.c_str(), ini.c_str()), 0);
        }
        // The expected value is the text between "k=" and the final line end: "[s]\nk=bb\n" has 9
        // bytes and substr(6, 2) gives "bb"; "[t]\n" has 4, so the default.
        std::string expected =
            c.second.size() > 6 ? c.second.substr(6, c.second.size() - 7) : "<default>";
        EXPECT_EQ(Get(ini, "s", "k"), expected);
    }
}

// A save killed half-way, here by the file size limit that the system enforces with a signal.
TEST_F(ProfileMendTest, AKilledSaveLeavesNothingBehind) {
    // The old file is over 64 KiB, far above the 4096-byte limit set in the child, so writing a
    // new copy hits the limit and the signal ends the child.
    const std::string old = "[s]\n" + std::string(64 * 1024, ';') + "\nk=1\n";
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "single write");
        WriteFile(ini, old);
        int result = RunInChild([&] {
            rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            if (!batch) return WritePrivateProfileStringA("s", "k", "2", ini.c_str()) ? 0 : 1;
            win32::ProfileWriteBatch b(ini);
            WritePrivateProfileStringA("s", std::string(8192, 'k').c_str(), "2", ini.c_str());
            return b.Commit() ? 0 : 1;
        });
        // The test reads -1 from RunInChild as a child ended by a signal.
        EXPECT_EQ(result, -1) << "the child should have been killed";
        EXPECT_EQ(ReadFile(ini), old);
        EXPECT_EQ(Files(), std::vector<std::string>{"test.ini"});
    }
}

// What a save killed between naming its new file and renaming it left is removed by the next
// save of that file; files that merely look alike, and the new file of a save still running,
// stay.
TEST_F(ProfileMendTest, ASaveRemovesWhatAKilledSaveLeftAndNothingElse) {
    WriteFile(ini, "[s]\nk=1\n");
    // These differ from a save's leftover by a missing leading dot, another file's name, a suffix
    // of 5 or 10 characters instead of 8, or no ".save-" part at all; none of them may be removed.
    const std::vector<std::string> kept = {".other.ini.save-AbCdEfGh",  ".test.ini.save-Short",
                                           ".test.ini.save-TooLongXyz", "test.ini.save-AbCdEfGh",
                                           "test.ini.XyZ123",           "test.ini~"};
    for (const std::string& name : kept) WriteFile(dir.File(name), "not ours");
    WriteFile(dir.File(".test.ini.save-LeftOver"), "[s]\nk=0\n");
    WriteFile(dir.File(".test.ini.save-Running1"), "[s]\nk=0\n");
    // An exclusive flock on Running1 marks it as the file of a save still running, so the cleanup
    // must leave it.
    int running = ::open(dir.File(".test.ini.save-Running1").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", ini.c_str()));
    ::close(running);
    std::vector<std::string> expected = kept;
    expected.push_back(".test.ini.save-Running1");
    expected.push_back("test.ini");
    std::sort(expected.begin(), expected.end());
    // Of the planted files only ".test.ini.save-LeftOver" is gone.
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(ReadFile(ini), "[s]\nk=2\n");
}

TEST_F(ProfileMendTest, ASaveThroughADanglingLinkWritesTheFileItNames) {
    struct Case {
        const char* name;
        std::string link;  // what the link holds
        std::string named;
    } cases[] = {
        {"relative", "sub/real.ini", dir.File("sub/real.ini")},
        {"absolute", dir.File("sub/abs.ini"), dir.File("sub/abs.ini")},
        {"a link to a link", "second.lnk", dir.File("sub/second.ini")},
    };
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    // second.lnk dangles until a save creates sub/second.ini, so the third case follows a chain of
    // two links.
    ASSERT_EQ(::symlink("sub/second.ini", dir.File("second.lnk").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string link = dir.File(std::string("to-") + c.name + ".ini");
        ASSERT_EQ(::symlink(c.link.c_str(), link.c_str()), 0);
        ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "1", link.c_str()));
        {
            win32::ProfileWriteBatch batch(link);
            ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", link.c_str()));
            ASSERT_TRUE(WritePrivateProfileStringA("s", "j", "3", link.c_str()));
            ASSERT_TRUE(batch.Commit());
        }
        struct stat st;
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(ReadFile(c.named), "[s]\nk=2\nj=3\n");
        EXPECT_EQ(Get(link, "s", "j"), "3");
    }
}

// Tried as a normal user (the child gives up root): the user's own settings file, read-only or
// unreadable, in a folder the user may write.
TEST_F(ProfileMendTest, AFileItsUserMayNotWriteOrReadIsNotReplaced) {
    // The folder is open to everyone so the child may create files in it; only the file's own mode
    // can stop the saves.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string old = "[s]\nk=1\n";
    // Read-only, no access, and write-only: each must refuse replacement although the folder
    // allows it.
    for (mode_t mode : {0444, 0000, 0200}) {
        SCOPED_TRACE(mode);
        ::unlink(ini.c_str());
        WriteFile(ini, old);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(ini.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(ini.c_str(), mode), 0);
        // The child counts the saves that reported success; all three must fail, so 0 is expected.
        int result = RunInChild(
            [&] {
                int saved = 0;
                saved += WritePrivateProfileStringA("s", "k", "2", ini.c_str()) != FALSE;
                win32::ProfileWriteBatch batch(ini);
                WritePrivateProfileStringA("s", "k", "3", ini.c_str());
                saved += batch.Commit();
                saved += win32::ReplaceFileAtomically(ini, "[s]\nk=4\n");
                return saved;
            },
            true);
        EXPECT_EQ(result, 0);
        ::chmod(ini.c_str(), 0644);
        EXPECT_EQ(ReadFile(ini), old);
        EXPECT_EQ(Files(), std::vector<std::string>{"test.ini"});
    }
}

}  // namespace
