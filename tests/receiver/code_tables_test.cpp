/*
 * Tests for the receiver's code tables: building the settings path from the program path, the
 * two-character index encoding, parsing hex codes into nibble bytes, loading maker and data code
 * blocks from the settings file, and matching a received frame against them to start a command.
 * LoadTest reloads the tables after each settings write and turns the 0xFF-terminated blocks back
 * into text for comparison. MatchTest runs MatchFrame on a thread of its own and learns which
 * command began from the file that command touched while it was held at the input-idle gate.
 * Tables must be loaded before a match, and each fixture frees them in its destructor.
 */
#include "receiver/CodeTables.h"

#include <sys/stat.h>

#include <future>

#include "platform/win32/heap.h"
#include "receiver/ReceiverMessages.h"
#include "tests/receiver/receiver_fixture.h"
#include "utility/settings/QuenvarData.h"

namespace qvtest {
namespace {

TEST(GetIniPathTest, ReplacesTheLastFourCharactersOfTheProgramPath) {
    char path[MAX_PATH];
    win32::OverrideModuleFileName("/opt/q/Quenvar.exe");
    EXPECT_EQ(GetIniPath(path), 1);
    EXPECT_STREQ(path, "/opt/q/Quenvar.ini");
    // The last four characters are swapped for ".ini" whatever they are: "Receiver" has no
    // extension, so "iver" goes and "Rece.ini" is left.
    win32::OverrideModuleFileName("/opt/q/Receiver");
    EXPECT_EQ(GetIniPath(path), 1);
    EXPECT_STREQ(path, "/opt/q/Rece.ini");
    // Too short to hold a name, or cut to the buffer: no settings path.
    win32::OverrideModuleFileName("abc");
    EXPECT_EQ(GetIniPath(path), 0);
    win32::OverrideModuleFileName("/" + std::string(300, 'q') + "/Quenvar.exe");
    EXPECT_EQ(GetIniPath(path), 0);
    // Clears the override before the test ends.
    win32::OverrideModuleFileName(std::nullopt);
}

TEST(EncodeIndexTest, GivesTheSameCharactersAsTheUtility) {
    TQuenvarData utility;
    // Every byte value is checked against the utility's own encoder, so keys it writes are the
    // keys the loader asks for.
    for (int v = 0; v < 256; ++v) {
        char ours[2], theirs[2];
        EncodeIndex(v, ours);
        utility.EncodeIndex(v, theirs);
        ASSERT_EQ(std::string(ours, 2), std::string(theirs, 2)) << v;
    }
    char place[2];
    // Pins the two characters for one value independently of the utility.
    EncodeIndex(171, place);
    EXPECT_EQ(std::string(place, 2), ";<");
}

TEST(ParseCodeTest, DigitsBecomeNibblesAndOtherCharactersRefuse) {
    BYTE out[8];
    // A hex digit in either case becomes its value 0–15, "." stays 0x2E, and 0xFF closes the code,
    // so six characters fill seven bytes of out.
    ASSERT_EQ(ParseCode("0a.F9f", out), 1);
    EXPECT_EQ(Bytes(out, out + 7), (Bytes{0, 10, 0x2E, 15, 9, 15, 0xFF}));
    // Any character that is neither a hex digit nor "." makes the parse return 0, including a
    // blank and a multibyte UTF-8 character.
    for (const char* bad : {"0G", "1 2", "x0", "\xe3\x81\x82", "0-"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseCode(bad, out), 0);
    }
}

class LoadTest : public ReceiverFixture {
  protected:
    ~LoadTest() override { FreeCodeTables(tables); }
    // Earlier tables are freed and the struct zeroed before LoadCodeTables, so a test can load
    // several times without leaking or reading stale pointers.
    int Load(const std::string& settings) {
        WriteSettings(settings);
        FreeCodeTables(tables);
        tables = CodeTables{};
        return LoadCodeTables(tables);
    }
    // The codes of a block as text again, upper case.
    static std::vector<std::string> Codes(const BYTE* block, int count) {
        std::vector<std::string> codes;
        for (int i = 0; i < count; ++i) {
            std::string code;
            // Walks count codes in a row, each a run of nibble bytes ending at 0xFF; count must
            // not exceed the codes the block holds.
            for (; *block != 0xFF; ++block)
                code += *block == 0x2E ? '.' : "0123456789ABCDEF"[*block];
            ++block;
            codes.push_back(code);
        }
        return codes;
    }
    std::vector<std::string> Makers() const { return Codes(tables.MakerCodes, tables.MakerCount); }
    std::vector<std::string> Datas(int m) const {
        const MakerRecord& r = tables.MakerRecords[m];
        // A maker's data codes are a slice of the one shared DataCodes block, starting at its
        // DataOffset.
        return Codes(tables.DataCodes + r.DataOffset, r.DataCount);
    }
    CodeTables tables;
};

struct RefusalCase {
    const char* name;
    const char* settings;
};

// Each settings text must make the load return 0: UseRC whose low byte 255 names no set, -1 for
// MDif or DataDif (refused like an absent key), an empty first maker code, a listed maker without
// its data section, or a non-hex letter in an even-length code.
const RefusalCase kRefusals[] = {
    {"NoUseRC", "[init]\n[R0]\nMDif=0\nMDATA00=40\n[R0DATA00]\nDataDif=0\n"},
    {"UseRCLowByte255", "[init]\nUseRC=511\n[R1]\nMDif=0\nMDATA00=40\n[R1DATA00]\nDataDif=0\n"},
    {"SetTheUtilityNeverWrites", "[init]\nUseRC=16\n[R0]\nMDif=0\nMDATA00=40\n"},
    {"NoMDif", "[init]\nUseRC=0\n[R0]\nMDATA00=40\n[R0DATA00]\nDataDif=0\n"},
    {"MDifMinusOne", "[init]\nUseRC=0\n[R0]\nMDif=-1\nMDATA00=40\n[R0DATA00]\nDataDif=0\n"},
    {"NoMakerCode", "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA01=40\n[R0DATA00]\nDataDif=0\n"},
    {"EmptyFirstMakerCode", "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=\n"},
    {"BadLetterInEvenMakerCode",
     "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40\nMDATA01=41\nMDATA02=42\nMDATA03=4G\n"
     "[R0DATA00]\nDataDif=0\n[R0DATA01]\nDataDif=0\n[R0DATA02]\nDataDif=0\n"},
    {"NoDataDif", "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40\nMDATA01=41\n[R0DATA00]\nDataDif=0\n"},
    {"DataDifMinusOne", "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40\n[R0DATA00]\nDataDif=-1\n"},
    {"BadDataCode",
     "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40\n[R0DATA00]\nDataDif=0\nDATA00=01\nDATA01=0x\n"},
};

// Lets gtest print a case by its name.
inline void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LoadRefusalTest : public LoadTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoadRefusalTest, LoadIsRefused) { EXPECT_EQ(Load(GetParam().settings), 0); }

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Settings, LoadRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTest, MissingFileIsRefusedAndNoPathIsMinusOne) {
    // The fixture's folder has no settings file yet, giving 0; "abc" leaves no settings path at
    // all, giving -1, and no block is allocated.
    EXPECT_EQ(LoadCodeTables(tables), 0);
    win32::OverrideModuleFileName("abc");
    EXPECT_EQ(LoadCodeTables(tables), -1);
    EXPECT_EQ(tables.MakerCodes, nullptr);
}

TEST_F(LoadTest, ListsEndSilentlyAtAnEmptyOrOddCode) {
    // Unlike the refusal cases, an odd-length code such as "4G1", "abc" or "123" ends its list
    // quietly, so "44" is never read and maker 1 gets no data codes; an empty DATA01 likewise ends
    // maker 0's list before DATA02.
    ASSERT_EQ(Load("[init]\nUseRC=0\n[R0]\nMDif=1\n"
                   "MDATA00=40\nMDATA01=41\nMDATA02=42\nMDATA03=4G1\nMDATA04=44\n"
                   "[R0DATA00]\nDataDif=0\nDATA00=0102\nDATA01=\nDATA02=0304\n"
                   "[R0DATA01]\nDataDif=2\nDATA00=abc\n"
                   "[R0DATA02]\nDataDif=0\nDATA00=0a\nDATA01=.B\nDATA02=123\nDATA03=11\n"),
              1);
    EXPECT_EQ(Makers(), (std::vector<std::string>{"40", "41", "42"}));
    EXPECT_EQ(tables.MDif, 1);
    EXPECT_EQ(Datas(0), std::vector<std::string>{"0102"});
    EXPECT_EQ(Datas(1), std::vector<std::string>{});
    EXPECT_EQ(Datas(2), (std::vector<std::string>{"0A", ".B"}));
    // DataDif is kept for a maker even when its list is empty.
    EXPECT_EQ(tables.MakerRecords[1].DataDif, 2);
}

// A code holding a NUL byte ends there: its length is what precedes the NUL, so an odd part
// ends the list and an even part is loaded whole, with nothing stale in the blocks.
TEST_F(LoadTest, ACodeEndsAtANulByte) {
    // The explicit length keeps the embedded NULs, at which a C-string constructor would stop.
    const std::string settings(
        "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40\nMDATA01=4\0BF\n"
        "[R0DATA00]\nDataDif=0\nDATA00=0102\nDATA01=AB\0CD\n"
        "DATA02=1\0BF\nDATA03=77\n",
        119);
    ASSERT_EQ(Load(settings), 1);
    EXPECT_EQ(Makers(), std::vector<std::string>{"40"});
    EXPECT_EQ(Datas(0), (std::vector<std::string>{"0102", "AB"}));
    // Each stored code takes one byte per digit plus its 0xFF: "0102" is 4+1 and "AB" 2+1, so the
    // block is exactly 8 bytes and nothing after the NUL-cut "1" is kept.
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, tables.DataCodes), 5u + 3u);
}

TEST_F(LoadTest, LongCodesAreCutToTheirBuffers) {
    // 30 maker digits are cut to 28 and 40 data digits to 32, and both cut codes still load.
    ASSERT_EQ(Load("[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=" + std::string(30, '1') +
                   "\n[R0DATA00]\nDataDif=0\nDATA00=" + std::string(40, '2') + "\n"),
              1);
    EXPECT_EQ(Makers(), std::vector<std::string>{std::string(28, '1')});
    EXPECT_EQ(Datas(0), std::vector<std::string>{std::string(32, '2')});
}

TEST_F(LoadTest, OnlyTheLowByteOfUseRCCounts) {
    // 266 is 0x10A: its low byte 10 selects the set digit 'A', so the [RA] sections are read.
    ASSERT_EQ(Load("[init]\nUseRC=266\n[RA]\nMDif=0\nMDATA00=AA\n[RADATA00]\nDataDif=0\n"), 1);
    EXPECT_EQ(tables.SetDigit, 'A');
    EXPECT_EQ(Makers(), std::vector<std::string>{"AA"});
}

TEST_F(LoadTest, EveryEntryIndexIsReadAsTheUtilityWritesItAndBlocksAreShrunk) {
    // 200 makers of 2 digits (indexes with ";" to "@" and "=" in either half), the first with
    // 20 data codes, written by the utility's own writer.
    TQuenvarData doc;
    doc.LastRCData = 2;
    doc.UseRC = 2;
    doc.UseWindow = 1;
    // UseRC=2 matches this set, so the loader reads the sections written for RCData[2].
    TRCDataSet& set = doc.RCData[2];
    set.MDif = 0;
    for (int m = 0; m < 200; ++m) {
        TRCMakerCodeMap& maker = set.MakerMap[m];
        maker.Index = m;
        char code[3];
        // Two upper-case hex digits of the index, so Makers()[m] reads back as m in hex: 12 gives
        // "0C", 199 gives "C7".
        std::snprintf(code, sizeof code, "%02X", m);
        maker.Code = code;
        maker.DataDif = 1;
        for (int d = 0; d < (m == 0 ? 20 : 0); ++d) {
            TRCDataCodeMap& data = maker.DataMap[d];
            data.Index = d;
            std::snprintf(code, sizeof code, "%02X", d);
            // Data code d becomes its two hex digits followed by "FF", four digits in all.
            data.Code = std::string(code) + "FF";
            data.Shell = "x";
        }
    }
    ASSERT_EQ(doc.WriteIniFile(IniPath().c_str()), 1);
    ASSERT_EQ(LoadCodeTables(tables), 1);
    ASSERT_EQ(tables.MakerCount, 200);
    EXPECT_EQ(Makers()[12], "0C");
    EXPECT_EQ(Makers()[199], "C7");
    ASSERT_EQ(tables.MakerRecords[0].DataCount, 20);
    EXPECT_EQ(Datas(0)[13], "0DFF");
    // The blocks are shrunk to fit: 200 makers × (2 digits + terminator) = 600 bytes, and 20 data
    // codes × (4 + 1) = 100.
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, tables.MakerCodes), 200u * 3);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, tables.DataCodes), 20u * 5);
}

// Tables from the settings and a way to run one frame through them: a start stops at the
// input-idle gate, where the test sees which command it was.
class MatchTest : public ReceiverFixture {
  protected:
    ~MatchTest() override { FreeCodeTables(tables); }
    void LoadSettings(const std::string& settings) {
        WriteSettings(settings);
        ASSERT_EQ(LoadCodeTables(tables), 1);
    }
    // The tag of the command started for the payload, or "" when none was.
    std::string Match(const Bytes& payload) {
        // The gate exists for the whole match, so any command started stops there before the test
        // looks for its file.
        win32::InputIdleGate gate;
        auto done = std::async(std::launch::async, [&] {
            MatchFrame(tables, payload.data(), static_cast<int>(payload.size()));
        });
        // Waiting for either a start at the gate or MatchFrame returning keeps a frame that
        // matches nothing from waiting out the whole limit.
        bool stopped = Eventually(
            [&] { return gate.Arrivals() > 0 || done.wait_for(0s) == std::future_status::ready; });
        EXPECT_TRUE(stopped);
        std::string tag = gate.Arrivals() > 0 ? TakeStarted() : "";
        // Opened in both cases so the matching thread can finish before done.wait().
        gate.Open();
        done.wait();
        return tag;
    }
    CodeTables tables;
};

struct MatchCase {
    const char* name;
    Bytes payload;
    const char* started;
};

// Makers: 40BF (exact), then 4.BF (one "." digit), then 5ebf in lower case, then "..".
const char* kMatchSettings =
    "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40BF\nMDATA01=4.BF\nMDATA02=5ebf\nMDATA03=..\n"
    "[R0DATA00]\nDataDif=0\nDATA00=01FE\nDATA00S=@exact\nDATA01=02fd\nDATA01S=@lower\n"
    "DATA02=0.F.\nDATA02S=@wild\n"
    "[R0DATA01]\nDataDif=0\nDATA00=0102\nDATA00S=@second-maker\n"
    "[R0DATA02]\nDataDif=1\nDATA00=1234\nDATA00S=@tolerant\n"
    "[R0DATA03]\nDataDif=0\nDATA00=ABCDEF0123456789ABCDEF0123456789\nDATA00S=@long\n";

inline void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatchTableTest : public MatchTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchTableTest, FrameStartsTheCommandOfTheFirstMatch) {
    LoadSettings(kMatchSettings);
    EXPECT_EQ(Match(GetParam().payload), GetParam().started);
    // Neither a match nor a miss shows a message box.
    EXPECT_EQ(boxes.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, MatchTableTest,
    ::testing::Values(
        MatchCase{"ExactCodes", {0x40, 0xBF, 0x01, 0xFE, 0, 0, 0, 0, 0, 0}, "exact"},
        MatchCase{"LowerCaseDataCode", {0x40, 0xBF, 0x02, 0xFD, 0, 0, 0, 0, 0, 0}, "lower"},
        MatchCase{"DotDigitsMatchAnything", {0x40, 0xBF, 0x07, 0xF9, 0, 0, 0, 0, 0, 0}, "wild"},
        // 41BF fails the first maker and takes the second, whose data code decides.
        MatchCase{"DotInTheMakerCode", {0x41, 0xBF, 0x01, 0x02, 0, 0, 0, 0, 0, 0}, "second-maker"},
        // 40BF takes the first maker: its data codes do not match, and no later maker is tried.
        MatchCase{"FirstMatchingMakerDecides", {0x40, 0xBF, 0x01, 0x02, 0, 0, 0, 0, 0, 0}, ""},
        MatchCase{"LowerCaseMakerCode", {0x5E, 0xBF, 0x12, 0x34, 0, 0, 0, 0, 0, 0}, "tolerant"},
        MatchCase{"OneDigitWithinDataDif", {0x5E, 0xBF, 0x12, 0x35, 0, 0, 0, 0, 0, 0}, "tolerant"},
        MatchCase{"TwoDigitsBeyondDataDif", {0x5E, 0xBF, 0x12, 0x46, 0, 0, 0, 0, 0, 0}, ""},
        // The all-"." maker (one byte) takes any payload; its data code is longer than the rest
        // and is compared only over the rest.
        MatchCase{"DataCodeLongerThanTheRest",
                  {0x99, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB},
                  "long"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchTest, MakerCodeNeedsAByteLeftAfterIt) {
    // Twenty digits are ten bytes: a ten-byte payload leaves nothing after the maker and misses,
    // while eleven bytes leave one byte for "..".
    LoadSettings("[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=" + std::string(20, '1') +
                 "\n[R0DATA00]\nDataDif=0\nDATA00=..\nDATA00S=@after\n");
    EXPECT_EQ(Match(Bytes(10, 0x11)), "");
    EXPECT_EQ(Match(Bytes(11, 0x11)), "after");
}

TEST_F(MatchTest, ToleranceCountsDigitsAndANegativeOneMatchesNothing) {
    // MDif and DataDif count differing hex digits; -2 loads, unlike -1, but a negative tolerance
    // rejects every code, even one made only of ".".
    LoadSettings(
        "[init]\nUseRC=0\n[R0]\nMDif=2\nMDATA00=0000\nMDATA01=....\n"
        "[R0DATA00]\nDataDif=0\nDATA00=..\nDATA00S=@near\n"
        "[R0DATA01]\nDataDif=-2\nDATA00=..\nDATA00S=@never\n");
    EXPECT_EQ(Match({0x00, 0x11, 0, 0, 0, 0, 0, 0, 0, 0}), "near");  // two digits differ
    EXPECT_EQ(Match({0x01, 0x11, 0, 0, 0, 0, 0, 0, 0, 0}), "");      // three: the all-"." maker
    WriteSettings(
        "[init]\nUseRC=0\n[R0]\nMDif=-2\nMDATA00=....\n"
        "[R0DATA00]\nDataDif=0\nDATA00=..\nDATA00S=@never\n");
    // Freed and zeroed by hand, since LoadSettings loads over whatever the tables hold.
    FreeCodeTables(tables);
    tables = CodeTables{};
    ASSERT_EQ(LoadCodeTables(tables), 1);
    EXPECT_EQ(Match(Bytes(10, 0x00)), "");
}

TEST_F(MatchTest, CommandLineIsReadAtEachMatch) {
    LoadSettings(
        "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40\n"
        "[R0DATA00]\nDataDif=0\nDATA00=01\nDATA00S=@before\n");
    EXPECT_EQ(Match(Bytes(10, 0x40)), "");  // 40 40: the data code 01 does not match
    Bytes frame{0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Match(frame), "before");
    // Changed codes need a new load; a changed command line does not.
    WriteSettings(
        "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=99\n"
        "[R0DATA00]\nDataDif=0\nDATA00=01\nDATA00S=@after\n");
    // The loaded tables still hold 40 and 01, yet the command comes from the rewritten DATA00S, so
    // the command line is read from the file at each match.
    EXPECT_EQ(Match(frame), "after");
}

TEST_F(MatchTest, CommandThatCannotStartShowsTheLaunchFailure) {
    LoadSettings(
        "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40\n"
        "[R0DATA00]\nDataDif=0\nDATA00=01\nDATA00S=\nDATA01=02\n"
        "DATA01S=/no/such/program\n");
    // An empty command line and a program that does not exist each show one launch-failure box and
    // start nothing, giving "" twice and two boxes.
    for (BYTE data : {0x01, 0x02}) {
        EXPECT_EQ(Match({0x40, data, 0, 0, 0, 0, 0, 0, 0, 0}), "");
    }
    ASSERT_EQ(boxes.Count(), 2u);
    for (const auto& box : boxes.Shown()) {
        EXPECT_EQ(box.text, kLaunchFailureMessage);
        EXPECT_FALSE(box.ownCaption);
        EXPECT_EQ(box.owner, nullptr);
        // Plain MB_OK with the default caption and no owner window.
        EXPECT_EQ(box.style, MB_OK);
    }
}

TEST_F(MatchTest, AProgramWhosePathHoldsBlanksStartsAsTheUtilityStoresIt) {
    // The utility's browse button stores the program between double quotes.
    std::string program = dir.File("my tools/start it");
    std::filesystem::create_directory(dir.File("my tools"));
    WriteFile(program, "#!/bin/sh\ntouch \"" + dir.File("started-") + "${1:-quoted}\"\n");
    ::chmod(program.c_str(), 0755);
    LoadSettings(
        "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40\n[R0DATA00]\nDataDif=0\n"
        "DATA00=01\nDATA00S=\"" +
        program + "\"\nDATA01=02\nDATA01S=" + program + " with-word\n");
    // Quoted, the path with blanks runs with no argument, so the script touches "started-quoted";
    // unquoted, the same path is still found and "with-word" reaches it as its first argument.
    EXPECT_EQ(Match({0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), "quoted");
    EXPECT_EQ(Match({0x40, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}), "with-word");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(MatchTest, ShellCharactersInTheCommandLineAreNotInterpreted) {
    // A shell would run "touch …/started-a" and then more; without one, touch gets one word.
    LoadSettings(
        "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40\n[R0DATA00]\nDataDif=0\nDATA00=01\n"
        "DATA00S=@a;b|c&d$HOME`id`>e\n");
    // Everything after "touch " arrives as one file name, so the tag equals the raw text.
    EXPECT_EQ(Match({0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), "a;b|c&d$HOME`id`>e");
}

}  // namespace
}  // namespace qvtest
