// The base string grid, as the utility's grid and editors rely on it.
#include "platform/vcl/grids.h"

#include <gtest/gtest.h>

#include "platform/vcl/stdctrls.h"
#include "tests/platform/vcl/test_form.h"

namespace {

class GridTest : public vcltest::FormFixture {
protected:
    void SetUp() override {
        grid = new TStringGrid(form);
        grid->SetParent(form);
        grid->SetColCount(3);
        grid->SetRowCount(4);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) grid->SetCells(c, r, std::to_string(c) + std::to_string(r));
        grid->OnClick = [this](TObject*) { Log("click " + Cur()); };
        grid->OnSelectCell = [this](TObject*, int c, int r, bool& can) {
            Log("select " + std::to_string(c) + "," + std::to_string(r));
            can = allow;
        };
        grid->OnSetEditText = [this](TObject*, int c, int r, const AnsiString& v) {
            Log("set " + std::to_string(c) + "," + std::to_string(r) + "=" + v + " cell=" +
                grid->Cells(c, r));
        };
        grid->OnGetEditText = [this](TObject*, int c, int r, AnsiString&) {
            Log("get " + std::to_string(c) + "," + std::to_string(r));
        };
        grid->OnRowMoved = [this](TObject*, int f, int t) {
            Log("row " + std::to_string(f) + ">" + std::to_string(t) + " " + Column(1));
        };
        grid->OnColumnMoved = [this](TObject*, int f, int t) {
            Log("col " + std::to_string(f) + ">" + std::to_string(t));
        };
        grid->SetOptions(grid->Options() << goEditing << goRowMoving << goColMoving);
    }
    std::string Cur() { return std::to_string(grid->Col()) + "," + std::to_string(grid->Row()); }
    std::string Column(int c) {
        std::string s;
        for (int r = 0; r < grid->RowCount(); ++r) s += grid->Cells(c, r) + (r + 1 < grid->RowCount() ? "|" : "");
        return s;
    }

    TStringGrid* grid = nullptr;
    bool allow = true;
};

// Shrinking the row count only hides the rows past the new count; growing it again shows cell
// (1,3) with its fixture text "13" unchanged.
TEST_F(GridTest, DroppedRowsKeepTheirTextsAndShowThemAgain) {
    grid->SetRowCount(2);
    EXPECT_EQ(grid->RowCount(), 2);
    grid->SetRowCount(4);
    EXPECT_EQ(grid->Cells(1, 3), "13");
}

// CellRef returns a reference that follows later writes to the same cell. Reading beyond the
// column or row count gives an empty text rather than an error, but a negative column throws.
TEST_F(GridTest, ACellReadInPlaceFollowsItsWritesAndAnUnwrittenOneIsEmpty) {
    const AnsiString& cell = grid->CellRef(2, 1);
    EXPECT_EQ(cell, "21");
    grid->SetCells(2, 1, "changed");
    EXPECT_EQ(cell, "changed");
    EXPECT_EQ(grid->CellRef(2, 9), "");
    EXPECT_EQ(grid->CellRef(7, 1), "");
    EXPECT_THROW(grid->CellRef(-1, 1), EInvalidGridOperation);
}

// Deleting row 1 is reported as a move of row 1 to the last row, 3. The logged column
// "10|12|13|11" shows the texts were already rotated when OnRowMoved fired; only then is the last
// row dropped, leaving "10|12|13".
TEST_F(GridTest, DeleteRowFiresRowMovedOnceAfterTheTextsMovedThenDropsTheLastRow) {
    grid->DeleteRow(1);
    EXPECT_EQ(log, (Log_t{"row 1>3 10|12|13|11"}));
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(Column(1), "10|12|13");
}

// Even when the deleted row is already the last, OnRowMoved still fires as a move from 3 to 3,
// with column 1 still intact.
TEST_F(GridTest, DeletingTheLastRowStillReportsTheMoveOntoItself) {
    grid->DeleteRow(3);
    EXPECT_EQ(log, (Log_t{"row 3>3 10|11|12|13"}));
    EXPECT_EQ(grid->RowCount(), 3);
}

// Setting the current row again, 1 here, fires nothing. A real move asks OnSelectCell first and
// clicks only if it was allowed; a refusal keeps Row at 3. Row 0 is the fixed row and 4 is past
// the count, so both throw.
TEST_F(GridTest, SettingTheRowAsksSelectCellThenClicksOnlyWhenItMoves) {
    grid->SetRow(1);
    EXPECT_TRUE(log.empty());
    grid->SetRow(3);
    EXPECT_EQ(log, (Log_t{"select 1,3", "click 1,3"}));
    log.clear();
    allow = false;
    grid->SetRow(2);
    EXPECT_EQ(log, (Log_t{"select 1,2"}));
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_THROW(grid->SetRow(0), EInvalidGridOperation);
    EXPECT_THROW(grid->SetRow(4), EInvalidGridOperation);
}

// The first typed character opens the editor at 1,1, which fires OnGetEditText once. Every later
// keystroke only stores the text and then fires OnSetEditText, which already sees the new cell
// text.
TEST_F(GridTest, TypingStoresEveryChangeBeforeOnSetEditTextFires) {
    grid->InputTypeText("a");
    grid->InputTypeText("b");
    EXPECT_EQ(log, (Log_t{"get 1,1", "set 1,1=a cell=a", "set 1,1=ab cell=ab"}));
    EXPECT_EQ(grid->Cells(1, 1), "ab");
    EXPECT_TRUE(grid->EditorMode());
}

TEST_F(GridTest, WritingTheCurrentCellReloadsTheEditorButTheTypedStoreDoesNot) {
    grid->InputTypeText("x");
    log.clear();
    grid->OnSetEditText = [this](TObject*, int c, int r, const AnsiString& v) {
        // As a check that refuses the last character.
        grid->SetCells(c, r, v.substr(0, v.size() - 1));
    };
    // "xy" is stored, the handler writes "x" back into the current cell, and that write reloads
    // the editor, logging one get. The editor's own store does not reload it.
    grid->InputEditText("xy");
    EXPECT_EQ(log, (Log_t{"get 1,1"}));
    EXPECT_EQ(grid->EditorText(), "x");
    EXPECT_EQ(grid->Cells(1, 1), "x");
    log.clear();
    // A write to a cell other than the current one leaves the editor alone, so nothing is logged.
    grid->SetCells(2, 2, "elsewhere");
    EXPECT_TRUE(log.empty());
}

TEST_F(GridTest, EscapeReloadsAndHidesTheEditorWithoutUndoingTheCell) {
    grid->InputTypeText("new");
    log.clear();
    // Escape reloads the editor from the cell, logging a get, and hides it; the typed "new" stays
    // in the cell.
    grid->InputKeyDown(VK_ESCAPE, {});
    EXPECT_EQ(log, (Log_t{"get 1,1"}));
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(grid->Cells(1, 1), "new");
}

// F2 opens the editor and Down moves from 1,1 to 1,2, reloading the editor with "12". Up stops at
// row 1 and Right at column 2, the edges of the data cells. With goTabs set, Tab wraps from 2,1 to
// the first data column of the next row, 1,2, and Shift+Tab goes back.
TEST_F(GridTest, KeysMoveTheCurrentCellWithinTheDataCellsAndTheEditorFollows) {
    grid->InputKeyDown(VK_F2, {});
    grid->InputKeyDown(VK_DOWN, {});
    EXPECT_EQ(Cur(), "1,2");
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->EditorText(), "12");
    grid->InputKeyDown(VK_UP, {});
    grid->InputKeyDown(VK_UP, {});
    EXPECT_EQ(Cur(), "1,1");
    grid->InputKeyDown(VK_RETURN, {});
    EXPECT_FALSE(grid->EditorMode());
    grid->InputKeyDown(VK_RIGHT, {});
    grid->InputKeyDown(VK_RIGHT, {});
    EXPECT_EQ(Cur(), "2,1");
    grid->InputKeyDown(VK_TAB, {});
    EXPECT_EQ(Cur(), "2,1");  // Tab moves only with goTabs
    grid->SetOptions(grid->Options() << goTabs);
    grid->InputKeyDown(VK_TAB, {});
    EXPECT_EQ(Cur(), "1,2");
    grid->InputKeyDown(VK_TAB, TShiftState{ssShift});
    EXPECT_EQ(Cur(), "2,1");
}

TEST_F(GridTest, APressOnACellMovesThereAndAPressOnTheCurrentOneEdits) {
    // A press on a new cell selects and clicks but does not open the editor; a second press on the
    // same cell opens it (get) and clicks again.
    grid->InputMouseDown(2, 3);
    EXPECT_EQ(log, (Log_t{"select 2,3", "click 2,3"}));
    EXPECT_FALSE(grid->EditorMode());
    log.clear();
    grid->InputMouseDown(2, 3);
    EXPECT_EQ(log, (Log_t{"get 2,3", "click 2,3"}));
    EXPECT_TRUE(grid->EditorMode());
    log.clear();
    grid->InputMouseDown(0, 2);  // a fixed cell only hides the editor
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(Cur(), "2,3");
}

TEST_F(GridTest, DraggedRowsAndColumnsMoveWithTheirCellsAndCarryTheCurrentCell) {
    grid->SetRow(3);
    log.clear();
    // Moving row 3 to row 1 shifts rows 1 and 2 down, giving "10|13|11|12", and the current row
    // follows from 3 to 1.
    grid->InputMoveRow(3, 1);
    EXPECT_EQ(log, (Log_t{"row 3>1 10|13|11|12"}));
    EXPECT_EQ(grid->Row(), 1);
    // Column 1 moved to 2 swaps the header texts "10" and "20", and the current column follows
    // from 1 to 2.
    grid->InputMoveColumn(1, 2);
    EXPECT_EQ(grid->Cells(2, 0), "10");
    EXPECT_EQ(grid->Cells(1, 0), "20");
    EXPECT_EQ(grid->Col(), 2);
    // Not by their fixed cells, nor without the option.
    log.clear();
    // Row 0 is fixed and cannot be dragged, and without goRowMoving no row can be, so neither move
    // logs anything.
    grid->InputMoveRow(0, 2);
    grid->SetOptions(grid->Options() >> goRowMoving);
    grid->InputMoveRow(1, 2);
    EXPECT_TRUE(log.empty());
}

TEST_F(GridTest, TheOptionSetterIgnoresTheSameSetAndDroppingEditingHidesTheEditor) {
    grid->InputTypeText("a");
    // Passing the same option set keeps the editor open. Removing goEditing hides it, and later
    // typing no longer changes the cell.
    grid->SetOptions(grid->Options());
    EXPECT_TRUE(grid->EditorMode());
    grid->SetOptions(grid->Options() >> goEditing);
    EXPECT_FALSE(grid->EditorMode());
    grid->InputTypeText("b");
    EXPECT_EQ(grid->Cells(1, 1), "a");
}

TEST_F(GridTest, LosingTheFocusFiresOnExitAndHidesTheEditor) {
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    grid->OnExit = [this](TObject*) { Log("exit"); };
    // The grid must hold the focus before typing, so that moving the focus to the edit counts as
    // leaving it.
    grid->InputFocus();
    grid->InputTypeText("a");
    log.clear();
    edit->InputFocus();
    EXPECT_EQ(log, (Log_t{"exit"}));
    EXPECT_FALSE(grid->EditorMode());
}

TEST_F(GridTest, ARowCountShrinkCarriesTheCurrentRowQuietly) {
    grid->SetRow(3);
    log.clear();
    // Shrinking to 2 rows moves the current row from 3 to 1 without asking OnSelectCell or
    // clicking.
    grid->SetRowCount(2);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_TRUE(log.empty());
    // As many fixed rows as there are rows is refused, and Cells throws on a negative column just
    // as CellRef does.
    EXPECT_THROW(grid->SetFixedRows(2), EInvalidGridOperation);
    EXPECT_THROW(grid->Cells(-1, 0), EInvalidGridOperation);
}

}  // namespace
