/*
 * Grids with a current cell, per-column widths, per-row heights, fixed leading columns and rows,
 * and an in-cell editor. TCustomGrid owns the geometry and the current cell and calls overridable
 * hooks for cell text, cell selection, and moved columns and rows. TDrawGrid forwards those hooks
 * to events, and TStringGrid stores text in growable rows tied to the editor. Each state change is
 * reported through Changed with an Aspect. User actions come through the Input methods, which
 * ignore out-of-range requests. Picking a cell by key, click, SetCol or SetRow goes through
 * MoveCurrent, which asks SelectCell first.
 */
#include "platform/vcl/grids.h"

#include <algorithm>

#include "platform/vcl/streaming.h"

namespace vcl {
// Gives the new position of index i when the entry at from is taken out and reinserted at to, with
// the entries between shifting toward the gap. From 1 to 3: 1→3, 2→1, 3→2, and 0 and 4 are
// unchanged. From 3 to 1: 3→1, 1→2, 2→3.
int MovedIndex(int i, int from, int to) {
    if (i == from) return to;
    if (from < to && i > from && i <= to) return i - 1;
    if (from > to && i >= to && i < from) return i + 1;
    return i;
}
}  // namespace vcl

// ---- TCustomGrid

TCustomGrid::TCustomGrid(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 320, 120);
    SetColor(clWindow);
    SetTabStop(true);
    // colWidths_ and rowHeights_ hold one entry per column and per row. The count setters resize
    // them to match.
    colWidths_.assign(static_cast<std::size_t>(colCount_), defaultColWidth_);
    rowHeights_.assign(static_cast<std::size_t>(rowCount_), defaultRowHeight_);
}

const vcl::ClassInfo& TCustomGrid::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TCustomGrid", &TWinControl::StaticClass(), nullptr);
        c.Prop("ColCount", &TCustomGrid::SetColCount)
            .Prop("RowCount", &TCustomGrid::SetRowCount)
            .Prop("FixedCols", &TCustomGrid::SetFixedCols)
            .Prop("FixedRows", &TCustomGrid::SetFixedRows)
            .Prop("DefaultColWidth", &TCustomGrid::SetDefaultColWidth)
            .Prop("DefaultRowHeight", &TCustomGrid::SetDefaultRowHeight)
            .Prop("Options", &TCustomGrid::SetOptions)
            .Custom<TCustomGrid>("ColWidths",
                                 [](TCustomGrid& g, const vcl::Value& v, vcl::LoadContext& ctx) {
                                     auto widths = vcl::ValueAs<vcl::IntList>(v, ctx);
                                     // A list shorter than ColCount is accepted, and the remaining
                                     // columns keep their widths.
                                     if (static_cast<int>(widths.size()) > g.ColCount())
                                         ctx.Fail("more widths than columns (set ColCount first)");
                                     for (std::size_t i = 0; i < widths.size(); ++i)
                                         g.SetColWidths(static_cast<int>(i), widths[i]);
                                 });
        return c;
    }();
    return info;
}

void TCustomGrid::CheckIndex(int index, int count) const {
    // Valid indices run from 0 to count-1.
    if (index < 0 || index >= count) throw EInvalidGridOperation("Grid index out of range");
}

void TCustomGrid::SetColCount(int value) {
    // Values under 1 become 1. Fixed columns are trimmed to leave one scrollable column: with 2
    // fixed, setting ColCount to 2 makes FixedCols 1.
    if (value < 1) value = 1;
    if (value == colCount_) return;
    if (fixedCols_ >= value) fixedCols_ = value - 1;
    colCount_ = value;
    // New columns take the current default width. Shrinking drops trailing widths.
    colWidths_.resize(static_cast<std::size_t>(value), defaultColWidth_);
    // A current column past the new end moves to the last column directly, without SelectCell or
    // Click, after the editor is closed.
    if (col_ >= value) {
        HideEditor();
        col_ = value - 1;
        Changed(vcl::Aspect::Current);
    }
    Changed(vcl::Aspect::Counts);
}

void TCustomGrid::SetRowCount(int value) {
    if (value < 1) value = 1;
    if (value == rowCount_) return;
    if (fixedRows_ >= value) fixedRows_ = value - 1;
    rowCount_ = value;
    rowHeights_.resize(static_cast<std::size_t>(value), defaultRowHeight_);
    if (row_ >= value) {
        // The current row goes with the dropped rows; quietly, as no cell was chosen.
        HideEditor();
        row_ = value - 1;
        Changed(vcl::Aspect::Current);
    }
    Changed(vcl::Aspect::Counts);
}

void TCustomGrid::SetFixedCols(int value) {
    // With 5 columns, the accepted values are 0 through 4.
    if (value < 0 || value >= colCount_)
        throw EInvalidGridOperation("Fixed column count must be less than column count");
    fixedCols_ = value;
    // The current cell is pushed out of the fixed area onto the first scrollable column, without
    // SelectCell or Click.
    if (col_ < value) {
        HideEditor();
        col_ = value;
        Changed(vcl::Aspect::Current);
    }
    Changed(vcl::Aspect::Counts);
}

void TCustomGrid::SetFixedRows(int value) {
    if (value < 0 || value >= rowCount_)
        throw EInvalidGridOperation("Fixed row count must be less than row count");
    fixedRows_ = value;
    if (row_ < value) {
        HideEditor();
        row_ = value;
        Changed(vcl::Aspect::Current);
    }
    Changed(vcl::Aspect::Counts);
}

void TCustomGrid::SetDefaultColWidth(int value) {
    // Negative values become 0. Every existing width is reset, including widths set one by one.
    defaultColWidth_ = std::max(0, value);
    std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
    Changed(vcl::Aspect::Sizes);
}

void TCustomGrid::SetDefaultRowHeight(int value) {
    defaultRowHeight_ = std::max(0, value);
    std::fill(rowHeights_.begin(), rowHeights_.end(), defaultRowHeight_);
    Changed(vcl::Aspect::Sizes);
}

int TCustomGrid::ColWidths(int ACol) const {
    CheckIndex(ACol, colCount_);
    return colWidths_[static_cast<std::size_t>(ACol)];
}

void TCustomGrid::SetColWidths(int ACol, int width) {
    CheckIndex(ACol, colCount_);
    colWidths_[static_cast<std::size_t>(ACol)] = std::max(0, width);
    Changed(vcl::Aspect::Sizes);
}

int TCustomGrid::RowHeights(int ARow) const {
    CheckIndex(ARow, rowCount_);
    return rowHeights_[static_cast<std::size_t>(ARow)];
}

void TCustomGrid::SetRowHeights(int ARow, int height) {
    CheckIndex(ARow, rowCount_);
    rowHeights_[static_cast<std::size_t>(ARow)] = std::max(0, height);
    Changed(vcl::Aspect::Sizes);
}

void TCustomGrid::SetCol(int value) {
    // Returning before the range check lets setting the current value always succeed.
    if (value == col_) return;
    if (value < fixedCols_ || value >= colCount_)
        throw EInvalidGridOperation("Grid index out of range");
    MoveCurrent(value, row_, true);
}

void TCustomGrid::SetRow(int value) {
    if (value == row_) return;
    if (value < fixedRows_ || value >= rowCount_)
        throw EInvalidGridOperation("Grid index out of range");
    MoveCurrent(col_, value, true);
}

void TCustomGrid::SetOptions(TGridOptions value) {
    if (value == options_) return;
    options_ = value;
    // Turning off goEditing closes an open editor.
    if (!options_.Contains(goEditing)) HideEditor();
    Changed(vcl::Aspect::Options);
}

void TCustomGrid::SetEditorMode(bool value) {
    if (value)
        ShowEditor();
    else
        HideEditor();
}

bool TCustomGrid::MoveCurrent(int ACol, int ARow, bool keepEditor) {
    if (ACol == col_ && ARow == row_) return true;
    // SelectCell can refuse, in which case the current cell stays.
    if (!SelectCell(ACol, ARow)) return false;
    // The answer's handlers may have changed the grid meanwhile.
    if (ACol < fixedCols_ || ACol >= colCount_ || ARow < fixedRows_ || ARow >= rowCount_)
        return false;
    // The editor is closed before the move and reopened after Click, so a reopened editor loads
    // the new cell's text.
    bool reshow = keepEditor && editorShown_;
    HideEditor();
    col_ = ACol;
    row_ = ARow;
    Changed(vcl::Aspect::Current);
    Click();
    if (reshow) ShowEditor();
    return true;
}

void TCustomGrid::ShowEditor() {
    if (editorShown_ || !options_.Contains(goEditing)) return;
    // Fixed cells never get an editor.
    if (col_ < fixedCols_ || row_ < fixedRows_) return;
    // The editor text is read once when shown. Later typing works on editorText_.
    editorText_ = GetEditText(col_, row_);
    editorShown_ = true;
    Changed(vcl::Aspect::Editor);
}

void TCustomGrid::HideEditor() {
    if (!editorShown_) return;
    editorShown_ = false;
    Changed(vcl::Aspect::Editor);
}

void TCustomGrid::ReloadEditor() {
    if (!editorShown_) return;
    editorText_ = GetEditText(col_, row_);
    Changed(vcl::Aspect::Editor);
}

void TCustomGrid::MoveColumn(int FromIndex, int ToIndex) {
    CheckIndex(FromIndex, colCount_);
    CheckIndex(ToIndex, colCount_);
    HideEditor();
    // The data moves first, then widths and the current column, so ColumnMoved sees the final
    // state. The current column follows its moved column: at column 2, moving 0→3 makes it 1.
    MoveColumnData(FromIndex, ToIndex);
    vcl::MoveEntry(colWidths_, FromIndex, ToIndex);
    col_ = vcl::MovedIndex(col_, FromIndex, ToIndex);
    CellsChanged();
    Changed(vcl::Aspect::Sizes);
    Changed(vcl::Aspect::Current);
    ColumnMoved(FromIndex, ToIndex);
}

void TCustomGrid::MoveRow(int FromIndex, int ToIndex) {
    CheckIndex(FromIndex, rowCount_);
    CheckIndex(ToIndex, rowCount_);
    HideEditor();
    MoveRowData(FromIndex, ToIndex);
    vcl::MoveEntry(rowHeights_, FromIndex, ToIndex);
    row_ = vcl::MovedIndex(row_, FromIndex, ToIndex);
    CellsChanged();
    Changed(vcl::Aspect::Sizes);
    Changed(vcl::Aspect::Current);
    RowMoved(FromIndex, ToIndex);
}

void TCustomGrid::DeleteRow(int ARow) {
    CheckIndex(ARow, rowCount_);
    // Deletes by moving the row to the end and then shrinking, so RowMoved fires on the way. The
    // qualified call bypasses any SetRowCount override.
    MoveRow(ARow, rowCount_ - 1);
    TCustomGrid::SetRowCount(rowCount_ - 1);
}

void TCustomGrid::InputMouseDown(int ACol, int ARow, bool doublePress) {
    vcl::DeliverInput(*this, [=, this] {
        // Clicks outside the grid are ignored. Clicks on fixed cells only close the editor.
        if (ACol < 0 || ARow < 0 || ACol >= colCount_ || ARow >= rowCount_) return;
        if (ACol < fixedCols_ || ARow < fixedRows_) {
            HideEditor();
            return;
        }
        // Clicking the current cell opens the editor when editing is allowed, and fires Click
        // again.
        if (ACol == col_ && ARow == row_) {
            ShowEditor();
            Click();
            return;
        }
        // A click move does not keep the editor open. A double press opens it in the new cell, but
        // only when the move was accepted.
        if (MoveCurrent(ACol, ARow, false) && doublePress) ShowEditor();
    });
}

void TCustomGrid::InputTypeText(const AnsiString& text) {
    // Capturing text by reference relies on DeliverInput running the action before it returns.
    vcl::DeliverInput(*this, [this, &text] {
        if (!options_.Contains(goEditing)) return;
        if (!editorShown_) {
            ShowEditor();
            // ShowEditor can refuse, for example on a fixed cell or while it is already being
            // shown, and the typing is then dropped.
            if (!editorShown_) return;
            // Typing into a cell without an editor replaces its text.
            editorText_.clear();
        }
        // Each chunk is stored at once through SetEditText. Typing "4" then "2" into a closed
        // editor on a cell holding "9" stores "4", then "42".
        AnsiString typed = editorText_ + text;
        editorText_ = typed;
        Changed(vcl::Aspect::Editor);
        SetEditText(col_, row_, typed);
    });
}

void TCustomGrid::InputEditText(const AnsiString& text) {
    vcl::DeliverInput(*this, [this, &text] {
        // Replaces the whole editor text without reporting the Editor aspect. It applies only
        // while the editor is open.
        if (!editorShown_) return;
        editorText_ = text;
        SetEditText(col_, row_, text);
    });
}

void TCustomGrid::InputMoveColumn(int FromIndex, int ToIndex) {
    vcl::DeliverInput(*this, [=, this] {
        if (!options_.Contains(goColMoving)) return;
        // Moves into or out of the fixed columns are ignored.
        if (FromIndex < fixedCols_ || FromIndex >= colCount_) return;
        if (ToIndex < fixedCols_ || ToIndex >= colCount_) return;
        HideEditor();
        // The editor closes even when from equals to.
        if (FromIndex != ToIndex) MoveColumn(FromIndex, ToIndex);
    });
}

void TCustomGrid::InputMoveRow(int FromIndex, int ToIndex) {
    vcl::DeliverInput(*this, [=, this] {
        if (!options_.Contains(goRowMoving)) return;
        if (FromIndex < fixedRows_ || FromIndex >= rowCount_) return;
        if (ToIndex < fixedRows_ || ToIndex >= rowCount_) return;
        HideEditor();
        if (FromIndex != ToIndex) MoveRow(FromIndex, ToIndex);
    });
}

void TCustomGrid::InputColWidth(int ACol, int width) {
    vcl::DeliverInput(*this, [=, this] {
        // Negative widths become 0 through SetColWidths.
        if (!options_.Contains(goColSizing) || ACol < 0 || ACol >= colCount_) return;
        SetColWidths(ACol, width);
    });
}

void TCustomGrid::DoExit() {
    TWinControl::DoExit();
    // Leaving the grid closes the editor. Typed text has already been stored keystroke by
    // keystroke.
    HideEditor();
}

// The default hooks give empty text, store nothing, allow every cell, and ignore moves.
AnsiString TCustomGrid::GetEditText(int, int) { return ""; }

void TCustomGrid::SetEditText(int, int, const AnsiString&) {}

bool TCustomGrid::SelectCell(int, int) { return true; }

void TCustomGrid::ColumnMoved(int, int) {}

void TCustomGrid::RowMoved(int, int) {}

void TCustomGrid::KeyDown(WORD& Key, TShiftState Shift) {
    TWinControl::KeyDown(Key, Shift);
    const bool ctrl = Shift.Contains(ssCtrl);
    switch (Key) {
        case VK_ESCAPE:
            if (editorShown_) {
                ReloadEditor();
                HideEditor();
            }
            break;
        case VK_F2:
            ShowEditor();
            break;
        case VK_RETURN:
            // Enter toggles the editor.
            if (editorShown_)
                HideEditor();
            else
                ShowEditor();
            break;
        case VK_UP:
            // Up, Down and the page keys move even while editing, and the editor reopens in the
            // new cell.
            MoveBy(0, -1);
            break;
        case VK_DOWN:
            MoveBy(0, 1);
            break;
        case VK_PRIOR:
            // pageRows_ steps are clamped by MoveBy, so Page Down near the end lands on the last
            // row.
            MoveBy(0, -pageRows_);
            break;
        case VK_NEXT:
            MoveBy(0, pageRows_);
            break;
        case VK_LEFT:
            // Left and Right move only while the editor is closed.
            if (!editorShown_) MoveBy(-1, 0);
            break;
        case VK_RIGHT:
            if (!editorShown_) MoveBy(1, 0);
            break;
        case VK_HOME:
            // Ctrl+Home and Ctrl+End go to the first scrollable row or the last row in the same
            // column, even while editing. Without Ctrl, Home and End go to the first scrollable or
            // last column only while the editor is closed.
            if (ctrl)
                MoveCurrent(col_, fixedRows_, true);
            else if (!editorShown_)
                MoveCurrent(fixedCols_, row_, true);
            break;
        case VK_END:
            if (ctrl)
                MoveCurrent(col_, rowCount_ - 1, true);
            else if (!editorShown_)
                MoveCurrent(colCount_ - 1, row_, true);
            break;
        case VK_TAB:
            if (options_.Contains(goTabs)) {
                int c = col_, r = row_;
                if (Shift.Contains(ssShift)) {
                    // Tab wraps rows. With 5 columns and 1 fixed, Shift+Tab at column 1, row 3
                    // goes to column 4, row 2. Wrapping above the first scrollable row or below
                    // the last row does nothing.
                    if (--c < fixedCols_) c = colCount_ - 1, --r;
                } else if (++c >= colCount_) {
                    c = fixedCols_, ++r;
                }
                if (r >= fixedRows_ && r < rowCount_) MoveCurrent(c, r, true);
            }
            break;
        default:
            break;
    }
}

void TCustomGrid::MoveBy(int dc, int dr) {
    // Clamps into the scrollable area.
    int c = std::clamp(col_ + dc, fixedCols_, colCount_ - 1);
    int r = std::clamp(row_ + dr, fixedRows_, rowCount_ - 1);
    MoveCurrent(c, r, true);
}

// ---- TDrawGrid

TDrawGrid::TDrawGrid(TComponent* AOwner) : TCustomGrid(AOwner) {}

const vcl::ClassInfo& TDrawGrid::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TDrawGrid", &TCustomGrid::StaticClass(),
                         &vcl::CreateComponentOf<TDrawGrid>);
        c.Event("OnSelectCell", &TDrawGrid::OnSelectCell)
            .Event("OnGetEditText", &TDrawGrid::OnGetEditText)
            .Event("OnSetEditText", &TDrawGrid::OnSetEditText)
            .Event("OnColumnMoved", &TDrawGrid::OnColumnMoved)
            .Event("OnRowMoved", &TDrawGrid::OnRowMoved);
        return c;
    }();
    return info;
}

AnsiString TDrawGrid::GetEditText(int ACol, int ARow) {
    AnsiString value;
    // The value starts empty, and the handler fills it.
    if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
    return value;
}

void TDrawGrid::SetEditText(int ACol, int ARow, const AnsiString& Value) {
    if (OnSetEditText) OnSetEditText(this, ACol, ARow, Value);
}

bool TDrawGrid::SelectCell(int ACol, int ARow) {
    // The handler sets can to false to refuse the cell.
    bool can = true;
    if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
    return can;
}

void TDrawGrid::ColumnMoved(int FromIndex, int ToIndex) {
    if (OnColumnMoved) OnColumnMoved(this, FromIndex, ToIndex);
}

void TDrawGrid::RowMoved(int FromIndex, int ToIndex) {
    if (OnRowMoved) OnRowMoved(this, FromIndex, ToIndex);
}

// ---- TStringGrid

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) {}

const vcl::ClassInfo& TStringGrid::StaticClass() {
    static vcl::ClassInfo info("TStringGrid", &TDrawGrid::StaticClass(),
                               &vcl::CreateComponentOf<TStringGrid>);
    return info;
}

AnsiString TStringGrid::Cells(int ACol, int ARow) const { return CellRef(ACol, ARow); }

void TStringGrid::SetCells(int ACol, int ARow, const AnsiString& text) {
    if (ACol < 0 || ARow < 0) throw EInvalidGridOperation("Grid index out of range");
    auto r = static_cast<std::size_t>(ARow);
    auto c = static_cast<std::size_t>(ACol);
    // Storage grows on demand, and only negative indices are rejected. SetCells(3, 5, "x") on
    // empty storage makes 6 rows, with row 5 holding 4 entries.
    if (r >= rows_.size()) rows_.resize(r + 1);
    if (c >= rows_[r].size()) rows_[r].resize(c + 1);
    rows_[r][c] = text;
    CellsChanged();
    // Writing the cell under the open editor reloads it, except when the write comes from the
    // editor itself (storingTyped_), so typing does not reload over itself.
    if (ACol == Col() && ARow == Row() && EditorMode() && !storingTyped_) ReloadEditor();
}

AnsiString TStringGrid::GetEditText(int ACol, int ARow) {
    AnsiString value = Cells(ACol, ARow);
    if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
    return value;
}

void TStringGrid::SetEditText(int ACol, int ARow, const AnsiString& Value) {
    // The cell is written only when the text differs. OnSetEditText fires either way.
    if (Cells(ACol, ARow) != Value) {
        storingTyped_ = true;
        try {
            SetCells(ACol, ARow, Value);
        } catch (...) {
            // The flag is reset on failure too, so later SetCells calls reload the editor again.
            storingTyped_ = false;
            throw;
        }
        storingTyped_ = false;
    }
    TDrawGrid::SetEditText(ACol, ARow, Value);
}

void TStringGrid::MoveColumnData(int FromIndex, int ToIndex) {
    // Stored rows shorter than max(from, to)+1 are padded so that MoveEntry has both indices.
    // Moving 0→4 pads a row to 5 entries.
    auto need = static_cast<std::size_t>(std::max(FromIndex, ToIndex)) + 1;
    for (int r = 0; r < RowCount() && r < static_cast<int>(rows_.size()); ++r) {
        auto& row = rows_[static_cast<std::size_t>(r)];
        if (row.size() < need) row.resize(need);
        vcl::MoveEntry(row, FromIndex, ToIndex);
    }
}

void TStringGrid::MoveRowData(int FromIndex, int ToIndex) {
    auto need = static_cast<std::size_t>(std::max(FromIndex, ToIndex)) + 1;
    // Rows are padded up to the larger index before the move.
    if (rows_.size() < need) rows_.resize(need);
    vcl::MoveEntry(rows_, FromIndex, ToIndex);
}
