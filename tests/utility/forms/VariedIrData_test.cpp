// The table holder on tables of both kinds: adding never overwrites, storing writes the fields
// and keeps what is not its own, erasing keeps Index without gaps, and the backup is a deep
// copy of the whole table.
#include <gtest/gtest.h>

#include "utility/forms/VariedIrData.h"

namespace {

// Code and OriginalCode start out equal.
TRCDataCodeMap Data(int index, const char* label, const char* code, const char* shell) {
    TRCDataCodeMap d;
    d.Index = index;
    d.Label = label;
    d.Code = d.OriginalCode = code;
    d.Shell = shell;
    return d;
}

// Keys 0 to 3 labelled "a" to "d", with codes "10" to "13".
TDataTable FourEntries(const int (&index)[4], const char* const (&shells)[4]) {
    // Keys run 0 to 3, but Index comes from the argument, so keys and Index can be in different
    // orders.
    TDataTable table;
    for (int k = 0; k < 4; ++k) {
        const std::string label(1, static_cast<char>('a' + k)), code = "1" + std::to_string(k);
        table[k] = Data(index[k], label.c_str(), code.c_str(), shells[k]);
    }
    return table;
}

// Every maker is labelled "maker", and its data table is moved in.
TRCMakerCodeMap Maker(int index, const char* code, int dataDif, TDataTable datas) {
    TRCMakerCodeMap m;
    m.Index = index;
    m.Label = "maker";
    m.Code = m.OriginalCode = code;
    m.DataDif = dataDif;
    m.DataMap = std::move(datas);
    return m;
}

// Compares the five fields these tests set.
bool SameData(const TRCDataCodeMap& a, const TRCDataCodeMap& b) {
    return a.Index == b.Index && a.Label == b.Label && a.Code == b.Code &&
           a.OriginalCode == b.OriginalCode && a.Shell == b.Shell;
}

// The tables are ordered maps, so after the size check a pairwise walk compares entries key by
// key.
bool SameTable(const TDataTable& a, const TDataTable& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& x, auto& y) {
               return x.first == y.first && SameData(x.second, y.second);
           });
}

// Also compares each maker's DataDif and its nested data table.
bool SameTable(const TMakerTable& a, const TMakerTable& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& x, auto& y) {
               const TRCMakerCodeMap &m = x.second, &n = y.second;
               return x.first == y.first && m.Index == n.Index && m.Label == n.Label &&
                      m.Code == n.Code && m.OriginalCode == n.OriginalCode &&
                      m.DataDif == n.DataDif && SameTable(m.DataMap, n.DataMap);
           });
}

TEST(VariedIrDataTest, UnboundAtFirst) {
    TVariedIrData v;
    // Before Bind there is no bound table and both backups are empty.
    EXPECT_EQ(v.IsDataTable, 0);
    EXPECT_EQ(v.BoundTable, nullptr);
    EXPECT_TRUE(v.DataBackup.empty());
    EXPECT_TRUE(v.MakerBackup.empty());
}

TEST(VariedIrDataTest, AddingUnderAKeyInUseChangesNothing) {
    TDataTable datas{{5, Data(2, "power", "1F", "\"/bin/run\" --on")}};
    TVariedIrData v;
    v.Bind(&datas);
    const TDataTable before = datas;
    // Key 5 is already in use, so AddEntry leaves its entry untouched; the same holds for maker
    // key 1 below.
    v.AddEntry(5, 0, "other", "22", "33");
    EXPECT_TRUE(SameTable(datas, before));

    TMakerTable makers{{1, Maker(0, "A0", 7, {{0, Data(0, "x", "10", "cmd")}})}};
    const TMakerTable makersBefore = makers;
    v.Bind(&makers);
    v.AddEntry(1, 3, "other", "22", "33");
    EXPECT_TRUE(SameTable(makers, makersBefore));
}

TEST(VariedIrDataTest, AddingANewKeyGivesAnEntryWithNothingButItsTexts) {
    TDataTable datas{{0, Data(0, "a", "10", "cmd")}};
    TVariedIrData v;
    v.Bind(&datas);
    // The new entry gets the given Index, Label, Code and OriginalCode, and an empty Shell.
    v.AddEntry(9, 1, "new", "2F", "2E");
    ASSERT_EQ(datas.size(), 2u);
    const TRCDataCodeMap& d = datas.at(9);
    EXPECT_EQ((std::vector<std::string>{std::to_string(d.Index), d.Label, d.Code, d.OriginalCode,
                                        d.Shell}),
              (std::vector<std::string>{"1", "new", "2F", "2E", ""}));

    TMakerTable makers;
    v.Bind(&makers);
    v.AddEntry(0, 0, "", "00", "00");
    ASSERT_EQ(makers.size(), 1u);
    // A new maker entry starts with DataDif 0 and no data codes.
    EXPECT_EQ(makers.at(0).DataDif, 0);
    EXPECT_TRUE(makers.at(0).DataMap.empty());
    EXPECT_EQ(makers.at(0).Code, "00");
}

TEST(VariedIrDataTest, StoringADataEntryEmptiesItsShell) {
    TDataTable datas{{3, Data(0, "a", "10", "\"/bin/run\" x")}};
    TVariedIrData v;
    v.Bind(&datas);
    // StoreEntry overwrites Index, Label, Code and OriginalCode on the data entry and empties its
    // Shell.
    v.StoreEntry(3, 4, "b", "11", "12");
    TRCDataCodeMap stored = Data(4, "b", "11", "");
    stored.OriginalCode = "12";
    EXPECT_TRUE(SameData(datas.at(3), stored));
}

TEST(VariedIrDataTest, StoringAMakerEntryKeepsItsDataDifAndDataTable) {
    TDataTable datas{{0, Data(0, "x", "10", "a")}, {1, Data(1, "y", "11", "b")}};
    TMakerTable makers{{2, Maker(0, "A0", 3, datas)}};
    TVariedIrData v;
    v.Bind(&makers);
    v.StoreEntry(2, 1, "renamed", "B0", "B1");
    const TRCMakerCodeMap& m = makers.at(2);
    EXPECT_EQ((std::vector<std::string>{std::to_string(m.Index), m.Label, m.Code, m.OriginalCode}),
              (std::vector<std::string>{"1", "renamed", "B0", "B1"}));
    // On a maker entry the stored texts change, but DataDif and DataMap stay the same.
    EXPECT_EQ(m.DataDif, 3);
    EXPECT_TRUE(SameTable(m.DataMap, datas));
}

TEST(VariedIrDataTest, StoringAMissingKeyAddsTheEntry) {
    TMakerTable makers{{0, Maker(0, "A0", 3, {{0, Data(0, "x", "10", "a")}})}};
    TVariedIrData v;
    v.Bind(&makers);
    // An absent key is added as a new entry, with DataDif 0 and no data codes.
    v.StoreEntry(7, 1, "n", "C0", "C0");
    ASSERT_EQ(makers.size(), 2u);
    EXPECT_EQ(makers.at(7).Index, 1);
    EXPECT_EQ(makers.at(7).Code, "C0");
    EXPECT_EQ(makers.at(7).DataDif, 0);
    EXPECT_TRUE(makers.at(7).DataMap.empty());
}

TEST(VariedIrDataTest, ACommitsWalkStoresRowsInAnyKeyOrder) {
    TDataTable datas = FourEntries({0, 1, 2, 3}, {"x", "y", "z", "w"});
    TVariedIrData v;
    v.Bind(&datas);
    // Row r stores Index r, label "row r", code "2r", original "O" and its shell. For example, row
    // 2 has key 0, so key 0 becomes "0:2:row 2|22|O|s0". Key 9 is absent, so it is added.
    v.BeginStore();
    // Rows moved about, and a key the table does not hold.
    const int keys[] = {2, 3, 0, 9, 1};
    const char* shells[] = {"s2", "", "s0", "s9", "s1"};
    for (int r = 0; r < 5; ++r)
        v.StoreNext(keys[r], r, "row " + std::to_string(r), "2" + std::to_string(r), "O",
                    shells[r]);
    std::vector<std::string> stored;
    for (auto& [k, d] : datas)
        stored.push_back(std::to_string(k) + ":" + std::to_string(d.Index) + ":" + d.Label + "|" +
                         d.Code + "|" + d.OriginalCode + "|" + d.Shell);
    EXPECT_EQ(stored, (std::vector<std::string>{"0:2:row 2|22|O|s0", "1:4:row 4|24|O|s1",
                                                "2:0:row 0|20|O|s2", "3:1:row 1|21|O|",
                                                "9:3:row 3|23|O|s9"}));

    TMakerTable makers{{0, Maker(0, "A0", 3, {{0, Data(0, "x", "10", "a")}})},
                       {1, Maker(1, "A1", 4, {})}};
    v.Bind(&makers);
    v.BeginStore();
    // On makers the shell argument is not stored, and DataDif and DataMap survive the store.
    v.StoreNext(1, 0, "first", "B1", "A1", "ignored");
    v.StoreNext(0, 1, "second", "B0", "A0", "ignored");
    EXPECT_EQ(makers.at(1).Index, 0);
    EXPECT_EQ(makers.at(0).Label, "second");
    EXPECT_EQ(makers.at(0).DataDif, 3);
    EXPECT_EQ(makers.at(0).DataMap.size(), 1u);
}

TEST(VariedIrDataTest, ErasingAnEntryLeavesNoGapInIndex) {
    // Keys and Index in different orders, as after row moves.
    TDataTable datas = FourEntries({3, 0, 2, 1}, {"", "", "", ""});
    TVariedIrData v;
    v.Bind(&datas);
    // Key 3 has Index 1. Indices above 1 move down, so {3, 0, 2} for keys 0 to 2 becomes {2, 0,
    // 1}.
    v.EraseEntry(3);
    std::vector<int> index;
    for (auto& [k, d] : datas) index.push_back(d.Index);
    EXPECT_EQ(index, (std::vector<int>{2, 0, 1}));
    // Erasing an absent key changes nothing.
    v.EraseEntry(42);
    EXPECT_EQ(datas.size(), 3u);
}

TEST(VariedIrDataTest, ABackupOfAnEmptyTableRestoresItEmpty) {
    TDataTable datas;
    TVariedIrData v;
    v.Bind(&datas);
    v.TakeBackup();
    v.AddEntry(0, 0, "", "00", "00");
    v.AddEntry(1, 1, "", "00", "00");
    // The restore removes the entries added after the backup, so it replaces the table rather than
    // only copying back the keys the backup holds.
    v.RestoreBackup();
    EXPECT_TRUE(datas.empty());
}

TEST(VariedIrDataTest, AMakerRestoreBringsBackEveryDataTableAndDataDif) {
    TMakerTable makers{{0, Maker(0, "A0", 2, {{0, Data(0, "x", "10", "a")}})},
                       {1, Maker(1, "A1", 5, {{0, Data(0, "y", "20", "b")}})}};
    const TMakerTable taken = makers;
    TVariedIrData v;
    v.Bind(&makers);
    v.TakeBackup();

    // Data codes added and changed under one entry, its DataDif changed, another entry gone.
    makers.at(0).DataMap[1] = Data(1, "added", "11", "c");
    makers.at(0).DataMap.at(0).Shell = "changed";
    makers.at(0).DataDif = 9;
    makers.erase(1);
    // The restore brings back the nested data tables, the DataDif and the erased entry, and the
    // backup itself is unchanged by it.
    v.RestoreBackup();
    EXPECT_TRUE(SameTable(makers, taken));
    // The backup stays as it was taken, for a second revert.
    EXPECT_TRUE(SameTable(v.MakerBackup, taken));
    EXPECT_TRUE(v.DataBackup.empty());
}

TEST(VariedIrDataTest, ADataRestoreTouchesOnlyThatTable) {
    TMakerTable makers{{0, Maker(0, "A0", 2, {{0, Data(0, "x", "10", "a")}})},
                       {1, Maker(1, "A1", 5, {{0, Data(0, "y", "20", "b")}})}};
    TVariedIrData v;
    // Bound to one maker's data table, the backup covers only that table, so the DataDif change
    // and the other maker's change both survive the restore.
    v.Bind(&makers.at(0).DataMap);
    v.TakeBackup();
    makers.at(0).DataMap.clear();
    makers.at(0).DataDif = 4;
    makers.at(1).DataMap.at(0).Label = "other";
    v.RestoreBackup();
    EXPECT_EQ(makers.at(0).DataMap.size(), 1u);
    EXPECT_EQ(makers.at(0).DataDif, 4);
    EXPECT_EQ(makers.at(1).DataMap.at(0).Label, "other");
    EXPECT_TRUE(v.MakerBackup.empty());
}

TEST(VariedIrDataTest, ARestoreOverOtherKeysOfTheSameCountIsACopyAllTheSame) {
    TMakerTable makers{{0, Maker(0, "A0", 1, {{0, Data(0, "x", "10", "a")}})},
                       {1, Maker(1, "A1", 2, {{0, Data(0, "y", "20", "b")}})}};
    const TMakerTable taken = makers;
    TVariedIrData v;
    v.Bind(&makers);
    v.TakeBackup();
    // Same count, other keys; and under a kept key a data table of the same count, other keys.
    makers.erase(1);
    // The table has the same count but different keys. The restore must still give back exactly
    // the keys that were taken, at both levels.
    makers[5] = Maker(1, "C5", 9, {});
    makers.at(0).DataMap = {{7, Data(0, "q", "70", "c")}};
    v.RestoreBackup();
    EXPECT_TRUE(SameTable(makers, taken));
    // And the other way round, into the backup.
    makers.at(1).DataMap.at(0).Label = "changed";
    // Taking a backup copies the current table, including the changed label, into the backup.
    v.TakeBackup();
    EXPECT_EQ(v.MakerBackup.at(1).DataMap.at(0).Label, "changed");
    EXPECT_TRUE(SameTable(v.MakerBackup, makers));
}

TEST(VariedIrDataTest, EachTakeReplacesTheBackup) {
    TDataTable datas{{0, Data(0, "a", "10", "")}};
    TVariedIrData v;
    v.Bind(&datas);
    v.TakeBackup();
    datas.at(0).Label = "b";
    v.TakeBackup();
    datas.at(0).Label = "c";
    // The second take replaced the first, so the restore gives "b", not "a".
    v.RestoreBackup();
    EXPECT_EQ(datas.at(0).Label, "b");
}

}  // namespace
