// What the maker-code and the data-code editor do alike: a grid that shows one document table,
// one entry a row; binding, reload, commit and clear of that table; the temporary backup and
// its revert; adding, deleting and selecting rows; the checks of the Code column and of the
// error allowance; column and row drags. The two editors add what is theirs: the maker editor
// binds the data editor to the selected maker entry, the data editor has a Shell column and a
// command-line field.
#pragma once

#include <vector>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/streaming.h"
#include "utility/components/Tzrstringgrid.h"
#include "utility/components/Zrlink.h"
#include "utility/forms/CodeOptimum.h"
#include "utility/forms/VariedIrData.h"
#include "utility/settings/QuenvarData.h"

// Where an editor's window and its components lie, and the little else its resource differs in.
struct TCodeEditorLayout {
    struct At {
        int left, top;
    };
    const char* name;
    const char* caption;
    int left, top, width, height;
    // The link the editor's link hands commits and clears to, or null.
    const char* linkChild;
    int gridWidth;
    vcl::IntList colWidths;  // one a column, the fixed one first
    At label2, allowError, optimum, del, add, duplicates;
    int panelLeft, panelTop, panelWidth, panelHeight;
    int panelButtonsTop;
    At label3;
};

class TCodeEditorForm : public TForm {
public:
    // Where each field of an entry is shown: ColumnIndex[kCodeField] is the Code column.
    enum { kLabelField, kCodeField, kOriginalCodeField, kShellField };
    // A table holds at most this many entries.
    static constexpr int kMaxRows = 256;
    // The hint of the optimiser button, which the data editor's browse button shares.
    static constexpr const char* kOptimumHint =
        "AllowErrorの値を使用して,MakerListを'.'により最適化する";

    TZRLink* Link = nullptr;
    TZRStringGrid* DataGrid = nullptr;
    TLabel* Label2 = nullptr;
    TEdit* CodeAllowErrorRangeEdit = nullptr;
    TButton* CodeOptimumButton = nullptr;
    TButton* CodeDeleteButton = nullptr;
    TButton* CodeAddButton = nullptr;
    TButton* Button2 = nullptr;
    TPanel* Panel1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button3 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label3 = nullptr;

    // The key of the entry shown in grid row r is RowKeys[r - 1].
    std::vector<int> RowKeys;
    // New rows take their keys from it.
    int EntryCount = 0;
    TVariedIrData Varied;
    // The main window's document.
    TQuenvarData* IniData = nullptr;
    // The longest Code that may be typed, and the bound of the error allowance.
    int MaxCodeLength;
    // The tolerance edited in CodeAllowErrorRangeEdit: the data set's MDif or the maker
    // entry's DataDif.
    int* AllowError = nullptr;
    // The grid column of each field: Label, Code, OriginalCode (and Shell).
    std::vector<int> ColumnIndex;

    // Fills the grid from the bound table.
    void LinkReLoad(TObject* Sender);
    // A row with this label and code (empty: "00"): a lone placeholder row takes it, else a
    // new row and a new entry in the bound table. A table of 256 rows takes nothing.
    void AddCode(AnsiString Label, AnsiString Code);
    // Makes the row the selected one and shows what belongs to it.
    void SelectRow(int row);

    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // Commit of the grid into the bound table, and the clear; through the link chain.
    void LinkSaveData(TObject* Sender);
    void LinkClear(TObject* Sender);
    // Revert to the temporary backup, and take it.
    void Button1Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void CodeAddButtonClick(TObject* Sender);
    void CodeDeleteButtonClick(TObject* Sender);
    void DataGridClick(TObject* Sender);
    void DataGridSetEditText(TObject* Sender, int ACol, int ARow, const AnsiString& Value);
    void DataGridExitEditor(int ACol, int ARow, AnsiString& OldStr);
    void CodeAllowErrorRangeEditChange(TObject* Sender);
    void DataGridColumnMoved(TObject* Sender, int FromIndex, int ToIndex);
    void DataGridRowMoved(TObject* Sender, int FromIndex, int ToIndex);
    // The optimiser's count of differing codes at a position, and its test of a masked code.
    using XMatchType = codecheck::XMatchType;
    using DiffersAt = codecheck::DiffersAt;
    // One line for each pair of codes in the grid that overlap, as the grid shows them; empty
    // when none do.
    AnsiString FindDuplicates();
    // Turns each code of the grid into the pattern that keeps only the digits telling it from
    // the other codes; the document takes them at the next commit.
    void OptimizeCodes();
    // The duplicate report and the optimiser.
    void Button2Click(TObject* Sender);
    void CodeOptimumButtonClick(TObject* Sender);

protected:
    // fields: 3, or 4 with the Shell column. scanTarget: the monitor's AutoScan entry that
    // activating this editor selects.
    TCodeEditorForm(TComponent* AOwner, int maxCodeLength, int fields, int scanTarget);

    // A new binding: the old one is committed first (or, when none is bound, what hangs below
    // is cleared); the backup is taken; an empty table gets its placeholder entry.
    template <class Table>
    void BindTable(int* allowError, Table* table) {
        LeaveBinding();
        AllowError = allowError;
        Varied.Bind(table);
        EnterBinding();
    }

    // The differences of the two editors.
    // What the data editor's command-line field holds goes into the grid.
    virtual void PassShellEdit() {}
    virtual void BeforeReload() {}
    // Clears the editor bound below this one.
    virtual void ClearBelow() {}
    // No row is selected: the command-line field is emptied and disabled.
    virtual void ResetShellEdit() {}
    virtual void BeforeSelect(int& /*row*/) {}
    virtual void RowSelected(int row) = 0;
    virtual bool IsPlaceholderRow(int row) const;
    virtual bool ClearsWhileDisabled() const { return true; }

    AnsiString Cell(int field, int row) const;
    void SetCell(int field, int row, const AnsiString& text);

    static vcl::FormResource EditorResource(const TCodeEditorLayout& layout,
                                            std::vector<vcl::ComponentItem> shellItems);
    // The shared part of a form class's binding table.
    template <class F>
    static void BindEditor(vcl::FormBinding<F>& b);

private:
    void LeaveBinding();
    void EnterBinding();
    // The table's placeholder entry, when it has no entry.
    void AddPlaceholderEntry();
    int NewKey();
    template <class Table, class Cursor>
    void ShowRows(Table& table, Cursor& cursor);
    static bool Ask(const char* question);

    const int scanTarget_;
};

template <class F>
void TCodeEditorForm::BindEditor(vcl::FormBinding<F>& b) {
    using E = TCodeEditorForm;
    auto field = [&b]<class C>(const char* name, C* E::*member) {
        b.Field(name, static_cast<C * F::*>(member));
    };
    auto handler = [&b]<class... A>(const char* name, void (E::*method)(A...)) {
        b.Handler(name, static_cast<void (F::*)(A...)>(method));
    };
    field("Link", &E::Link);
    field("DataGrid", &E::DataGrid);
    field("Label2", &E::Label2);
    field("CodeAllowErrorRangeEdit", &E::CodeAllowErrorRangeEdit);
    field("CodeOptimumButton", &E::CodeOptimumButton);
    field("CodeDeleteButton", &E::CodeDeleteButton);
    field("CodeAddButton", &E::CodeAddButton);
    field("Button2", &E::Button2);
    field("Panel1", &E::Panel1);
    field("Button1", &E::Button1);
    field("Button3", &E::Button3);
    field("Label1", &E::Label1);
    field("Label3", &E::Label3);
    handler("FormCreate", &E::FormCreate);
    handler("FormActivate", &E::FormActivate);
    handler("FormClose", &E::FormClose);
    handler("LinkSaveData", &E::LinkSaveData);
    handler("LinkClear", &E::LinkClear);
    handler("Button1Click", &E::Button1Click);
    handler("Button3Click", &E::Button3Click);
    handler("CodeAddButtonClick", &E::CodeAddButtonClick);
    handler("CodeDeleteButtonClick", &E::CodeDeleteButtonClick);
    handler("DataGridClick", &E::DataGridClick);
    handler("DataGridSetEditText", &E::DataGridSetEditText);
    handler("DataGridExitEditor", &E::DataGridExitEditor);
    handler("CodeAllowErrorRangeEditChange", &E::CodeAllowErrorRangeEditChange);
    handler("DataGridColumnMoved", &E::DataGridColumnMoved);
    handler("DataGridRowMoved", &E::DataGridRowMoved);
    handler("Button2Click", &E::Button2Click);
    handler("CodeOptimumButtonClick", &E::CodeOptimumButtonClick);
}
