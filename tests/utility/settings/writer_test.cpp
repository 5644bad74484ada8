/*
 * Tests the settings writer and the checks it relies on. It covers the exact text of a written
 * file and its line order. Entries are visited by map key but named by their Index field, so a
 * repeated index overwrites earlier values in place. Other tests cover the two-character index
 * encoding, the code check, and the file name derived from the program path. The last group covers
 * failed saves: an unwritable folder, a file size limit, or an unreadable or read-only file must
 * leave the old file as it was and no other file beside it. The failing saves run through
 * qvtest::RunInChild, with the size limit set inside the function passed to it.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace {

using qvtest::ReadFile;
using qvtest::WriteFile;

class WriterTest : public SettingsFixture {};

TEST_F(WriterTest, WorkedExampleGivesTheLinesInTheirOrder) {
    TQuenvarData doc;
    doc.Port = 3;
    doc.TOmode = 1;
    doc.UseWindow = 1;
    doc.LastRCData = 0;
    doc.RCData[0].MDif = -1;
    auto& makers = doc.RCData[0].MakerMap;
    makers[0] = Maker(0, "40BF", "テレビ", "40B.", 2);
    makers[0].DataMap[0] = Data(0, "12ED", "電源", "", "\"/usr/bin/xdg-open\" a=b; c");
    makers[0].DataMap[1] = Data(1, "13EC", "音量", "1.ED");
    makers[1] = Maker(1, "");
    ASSERT_EQ(doc.WriteIniFile(nullptr), 1);
    // The whole file must match the golden text byte for byte.
    EXPECT_EQ(ReadFile(DefaultIni()), ReadFile(QV_GOLDEN_DIR "/worked_example.ini"));
}

TEST_F(WriterTest, NoDataSetsGiveTheInitSectionAlone) {
    TQuenvarData doc;
    // A LastRCData of -1 writes [init] alone, with a fresh document's zeros, and skips the entry
    // in set 0.
    doc.LastRCData = -1;
    doc.RCData[0].MakerMap[0] = Maker(0, "40BF");
    std::string file = dir.File("x.ini");
    ASSERT_EQ(doc.WriteIniFile(file.c_str()), 1);
    EXPECT_EQ(ReadFile(file), "[init]\nport=0\nUseRC=0\nTOmode=0\nRPmode=0\nUseWindow=0\n");
}

TEST_F(WriterTest, EntriesAreVisitedByKeyAndNamedByIndex) {
    TQuenvarData doc;
    doc.LastRCData = 0;
    // Keys 2 and 5 carry indexes 1 and 0, so MDATA01 comes first in the file. Each maker also gets
    // an [R0DATAxx] section holding its DataDif, even when it has no data.
    doc.RCData[0].MakerMap[2] = Maker(1, "AA");
    doc.RCData[0].MakerMap[5] = Maker(0, "BB");
    ASSERT_EQ(doc.WriteIniFile(nullptr), 1);
    EXPECT_EQ(ReadFile(DefaultIni()),
              "[init]\nport=0\nUseRC=0\nTOmode=0\nRPmode=0\nUseWindow=0\n"
              "[R0]\nMDif=0\nMDATA01L=\nMDATA01=AA\nMDATA01O=\nMDATA00L=\nMDATA00=BB\nMDATA00O=\n"
              "[R0DATA01]\nDataDif=0\n[R0DATA00]\nDataDif=0\n");
}

TEST_F(WriterTest, RepeatedIndexesGiveTheFileOfTheSequenceOfWrites) {
    TQuenvarData doc;
    doc.LastRCData = 0;
    doc.RCData[0].MakerMap[0] = Maker(0, "AA", "first");
    // Both entries carry index 0, so the file keeps one MDATA00 group with the second entry's
    // values and a single [R0DATA00].
    doc.RCData[0].MakerMap[1] = Maker(0, "BB", "second");
    ASSERT_EQ(doc.WriteIniFile(nullptr), 1);
    // The second entry's writes replace the first's values in place.
    EXPECT_EQ(ReadFile(DefaultIni()),
              "[init]\nport=0\nUseRC=0\nTOmode=0\nRPmode=0\nUseWindow=0\n"
              "[R0]\nMDif=0\nMDATA00L=second\nMDATA00=BB\nMDATA00O=\n[R0DATA00]\nDataDif=0\n");
}

TEST_F(WriterTest, AMakerIndexRepeatedAfterAnotherGivesTheFileOfTheSequenceOfWrites) {
    TQuenvarData doc;
    doc.LastRCData = 0;
    auto& makers = doc.RCData[0].MakerMap;
    makers[0] = Maker(0, "AA");
    makers[0].DataMap[0] = Data(0, "10", "a0");
    makers[1] = Maker(1, "BB");
    makers[1].DataMap[0] = Data(0, "20", "b0");
    // Maker CC reuses index 0. Its values replace AA's lines where they stand, so CC takes the
    // first place. Its data at index 1 comes before its data at index 0, yet DATA00 stays first
    // because AA already wrote those keys. Maker lines run label, code, original; data lines run
    // label, original, code, shell.
    makers[2] = Maker(0, "CC", "", "", 3);
    makers[2].DataMap[1] = Data(1, "31", "c1");
    makers[2].DataMap[5] = Data(0, "30", "c0");
    ASSERT_EQ(doc.WriteIniFile(nullptr), 1);
    EXPECT_EQ(ReadFile(DefaultIni()),
              "[init]\nport=0\nUseRC=0\nTOmode=0\nRPmode=0\nUseWindow=0\n"
              "[R0]\nMDif=0\nMDATA00L=\nMDATA00=CC\nMDATA00O=\nMDATA01L=\nMDATA01=BB\nMDATA01O=\n"
              "[R0DATA00]\nDataDif=3\nDATA00L=c0\nDATA00O=\nDATA00=30\nDATA00S=\n"
              "DATA01L=c1\nDATA01O=\nDATA01=31\nDATA01S=\n"
              "[R0DATA01]\nDataDif=0\nDATA00L=b0\nDATA00O=\nDATA00=20\nDATA00S=\n");
}

TEST_F(WriterTest, EntryIndexesAndSetDigits) {
    TQuenvarData doc;
    struct Case {
        int value;
        const char* index;
    } cases[] = {{0, "00"},   {9, "09"},   {10, "0;"},  {11, "0<"},  {12, "0="},  {15, "0@"},
                 {16, "10"},  {26, "1;"},  {160, ";0"}, {171, ";<"}, {204, "=="}, {255, "@@"},
                 {256, "A0"}};
    // Each value is written as a high and a low digit of base 16. Digits above 9 use the
    // characters the table lists: for example, 171 = 10*16 + 11 gives ";<", and 256 carries into
    // "A0".
    for (const auto& c : cases) {
        // The third byte is set beforehand to show that EncodeIndex writes exactly two characters
        // and no terminator.
        char place[3] = {'#', '#', '#'};
        doc.EncodeIndex(c.value, place);
        EXPECT_EQ(std::string(place, 2), c.index) << c.value;
        EXPECT_EQ(place[2], '#') << "no terminator";
    }

    // Sets are named by a single hex digit, so set 15 is [RF] and there is never an [R10].
    doc.LastRCData = 15;
    ASSERT_EQ(doc.WriteIniFile(nullptr), 1);
    std::string file = ReadFile(DefaultIni());
    for (const char* section : {"[R0]", "[R9]", "[RA]", "[RF]"})
        EXPECT_NE(file.find(section), std::string::npos) << section;
    EXPECT_EQ(file.find("[R10]"), std::string::npos);
}

TEST_F(WriterTest, IsValidCode) {
    TQuenvarData doc;
    struct Case {
        const char* code;
        int valid;
    } cases[] = {{"", 1},        {"0a.F", 1},          {"0123456789abcdefABCDEF.", 1},
                 {"0G", 0},      {"40 BF", 0},         {"40\tBF", 0},
                 {"4０", 0},     {"\xe3\x81\x82", 0},  {"-1", 0}};
    // Only hex digits and "." pass, and the empty code passes too. A space, a tab, a full-width
    // digit, any other multibyte character, or "-" fails.
    for (const auto& c : cases) EXPECT_EQ(doc.IsValidCode(c.code), c.valid) << c.code;
}

// The default name replaces the last nine characters of the program path ("Zolmi.EXE" is nine)
// with "Quenvar.ini".
TEST_F(WriterTest, IniFileNameReplacesTheLastNineCharacters) {
    TQuenvarData doc;
    char name[260];
    struct Case {
        std::string program;
        std::string expected;  // empty: no name
    } cases[] = {
        {"/opt/q/Zolmi.EXE", "/opt/q/Quenvar.ini"},
        {"/opt/q/Zolmi2.EXE", "/opt/q/ZQuenvar.ini"},  // ten characters leave the first
        {"/a/b", ""},                                  // shorter than nine characters
        {"/" + std::string(247, 'x') + "/Zolmi.EXE", ""},  // 258: no room for two more
        {"/" + std::string(246, 'x') + "/Zolmi.EXE",
         "/" + std::string(246, 'x') + "/Quenvar.ini"},
    };
    for (const auto& c : cases) {
        win32::OverrideModuleFileName(c.program);
        int ok = doc.GetIniFileName(name);
        EXPECT_EQ(ok, c.expected.empty() ? 0 : 1) << c.program;
        if (ok) {
            EXPECT_EQ(std::string(name), c.expected);
        }
    }
}

TEST_F(WriterTest, WithoutADefaultPathNothingIsWritten) {
    // "/a/b" is shorter than nine characters, so there is no default name, and both the read and
    // the write with a null path give 0.
    win32::OverrideModuleFileName("/a/b");
    TQuenvarData doc;
    EXPECT_EQ(doc.WriteIniFile(nullptr), 0);
    EXPECT_EQ(doc.ReadIniFile(nullptr), 0);
}

class FailedSaveTest : public SettingsFixture {
protected:
    void SetUp() override {
        ::chmod(dir.path().c_str(), 0755);
        folder = dir.File("settings");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        file = folder + "/Quenvar.ini";
        WriteFile(file, old);
        ::chmod(file.c_str(), 0644);
        // Four sets of 40 makers, each with 40 data entries, make a file well past the 4096-byte
        // limit used below.
        big.LastRCData = 3;
        for (int h = 0; h <= 3; ++h) {
            for (int j = 0; j < 40; ++j) {
                big.RCData[h].MakerMap[j] = Maker(j, "40BF", "a maker label");
                for (int i = 0; i < 40; ++i)
                    big.RCData[h].MakerMap[j].DataMap[i] =
                        Data(i, "12ED", "label", "", "/usr/bin/true");
            }
        }
    }
    // CRLF line ends and a comment line that the writer would not produce, so any rewrite of the
    // file would be detected.
    const std::string old = "[init]\r\nport=4\r\n; the user's own settings\r\n";
    std::string folder, file;
    TQuenvarData big;
};

TEST_F(FailedSaveTest, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    // A read-only folder must make the write fail with 0 and leave the old text in place.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    int result = qvtest::RunInChild([&] { return big.WriteIniFile(file.c_str()); }, true);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(file), old);
}

TEST_F(FailedSaveTest, AWriteFailingHalfWayKeepsTheOldFile) {
    int result = qvtest::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};  // the new file cannot grow past this
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return big.WriteIniFile(file.c_str());
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(file), old);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file();
    // Besides the kept old file, no partly written file is left in the folder.
    EXPECT_EQ(files, 1);
}

// Tried as a normal user would: his own settings file, read-only or unreadable, in a folder he
// may write. The save fails, so the main window says so, and the file stays as it was.
TEST_F(FailedSaveTest, AFileItsUserMayNotWriteOrReadIsKept) {
    // The folder itself is writable, so the only cause of each failure is the file's mode.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // The modes are read-only, no access at all, and write-only. For each one, both saves (the big
    // document and the document read from the file) must fail, so their sum is 0.
    for (mode_t mode : {0444, 0000, 0200}) {
        SCOPED_TRACE(mode);
        // When the tests run as root, the file is handed to another owner first.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        int result = qvtest::RunInChild(
            [&] {
                TQuenvarData read;
                read.ReadIniFile(file.c_str());
                return big.WriteIniFile(file.c_str()) + read.WriteIniFile(file.c_str());
            },
            true);
        EXPECT_EQ(result, 0);
        // The mode is restored so that the test itself can read the file back.
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        EXPECT_EQ(ReadFile(file), old);
    }
}

TEST_F(FailedSaveTest, ASaveKilledHalfWayLeavesNothingBehind) {
    // SIGXFSZ keeps its default here, so the size limit ends the child and RunInChild gives -1.
    int result = qvtest::RunInChild([&] {
        rlimit limit{4096, 4096};  // the system ends the process at this size
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return big.WriteIniFile(file.c_str());
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ReadFile(file), old);
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Only the old file is in the folder: the killed save left no other file behind.
    EXPECT_EQ(names, std::vector<std::string>{"Quenvar.ini"});
}

}  // namespace
