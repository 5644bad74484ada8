// The string grid: cells by column and row, a fixed title row and column, a cell editor that
// stores every typed change into its cell, keyboard and mouse movement of the current cell, and
// rows and columns that can be moved.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/vcl/controls.h"

enum TGridOption {
    goFixedVertLine,
    goFixedHorzLine,
    goVertLine,
    goHorzLine,
    goRangeSelect,
    goDrawFocusSelected,
    goRowSizing,
    goColSizing,
    goRowMoving,
    goColMoving,
    goEditing,
    goTabs,
    goRowSelect,
    goAlwaysShowEditor,
    goThumbTracking,
};
using TGridOptions = Set<TGridOption>;

namespace vcl {
// Where column or row i ends up when the one at `from` moves to `to` and those between shift
// by one toward `from`; the rule by which a grid's current cell follows a move.
int MovedIndex(int i, int from, int to);
// Moves the entry at `from` to `to`, those between shifting by one toward `from`: the cells,
// widths and heights of a moved column or row, or whatever a caller keeps one a row.
template <class V>
void MoveEntry(V& v, int from, int to) {
    auto f = v.begin() + from;
    auto t = v.begin() + to;
    if (from < to)
        std::rotate(f, f + 1, t + 1);
    else if (from > to)
        std::rotate(t, f, f + 1);
}
}  // namespace vcl

class EInvalidGridOperation : public Exception {
public:
    using Exception::Exception;
};

using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TGetEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, AnsiString& Value)>;
using TSetEditEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, const AnsiString& Value)>;
using TMovedEvent = std::function<void(TObject* Sender, int FromIndex, int ToIndex)>;

class TCustomGrid : public TWinControl {
public:
    explicit TCustomGrid(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    int ColCount() const { return colCount_; }
    void SetColCount(int value);
    // Adds or drops rows at the end (at least one row stays). Dropped rows keep their texts.
    int RowCount() const { return rowCount_; }
    void SetRowCount(int value);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int value);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int value);
    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int value);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int value);
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int width);
    int RowHeights(int ARow) const;
    void SetRowHeights(int ARow, int height);

    // The current cell, always a data cell. Setting it to another cell asks SelectCell, then
    // fires OnClick.
    int Col() const { return col_; }
    void SetCol(int value);
    int Row() const { return row_; }
    void SetRow(int value);

    TGridOptions Options() const { return options_; }
    // Does nothing when given the set already held.
    void SetOptions(TGridOptions value);

    // Whether the cell editor shows, and its text.
    bool EditorMode() const { return editorShown_; }
    void SetEditorMode(bool value);
    const AnsiString& EditorText() const { return editorText_; }

    // Move a column or row with its cells, then fire OnColumnMoved or OnRowMoved. The current
    // cell goes along without SelectCell.
    void MoveColumn(int FromIndex, int ToIndex);
    void MoveRow(int FromIndex, int ToIndex);
    // Moves the row to the last place (OnRowMoved(ARow, RowCount - 1)), then drops the last row.
    virtual void DeleteRow(int ARow);

    // What the user did. A press on a cell: a data cell becomes current (a press on the current
    // one, or a double press, shows the editor) and OnClick fires; a press on a fixed cell hides
    // the editor.
    void InputMouseDown(int ACol, int ARow, bool doublePress = false);
    // Text typed at the end of the editor's text, showing the editor first when needed.
    void InputTypeText(const AnsiString& text);
    // The editor's whole text after the user changed it.
    void InputEditText(const AnsiString& text);
    // A column or row dragged by its fixed cell.
    void InputMoveColumn(int FromIndex, int ToIndex);
    void InputMoveRow(int FromIndex, int ToIndex);
    void InputColWidth(int ACol, int width);

    // How many rows a page key moves; the view tells it from its height.
    void SetPageRows(int rows) { pageRows_ = rows > 1 ? rows : 1; }

    void DoExit() override;

protected:
    // The text the editor takes when it loads a cell.
    virtual AnsiString GetEditText(int ACol, int ARow);
    // The editor's text changed by typing.
    virtual void SetEditText(int ACol, int ARow, const AnsiString& Value);
    // Asked before the current cell moves; false keeps it.
    virtual bool SelectCell(int ACol, int ARow);
    virtual void ColumnMoved(int FromIndex, int ToIndex);
    virtual void RowMoved(int FromIndex, int ToIndex);
    virtual void MoveColumnData(int, int) {}
    virtual void MoveRowData(int, int) {}
    void KeyDown(WORD& Key, TShiftState Shift) override;

    void ShowEditor();
    void HideEditor();
    // The program changed the current cell's text: the editor loads it again.
    void ReloadEditor();
    bool MoveCurrent(int ACol, int ARow, bool keepEditor);
    void CellsChanged() { Changed(vcl::Aspect::Cells); }

private:
    void MoveBy(int dc, int dr);
    void CheckIndex(int index, int count) const;

    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    int col_ = 1;
    int row_ = 1;
    TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    bool editorShown_ = false;
    AnsiString editorText_;
    int pageRows_ = 8;
};

class TDrawGrid : public TCustomGrid {
public:
    explicit TDrawGrid(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    TSelectCellEvent OnSelectCell;
    TGetEditEvent OnGetEditText;
    TSetEditEvent OnSetEditText;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;

protected:
    AnsiString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const AnsiString& Value) override;
    bool SelectCell(int ACol, int ARow) override;
    void ColumnMoved(int FromIndex, int ToIndex) override;
    void RowMoved(int FromIndex, int ToIndex) override;
};

class TStringGrid : public TDrawGrid {
public:
    explicit TStringGrid(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    // Any column and row from 0; a cell never written reads "". Writing the current cell while
    // the editor shows reloads the editor.
    AnsiString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const AnsiString& text);
    // The cell's text without a copy, for reading many cells; it follows later writes of the
    // grid's cells and holds only while no cell is written.
    const AnsiString& CellRef(int ACol, int ARow) const {
        static const AnsiString empty;
        if (ACol < 0 || ARow < 0) throw EInvalidGridOperation("Grid index out of range");
        auto r = static_cast<std::size_t>(ARow);
        auto c = static_cast<std::size_t>(ACol);
        if (r >= rows_.size() || c >= rows_[r].size()) return empty;
        return rows_[r][c];
    }

protected:
    AnsiString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const AnsiString& Value) override;
    void MoveColumnData(int FromIndex, int ToIndex) override;
    void MoveRowData(int FromIndex, int ToIndex) override;

private:
    std::vector<std::vector<AnsiString>> rows_;
    bool storingTyped_ = false;
};
