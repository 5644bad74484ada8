#include "utility/components/Tzrstringgrid.h"

#include "platform/vcl/palette.h"
#include "platform/vcl/streaming.h"

const TGridOptions TZRStringGrid::kEditorOptions{
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine,    goDrawFocusSelected, goColSizing,
    goRowMoving,     goColMoving,     goEditing,  goTabs,        goThumbTracking};

TZRStringGrid::TZRStringGrid(TComponent* AOwner) : TStringGrid(AOwner) {}

TZRStringGrid::~TZRStringGrid() = default;

const vcl::ClassInfo& TZRStringGrid::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TZRStringGrid", &TStringGrid::StaticClass(),
                         &vcl::CreateComponentOf<TZRStringGrid>);
        // Redeclared: the resource loads these through the grid's own writers.
        c.Prop("RowCount", &TZRStringGrid::SetRowCount)
            .Prop("Options", &TZRStringGrid::SetOptions)
            .Event("OnExitEditor", &TZRStringGrid::OnExitEditor);
        return c;
    }();
    return info;
}

AnsiString TZRStringGrid::GetEditText(int ACol, int ARow) {
    // The base grid reloads its editor during an edit (after Escape, for one): the edit stays.
    if (FEditing == 1) return Cells(ACol, ARow);
    FEditing = 1;
    FEditCol = ACol;
    FEditRow = ARow;
    FOldStr = TStringGrid::GetEditText(ACol, ARow);
    return FOldStr;
}

void TZRStringGrid::KeyDown(WORD& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE && FEditing != 0) SetCells(Col(), Row(), FOldStr);
    TStringGrid::KeyDown(Key, Shift);
}

void TZRStringGrid::ExitEditor() {
    if (FEditing == 0) return;
    if (OnExitEditor) {
        AnsiString oldStr = FOldStr;
        OnExitEditor(FEditCol, FEditRow, oldStr);
    }
    FEditing = 0;
    FOldStr.clear();
}

bool TZRStringGrid::SelectCell(int ACol, int ARow) {
    if (FEditing == 1) ExitEditor();
    return TStringGrid::SelectCell(ACol, ARow);
}

void TZRStringGrid::DoExit() {
    ExitEditor();
    TStringGrid::DoExit();
}

void TZRStringGrid::Clear() {
    TStringGrid::SetRowCount(2);
    for (int c = ColCount() - 1; c >= 0; --c) SetCells(c, 1, "");
}

void TZRStringGrid::SetRowCount(int Value) {
    if (Value < 2) {
        Clear();
        return;
    }
    int oldRows = GetRowCount();
    TStringGrid::SetRowCount(Value);
    // Rows dropped earlier would show their old texts again.
    for (int r = oldRows; r < Value; ++r)
        for (int c = ColCount() - 1; c >= 0; --c) SetCells(c, r, "");
}

int TZRStringGrid::GetRowCount() const { return TStringGrid::RowCount(); }

void TZRStringGrid::DeleteRow(int ARow) {
    if (GetRowCount() <= 2) {
        Clear();
        return;
    }
    TStringGrid::DeleteRow(ARow);
}

TGridOptions TZRStringGrid::GetOptions() {
    TGridOptions options = TStringGrid::Options() + kEditorOptions;
    TStringGrid::SetOptions(options);
    return options;
}

void TZRStringGrid::SetOptions(TGridOptions Value) { TStringGrid::SetOptions(Value); }

void TZRStringGrid::MoveColumn(int FromIndex, int ToIndex) {
    // ColumnMoved keeps the edited cell in step, as for every other move.
    TStringGrid::MoveColumn(FromIndex, ToIndex);
}

void TZRStringGrid::MoveRow(int FromIndex, int ToIndex) { TStringGrid::MoveRow(FromIndex, ToIndex); }

void TZRStringGrid::ColumnMoved(int FromIndex, int ToIndex) {
    // Every move, dragged or programmed, carries the edited cell along, so the end of the edit
    // names the cell that was edited.
    if (FEditing == 1) FEditCol = vcl::MovedIndex(FEditCol, FromIndex, ToIndex);
    TStringGrid::ColumnMoved(FromIndex, ToIndex);
}

void TZRStringGrid::RowMoved(int FromIndex, int ToIndex) {
    if (FEditing == 1) FEditRow = vcl::MovedIndex(FEditRow, FromIndex, ToIndex);
    TStringGrid::RowMoved(FromIndex, ToIndex);
}

namespace Tzrstringgrid {
void Register() { RegisterComponents("Additional", {&TZRStringGrid::StaticClass()}); }
}  // namespace Tzrstringgrid
