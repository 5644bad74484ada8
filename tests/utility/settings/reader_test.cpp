/*
 * Tests how the settings document reads the file. Values in [init] are taken or left according to
 * their range. Sets are counted from [R0] up to at most sixteen. Maker and data codes are
 * upper-cased, cut to an even length, or end their list. Message boxes report odd and bad codes,
 * at most one per kind. Most tests write the text as the default file in the fixture's folder,
 * read it into a fresh or prepared document, and then check the fields and the boxes that were
 * shown. The last test writes a document and reads it back.
 */
#include <string>

#include "settings_fixture.h"

namespace {

using qvtest::WriteFile;

// These four texts are the only boxes the reader is expected to show: two report an odd-length
// code and two report a forbidden character. Each is shown once per read, however many codes it
// applies to.
const char kOddMaker[] = "MakerCodeの長さが2の倍数ではなかったので切り詰めました";
const char kOddData[] = "DataCodeの長さが2の倍数ではなかったので切り詰めました";
const char kBadMaker[] =
    "MakerCodeに 0～9,a～f,A～F, . 以外の使用が認められていない文字が使用されました";
const char kBadData[] =
    "DataCodeに 0～9,a～f,A～F, . 以外の使用が認められていない文字が使用されました";

class ReaderTest : public SettingsFixture {
protected:
    // Reads the text as the default file into doc.
    int Read(const std::string& text) {
        WriteFile(DefaultIni(), text);
        // A null path makes the document use its default file name, which is derived from the
        // program file name that the fixture sets.
        return doc.ReadIniFile(nullptr);
    }
    std::vector<std::string> Codes(int set) const {
        std::vector<std::string> codes;
        // MakerMap is ordered by key, so the codes come out in entry order.
        for (const auto& [key, m] : doc.RCData[set].MakerMap) codes.push_back(m.Code);
        return codes;
    }
    TQuenvarData doc;
};

TEST_F(ReaderTest, AMissingFileGivesTheEmptyDocument) {
    // Values that differ from a fresh document, set before reading, show which fields the failed
    // read resets and which it leaves alone.
    doc.Port = 5;
    doc.TOmode = doc.RPmode = 1;
    doc.UseWindow = 0;
    doc.UseRC = 3;
    doc.LastRCData = 2;
    doc.RCData[1].MakerMap[0] = Maker(0, "40");
    doc.RCData[5].MakerMap[0] = Maker(0, "41");
    doc.RCData[0].MDif = 4;
    // A missing file still gives 1. The document is reset to its empty form, but Port is left as
    // it was.
    EXPECT_EQ(doc.ReadIniFile(dir.File("none.ini").c_str()), 1);
    EXPECT_EQ(doc.Port, 5);
    EXPECT_EQ(doc.TOmode, 0);
    EXPECT_EQ(doc.RPmode, 0);
    EXPECT_EQ(doc.UseWindow, 1);
    EXPECT_EQ(doc.RCData[0].MDif, 0);
    EXPECT_EQ(doc.LastRCData, -1);
    EXPECT_EQ(doc.UseRC, 0);
    EXPECT_TRUE(doc.RCData[1].MakerMap.empty());  // within the old LastRCData: emptied
    EXPECT_EQ(doc.RCData[5].MakerMap.size(), 1u);  // above it: as before
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ReaderTest, InitValuesTakenOrLeft) {
    // A case is one [init] line, the field it sets (as a member pointer), the field's value before
    // the read, and its expected value after.
    struct Case {
        const char* line;
        int TQuenvarData::*field;
        int before;
        int after;
    } cases[] = {
        {"port=3", &TQuenvarData::Port, 7, 2},
        {"port=0", &TQuenvarData::Port, 7, -1},
        {"port=10", &TQuenvarData::Port, 7, 7},
        {"port=-1", &TQuenvarData::Port, 7, 7},
        {"port=-5", &TQuenvarData::Port, 7, -6},
        {"TOmode=2", &TQuenvarData::TOmode, 1, 1},
        {"TOmode=-3", &TQuenvarData::TOmode, 1, -3},
        {"TOmode=-1", &TQuenvarData::TOmode, 1, 1},
        {"RPmode=1", &TQuenvarData::RPmode, 0, 1},
        {"RPmode=5", &TQuenvarData::RPmode, 0, 0},
        {"UseWindow=0", &TQuenvarData::UseWindow, 1, 0},
        {"UseWindow=2", &TQuenvarData::UseWindow, 0, 0},
        {"UseRC=99", &TQuenvarData::UseRC, 0, 99},
        {"UseRC=-7", &TQuenvarData::UseRC, 0, -7},
    };
    // Worked values: "port=3" stores 2, one less than written. "port=0" stores -1. "port=10" and
    // "port=-1" leave the 7 in place. "port=-5" stores -6. The other fields take or leave their
    // values exactly as the table lists.
    for (const auto& c : cases) {
        // A fresh document for each case means the preset value is the only one that differs from
        // the defaults.
        doc = TQuenvarData();
        doc.*c.field = c.before;
        Read(std::string("[init]\n") + c.line + "\n");
        EXPECT_EQ(doc.*c.field, c.after) << c.line;
    }
}

TEST_F(ReaderTest, MDifAndDataDif) {
    // In set 0, MDif=-1 is read as 0, while DataDif=-1 is kept as -1.
    Read("[R0]\nMDif=-1\nMDATA00=40\n[R0DATA00]\nDataDif=-1\nDATA00=12\n"
         "[R1]\nMDif=3\nMDATA00=41\n");
    EXPECT_EQ(doc.RCData[0].MDif, 0);
    EXPECT_EQ(doc.RCData[0].MakerMap.at(0).DataDif, -1);
    EXPECT_EQ(doc.RCData[1].MDif, 3);
    EXPECT_EQ(doc.RCData[1].MakerMap.at(0).DataDif, 0);  // no "DataDif": 0
    EXPECT_EQ(doc.LastRCData, 1);
}

TEST_F(ReaderTest, CodesAreUpperCasedCutOrEndTheList) {
    // Traced: "40bf" becomes "40BF". "40B" is odd, so it is cut to "40". The empty "" is kept.
    // "40G1" holds a forbidden character, so the list ends there and "50" is never read.
    Read("[R0]\nMDif=0\nMDATA00=40bf\nMDATA01=40B\nMDATA02=\nMDATA03=40G1\nMDATA04=50\n");
    EXPECT_EQ(Codes(0), (std::vector<std::string>{"40BF", "40", ""}));
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kOddMaker, kBadMaker}));
}

TEST_F(ReaderTest, ACodeEndsAtANulByte) {
    Read(
        std::string("[R0]\nMDif=0\nMDATA00=ABC\0\nMDATA01=40\0BF\n"
                    "[R0DATA00]\nDATA00=12\0"
                    "3\n",
                    62));
    // "ABC" stops at its nul byte and is cut from three characters to two, which raises the
    // odd-length box. "40" stops before "BF".
    EXPECT_EQ(Codes(0), (std::vector<std::string>{"AB", "40"}));
    EXPECT_EQ(doc.RCData[0].MakerMap.at(0).DataMap.at(0).Code, "12");
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kOddMaker}));
}

TEST_F(ReaderTest, AbsentMarkAndGapsEndTheList) {
    // MDATA02 is missing, so MDATA03 is never reached. Set 1's only code begins with a byte that
    // leaves it with no makers, yet the set is still counted.
    Read("[R0]\nMDif=0\nMDATA00=40\nMDATA01=41\nMDATA03=43\n[R1]\nMDif=0\nMDATA00=\x13" "40\n");
    EXPECT_EQ(Codes(0), (std::vector<std::string>{"40", "41"}));
    EXPECT_TRUE(doc.RCData[1].MakerMap.empty());
    EXPECT_EQ(doc.LastRCData, 1);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ReaderTest, EntriesCarryAllTheirTexts) {
    Read("[R0]\nMDif=1\nMDATA00L=テレビ\nMDATA00=40bf\nMDATA00O=40b.\n"
         "[R0DATA00]\nDataDif=2\nDATA00L=電源\nDATA00O=12e.\nDATA00=12ed\n"
         "DATA00S=\"/usr/bin/xdg-open\" a=b\nDATA01=13EC\n");
    const auto& m = doc.RCData[0].MakerMap.at(0);
    EXPECT_EQ(m.Index, 0);
    EXPECT_EQ(m.Label, "テレビ");
    // The original code is stored as written, including "." and lower case.
    EXPECT_EQ(m.OriginalCode, "40b.");  // not tested nor changed
    EXPECT_EQ(m.DataDif, 2);
    ASSERT_EQ(m.DataMap.size(), 2u);
    const auto& d = m.DataMap.at(0);
    EXPECT_EQ(d.Code, "12ED");
    EXPECT_EQ(d.Label, "電源");
    EXPECT_EQ(d.OriginalCode, "12e.");
    EXPECT_EQ(d.Shell, "\"/usr/bin/xdg-open\" a=b");  // not quoted as a whole: kept
    EXPECT_EQ(m.DataMap.at(1).Index, 1);
    EXPECT_EQ(m.DataMap.at(1).Shell, "");
}

TEST_F(ReaderTest, AtMost259CharactersOfAValueAreRead) {
    std::string code(300, 'A');
    std::string label(300, 'x');
    Read("[R0]\nMDif=0\nMDATA00=" + code + "\nMDATA00L=" + label + "\n");
    const auto& m = doc.RCData[0].MakerMap.at(0);
    // 259 characters are read. The code is then odd, so it is cut to 258 and reported. The label
    // keeps all 259.
    EXPECT_EQ(m.Code, std::string(258, 'A'));
    EXPECT_EQ(m.Label, std::string(259, 'x'));
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kOddMaker}));
}

TEST_F(ReaderTest, AnInvalidDataCodeEndsOnlyItsMakersList) {
    // Maker 0's list ends at "1x" and maker 1's at "2z", each after one entry. The two bad data
    // codes still raise a single box.
    Read("[R0]\nMDif=0\nMDATA00=40\nMDATA01=41\n"
         "[R0DATA00]\nDATA00=10\nDATA01=1x\nDATA02=12\n"
         "[R0DATA01]\nDATA00=20\nDATA01=2z\n");
    ASSERT_EQ(doc.RCData[0].MakerMap.size(), 2u);
    EXPECT_EQ(doc.RCData[0].MakerMap.at(0).DataMap.size(), 1u);
    EXPECT_EQ(doc.RCData[0].MakerMap.at(1).DataMap.size(), 1u);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kBadData}));
}

TEST_F(ReaderTest, OneTaskModalBoxPerKindInTheirOrder) {
    // Traced: "401" and "411" are odd makers, "4Z" is a bad maker, "1" and "123" are odd data
    // codes, and "1x" is a bad data code. No reading order meets them as odd maker, odd data, bad
    // maker, bad data, so the boxes follow a fixed order by kind.
    Read("[R0]\nMDif=0\nMDATA00=401\nMDATA01=411\nMDATA02=4Z\n"
         "[R0DATA00]\nDATA00=1\nDATA01=1x\n[R0DATA01]\nDATA00=123\n");
    auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 4u);
    const char* expected[] = {kOddMaker, kOddData, kBadMaker, kBadData};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shown[i].text, expected[i]);
        EXPECT_FALSE(shown[i].ownCaption);
        EXPECT_EQ(shown[i].owner, nullptr);
        // Every box is task-modal with an OK button, has no owner, and uses the default caption.
        EXPECT_EQ(shown[i].style, MB_TASKMODAL | MB_OK);
    }
}

TEST_F(ReaderTest, SeveralOddMakerCodesAndOneBadDataCodeGiveTwoBoxes) {
    // Three odd maker codes raise one box. Maker 2's code is cut to "42", and its data section's
    // "..#" raises the bad-data box.
    Read("[R0]\nMDif=0\nMDATA00=401\nMDATA01=411\nMDATA02=421\n[R0DATA02]\nDATA00=..#\n");
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kOddMaker, kBadData}));
}

TEST_F(ReaderTest, SetsAreCountedUntilTheMissingMDifRuleStops) {
    struct Case {
        const char* name;
        std::string file;
        int last;
    } cases[] = {
        {"no MDif in set 0, set 1 empty with MDif",
         "[R0]\nMDATA00=40\n[R1]\nMDif=5\n[R2]\nMDif=1\nMDATA00=42\n", 0},
        {"set 0 empty with MDif, set 1 with MDif, no set 2", "[R0]\nMDif=0\n[R1]\nMDif=0\n", 1},
        {"every set has MDif", "[R0]\nMDif=0\n[R1]\nMDif=0\nMDATA00=41\n[R3]\nMDif=0\n", 1},
    };
    // Case 1 stops counting at set 0 even though set 1 has an MDif. Case 2 counts two sets that
    // have no codes. Case 3 stops at set 1 because there is no [R2], so [R3] is not counted.
    for (const auto& c : cases) {
        doc = TQuenvarData();
        Read(c.file);
        EXPECT_EQ(doc.LastRCData, c.last) << c.name;
    }
    // The first case: set 1 keeps its stored MDif, and set 2 is never read.
    doc = TQuenvarData();
    // The first case is read again into a fresh document to check what it left in sets 1 and 2.
    Read(cases[0].file);
    EXPECT_EQ(doc.RCData[1].MDif, 5);
    EXPECT_EQ(doc.RCData[2].MDif, 0);
    EXPECT_TRUE(doc.RCData[2].MakerMap.empty());
}

TEST_F(ReaderTest, SixteenSetsAndNoSeventeenth) {
    std::string file;
    // Seventeen sections are written, R0 through RF and then RG, each with one maker.
    for (char h : std::string("0123456789ABCDEFG"))
        file += std::string("[R") + h + "]\nMDif=1\nMDATA00=4" + "0\n";
    Read(file);
    EXPECT_EQ(doc.LastRCData, 15);
    // Index 16 exists in RCData but stays as a fresh document has it.
    EXPECT_TRUE(doc.RCData[16].MakerMap.empty());
    EXPECT_EQ(doc.RCData[16].MDif, 0);
}

TEST_F(ReaderTest, AWrittenDocumentReadsBackTheSame) {
    TQuenvarData written;
    // The file stores this 4, and reading takes one less, so 3 comes back.
    written.Port = 4;  // the COM number
    written.UseRC = 2;
    written.TOmode = 1;
    written.RPmode = 1;
    written.UseWindow = 1;
    written.LastRCData = 2;
    for (int h = 0; h <= 2; ++h) {
        written.RCData[h].MDif = h;
        // Set 1 holds 256 makers and set 2's maker 1 holds 256 data codes, which reach index 255,
        // the largest two-character index.
        int makers = h == 1 ? 256 : 3;
        for (int j = 0; j < makers; ++j) {
            auto& m = written.RCData[h].MakerMap[j] =
                Maker(j, j % 2 ? "40bf" : "4.B0", "メーカー" + std::to_string(j), "ori=" + std::to_string(j), j % 4);
            int datas = (h == 2 && j == 1) ? 256 : j % 3;
            for (int i = 0; i < datas; ++i)
                m.DataMap[i] = Data(i, "1a2b3c", "L;" + std::to_string(i), "",
                                    "\"/usr/bin/a b\" --x=" + std::to_string(i));
        }
    }
    ASSERT_EQ(written.WriteIniFile(nullptr), 1);
    ASSERT_EQ(doc.ReadIniFile(nullptr), 1);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(doc.Port, 3);
    EXPECT_EQ(doc.UseRC, 2);
    EXPECT_EQ(doc.TOmode, 1);
    EXPECT_EQ(doc.RPmode, 1);
    EXPECT_EQ(doc.UseWindow, 1);
    ASSERT_EQ(doc.LastRCData, 2);
    for (int h = 0; h <= 2; ++h) {
        const auto& a = written.RCData[h];
        const auto& b = doc.RCData[h];
        EXPECT_EQ(b.MDif, a.MDif);
        ASSERT_EQ(b.MakerMap.size(), a.MakerMap.size());
        for (const auto& [key, m] : a.MakerMap) {
            const auto& r = b.MakerMap.at(key);
            EXPECT_EQ(r.Index, key);
            EXPECT_EQ(r.Label, m.Label);
            // Reading upper-cases the codes: "40bf" comes back as "40BF", and "4.B0" comes back
            // unchanged.
            EXPECT_EQ(r.Code, m.Code == "40bf" ? "40BF" : "4.B0");
            EXPECT_EQ(r.OriginalCode, m.OriginalCode);
            EXPECT_EQ(r.DataDif, m.DataDif);
            ASSERT_EQ(r.DataMap.size(), m.DataMap.size()) << h << "/" << key;
            for (const auto& [dkey, d] : m.DataMap) {
                const auto& rd = r.DataMap.at(dkey);
                EXPECT_EQ(rd.Index, dkey);
                EXPECT_EQ(rd.Code, "1A2B3C");
                EXPECT_EQ(rd.Label, d.Label);
                // The profile functions drop quotes around a whole value only.
                EXPECT_EQ(rd.Shell, d.Shell);
            }
        }
    }
}

}  // namespace
