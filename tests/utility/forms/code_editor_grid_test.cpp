// Editing in the two code editors' grids: adding and deleting rows, selecting a row, the checks
// of the Code column and of the error allowance, column and row drags, and the data editor's
// command line.
#include <filesystem>

#include "tests/utility/forms/code_editor_fixture.h"

namespace {

using namespace zolmitest;

// Fixture for the grid tests: StartEmpty opens an empty set with its placeholder rows bound, and
// Form picks one of the two forms by a flag, so that each test can run once for "maker" and once
// for "data".
class CodeEditorGridTest : public CodeEditorFixture {
protected:
    // The utility with an empty data set 1 shown in the maker editor, its placeholder row
    // selected, and the placeholder's data table in the data editor.
    void StartEmpty() {
        // Set 1 is still chosen by hand in the list below, and row 1 of M() is clicked, so that
        // the placeholder's table is bound before the test starts.
        Start(IniOf(ThreeByThree(), 0, 1));
        Vantrelix->RCDataList->InputSelect(1);
        Click(M(), 1);
    }

    // Both branches are cast to E& so that the conditional has one type; true gives D() and false
    // gives M(), which matches the "data" and "maker" traces used below.
    static E& Form(bool data) { return data ? static_cast<E&>(D()) : static_cast<E&>(M()); }
};

// Expected dialog texts. kTooLong is only a prefix: the cases append the allowed digit count and
// 桁, for example "14桁", "12桁", "0桁" or "-2桁".
const char kTooLong[] = "Codeが長すぎます：最大";
const char kBadCharacter[] = "0～9,A～F, . 以外の文字が使用されました";
const char kBlank[] = "DataCodeは空白にはできません";
const char kOdd[] = "Codeは2文字区切りにしてください";
const char kInvalid[] = "Codeが不正です";

// ---- adding

TEST_F(CodeEditorGridTest, TheAddButtonAppendsAPlaceholderRowWithANewEntryAtOnce) {
    StartEmpty();
    for (bool data : {false, true}) {
        SCOPED_TRACE(data ? "data" : "maker");
        E& f = Form(data);
        // Row and Tag are read before the click so that the add can be shown to leave the
        // selection where it was.
        const int row = f.DataGrid->Row(), tag = f.DataGrid->Tag();
        f.CodeAddButton->InputClick();
        // Data rows have a fourth, empty command-line field, so their text ends in an extra "|".
        const Texts blank = data ? Texts{"|00|00|", "|00|00|"} : Texts{"|00|00", "|00|00"};
        EXPECT_EQ(Rows(f), blank);
        // The new row takes key 2, not 1, while the placeholder keeps key 0.
        EXPECT_EQ(f.RowKeys, (std::vector<int>{0, 2}));
        EXPECT_EQ(f.EntryCount, 2);
        // Not selected.
        EXPECT_EQ(f.DataGrid->Row(), row);
        EXPECT_EQ(f.DataGrid->Tag(), tag);
    }
    // Entries are read as key:Index:texts. Key 2 sits at Index 1, right after the placeholder. The
    // data row added in the second pass went into the table of maker key 0, the selected
    // placeholder.
    EXPECT_EQ(Entries(Makers(1)), (Texts{"0:0:|00|00", "2:1:|00|00"}));
    EXPECT_EQ(Entries(Makers(1).at(0).DataMap), (Texts{"0:0:|00|00|", "2:1:|00|00|"}));
    // The maker entry created by the add starts with an error allowance of 0.
    EXPECT_EQ(Makers(1).at(2).DataDif, 0);
}

// One add into an empty set. reused tells whether the lone placeholder row is filled instead of a
// row being appended.
struct Add {
    const char* what;
    const char* label;
    const char* code;
    bool reused;
    const char* row;  // the texts of the filled row
};

TEST_F(CodeEditorGridTest, AnAddWithTextsFillsALonePlaceholderRowInstead) {
    // The last two cases show that an add whose texts equal the blank row still appends a row,
    // even when it gives the code "00" explicitly.
    const Add adds[] = {
        {"a label", "Power", "", true, "Power|00|00"},
        {"a code", "", "1F", true, "|1F|1F"},
        {"both", "Vol+", "2E", true, "Vol+|2E|2E"},
        {"nothing", "", "", false, "|00|00"},
        {"the placeholder's code", "", "00", false, "|00|00"},
    };
    for (const Add& a : adds) {
        for (bool data : {false, true}) {
            SCOPED_TRACE(std::string(a.what) + (data ? " data" : " maker"));
            // Each pass runs in a fresh application and ends with Stop, so no form state carries
            // over between passes.
            vcl::ApplicationScope run;
            StartEmpty();
            E& f = Form(data);
            f.AddCode(a.label, a.code);
            const std::string filled = a.row + std::string(data ? "|" : "");
            const std::string blank = data ? "|00|00|" : "|00|00";
            // When no row is reused, the placeholder stays first and the filled row comes after
            // it.
            EXPECT_EQ(Rows(f), a.reused ? Texts{filled} : (Texts{blank, filled}));
            EXPECT_EQ(f.EntryCount, a.reused ? 1 : 2);
            EXPECT_EQ(f.RowKeys.size(), a.reused ? 1u : 2u);
            // A reused row's entry takes the texts at the next commit.
            Save();
            const Texts entries = data ? Entries(Makers(1).at(0).DataMap) : Entries(Makers(1));
            EXPECT_EQ(entries.size(), a.reused ? 1u : 2u);
            // find is used because the stored entry text carries a key:Index prefix before the row
            // texts.
            EXPECT_NE(entries.back().find(a.row), std::string::npos) << entries.back();
            Stop();
        }
    }
}

// A placeholder row that has a command line is not blank, so the add appends a row after it
// instead of filling it.
TEST_F(CodeEditorGridTest, ADataRowWithACommandLineIsNoPlaceholder) {
    StartEmpty();
    Enter(D(), 1, E::kShellField, "run");
    D().AddCode("Power", "1F");
    EXPECT_EQ(Rows(D()), (Texts{"|00|00|run", "Power|1F|1F|"}));
}

TEST_F(CodeEditorGridTest, ATableTakesNoMoreThan256Rows) {
    StartEmpty();
    // The 254 clicks plus the placeholder make 255 rows, which with the title row gives RowCount
    // 256. The named add then brings the table to 256 entries and RowCount to 257.
    for (int i = 1; i < 255; ++i) M().CodeAddButton->InputClick();
    EXPECT_EQ(M().DataGrid->RowCount(), 256);
    M().AddCode("last", "7F");
    EXPECT_EQ(M().DataGrid->RowCount(), 257);
    EXPECT_EQ(Rows(M()).back(), "last|7F|7F");
    const Texts entries = Entries(Makers(1));
    const std::vector<int> keys = M().RowKeys;
    const int count = M().EntryCount;
    EXPECT_EQ(entries.size(), 256u);

    // At 256 entries both kinds of add are ignored silently. Rows, keys, entry count and stored
    // entries stay unchanged, and no message or box appears.
    M().AddCode("more", "7E");
    M().CodeAddButton->InputClick();
    EXPECT_EQ(M().DataGrid->RowCount(), 257);
    EXPECT_EQ(Rows(M()).back(), "last|7F|7F");
    EXPECT_EQ(Entries(Makers(1)), entries);
    EXPECT_EQ(M().RowKeys, keys);
    EXPECT_EQ(M().EntryCount, count);
    EXPECT_EQ(dialogs.Messages(), Texts{});
    EXPECT_EQ(boxes.Count(), 0u);
}

// ---- deleting

TEST_F(CodeEditorGridTest, DeletingAsksFirstAndANoChangesNothing) {
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 2);
    // The answer is queued before the click so that the confirmation box gets No.
    boxes.Answer(IDNO);
    M().CodeDeleteButton->InputClick();
    ASSERT_EQ(boxes.Count(), 1u);
    const auto box = boxes.Shown()[0];
    EXPECT_EQ(box.text, "削除してもよろしいでしょうか");
    EXPECT_FALSE(box.ownCaption);
    EXPECT_EQ(box.style, static_cast<UINT>(MB_YESNO | MB_TASKMODAL));
    // After No, all three entries and rows remain, and D() stays enabled.
    EXPECT_EQ(Makers().size(), 3u);
    EXPECT_EQ(Rows(M()).size(), 3u);
    EXPECT_TRUE(D().Enabled());
}

TEST_F(CodeEditorGridTest, DeletingTheOnlyRowLeavesANewPlaceholder) {
    StartWith(IniOf({{"only", "A0", {{"d", "10", "run"}}, 0}}));
    Click(M(), 1);
    Click(D(), 1);
    // Deleting the only data row puts a new placeholder in its place, with key 2 at Index 0.
    D().CodeDeleteButton->InputClick();
    EXPECT_EQ(Rows(D()), (Texts{"|00|00|"}));
    EXPECT_EQ(Entries(Datas(0)), (Texts{"2:0:|00|00|"}));
    EXPECT_EQ(D().RowKeys, (std::vector<int>{2}));
    // The new row is selected.
    EXPECT_EQ(D().DataGrid->Tag(), 1);
    EXPECT_TRUE(D().ShellEdit->Enabled());

    // No click is needed first, because maker row 1 is still selected from the start of the test.
    M().CodeDeleteButton->InputClick();
    EXPECT_EQ(Rows(M()), (Texts{"|00|00"}));
    EXPECT_EQ(Entries(Makers()), (Texts{"2:0:|00|00"}));
    // Its empty data table is bound below it again, with a placeholder.
    EXPECT_TRUE(D().Enabled());
    // The new maker placeholder, key 2, gets a data table holding one placeholder entry with key
    // 0.
    EXPECT_EQ(Entries(Makers().at(2).DataMap), (Texts{"0:0:|00|00|"}));
}

TEST_F(CodeEditorGridTest, DeletingSelectsTheRowThatMovesUpNothingAfterTheLastRow) {
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 2);
    // This edit is made in the table of the maker that is about to be deleted. The later check
    // shows it is gone, since D() then shows d0 of key 2.
    Enter(D(), 1, E::kLabelField, "dropped");
    M().CodeDeleteButton->InputClick();
    EXPECT_EQ(Rows(M()), (Texts{"m0|A0|A0", "m2|A2|A2"}));
    // The entries after the deleted one move up in Index at once.
    EXPECT_EQ(Entries(Makers()), (Texts{"0:0:m0|A0|A0", "2:1:m2|A2|A2"}));
    EXPECT_EQ(M().RowKeys, (std::vector<int>{0, 2}));
    // Tag and Row both become 2: the row that moved up into the deleted row's place, key 2, is now
    // selected and its table is bound.
    EXPECT_EQ(M().DataGrid->Tag(), 2);
    EXPECT_EQ(M().DataGrid->Row(), 2);
    EXPECT_EQ(D().Varied.BoundTable, &Datas(2));
    EXPECT_EQ(Rows(D())[0], "d0|10|10|run 2 0");

    // Now the last row is the selected one. With no row after it, Tag becomes -2, D() is disabled,
    // and D() shows one empty row, "|||".
    M().CodeDeleteButton->InputClick();
    EXPECT_EQ(Rows(M()), (Texts{"m0|A0|A0"}));
    EXPECT_EQ(M().DataGrid->Tag(), -2);
    EXPECT_FALSE(D().Enabled());
    EXPECT_EQ(Rows(D()), (Texts{"|||"}));
}

// ---- selecting

TEST_F(CodeEditorGridTest, ClickingTheSelectedRowAgainRebindsNothing) {
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 2);
    Enter(D(), 2, E::kLabelField, "pending");
    // A click on another column of the selected row, and then on the row again, must neither
    // rebind the table nor commit: the pending label stays only in the grid, and the entry keeps
    // "d1".
    Click(M(), 2, 3);
    Click(M(), 2);
    EXPECT_EQ(Rows(D())[1], "pending|11|11|run 1 1");
    EXPECT_EQ(Datas(1).at(1).Label, "d1");
}

TEST_F(CodeEditorGridTest, TheSelectionTakesTheMakerCodeAsTheGridShowsIt) {
    StartWith(IniOf(ThreeByThree()));
    // The cell is shown upper-cased as "B123" while the stored code keeps "A2" until a commit.
    Enter(M(), 3, E::kCodeField, "b123");
    EXPECT_EQ(Rows(M())[2], "m2|B123|A2");
    Click(M(), 2);
    // Clicking away and back forces a new selection, which takes the maker code from the cell.
    // With 4 maker digits the data code limit becomes 12.
    Click(M(), 3);
    EXPECT_EQ(ComMonitor->MakerCode, "B123");
    EXPECT_EQ(D().MaxCodeLength, 12);
    EXPECT_EQ(Makers().at(2).Code, "A2");
}

// ---- the Code column

struct Typing {
    const char* what;
    // The cases imply that the data limit is 16 minus the maker code's length: 4 digits give 12,
    // 16 give 0 and 18 give -2.
    std::string makerCode;  // of the data editor's maker row; empty: type into the maker grid
    bool pasted;            // in one piece, or key by key
    std::string typed;
    std::string cell;
    std::vector<std::string> messages;
};

TEST_F(CodeEditorGridTest, TypingIntoTheCodeColumnIsCheckedAtEveryKey) {
    // Maker codes allow 14 digits. Dots and lower case pass the check while typing.
    const std::string tooLong14 = std::string(kTooLong) + "14桁";
    const Typing cases[] = {
        {"fourteen maker digits", "", false, "0123456789ABCD", "0123456789ABCD", {}},
        {"a fifteenth maker digit", "", false, "0123456789ABCDE", "0123456789ABCD", {tooLong14}},
        {"lower case and dots", "", false, "ab.f", "ab.f", {}},
        {"a g", "", false, "1g", "1", {kBadCharacter}},
        {"twelve data digits", "A0B1", false, "0123456789AB", "0123456789AB", {}},
        {"a thirteenth data digit",
         "A0B1",
         false,
         "0123456789ABC",
         "0123456789AB",
         {std::string(kTooLong) + "12桁"}},
        {"no room under 16 maker digits",
         "0123456789ABCDEF",
         false,
         "12",
         "",
         {std::string(kTooLong) + "0桁", std::string(kTooLong) + "0桁"}},
        {"no room under 18 maker digits",
         "0123456789ABCDEF01",
         false,
         "1",
         "",
         {std::string(kTooLong) + "-2桁"}},
        // A character of several bytes goes whole.
        {"a full-width digit", "", false, "1１", "1", {kBadCharacter}},
        {"a full-width digit past the limit",
         "",
         false,
         "0123456789ABC１",
         "0123456789ABC",
         {tooLong14}},
        // Only the last character goes.
        {"pasted, two too many", "", true, "0123456789ABCDEF", "0123456789ABCDE", {tooLong14}},
        {"pasted, two bad ones", "", true, "1gh", "1g", {kBadCharacter}},
    };
    for (const Typing& t : cases) {
        SCOPED_TRACE(t.what);
        auto makers = ThreeByThree();
        // Changing maker 0's code only changes the limit for D(). An empty value keeps the default
        // code and types into M().
        if (!t.makerCode.empty()) makers[0].code = t.makerCode;
        vcl::ApplicationScope run;
        StartWith(IniOf(makers));
        Click(M(), 1);
        E& f = t.makerCode.empty() ? static_cast<E&>(M()) : static_cast<E&>(D());
        // Messages from the start-up are cleared so that only those raised by the typing are
        // compared.
        dialogs.Clear();
        if (t.pasted) {
            // The first click selects cell (1,2), and the second click on the current cell opens
            // its editor.
            Click(f, 1, 2);
            Click(f, 1, 2);
            // The whole text arrives as one edit, and only its last character is dropped: "1gh"
            // keeps "1g", and 16 digits keep 15.
            f.DataGrid->InputEditText(t.typed);
        } else {
            // Key by key, each rejected key raises its own message. So with 0 digits of room, "12"
            // gives two "0桁" messages.
            Type(f, 1, E::kCodeField, t.typed);
        }
        // The stored cell and the open editor must agree after a rejected key.
        EXPECT_EQ(f.DataGrid->Cells(2, 1), t.cell);
        EXPECT_EQ(f.DataGrid->EditorText(), t.cell);
        EXPECT_EQ(dialogs.Messages(), t.messages);
        Stop();
    }
}

TEST_F(CodeEditorGridTest, OtherColumnsTakeAnyText) {
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 1);
    for (E* f : {static_cast<E*>(&M()), static_cast<E*>(&D())}) {
        // Label and original-code fields take any text, including "ggg" and 16 digits, without a
        // message.
        Enter(*f, 1, E::kLabelField, "ggg 0123456789ABCDEF");
        Enter(*f, 1, E::kOriginalCodeField, "zz");
    }
    Enter(D(), 1, E::kShellField, "\"/usr/bin/x\" --key");
    // Maker rows have three fields and data rows have four, the fourth being the command line.
    EXPECT_EQ(Rows(M())[0], "ggg 0123456789ABCDEF|A0|zz");
    EXPECT_EQ(Rows(D())[0], "ggg 0123456789ABCDEF|10|zz|\"/usr/bin/x\" --key");
    EXPECT_EQ(dialogs.Messages(), Texts{});
}

struct EditEnd {
    const char* what;
    std::string before;  // the stored code
    std::string pasted;  // the editor's whole text, as a paste gives it
    std::string cell;
    std::vector<std::string> messages;
};

// Tab ends the edit. A valid code is upper-cased and an odd length is padded with ".". An emptied
// or invalid code falls back to the stored code, or to "00" when that was invalid. An invalid
// entry over an empty code stays empty.
TEST_F(CodeEditorGridTest, TheEndOfAnEditRepairsTheCode) {
    const EditEnd cases[] = {
        {"valid, upper-cased", "10", "ab", "AB", {}},
        {"odd length", "10", "a1b", "A1B.", {kOdd}},
        {"emptied", "1F", "", "1F", {kBlank}},
        {"emptied, was empty", "", "", "00", {kBlank}},
        {"emptied, was invalid", "Z1", "", "00", {kBlank}},
        {"invalid", "1F", "1G2", "1F", {kInvalid}},
        {"invalid, was invalid", "Z1", "xy", "00", {kInvalid}},
        {"invalid, was empty", "", "xy", "", {kInvalid}},
        // No length is checked at the end.
        {"too long", "10", "0123456789ABCDEF0123", "0123456789ABCDEF012.", {kOdd}},
    };
    for (const EditEnd& c : cases) {
        for (bool data : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (data ? " data" : " maker"));
            // The reader refuses invalid codes: one is put into the document as an edit would.
            const bool invalid = c.before == "Z1";
            auto makers = ThreeByThree();
            // D() needs a maker code with room for data digits, so it gets "A0B1". In the invalid
            // maker case a readable "10" is loaded first and replaced afterwards.
            makers[0].code = data ? "A0B1" : invalid ? "10" : c.before;
            makers[0].datas[0].code = invalid ? "10" : c.before;
            vcl::ApplicationScope run;
            StartWith(IniOf(makers));
            Click(M(), 1);
            E& f = Form(data);
            if (invalid) {
                if (data)
                    Datas(0).at(0).Code = "Z1";
                else
                    Makers().at(0).Code = "Z1";
                // The reload and the fresh click make the grid show the "Z1" that was written
                // directly into the entry.
                M().LinkReLoad(nullptr);
                Click(M(), 1);
            }
            Click(f, 1, 2);
            Click(f, 1, 2);  // on the current cell: its editor opens
            // Typed text too long for the checks while typing, so it arrives in one piece.
            f.DataGrid->InputEditText(c.pasted);
            // Messages are cleared after the paste, so only those raised by ending the edit are
            // compared.
            dialogs.Clear();
            f.DataGrid->InputKeyDown(VK_TAB, {});
            EXPECT_EQ(f.DataGrid->Cells(2, 1), c.cell);
            EXPECT_EQ(dialogs.Messages(), c.messages);
            Stop();
        }
    }
}

TEST_F(CodeEditorGridTest, ACodeLeftEmptyIsStoredAs00) {
    auto makers = ThreeByThree();
    makers[0].datas[0].code = "";
    StartWith(IniOf(makers));
    Click(M(), 1);
    Click(D(), 1, 2);
    Click(D(), 1, 2);
    D().DataGrid->InputEditText("xy");
    D().DataGrid->InputKeyDown(VK_TAB, {});
    // The invalid entry over an empty code leaves the cell empty. Only the save turns it into
    // "00", in both the cell and the entry.
    EXPECT_EQ(D().DataGrid->Cells(2, 1), "");
    Save();
    EXPECT_EQ(D().DataGrid->Cells(2, 1), "00");
    EXPECT_EQ(Datas(0).at(0).Code, "00");
}

// ---- the error allowance

struct Allowance {
    const char* what;
    bool data;
    std::string typed;
    std::string shown;
    std::vector<std::string> messages;
};

// With maker code "A0B1", the maker limit of 14 digits allows at most 13, and the data limit of 12
// allows at most 11. A value too large is set to that maximum. Empty gives 0, negatives are kept,
// and any non-number restores the previous 2.
TEST_F(CodeEditorGridTest, TheErrorAllowanceStaysANumberBelowTheCodeLength) {
    const Allowance cases[] = {
        {"cleared", false, "", "0", {}},
        {"in range", false, "13", "13", {}},
        {"at the limit", false, "14", "13", {"値が大きすぎます"}},
        {"above the limit", false, "99", "13", {"値が大きすぎます"}},
        {"negative", false, "-1", "-1", {}},
        {"no number", false, "x", "2", {"数値以外の文字が入力されました"}},
        {"half a number", false, "2x", "2", {"数値以外の文字が入力されました"}},
        {"a sign alone", false, "-", "2", {"数値以外の文字が入力されました"}},
        {"data limit", true, "12", "11", {"値が大きすぎます"}},
        {"data in range", true, "11", "11", {}},
    };
    for (const Allowance& a : cases) {
        SCOPED_TRACE(a.what);
        auto makers = ThreeByThree();
        makers[0].code = "A0B1";
        makers[0].dataDif = 2;
        vcl::ApplicationScope run;
        StartWith(IniOf(makers, 2));
        Click(M(), 1);
        E& f = Form(a.data);
        dialogs.Clear();
        f.CodeAllowErrorRangeEdit->InputText(a.typed);
        EXPECT_EQ(f.CodeAllowErrorRangeEdit->Text(), a.shown);
        EXPECT_EQ(dialogs.Messages(), a.messages);
        Save();
        // The data allowance is stored on the maker entry as DataDif, and the maker allowance on
        // the set as MDif. The shown text is what gets saved.
        EXPECT_EQ(a.data ? Makers().at(0).DataDif : Doc().RCData[0].MDif, std::stoi(a.shown));
        Stop();
    }
}

// ---- drags

struct ColumnDrag {
    // Each pair drags a column from one position to another. columns is the expected ColumnIndex
    // afterwards; for example, dragging 1 to 3 gives {3, 1, 2}.
    std::vector<std::pair<int, int>> drags;
    std::vector<int> columns;
};

TEST_F(CodeEditorGridTest, ColumnDragsKeepEachFieldInItsColumn) {
    const ColumnDrag makerDrags[] = {
        {{{1, 3}}, {3, 1, 2}},
        {{{1, 3}, {3, 1}}, {1, 2, 3}},
        {{{3, 1}}, {2, 3, 1}},
        {{{2, 3}, {1, 2}}, {2, 3, 1}},
    };
    for (const ColumnDrag& c : makerDrags) {
        vcl::ApplicationScope run;
        StartWith(IniOf(ThreeByThree()));
        for (auto [from, to] : c.drags) M().DataGrid->InputMoveColumn(from, to);
        EXPECT_EQ(M().ColumnIndex, c.columns);
        // Rows reads the fields in field order, so the row text stays "m0|A0|A0" whatever the
        // display order.
        EXPECT_EQ(Rows(M())[0], "m0|A0|A0");
        Stop();
    }

    // The fields follow their columns through edits, adds, commits and reloads.
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 1);
    // Dragging 4 to 1 and then 3 to 2 gives {3, 2, 4, 1}, so display column 1 now shows the
    // command line.
    D().DataGrid->InputMoveColumn(4, 1);
    D().DataGrid->InputMoveColumn(3, 2);
    EXPECT_EQ(D().ColumnIndex, (std::vector<int>{3, 2, 4, 1}));
    EXPECT_EQ(D().DataGrid->Cells(1, 1), "run 0 0");
    // The single digit is padded to "1." at the end of the edit, even though the code field has
    // moved.
    Enter(D(), 1, E::kCodeField, "1");
    Enter(D(), 2, E::kShellField, "new shell");
    D().AddCode("added", "2F");
    EXPECT_EQ(Rows(D()), (Texts{"d0|1.|10|run 0 0", "d1|11|11|new shell", "d2|12|12|run 0 2",
                                "added|2F|2F|"}));
    Save();
    // The added row becomes key 4 at Index 3.
    EXPECT_EQ(Entries(Datas(0)), (Texts{"0:0:d0|1.|10|run 0 0", "1:1:d1|11|11|new shell",
                                        "2:2:d2|12|12|run 0 2", "4:3:added|2F|2F|"}));
    // Another maker's table is shown in the same column order.
    Click(M(), 2);
    EXPECT_EQ(D().DataGrid->Cells(1, 1), "run 1 0");
    EXPECT_EQ(Rows(D())[0], "d0|10|10|run 1 0");
}

TEST_F(CodeEditorGridTest, RowDragsCarryTheKeysAndTheSelection) {
    std::vector<IniMaker> four = ThreeByThree();
    four.push_back({"m3", "A3", {}, 0});
    StartWith(IniOf(four));
    // Keys start as {0, 1, 2, 3}. Moving row 2 (key 1) to row 4 gives {0, 2, 3, 1}, and moving it
    // back restores the order.
    M().DataGrid->InputMoveRow(2, 4);
    EXPECT_EQ(M().RowKeys, (std::vector<int>{0, 2, 3, 1}));
    M().DataGrid->InputMoveRow(4, 2);
    EXPECT_EQ(M().RowKeys, (std::vector<int>{0, 1, 2, 3}));
    M().DataGrid->InputMoveRow(4, 2);
    EXPECT_EQ(M().RowKeys, (std::vector<int>{0, 3, 1, 2}));
    // From {0, 3, 1, 2}, two moves of row 2 to row 4 give {0, 1, 2, 3} and then {0, 2, 3, 1}. The
    // save then gives key 1 Index 3.
    M().DataGrid->InputMoveRow(2, 4);
    M().DataGrid->InputMoveRow(2, 4);
    EXPECT_EQ(M().RowKeys, (std::vector<int>{0, 2, 3, 1}));
    Save();
    EXPECT_EQ(Makers().at(1).Index, 3);

    // The selected row dragged: the selection goes with it.
    Click(M(), 1);
    // Dragging the selected row moves Tag and Row with it to 3.
    M().DataGrid->InputMoveRow(1, 3);
    EXPECT_EQ(M().DataGrid->Tag(), 3);
    EXPECT_EQ(M().DataGrid->Row(), 3);
    // A click on another column of the same row keeps key 0's table bound.
    Click(M(), 3, 2);
    EXPECT_EQ(D().Varied.BoundTable, &Datas(0));
}

// ---- the command line

TEST_F(CodeEditorGridTest, BrowsingPutsTheChosenProgramQuotedIntoTheCommandLine) {
    // The directory name has a space in it, so the command lines below need quotes.
    const std::string tools = dir.File("my tools");
    std::filesystem::create_directory(tools);
    auto makers = ThreeByThree();
    makers[0].datas[1].shell = "\"" + tools + "/old prog\" --key 3";
    StartWith(IniOf(makers));
    Click(M(), 1);

    // Without a selected row there is no command line to browse for.
    D().Button4->InputClick();
    EXPECT_TRUE(dialogs.OpenRequests().empty());

    Click(D(), 2);
    // On a cancel, the dialog starts in the directory of the program already in the command line,
    // and the field keeps its text.
    dialogs.CancelOpen();
    D().Button4->InputClick();
    ASSERT_EQ(dialogs.OpenRequests().size(), 1u);
    EXPECT_EQ(dialogs.OpenRequests()[0].initialDir, tools);
    EXPECT_EQ(dialogs.OpenRequests()[0].filter, "Exe|*.exe|Bat|*.Bat|*.*|*.*");
    EXPECT_EQ(D().ShellEdit->Text(), makers[0].datas[1].shell);

    // The chosen path is quoted and written to both the field and cell (4, 2). ShellBackup still
    // holds the command line from the selection.
    dialogs.AnswerOpen(tools + "/new prog");
    D().Button4->InputClick();
    const std::string quoted = "\"" + tools + "/new prog\"";
    EXPECT_EQ(D().ShellEdit->Text(), quoted);
    EXPECT_EQ(D().DataGrid->Cells(4, 2), quoted);
    EXPECT_EQ(D().ShellBackup, makers[0].datas[1].shell);
    Save();
    EXPECT_EQ(Datas(0).at(1).Shell, quoted);
}

TEST_F(CodeEditorGridTest, WhatIsTypedIntoTheCommandLineFieldGoesToItsRowWhenLeft) {
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 1);
    // The field stays disabled until a data row is selected.
    EXPECT_FALSE(D().ShellEdit->Enabled());
    Click(D(), 3);
    EXPECT_TRUE(D().ShellEdit->Enabled());
    EXPECT_EQ(D().ShellEdit->Text(), "run 0 2");
    D().ShellEdit->InputFocus();
    D().ShellEdit->InputText("\"/bin/echo\" hello");
    // The typed text reaches the cell only when the grid gets the focus back.
    EXPECT_EQ(D().DataGrid->Cells(4, 3), "run 0 2");
    D().DataGrid->InputFocus();
    EXPECT_EQ(D().DataGrid->Cells(4, 3), "\"/bin/echo\" hello");

    // A field left as it was at the selection writes nothing over the cell.
    Click(D(), 2);
    Enter(D(), 2, E::kShellField, "typed in the cell");
    D().ShellEdit->InputFocus();
    D().DataGrid->InputFocus();
    EXPECT_EQ(D().DataGrid->Cells(4, 2), "typed in the cell");
    Save();
    EXPECT_EQ(Datas(0).at(1).Shell, "typed in the cell");
    EXPECT_EQ(Datas(0).at(2).Shell, "\"/bin/echo\" hello");
}

}  // namespace
