// The utility's string grid: it remembers the cell being edited and the text that cell held
// when the edit began, and reports both when the edit ends; it never has fewer than one data
// row below its title row; and its options always include the eleven the editors use.
#pragma once

#include "platform/vcl/grids.h"

// No Sender, unlike the class library's grid events. OldStr may be written; the grid ignores it.
using TExitEditorEvent = std::function<void(int ACol, int ARow, AnsiString& OldStr)>;

class TZRStringGrid : public TStringGrid {
public:
    explicit TZRStringGrid(TComponent* AOwner);
    ~TZRStringGrid() override;
    static const vcl::ClassInfo& StaticClass();

    // Ends an open tracked edit: OnExitEditor with its cell and old text, then idle. Nothing
    // when none is open. An exception from the handler leaves the edit open.
    virtual void ExitEditor();

    // Two rows, row 1 blank; row 0 keeps its titles.
    void Clear();
    // Below 2 clears; otherwise rows added come up blank.
    void SetRowCount(int Value);
    int GetRowCount() const;
    int RowCount() const { return GetRowCount(); }
    // On the last data row (two rows or fewer) clears instead.
    void DeleteRow(int ARow) override;

    // Reading adds the eleven options for good.
    virtual TGridOptions GetOptions();
    virtual void SetOptions(TGridOptions Value);
    TGridOptions Options() { return GetOptions(); }

    void MoveColumn(int FromIndex, int ToIndex);
    void MoveRow(int FromIndex, int ToIndex);

    TExitEditorEvent OnExitEditor;

    // The options the editors rely on.
    static const TGridOptions kEditorOptions;

protected:
    AnsiString GetEditText(int ACol, int ARow) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    bool SelectCell(int ACol, int ARow) override;
    void DoExit() override;
    void ColumnMoved(int FromIndex, int ToIndex) override;
    void RowMoved(int FromIndex, int ToIndex) override;

private:
    int FEditCol = 0;
    int FEditRow = 0;
    int FEditing = 0;
    AnsiString FOldStr;
};

namespace Tzrstringgrid {
// Puts TZRStringGrid on the palette page "Additional"; the form designer's call.
void Register();
}  // namespace Tzrstringgrid
