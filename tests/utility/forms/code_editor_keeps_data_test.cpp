// Where editing used to lose or corrupt a user's data: keys handed out twice, a grid row without
// an entry, gaps and repeats in Index left for the settings file, and a selection that no
// longer names the selected row after a drag. Each case is followed to the file and back.
#include "tests/utility/forms/code_editor_fixture.h"

namespace {

using namespace zolmitest;

class CodeEditorKeepsDataTest : public CodeEditorFixture {
protected:
    // Saves, reads the file again and shows set 0 with the maker row in the data editor.
    void SaveAndReload(int makerRow = 1) {
        Save();
        Reload();
        Vantrelix->RCDataList->InputSelect(0);
        Click(M(), makerRow);
    }
};

TEST_F(CodeEditorKeepsDataTest, ANewRowNeverTakesAKeyInUse) {
    StartWith(IniOf(ThreeByThree()));
    // Keys 0 to 2 from the file; the counter gives 4.
    M().AddCode("first added", "B0");
    EXPECT_EQ(M().RowKeys, (std::vector<int>{0, 1, 2, 4}));
    Click(M(), 1);
    M().CodeDeleteButton->InputClick();
    // The commit sets the counter to the row count, 3; its next value is the added row's key.
    Save();
    M().AddCode("second added", "C0");
    ASSERT_EQ(M().RowKeys.size(), 4u);
    EXPECT_NE(M().RowKeys[3], 4);
    EXPECT_EQ(Makers().size(), 4u);

    SaveAndReload();
    EXPECT_EQ(Rows(M()),
              (Texts{"m1|A1|A1", "m2|A2|A2", "first added|B0|B0", "second added|C0|C0"}));
}

TEST_F(CodeEditorKeepsDataTest, ARevertRightAfterBindingAnEmptyTableLeavesTheRowAnEntry) {
    Start(IniOf(ThreeByThree(), 0, 1));
    Vantrelix->RCDataList->InputSelect(1);
    M().Button1->InputClick();
    ASSERT_EQ(M().RowKeys.size(), 1u);
    EXPECT_EQ(Entries(Makers(1)), (Texts{"0:0:|00|00"}));
    EXPECT_EQ(Rows(M()), (Texts{"|00|00"}));

    Click(M(), 1);
    D().Button1->InputClick();
    ASSERT_EQ(D().RowKeys.size(), 1u);
    EXPECT_EQ(Entries(Makers(1).at(0).DataMap), (Texts{"0:0:|00|00|"}));

    Enter(M(), 1, E::kLabelField, "maker");
    Enter(D(), 1, E::kCodeField, "1F");
    Enter(D(), 1, E::kShellField, "run");
    Save();
    Reload();
    Vantrelix->RCDataList->InputSelect(1);
    Click(M(), 1);
    EXPECT_EQ(Rows(M()), (Texts{"maker|00|00"}));
    EXPECT_EQ(Rows(D()), (Texts{"|1F|00|run"}));
}

// The main window clears both editors, with nothing committed, after it has deleted a set or
// read a file; before its next save nothing else commits the editors either.
TEST_F(CodeEditorKeepsDataTest, DeletionsAndAddsClearedWithoutACommitLoseNoEntryInTheFile) {
    auto makers = ThreeByThree();
    for (auto& m : makers) m.datas.push_back({"d3", "13", "run 3"});
    StartWith(IniOf(makers));
    // Maker codes: the first deleted, which selects the next one; one added.
    Click(M(), 1);
    M().CodeDeleteButton->InputClick();
    M().AddCode("new maker", "B0");
    // Data codes of m1: the first deleted, one added.
    Click(D(), 1);
    D().CodeDeleteButton->InputClick();
    D().AddCode("new data", "2F");

    M().Link->Clear();
    EXPECT_EQ(InIndexOrder(Makers()), (Texts{"m1|A1", "m2|A2", "new maker|B0"}));
    EXPECT_EQ(InIndexOrder(Datas(1)), (Texts{"d1|11", "d2|12", "d3|13", "new data|2F"}));
    SaveAndReload();
    EXPECT_EQ(Rows(M()), (Texts{"m1|A1|A1", "m2|A2|A2", "new maker|B0|B0"}));
    EXPECT_EQ(Rows(D()),
              (Texts{"d1|11|11|run 1 1", "d2|12|12|run 1 2", "d3|13|13|run 3", "new data|2F|2F|"}));
    Click(M(), 2);
    EXPECT_EQ(Rows(D()).size(), 4u);
}

struct PendingCommandLine {
    const char* what;
    int deleted;             // the data row selected and deleted
    bool viaBrowse;          // chosen with "参照", else typed into the field
    bool leftForTheButton;   // the field loses the focus to the delete button first
    const char* fieldAfter;  // what the field shows after the delete
    Texts shellsAfter;       // the command lines of the maker's entries after a save
};

// A command line typed or chosen for a row goes with that row when the row is deleted; it
// never lands in the row that is current afterwards.
TEST_F(CodeEditorKeepsDataTest, ADeletedRowTakesItsPendingCommandLineWithIt) {
    const PendingCommandLine cases[] = {
        {"last row, typed and left", 3, false, true, "", {"run 0 0", "run 0 1"}},
        {"last row, typed, field still focused", 3, false, false, "", {"run 0 0", "run 0 1"}},
        {"last row, chosen by browsing", 3, true, false, "", {"run 0 0", "run 0 1"}},
        {"middle row, typed and left", 2, false, true, "run 0 2", {"run 0 0", "run 0 2"}},
        {"middle row, chosen by browsing", 2, true, false, "run 0 2", {"run 0 0", "run 0 2"}},
    };
    for (const PendingCommandLine& c : cases) {
        SCOPED_TRACE(c.what);
        vcl::ApplicationScope run;
        StartWith(IniOf(ThreeByThree()));
        Click(M(), 1);
        Click(D(), c.deleted);
        if (c.viaBrowse) {
            dialogs.AnswerOpen("/usr/bin/new");
            D().Button4->InputClick();
        } else {
            D().ShellEdit->InputFocus();
            D().ShellEdit->InputText("/usr/bin/new");
        }
        if (c.leftForTheButton) D().CodeDeleteButton->InputFocus();
        D().CodeDeleteButton->InputClick();

        EXPECT_EQ(D().ShellEdit->Text(), c.fieldAfter);
        EXPECT_EQ(D().ShellEdit->Enabled(), *c.fieldAfter != '\0');
        EXPECT_EQ(D().ShellBackup, c.fieldAfter);
        // Leaving the field again, then a save, which passes the field into the grid first.
        D().DataGrid->InputFocus();
        Save();
        Texts shells;
        for (const auto& [key, e] : Datas(0)) shells.push_back(e.Shell);
        EXPECT_EQ(shells, c.shellsAfter);
        SaveAndReload();
        Click(D(), 2);
        EXPECT_EQ(D().ShellEdit->Text(), c.shellsAfter[1]);
        Stop();
    }
}

struct AfterDrag {
    const char* what;
    int clicked;       // the row clicked after the drag
    const char* data;  // the first data label the data editor then shows
};

TEST_F(CodeEditorKeepsDataTest, TheSelectionFollowsItsRowWhenAnotherRowIsDraggedAcrossIt) {
    // Makers m0, m1, m2 whose data codes tell them apart; m1 selected, m0 dragged below m2:
    // m1, m2, m0.
    auto makers = ThreeByThree();
    for (int j = 0; j < 3; ++j) makers[j].datas[0].label = "of m" + std::to_string(j);
    const AfterDrag cases[] = {
        {"the selected row, moved up", 1, "of m1"},
        {"the row the selection had", 2, "of m2"},
        {"the row dragged to", 3, "of m0"},
    };
    for (const AfterDrag& c : cases) {
        SCOPED_TRACE(c.what);
        vcl::ApplicationScope run;
        StartWith(IniOf(makers));
        Click(M(), 2);
        M().DataGrid->InputMoveRow(1, 3);
        EXPECT_EQ(M().DataGrid->Tag(), 1);
        Click(M(), c.clicked);
        EXPECT_EQ(Rows(D())[0].substr(0, 5), c.data);
        EXPECT_EQ(ComMonitor->MakerCode, M().DataGrid->Cells(2, c.clicked));
        Stop();
    }

    // The same in the data editor, whose selection is the command line in its field.
    StartWith(IniOf(makers));
    Click(M(), 1);
    Click(D(), 3);
    // d1, d0, d2, then d0, d2, d1: the selected d2 in row 2.
    D().DataGrid->InputMoveRow(2, 1);
    EXPECT_EQ(D().DataGrid->Tag(), 3);
    D().DataGrid->InputMoveRow(1, 3);
    EXPECT_EQ(D().DataGrid->Tag(), 2);
    Click(D(), 3);
    EXPECT_EQ(D().ShellEdit->Text(), "run 0 1");
    D().ShellEdit->InputFocus();
    D().ShellEdit->InputText("changed");
    D().DataGrid->InputFocus();
    Save();
    EXPECT_EQ(Datas(0).at(1).Shell, "changed");
    EXPECT_EQ(Datas(0).at(0).Shell, "run 0 0");
    EXPECT_EQ(Datas(0).at(2).Shell, "run 0 2");
}

}  // namespace
