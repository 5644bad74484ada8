/*
 * Checks the sysutils helpers: StrToInt's accepted forms and exact error text, number-to-text
 * conversion, ASCII-only case handling, finding the last UTF-8 character, the directory part of a
 * path, and the directory test. Most checks are tables of input and expected result run in a loop,
 * with the input streamed into each failure so a failing row names itself. The directory test
 * builds a real folder with a file and a non-ASCII subfolder in a temporary directory.
 */
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace {

struct IntCase {
    const char* text;
    int value;
};

TEST(StrToIntTest, AcceptsSignDecimalAndTheThreeHexPrefixes) {
    // Hex wraps into 32 bits, so "$FFFFFFFF" is -1; the minimum is written -2147483647 - 1 because
    // the literal 2147483648 does not fit in int.
    const IntCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-15", -15},
        {"007", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$ff", 255},
        {"0xA", 10},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"0x7FFFFFFF", 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToIntTest, RefusesEverythingElseWithAConversionError) {
    // Refused: blanks on either side, a lone sign or prefix, fractions, trailing junk, a doubled
    // sign, bare letters, decimal values just outside the 32-bit range, hex wider than 32 bits,
    // and a fullwidth digit.
    const char* bad[] = {"",  " 1",  "1 ",         "+",           "-",           "0x",
                         "$", "1.5", "12a",        "0xG",         "x",           "--1",
                         "A", "B",   "2147483648", "-2147483649", "0x100000000", "１"};
    for (const char* text : bad) {
        try {
            StrToInt(text);
            // Reached only when StrToInt returned instead of throwing.
            ADD_FAILURE() << "converted: '" << text << "'";
        } catch (const EConvertError& e) {
            // The message quotes the input exactly as given, between single quotes.
            EXPECT_EQ(e.Message(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(StrToIntTest, TheConversionErrorBelongsToTheExceptionFamily) {
    // EConvertError must be catchable as the base Exception.
    EXPECT_THROW(StrToInt("x"), Exception);
}

// The digit count is a minimum width, not a limit: 16 with 1 digit gives "10"; -1 shows as its
// 32-bit pattern, eight F's; IntToStr also takes 64-bit values past the 32-bit range.
TEST(NumberTextTest, IntToHexPadsToTheDigitsAndShowsNegativesAs32Bits) {
    EXPECT_EQ(IntToHex(0, 1), "0");
    EXPECT_EQ(IntToHex(11, 1), "B");
    EXPECT_EQ(IntToHex(15, 1), "F");
    EXPECT_EQ(IntToHex(16, 1), "10");
    EXPECT_EQ(IntToHex(10, 4), "000A");
    EXPECT_EQ(IntToHex(-1, 1), "FFFFFFFF");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(std::int64_t{5000000000}), "5000000000");
}

TEST(StringTest, UpperCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(UpperCase("a1b.c"), "A1B.C");
    EXPECT_EQ(UpperCase("ｂ表z"), "ｂ表Z");
    // Comparison folds ASCII case: by raw bytes "a" (0x61) sorts after "B" (0x42), but CompareText
    // puts it first.
    EXPECT_EQ(CompareText("quenvar.EXE", "QUENVAR.exe"), 0);
    EXPECT_LT(CompareText("a", "B"), 0);
    EXPECT_TRUE(SameText("Maker", "MAKER"));
}

TEST(StringTest, AnsiLastCharFindsTheWholeLastCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"1a", "a"},
        {"1１", "１"},  // three bytes
        {"aé", "é"},    // two
        {"x😀", "😀"},    // four
        {"１", "１"},
        {"1\xEF\xBC", "\xBC"},  // a character cut short: its bytes go one by one
        {"\xBC\x91", "\x91"},   // continuation bytes without a lead
        {"a\x80", "\x80"},
        {"1\xE3", "\xE3"},              // a lead byte with nothing after it
        {"a\x80\x80\x80\x80", "\x80"},  // more continuation bytes than any lead announces
        {"\xC0\x80", "\xC0\x80"},       // by the lead byte's pattern alone
    };
    // The returned pointer points into the string at the start of the last whole character, so the
    // text from it to the end is that character; the empty string gives null.
    for (const auto& [text, last] : cases) {
        const char* at = AnsiLastChar(text);
        ASSERT_NE(at, nullptr) << text;
        EXPECT_EQ(std::string(at), last) << text;
    }
    EXPECT_EQ(AnsiLastChar(""), nullptr);
}

struct DirCase {
    const char* path;
    const char* dir;
};

// The last separator and what follows are dropped, except that separators which are all leading
// stay: "/prog" gives "/", "//prog" gives "//", and "/a/b/" gives "/a/b".
TEST(FileNameTest, ExtractFileDirKeepsTheRootSeparatorOnly) {
    const DirCase cases[] = {
        {"/usr/bin/prog", "/usr/bin"},
        {"/prog", "/"},
        {"//prog", "//"},
        {"dir/prog", "dir"},
        {"prog", ""},
        {"", ""},
        {"/a/b/", "/a/b"},
        {"/tmp/表/prog.exe", "/tmp/表"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
}

TEST(FileNameTest, DirectoryExistsOnlyForDirectories) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir.File("file"), "x");
    ::mkdir(dir.File("表").c_str(), 0700);
    EXPECT_TRUE(DirectoryExists(dir.path()));
    EXPECT_TRUE(DirectoryExists(dir.File("表")));
    EXPECT_TRUE(DirectoryExists("/"));
    // A regular file is not a directory, and neither is a missing name or the empty path.
    EXPECT_FALSE(DirectoryExists(dir.File("file")));
    EXPECT_FALSE(DirectoryExists(dir.File("missing")));
    EXPECT_FALSE(DirectoryExists(""));
}

}  // namespace
