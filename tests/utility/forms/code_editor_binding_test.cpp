// The two code editors as windows, and the life of a binding: binding a table, reload, commit,
// clear, and the temporary backup with its revert.
#include "tests/utility/forms/code_editor_fixture.h"

namespace {

using namespace zolmitest;

// Adds nothing to CodeEditorFixture. The tests rely on its helpers (M, D, Click, Enter, Save,
// Reload) and on Start or StartWith to bring the utility up before any check.
class CodeEditorBindingTest : public CodeEditorFixture {};

// ---- the windows

struct Placed {
    // Looked up with FindComponent. The order of these entries is also the order the form's
    // components must have from index 1 on.
    const char* name;
    // Name of the expected Parent, either the form itself or Panel1.
    const char* parent;
    // With a negative width only Left and Top are compared, so the height is ignored as well. For
    // example, Label2 on the maker form is checked as {0, 221} only.
    int left, top, width, height;  // width -1: a label, sized to its text
    // Always compared with Caption, so an empty text means the caption must be empty.
    const char* text;
    // Checked through a TWinControl cast only when it is not negative, which skips every label.
    int tabOrder;  // -1: none
};

// Expected layout and initial settings of one editor form, checked in a loop over both forms.
struct EditorWindow {
    const char* what;
    // Returns the form under test through E, the fixture's alias for TCodeEditorForm.
    TCodeEditorForm* (*form)();
    // The data editor's list leaves out OpenShellDialog, which the loop inserts into the expected
    // names.
    std::vector<Placed> placed;
    // Width of each grid column, fixed column first. Its size also sets the expected ColCount,
    // titles and ColumnIndex: four columns for the maker editor, five with Shell for the data
    // editor.
    std::vector<int> colWidths;
    // Expected MaxCodeLength before anything is bound: 14 for the maker editor, 12 for the data
    // editor.
    int maxCodeLength;
};

TEST_F(CodeEditorBindingTest, EveryComponentHasItsPlaceTextAndSettings) {
    // Start gets no settings text, so what the loop checks at its end is the state of the forms
    // before any set is chosen.
    Start(std::nullopt);
    const EditorWindow windows[] = {
        {"maker",
         []() -> E* { return MakerCodeForm; },
         {{"DataGrid", "MakerCodeForm", 0, 0, 345, 217, "", 0},
          {"Label2", "MakerCodeForm", 0, 221, -1, -1, "AllowError", -1},
          {"CodeAllowErrorRangeEdit", "MakerCodeForm", 39, 237, 18, 20, "", 1},
          {"CodeOptimumButton", "MakerCodeForm", 152, 248, 57, 17, "最適化", 2},
          {"CodeDeleteButton", "MakerCodeForm", 111, 224, 34, 25, "削除", 3},
          {"CodeAddButton", "MakerCodeForm", 64, 224, 41, 25, "追加", 4},
          {"Button2", "MakerCodeForm", 152, 224, 57, 17, "重複確認", 5},
          {"Panel1", "MakerCodeForm", 216, 224, 129, 41, "", 6},
          {"Button1", "Panel1", 4, 20, 55, 17, "元に戻す", 0},
          {"Button3", "Panel1", 70, 20, 55, 17, "保存", 1},
          {"Label1", "Panel1", 4, 3, -1, -1, "仮バックアップ", -1},
          {"Label3", "MakerCodeForm", 0, 240, -1, -1, "10進数", -1}},
         {18, 95, 129, 96},
         14},
        {"data",
         []() -> E* { return DataCodeForm; },
         {{"DataGrid", "DataCodeForm", 0, 0, 465, 217, "", 0},
          {"Label2", "DataCodeForm", 0, 245, -1, -1, "AllowError", -1},
          {"CodeAllowErrorRangeEdit", "DataCodeForm", 39, 261, 18, 20, "", 1},
          {"CodeOptimumButton", "DataCodeForm", 256, 248, 57, 17, "最適化", 2},
          {"CodeDeleteButton", "DataCodeForm", 127, 248, 34, 25, "削除", 3},
          {"CodeAddButton", "DataCodeForm", 72, 248, 41, 25, "追加", 4},
          {"Button2", "DataCodeForm", 184, 248, 57, 17, "重複確認", 5},
          {"Panel1", "DataCodeForm", 336, 245, 129, 37, "", 6},
          {"Button1", "Panel1", 4, 17, 55, 17, "元に戻す", 0},
          {"Button3", "Panel1", 70, 17, 55, 17, "保存", 1},
          {"Label1", "Panel1", 4, 3, -1, -1, "仮バックアップ", -1},
          {"ShellEdit", "DataCodeForm", 0, 220, 404, 20, "", 7},
          {"Button4", "DataCodeForm", 408, 220, 57, 20, "参照", 8},
          {"Label3", "DataCodeForm", 0, 264, -1, -1, "10進数", -1}},
         {18, 95, 129, 90, 119},
         12},
    };
    // The grid and the tolerance edit of both forms must carry this face, height -12 and the
    // Shift-JIS charset.
    const TFont fixedPitch("ＭＳ ゴシック", -12, SHIFTJIS_CHARSET);
    // Shared by CodeOptimumButton on both forms and by the data editor's Button4.
    const char* hint = "AllowErrorの値を使用して,MakerListを'.'により最適化する";
    for (const EditorWindow& w : windows) {
        // Labels any failure with "maker" or "data".
        SCOPED_TRACE(w.what);
        E& f = *w.form();
        // The link first, the dialog among the data editor's own; controls in their order.
        EXPECT_EQ(f.Components(0), f.Link);
        // Starts at 1 because index 0 is the Link, checked separately.
        Texts names;
        for (int i = 1; i < f.ComponentCount(); ++i) names.push_back(f.Components(i)->Name());
        Texts expected;
        for (const Placed& p : w.placed) expected.push_back(p.name);
        // end() - 1 places the dialog just before Label3, the data editor's last placed entry. The
        // expected tail is therefore ShellEdit, Button4, OpenShellDialog, Label3.
        if (&f == DataCodeForm) expected.insert(expected.end() - 1, "OpenShellDialog");
        EXPECT_EQ(names, expected);

        for (const Placed& p : w.placed) {
            SCOPED_TRACE(p.name);
            // A null result means either no component of that name or one that is not a TControl.
            // The ASSERT ends this entry before anything is dereferenced.
            auto* c = dynamic_cast<TControl*>(f.FindComponent(p.name));
            ASSERT_NE(c, nullptr);
            ASSERT_NE(c->Parent(), nullptr);
            EXPECT_EQ(c->Parent()->Name(), p.parent);
            // Position and, for sized entries, size are compared as one vector, so a failure
            // prints all the values together.
            std::vector<int> at{c->Left(), c->Top()}, want{p.left, p.top};
            if (p.width >= 0) {
                at.insert(at.end(), {c->Width(), c->Height()});
                want.insert(want.end(), {p.width, p.height});
            }
            EXPECT_EQ(at, want);
            EXPECT_EQ(c->Caption(), p.text);
            if (p.tabOrder >= 0) {
                EXPECT_EQ(dynamic_cast<TWinControl*>(c)->TabOrder(), p.tabOrder);
            }
        }

        TZRStringGrid& grid = *f.DataGrid;
        // One fixed column plus three data columns for the maker editor, or four for the data
        // editor.
        EXPECT_EQ(grid.ColCount(), static_cast<int>(w.colWidths.size()));
        // A title row and one data row exist even while nothing is bound.
        EXPECT_EQ(grid.RowCount(), 2);
        EXPECT_EQ(grid.FixedCols(), 1);
        EXPECT_EQ(grid.FixedRows(), 1);
        std::vector<int> widths;
        for (int c = 0; c < grid.ColCount(); ++c) widths.push_back(grid.ColWidths(c));
        EXPECT_EQ(widths, w.colWidths);
        EXPECT_EQ(grid.Options(), TZRStringGrid::kEditorOptions);
        EXPECT_EQ(grid.Font(), fixedPitch);
        Texts titles;
        for (int c = 0; c < grid.ColCount(); ++c) titles.push_back(grid.Cells(c, 0));
        // Titles of up to five columns. The resize drops "Shell" for the maker editor's four
        // columns.
        Texts wantTitles{"", "Label", "Code", "OriginalCode", "Shell"};
        wantTitles.resize(w.colWidths.size());
        EXPECT_EQ(titles, wantTitles);
        // ColumnIndex maps a field number to its grid column. Before any drag it is the field plus
        // one for the fixed column, so the resize gives {1, 2, 3} for the maker editor and {1, 2,
        // 3, 4} for the data editor.
        std::vector<int> columns{1, 2, 3, 4};
        columns.resize(w.colWidths.size() - 1);
        EXPECT_EQ(f.ColumnIndex, columns);

        TEdit& allowError = *f.CodeAllowErrorRangeEdit;
        // At most two characters can be typed as the tolerance.
        EXPECT_EQ(allowError.MaxLength(), 2);
        EXPECT_EQ(allowError.ImeMode(), imDisable);
        EXPECT_EQ(allowError.Font(), fixedPitch);
        EXPECT_EQ(f.CodeOptimumButton->Hint(), hint);
        EXPECT_TRUE(f.CodeOptimumButton->ShowHint());

        // The rest of the loop checks the unbound state: no counted entries, no row keys, no
        // tolerance pointer, no bound table, and IniData already pointing at the main window's
        // document.
        EXPECT_EQ(f.MaxCodeLength, w.maxCodeLength);
        EXPECT_EQ(f.EntryCount, 0);
        EXPECT_TRUE(f.RowKeys.empty());
        EXPECT_EQ(f.AllowError, nullptr);
        EXPECT_EQ(f.Varied.BoundTable, nullptr);
        EXPECT_EQ(f.IniData, &Doc());
    }
    // Button4 and OpenShellDialog exist only on the data editor, so they are checked once, after
    // the loop.
    EXPECT_EQ(D().Button4->Hint(), hint);
    EXPECT_TRUE(D().Button4->ShowHint());
    EXPECT_EQ(D().OpenShellDialog->Filter(), "Exe|*.exe|Bat|*.Bat|*.*|*.*");
    // No command line has been backed up yet.
    EXPECT_EQ(D().ShellBackup, "");
}

// ---- binding and reload

TEST_F(CodeEditorBindingTest, BindingAnEmptyTablePutsItsPlaceholderIntoTheDocument) {
    // Set 0 holds the three makers and set 1 is an empty set with MDif 0, so choosing index 1
    // binds the maker editor to an empty table.
    Start(IniOf(ThreeByThree(), 0, 1));
    Vantrelix->RCDataList->InputSelect(1);
    // In Entries' form "key:Index:label|code|original", the placeholder is key 0 at Index 0, with
    // an empty label and "00" as both code and original.
    EXPECT_EQ(Entries(Makers(1)), (Texts{"0:0:|00|00"}));
    EXPECT_EQ(Makers(1).at(0).DataDif, 0);
    EXPECT_EQ(Rows(M()), (Texts{"|00|00"}));
    EXPECT_EQ(M().RowKeys, (std::vector<int>{0}));
    EXPECT_EQ(M().EntryCount, 1);

    // The placeholder's empty data table gets one of its own once the maker row is selected.
    Click(M(), 1);
    // Unlike the maker placeholder, the data placeholder also carries an empty Shell field.
    EXPECT_EQ(Entries(Makers(1).at(0).DataMap), (Texts{"0:0:|00|00|"}));
    EXPECT_EQ(Rows(D()), (Texts{"|00|00|"}));

    // Save clicks the main window's Button8. The file must then hold the set's MDif, the maker
    // placeholder under key 00, and its own data section with DataDif 0 and an empty command line.
    Save();
    EXPECT_NE(qvtest::ReadFile(DefaultIni())
                  .find("[R1]\nMDif=0\nMDATA00L=\nMDATA00=00\nMDATA00O=00\n[R1DATA00]\nDataDif="
                        "0\nDATA00L=\nDATA00O=00\nDATA00=00\nDATA00S=\n"),
              std::string::npos)
        << qvtest::ReadFile(DefaultIni());
}

TEST_F(CodeEditorBindingTest, AReloadShowsTheTableInIndexOrderWhateverItsKeys) {
    StartWith(IniOf(ThreeByThree(), 4, 1));
    EXPECT_EQ(Rows(M()), (Texts{"m0|A0|A0", "m1|A1|A1", "m2|A2|A2"}));
    // The maker tolerance edit shows the set's MDif, 4.
    EXPECT_EQ(M().CodeAllowErrorRangeEdit->Text(), "4");
    // No row has been clicked yet, and the grid's Tag is -2. After a click on row 2 it holds 2.
    EXPECT_EQ(M().DataGrid->Tag(), -2);

    // Keys 0, 1, 2 shown in rows 3, 1, 2.
    Vantrelix->RCDataList->InputSelect(1);
    // Index is the display position: key 0 goes to row 3, key 1 to row 1 and key 2 to row 2.
    Makers(0).at(0).Index = 2;
    Makers(0).at(1).Index = 0;
    Makers(0).at(2).Index = 1;
    Vantrelix->RCDataList->InputSelect(0);
    EXPECT_EQ(Rows(M()), (Texts{"m1|A1|A1", "m2|A2|A2", "m0|A0|A0"}));
    // RowKeys gives, for each grid row, the table key it came from.
    EXPECT_EQ(M().RowKeys, (std::vector<int>{1, 2, 0}));
}

TEST_F(CodeEditorBindingTest, SelectingAMakerRowBindsTheDataEditorToItsEntry) {
    auto makers = ThreeByThree();
    // A four-character maker code for key 1, the entry shown in row 2.
    makers[1].code = "A1B2";
    StartWith(IniOf(makers));
    // The data editor stays disabled until a maker row is selected.
    EXPECT_FALSE(D().Enabled());
    Click(M(), 2);
    EXPECT_TRUE(D().Enabled());
    // The selected maker's code also reaches ComMonitor.
    EXPECT_EQ(ComMonitor->MakerCode, "A1B2");
    EXPECT_EQ(D().Varied.BoundTable, &Datas(1));
    EXPECT_EQ(D().Varied.IsDataTable, 1);
    // The tolerance pointer goes into maker key 1 of set 0, the entry behind the clicked row 2.
    EXPECT_EQ(D().AllowError, &Makers(0).at(1).DataDif);
    // With the four-character code "A1B2", 12 is left for a data code. The tolerance test shows
    // "A0B1C2D3" leaving 8.
    EXPECT_EQ(D().MaxCodeLength, 12);
    EXPECT_EQ(Rows(D()), (Texts{"d0|10|10|run 1 0", "d1|11|11|run 1 1", "d2|12|12|run 1 2"}));
    // Shows maker key 1's DataDif, which ThreeByThree sets to the maker's number, 1.
    EXPECT_EQ(D().CodeAllowErrorRangeEdit->Text(), "1");
    EXPECT_EQ(M().DataGrid->Tag(), 2);
    // Nothing selected in it yet: no command line to edit.
    EXPECT_FALSE(D().ShellEdit->Enabled());
    EXPECT_EQ(D().DataGrid->Tag(), -2);
    EXPECT_EQ(dialogs.Messages(), Texts{});
}

TEST_F(CodeEditorBindingTest, ChoosingAnotherSetCommitsBothGridsFirst) {
    StartWith(IniOf(ThreeByThree(), 0, 1));
    // Enter ends the edit with Tab, so "X" is in the grid but not yet in the document.
    Enter(M(), 1, E::kLabelField, "X");
    Click(M(), 2);
    Type(D(), 3, E::kCodeField, "2a");  // left open: the commit ends it
    D().ShellEdit->InputFocus();
    D().ShellEdit->InputText("go");
    // The tolerance typed here is still only in the edit.
    M().CodeAllowErrorRangeEdit->InputText("3");

    // Choosing set 1 commits both editors before rebinding. The label, MDif 3, the open code edit
    // and the command line all reach the document.
    Vantrelix->RCDataList->InputSelect(1);
    EXPECT_EQ(Makers(0).at(0).Label, "X");
    EXPECT_EQ(Doc().RCData[0].MDif, 3);
    // The typed "2a" is stored as "2A", while the original stays "12".
    EXPECT_EQ(Entries(Datas(1)),
              (Texts{"0:0:d0|10|10|run 1 0", "1:1:d1|11|11|run 1 1", "2:2:d2|2A|12|go"}));
    // After the switch the data editor is disabled with one empty row, and the maker editor shows
    // set 1's placeholder.
    EXPECT_FALSE(D().Enabled());
    EXPECT_EQ(Rows(D()), (Texts{"|||"}));
    EXPECT_EQ(Rows(M()), (Texts{"|00|00"}));
}

TEST_F(CodeEditorBindingTest, ACommitStoresAnEmptyCodeAs00) {
    auto makers = ThreeByThree();
    // Data key 1 of maker key 0 is loaded with an empty code.
    makers[0].datas[1].code = "";
    StartWith(IniOf(makers));
    Click(M(), 1);
    EXPECT_EQ(Rows(D())[1], "d1|||run 0 1");
    Save();
    // After the commit the grid shows "00" as well, while the original column stays empty.
    EXPECT_EQ(Rows(D())[1], "d1|00||run 0 1");
    EXPECT_EQ(Datas(0).at(1).Code, "00");
}

TEST_F(CodeEditorBindingTest, RowMovesRenumberIndexAtTheCommitWhileKeysStay) {
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 1);
    // Maker row 1 is moved to the bottom, and the data editor's last row to the top.
    M().DataGrid->InputMoveRow(1, 3);
    D().DataGrid->InputMoveRow(3, 1);
    // A row move changes nothing in the document before the commit.
    EXPECT_EQ(Entries(Makers()), (Texts{"0:0:m0|A0|A0", "1:1:m1|A1|A1", "2:2:m2|A2|A2"}));
    Save();
    // The commit renumbers Index to the grid positions while keys stay. Key 0, now shown third,
    // gets Index 2.
    EXPECT_EQ(Entries(Makers()), (Texts{"0:2:m0|A0|A0", "1:0:m1|A1|A1", "2:1:m2|A2|A2"}));
    EXPECT_EQ(InIndexOrder(Datas(0)), (Texts{"d2|12", "d0|10", "d1|11"}));
    // Reloading and reselecting reads the saved file back, so the rows come in Index order.
    Reload();
    Vantrelix->RCDataList->InputSelect(0);
    EXPECT_EQ(Rows(M()), (Texts{"m1|A1|A1", "m2|A2|A2", "m0|A0|A0"}));
    // Row 3 now holds maker key 0, whose data table was the one reordered.
    Click(M(), 3);
    EXPECT_EQ(Rows(D()), (Texts{"d2|12|12|run 0 2", "d0|10|10|run 0 0", "d1|11|11|run 0 1"}));
}

struct TooLarge {
    const char* what;
    std::string makerCode;
    // DataDif written for maker key 0. The other fields are its code and the text its tolerance
    // edit must show.
    int stored;
    const char* shown;
};

TEST_F(CodeEditorBindingTest, AStoredToleranceNotBelowTheLimitIsBroughtIntoRangeOnLoad) {
    const TooLarge cases[] = {
        {"12 digits left", "A0B1", 12, "11"},
        {"8 digits left", "A0B1C2D3", 9, "7"},
        {"below the limit", "A0B1C2D3", 7, "7"},
    };
    for (const TooLarge& c : cases) {
        SCOPED_TRACE(c.what);
        auto makers = ThreeByThree();
        makers[0].code = c.makerCode;
        makers[0].dataDif = c.stored;
        // Each case gets its own application scope and ends with Stop, so the next StartWith
        // begins from nothing.
        vcl::ApplicationScope run;
        dialogs.Clear();
        // The set's MDif is stored as 20, above the maker editor's limit of 14.
        StartWith(IniOf(makers, 20));
        // A tolerance at or above the limit is lowered to one below it. Traced through the cases:
        // 20 against 14 gives 13, 12 against 12 gives 11, 9 against 8 gives 7, and 7 against 8
        // stays 7.
        EXPECT_EQ(M().CodeAllowErrorRangeEdit->Text(), "13");
        Click(M(), 1);
        EXPECT_EQ(D().CodeAllowErrorRangeEdit->Text(), c.shown);
        // The first message comes from the maker tolerance. A second one appears only when the
        // data tolerance also had to change.
        Texts expected{"値が大きすぎます"};
        if (std::string(c.shown) != std::to_string(c.stored))
            expected.push_back("値が大きすぎます");
        EXPECT_EQ(dialogs.Messages(), expected);
        Save();
        // The commit stores the lowered values in the document.
        EXPECT_EQ(Makers(0).at(0).DataDif, std::stoi(c.shown));
        EXPECT_EQ(Doc().RCData[0].MDif, 13);
        Stop();
    }
}

TEST_F(CodeEditorBindingTest, AHiddenDataEditorIsShownByItsReload) {
    StartWith(IniOf(ThreeByThree()));
    // Hidden before the click, so the Visible check shows the reload itself showing the form.
    D().Hide();
    Click(M(), 1);
    EXPECT_TRUE(D().Visible());
}

// ---- clear

TEST_F(CodeEditorBindingTest, TheMakerEditorAlwaysClearsTheDataEditorOnlyWhenBound) {
    StartWith(IniOf(ThreeByThree()));
    // The data editor's tolerance stays empty because it has never been bound.
    EXPECT_EQ(D().CodeAllowErrorRangeEdit->Text(), "");
    Reload();
    // The maker editor was bound and is emptied; the data editor never was, and is untouched.
    EXPECT_FALSE(M().Enabled());
    EXPECT_EQ(Rows(M()), (Texts{"||"}));
    EXPECT_EQ(M().CodeAllowErrorRangeEdit->Text(), "0");
    EXPECT_EQ(D().CodeAllowErrorRangeEdit->Text(), "");
    // A second clear, with the maker editor already empty, still leaves "0".
    Reload();
    EXPECT_EQ(M().CodeAllowErrorRangeEdit->Text(), "0");

    Vantrelix->RCDataList->InputSelect(0);
    Click(M(), 1);
    // Selecting a data row enables the command line edit.
    Click(D(), 2);
    EXPECT_TRUE(D().ShellEdit->Enabled());
    // Now that the data editor has been bound, the clear empties it as well.
    Reload();
    EXPECT_FALSE(D().Enabled());
    EXPECT_EQ(Rows(D()), (Texts{"|||"}));
    EXPECT_EQ(D().CodeAllowErrorRangeEdit->Text(), "0");
    EXPECT_EQ(D().ShellEdit->Text(), "");
    EXPECT_FALSE(D().ShellEdit->Enabled());
}

TEST_F(CodeEditorBindingTest, AClearDropsWhatWasNotCommitted) {
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 1);
    Enter(M(), 1, E::kLabelField, "X");
    Enter(D(), 1, E::kLabelField, "Y");
    // Select the same set again: nothing is rebound, the edits stay in the grids.
    Vantrelix->RCDataList->InputSelect(0);
    EXPECT_EQ(Rows(M())[0], "X|A0|A0");
    // Clears through the Link directly. Neither "X" nor "Y" was committed, so the document keeps
    // "m0" and "d0".
    M().Link->Clear();
    EXPECT_EQ(Makers(0).at(0).Label, "m0");
    EXPECT_EQ(Datas(0).at(0).Label, "d0");
}

// ---- temporary backup

struct Question {
    const char* what;
    // Clicks Button3 to take the backup or Button1 to revert.
    void (*press)(E& f);
    const char* text;
};

TEST_F(CodeEditorBindingTest, BackupAndRevertAskFirstAndANoChangesNothing) {
    const Question questions[] = {
        {"take", [](E& f) { f.Button3->InputClick(); },
         "現在の状態を一時的に保存します。よろしいでしょうか？"},
        {"revert", [](E& f) { f.Button1->InputClick(); },
         "変更前の状態に戻します。よろしいでしょうか？"},
    };
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 1);
    // Both editors, each with both buttons.
    for (E* f : {static_cast<E*>(&M()), static_cast<E*>(&D())}) {
        for (const Question& q : questions) {
            SCOPED_TRACE(std::string(f->Name()) + " " + q.what);
            boxes.Clear();
            // Puts an uncommitted edit into row 2 before each press.
            Enter(*f, 2, E::kLabelField, "edited");
            const Texts rows = Rows(*f);
            // The next message box is answered IDNO.
            boxes.Answer(IDNO);
            q.press(*f);
            // Exactly one box per press, with no caption of its own, no owner and the Yes/No,
            // task-modal style.
            ASSERT_EQ(boxes.Count(), 1u);
            const auto box = boxes.Shown()[0];
            EXPECT_EQ(box.text, q.text);
            EXPECT_FALSE(box.ownCaption);
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.style, static_cast<UINT>(MB_YESNO | MB_TASKMODAL));
            // A refused press leaves the rows as they were and commits nothing. Entry key 1 keeps
            // "m1", and keeps "d1" in every data table.
            EXPECT_EQ(Rows(*f), rows);
            // Not committed by the take that was refused.
            EXPECT_EQ(Makers(0).at(1).Label, "m1");
            for (int j = 0; j < 3; ++j) EXPECT_EQ(Datas(j).at(1).Label, "d1");
        }
    }
}

TEST_F(CodeEditorBindingTest, ARevertRightAfterBindingBringsBackTheTableAsItWas) {
    StartWith(IniOf(ThreeByThree()));
    // The maker table as bound at start, before any edit.
    const Texts bound = Entries(Makers());
    Enter(M(), 1, E::kLabelField, "X");
    // Adding a row and saving stores "X" and a fourth entry, so the counter reaches 4.
    M().CodeAddButton->InputClick();
    Save();
    // With no backup taken, the revert goes back to the table captured when the editor was bound.
    M().Button1->InputClick();
    EXPECT_EQ(Entries(Makers()), bound);
    EXPECT_EQ(Rows(M()), (Texts{"m0|A0|A0", "m1|A1|A1", "m2|A2|A2"}));
    // The row keys return to those of the restored table.
    EXPECT_EQ(M().RowKeys, (std::vector<int>{0, 1, 2}));
    // The counter goes on from where the commit left it.
    EXPECT_EQ(M().EntryCount, 4);
}

TEST_F(CodeEditorBindingTest, ARevertAfterATakeBringsBackTheTableAsItWasAtTheTake) {
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 1);
    Enter(D(), 1, E::kLabelField, "taken");
    // Taking the backup commits the grid first, so "taken" is already in the document.
    D().Button3->InputClick();
    EXPECT_EQ(Datas(0).at(0).Label, "taken");
    const Texts taken = Entries(Datas(0));

    // After the take the test edits a label, adds a row, deletes row 1 and commits, all of which
    // the revert must undo.
    Enter(D(), 2, E::kLabelField, "later");
    D().CodeAddButton->InputClick();
    Click(D(), 1);
    D().CodeDeleteButton->InputClick();
    Save();
    // The data table and its grid return to the state at the take.
    D().Button1->InputClick();
    EXPECT_EQ(Entries(Datas(0)), taken);
    EXPECT_EQ(Rows(D()), (Texts{"taken|10|10|run 0 0", "d1|11|11|run 0 1", "d2|12|12|run 0 2"}));
    // The data editor stays bound; its maker entry's tolerance is not part of the backup.
    EXPECT_TRUE(D().Enabled());
}

TEST_F(CodeEditorBindingTest, AMakerRevertRestoresEveryDataTableOfTheSet) {
    StartWith(IniOf(ThreeByThree()));
    const Texts makers = Entries(Makers());
    const Texts first = Entries(Datas(0)), second = Entries(Datas(1));

    // Data codes of one maker entry changed and committed by the next selection, a maker row
    // deleted, and data codes of another entry changed and left pending.
    const Texts third = Entries(Datas(2));
    Click(M(), 1);
    Enter(D(), 1, E::kLabelField, "committed");
    D().CodeAddButton->InputClick();
    D().CodeAllowErrorRangeEdit->InputText("5");
    // Selecting row 3 commits the data editor: maker key 0 now has four data entries and DataDif
    // 5.
    Click(M(), 3);
    EXPECT_EQ(Datas(0).size(), 4u);
    EXPECT_EQ(Makers(0).at(0).DataDif, 5);
    M().CodeDeleteButton->InputClick();
    EXPECT_EQ(Makers(0).size(), 2u);
    Click(M(), 2);
    Enter(D(), 1, E::kLabelField, "pending");

    // The maker revert restores the maker table and every data table of the set, committed or not,
    // and leaves the data editor unbound.
    M().Button1->InputClick();
    EXPECT_EQ(Entries(Makers()), makers);
    EXPECT_EQ(Entries(Datas(0)), first);
    EXPECT_EQ(Entries(Datas(1)), second);
    EXPECT_EQ(Entries(Datas(2)), third);
    // Unlike the data editor's own revert, this one also restores the maker entry's DataDif.
    EXPECT_EQ(Makers(0).at(0).DataDif, 0);
    EXPECT_FALSE(D().Enabled());
    EXPECT_EQ(Rows(D()), (Texts{"|||"}));

    // The data editor comes back to work on the restored tables.
    Click(M(), 2);
    EXPECT_EQ(Rows(D())[0], "d0|10|10|run 1 0");
    Enter(D(), 1, E::kLabelField, "again");
    // The edit reaches Datas(1), so the rebound editor works on the restored table.
    Save();
    EXPECT_EQ(Datas(1).at(0).Label, "again");
}

TEST_F(CodeEditorBindingTest, TakingTheMakerBackupCommitsTheDataEditorFirst) {
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 2);
    // Pending command line in data row 3 of maker key 1.
    Enter(D(), 3, E::kShellField, "pending");
    Enter(M(), 2, E::kLabelField, "maker pending");
    // Taking the maker backup commits the data editor first, so "pending" becomes part of the
    // backup.
    M().Button3->InputClick();
    EXPECT_EQ(Datas(1).at(2).Shell, "pending");
    const Texts takenMakers = Entries(Makers()), takenDatas = Entries(Datas(1));

    Click(M(), 2);
    Enter(D(), 3, E::kShellField, "after");
    Save();
    M().Button1->InputClick();
    // The revert restores both the maker table and maker key 1's data table as they were at the
    // take, undoing the saved "after".
    EXPECT_EQ(Entries(Makers()), takenMakers);
    EXPECT_EQ(Entries(Datas(1)), takenDatas);
}

}  // namespace
