/*
 * Drives the edit-tracking string grid through its input entry points and property setters. It
 * checks the floor of two rows, row deletion by a move to the end, and the exit report that closes
 * each edit with its first cell's old text. SetUp builds a fresh four-by-four grid on the form
 * each time it is called, so loop tests call it again to start every case clean. Handlers append
 * to the fixture's log, and each test compares the order of its entries.
 */
#include "utility/components/Tzrstringgrid.h"

#include <gtest/gtest.h>

#include "platform/vcl/palette.h"
#include "platform/vcl/stdctrls.h"
#include "tests/platform/vcl/test_form.h"

namespace {

// A grid as the code editors set theirs up: four columns, titles in row 0.
class ZRGridTest : public vcltest::FormFixture {
protected:
    void SetUp() override {
        grid = new TZRStringGrid(form);
        grid->SetParent(form);
        grid->SetColCount(4);
        grid->SetOptions(TZRStringGrid::kEditorOptions);
        grid->SetRowCount(4);
        const char* titles[] = {"", "Label", "Code", "OriginalCode"};
        for (int c = 0; c < 4; ++c) grid->SetCells(c, 0, titles[c]);
        for (int r = 1; r < 4; ++r)
            for (int c = 0; c < 4; ++c) grid->SetCells(c, r, Text(c, r));
        grid->OnExitEditor = [this](int c, int r, AnsiString& old) {
            Log("exit " + std::to_string(c) + "," + std::to_string(r) + " old=" + old +
                " cell=" + grid->Cells(c, r));
        };
        grid->OnSelectCell = [this](TObject*, int c, int r, bool&) {
            Log("select " + std::to_string(c) + "," + std::to_string(r));
        };
        grid->OnRowMoved = [this](TObject* sender, int from, int to) {
            Log("rowmoved " + std::to_string(from) + ">" + std::to_string(to) + " " + Row(1) +
                (sender == grid ? "" : " (other sender)"));
        };
    }
    // Text(2, 3) is "c3": the column's letter, then the row number.
    static std::string Text(int c, int r) { return std::string(1, char('a' + c)) + std::to_string(r); }
    // The texts of a row, "|" between cells.
    std::string Row(int r) {
        std::string s;
        // Row 1 of a fresh grid reads a1|b1|c1|d1.
        for (int c = 0; c < grid->ColCount(); ++c) s += (c ? "|" : "") + grid->Cells(c, r);
        return s;
    }

    TZRStringGrid* grid = nullptr;
};

TEST_F(ZRGridTest, ARowCountBelowTwoLeavesTheTitlesAndOneBlankRow) {
    // SetUp runs once per value, so each value starts from the four-row grid.
    for (int value : {1, 0, -5}) {
        SetUp();
        grid->SetRowCount(value);
        EXPECT_EQ(grid->RowCount(), 2) << value;
        EXPECT_EQ(Row(1), "|||") << value;
        EXPECT_EQ(Row(0), "|Label|Code|OriginalCode") << value;
    }
}

TEST_F(ZRGridTest, ShrinkingKeepsTheRowsThatStayAndGrowingBlanksTheRowsAdded) {
    grid->SetRowCount(5);
    grid->SetCells(1, 4, "was here");
    grid->SetRowCount(2);
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(Row(1), "a1|b1|c1|d1");
    grid->SetRowCount(5);
    // Rows 2 to 4 come back blank, and the text once set in row 4 does not return.
    for (int r = 2; r < 5; ++r) EXPECT_EQ(Row(r), "|||") << r;
}

TEST_F(ZRGridTest, DeletingTheOnlyDataRowClearsWithoutAMove) {
    grid->SetRowCount(2);
    grid->DeleteRow(1);
    // Only one data row is left, so it is blanked in place and OnRowMoved never fires.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(Row(1), "|||");
}

TEST_F(ZRGridTest, DeleteRowMovesTheRowLastFiresOnceAndDropsIt) {
    // With four rows, deleting row 1 first moves it to row 3, so OnRowMoved reports 1>3 once. The
    // last row is then dropped and three rows remain.
    grid->DeleteRow(1);
    // When the event fires, rows 2 and 3 have moved up and the deleted row is last.
    EXPECT_EQ(log, (Log_t{"rowmoved 1>3 a2|b2|c2|d2"}));
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(Row(1), "a2|b2|c2|d2");
    EXPECT_EQ(Row(2), "a3|b3|c3|d3");
}

TEST_F(ZRGridTest, AnEditWithoutTypingStillReportsItsEnd) {
    grid->InputMouseDown(2, 1);
    // F2 opens the editor on 2,1 without typing, and the press on 2,2 still ends that edit before
    // the new cell is selected.
    grid->InputKeyDown(VK_F2, {});
    grid->InputMouseDown(2, 2);
    EXPECT_EQ(log, (Log_t{"select 2,1", "exit 2,1 old=c1 cell=c1", "select 2,2"}));
}

TEST_F(ZRGridTest, EscapePutsTheOldTextBackAndTheEndReportsIt) {
    grid->InputTypeText("new");
    EXPECT_EQ(grid->Cells(1, 1), "new");
    // Escape restores b1 and leaves editor mode, yet the end of the edit is reported only at the
    // next move.
    grid->InputKeyDown(VK_ESCAPE, {});
    EXPECT_EQ(grid->Cells(1, 1), "b1");
    EXPECT_FALSE(grid->EditorMode());
    grid->InputKeyDown(VK_DOWN, {});
    EXPECT_EQ(log, (Log_t{"exit 1,1 old=b1 cell=b1", "select 1,2"}));
}

TEST_F(ZRGridTest, EscapeKeepsTheEditOpenSoATypedChangeAfterItIsReported) {
    grid->InputTypeText("x");
    grid->InputKeyDown(VK_ESCAPE, {});
    // Typing after Escape continues the same edit, so one end reports old=b1 together with the new
    // text.
    grid->InputTypeText("y");
    grid->ExitEditor();
    EXPECT_EQ(log, (Log_t{"exit 1,1 old=b1 cell=y"}));
}

TEST_F(ZRGridTest, ALaterLoadOfTheEditorKeepsTheFirstCellAndOldText) {
    grid->InputTypeText("typed");
    // The program writes the current cell: the editor loads again.
    grid->SetCells(1, 1, "fixed");
    // The editor shows the program's text, yet the edit keeps b1 as its old text.
    EXPECT_EQ(grid->EditorText(), "fixed");
    grid->ExitEditor();
    EXPECT_EQ(log, (Log_t{"exit 1,1 old=b1 cell=fixed"}));
}

TEST_F(ZRGridTest, MovingTheCurrentCellEndsTheEditBeforeOnSelectCell) {
    grid->InputTypeText("1");
    grid->SetRow(3);
    EXPECT_EQ(log, (Log_t{"exit 1,1 old=b1 cell=1", "select 1,3"}));
}

TEST_F(ZRGridTest, ExitEditorWithoutAnEditFiresNothing) {
    // Neither the first nor the last ExitEditor has an open edit, so the log holds a single end.
    grid->ExitEditor();
    grid->InputTypeText("1");
    grid->ExitEditor();
    grid->ExitEditor();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ZRGridTest, AHandlerThatRaisesLeavesTheEditOpenAndItsOldTextUntouched) {
    bool fail = true;
    grid->OnExitEditor = [&](int c, int r, AnsiString& old) {
        Log("exit " + std::to_string(c) + "," + std::to_string(r) + " old=" + old);
        old = "changed by the handler";
        if (fail) throw EConvertError("refused");
    };
    grid->InputTypeText("1");
    // The programmatic move lets the handler's exception out, and the row stays at 1.
    EXPECT_THROW(grid->SetRow(2), EConvertError);
    EXPECT_EQ(grid->Row(), 1);
    // Through the user's move the application shows it, and the cell stays current.
    grid->InputKeyDown(VK_DOWN, {});
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(dialogs.Exceptions(), (std::vector<std::string>{"refused"}));
    fail = false;
    grid->ExitEditor();
    grid->ExitEditor();
    // Each call hands the handler b1 again, so the handler's change to old does not carry over.
    // The second ExitEditor after the successful one finds no edit.
    EXPECT_EQ(log, (Log_t{"exit 1,1 old=b1", "exit 1,1 old=b1", "exit 1,1 old=b1"}));
}

TEST_F(ZRGridTest, LosingTheFocusEndsTheEditBeforeOnExit) {
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    grid->OnExit = [this](TObject*) { Log("onexit"); };
    grid->InputFocus();
    grid->InputTypeText("z");
    edit->InputFocus();
    // The edit ends before OnExit runs, and editor mode is off afterwards.
    EXPECT_EQ(log, (Log_t{"exit 1,1 old=b1 cell=z", "onexit"}));
    EXPECT_FALSE(grid->EditorMode());
}

TEST_F(ZRGridTest, OptionsAlwaysHoldTheElevenOnceRead) {
    grid->SetOptions(TGridOptions{goRangeSelect, goRowSizing});
    grid->InputTypeText("ignored");
    EXPECT_EQ(grid->Cells(1, 1), "b1");  // no editing until the options are read
    // Reading Options adds the editor set to what was stored, and from then on typing edits cells.
    TGridOptions read = grid->Options();
    EXPECT_EQ(read, (TZRStringGrid::kEditorOptions + TGridOptions{goRangeSelect, goRowSizing}));
    for (TGridOption o : {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine,
                          goDrawFocusSelected, goColSizing, goRowMoving, goColMoving, goEditing,
                          goTabs, goThumbTracking})
        EXPECT_TRUE(read.Contains(o)) << o;
    for (TGridOption o : {goRowSelect, goAlwaysShowEditor}) EXPECT_FALSE(read.Contains(o)) << o;
    grid->InputTypeText("typed");
    EXPECT_EQ(grid->Cells(1, 1), "typed");
}

// The edited cell is followed through every move, so the end of the edit names the cell that
// holds what was typed.
struct MoveCase {
    const char* what;
    std::function<void(TZRStringGrid&)> move;
    const char* report;
};

TEST_F(ZRGridTest, EveryMoveDuringAnEditCarriesTheEditedCellAlong) {
    // With the edit on 2,2, dragging row 1 below row 3 shifts rows 2 and 3 up, so the edit ends on
    // 2,1. Moving column 3 to column 1 shifts columns 1 and 2 right, so it ends on 3,2.
    const MoveCase cases[] = {
        {"the edited row dragged down", [](TZRStringGrid& g) { g.InputMoveRow(2, 3); },
         "exit 2,3 old=c2 cell=typed"},
        {"a row dragged from above it to below it", [](TZRStringGrid& g) { g.InputMoveRow(1, 3); },
         "exit 2,1 old=c2 cell=typed"},
        {"a row dragged from below it to above it", [](TZRStringGrid& g) { g.InputMoveRow(3, 1); },
         "exit 2,3 old=c2 cell=typed"},
        {"a row moved onto itself", [](TZRStringGrid& g) { g.MoveRow(3, 3); },
         "exit 2,2 old=c2 cell=typed"},
        {"the edited column dragged", [](TZRStringGrid& g) { g.InputMoveColumn(2, 1); },
         "exit 1,2 old=c2 cell=typed"},
        {"another column dragged across it", [](TZRStringGrid& g) { g.InputMoveColumn(3, 1); },
         "exit 3,2 old=c2 cell=typed"},
        {"a row above it deleted", [](TZRStringGrid& g) { g.DeleteRow(1); },
         "exit 2,1 old=c2 cell=typed"},
        {"the edited column moved by the program", [](TZRStringGrid& g) { g.MoveColumn(2, 3); },
         "exit 3,2 old=c2 cell=typed"},
    };
    for (const auto& c : cases) {
        SetUp();
        grid->SetCol(2);
        grid->SetRow(2);
        grid->InputTypeText("typed");
        // The log is cleared and OnRowMoved is removed, so only the end of the edit opened on 2,2
        // with old text c2 is logged.
        log.clear();
        grid->OnRowMoved = nullptr;
        c.move(*grid);
        grid->ExitEditor();
        ASSERT_EQ(log.size(), 1u) << c.what;
        EXPECT_EQ(log[0], c.report) << c.what;
    }
}

TEST_F(ZRGridTest, AResourceLoadsRowCountThroughTheGridsOwnWriter) {
    const vcl::ClassInfo& info = TZRStringGrid::StaticClass();
    auto* fresh = static_cast<TZRStringGrid*>(info.CreateInstance(form));
    struct Context : vcl::LoadContext {
        // The context supplies no handlers and resolves no references, because writing RowCount
        // needs neither.
        std::any MakeHandler(const AnsiString&) override { return {}; }
        void Reference(TComponent&, const AnsiString&, std::function<void(TComponent*)>) override {}
    } ctx;
    (*info.FindProperty("RowCount"))(*fresh, 0, ctx);
    EXPECT_EQ(fresh->RowCount(), 2);  // the base grid's writer would leave one row
    fresh->SetCells(1, 5, "left over");
    (*info.FindProperty("RowCount"))(*fresh, 6, ctx);
    // Writing 6 grows the grid, and the added rows come back blank, dropping the text stored at
    // row 5.
    EXPECT_EQ(fresh->Cells(1, 5), "");
}

TEST(ZRGridRegisterTest, RegisterPutsTheGridOnTheAdditionalPage) {
    Tzrstringgrid::Register();
    EXPECT_EQ(vcl::PalettePageOf("TZRStringGrid"), "Additional");
}

}  // namespace
