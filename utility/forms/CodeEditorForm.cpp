#include "utility/forms/CodeEditorForm.h"

#include <type_traits>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/grids.h"
#include "platform/win32/messagebox.h"
#include "utility/forms/FormItems.h"
#include "utility/forms/Form_ComMonitor.h"
#include "utility/forms/VantrelixMainForm.h"

namespace {

const char* const kTitles[] = {"Label", "Code", "OriginalCode", "Shell"};

// A character typed as several bytes goes whole, so the edit never shows a broken one.
AnsiString WithoutLastCharacter(const AnsiString& text) {
    const char* last = AnsiLastChar(text);
    return text.substr(0, last ? static_cast<std::size_t>(last - text.data()) : 0);
}

}  // namespace

TCodeEditorForm::TCodeEditorForm(TComponent* AOwner, int maxCodeLength, int fields, int scanTarget)
    : TForm(AOwner),
      MaxCodeLength(maxCodeLength),
      ColumnIndex(static_cast<std::size_t>(fields)),
      scanTarget_(scanTarget) {}

vcl::FormResource TCodeEditorForm::EditorResource(const TCodeEditorLayout& l,
                                                  std::vector<vcl::ComponentItem> shellItems) {
    using vcl::Handler;
    using vcl::Item;
    const TFont fixedPitch("ＭＳ ゴシック", -12, SHIFTJIS_CHARSET);
    const auto button = vcl::ButtonItem;
    auto label = [](const char* name, const char* parent, TCodeEditorLayout::At at,
                    const char* caption) {
        return Item<TLabel>(name, parent,
                            {{"Left", at.left}, {"Top", at.top}, {"Caption", caption}});
    };
    std::vector<vcl::Property> link{{"OnClear", Handler("LinkClear")},
                                    {"OnSaveData", Handler("LinkSaveData")}};
    if (l.linkChild) link.insert(link.begin(), {"Child", vcl::Ref(l.linkChild)});

    std::vector<vcl::ComponentItem> items{
        Item<TZRLink>("Link", "", std::move(link)),
        Item<TZRStringGrid>("DataGrid", "",
                            {{"Left", 0},
                             {"Top", 0},
                             {"Width", l.gridWidth},
                             {"Height", 217},
                             {"ColCount", static_cast<int>(l.colWidths.size())},
                             {"RowCount", 2},
                             {"FixedCols", 1},
                             {"FixedRows", 1},
                             {"ColWidths", l.colWidths},
                             {"Options", TZRStringGrid::kEditorOptions},
                             {"Font", fixedPitch},
                             {"TabOrder", 0},
                             {"OnClick", Handler("DataGridClick")},
                             {"OnColumnMoved", Handler("DataGridColumnMoved")},
                             {"OnRowMoved", Handler("DataGridRowMoved")},
                             {"OnSetEditText", Handler("DataGridSetEditText")},
                             {"OnExitEditor", Handler("DataGridExitEditor")}}),
        label("Label2", "", l.label2, "AllowError"),
        Item<TEdit>("CodeAllowErrorRangeEdit", "",
                    {{"Left", l.allowError.left},
                     {"Top", l.allowError.top},
                     {"Width", 18},
                     {"Height", 20},
                     {"MaxLength", 2},
                     {"ImeMode", imDisable},
                     {"Font", fixedPitch},
                     {"TabOrder", 1},
                     {"OnChange", Handler("CodeAllowErrorRangeEditChange")}}),
        vcl::WithHint(button("CodeOptimumButton", "", l.optimum.left, l.optimum.top, 57, 17,
                             "最適化", 2, "CodeOptimumButtonClick"),
                      kOptimumHint),
        button("CodeDeleteButton", "", l.del.left, l.del.top, 34, 25, "削除", 3,
               "CodeDeleteButtonClick"),
        button("CodeAddButton", "", l.add.left, l.add.top, 41, 25, "追加", 4, "CodeAddButtonClick"),
        button("Button2", "", l.duplicates.left, l.duplicates.top, 57, 17, "重複確認", 5,
               "Button2Click"),
        Item<TPanel>("Panel1", "",
                     {{"Left", l.panelLeft},
                      {"Top", l.panelTop},
                      {"Width", l.panelWidth},
                      {"Height", l.panelHeight},
                      {"TabOrder", 6}}),
        button("Button1", "Panel1", 4, l.panelButtonsTop, 55, 17, "元に戻す", 0, "Button1Click"),
        button("Button3", "Panel1", 70, l.panelButtonsTop, 55, 17, "保存", 1, "Button3Click"),
        label("Label1", "Panel1", {4, 3}, "仮バックアップ"),
    };
    for (auto& item : shellItems) items.push_back(std::move(item));
    items.push_back(label("Label3", "", l.label3, "10進数"));

    return {l.name,
            {{"Caption", l.caption},
             {"Left", l.left},
             {"Top", l.top},
             {"Width", l.width},
             {"Height", l.height},
             {"BorderIcons", TBorderIcons{biMinimize, biMaximize}},
             {"Enabled", false},
             {"Font", TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET)},
             {"OldCreateOrder", false},
             {"Visible", true},
             {"OnActivate", Handler("FormActivate")},
             {"OnClose", Handler("FormClose")},
             {"OnCreate", Handler("FormCreate")}},
            std::move(items)};
}

// ---- binding, reload, commit, clear

void TCodeEditorForm::FormCreate(TObject*) {
    if (Vantrelix) IniData = &Vantrelix->IniData;
    for (std::size_t i = 0; i < ColumnIndex.size(); ++i) {
        DataGrid->SetCells(static_cast<int>(i) + 1, 0, kTitles[i]);
        ColumnIndex[i] = static_cast<int>(i) + 1;
    }
}

void TCodeEditorForm::LeaveBinding() {
    if (Enabled()) {
        Link->SaveData();
    } else {
        ClearBelow();
        SetEnabled(true);
    }
}

void TCodeEditorForm::EnterBinding() {
    // The backup holds the table as it was before the placeholder.
    Varied.TakeBackup();
    AddPlaceholderEntry();
    EntryCount = Varied.Size();
    RowKeys.resize(static_cast<std::size_t>(EntryCount));
}

void TCodeEditorForm::AddPlaceholderEntry() {
    if (Varied.Size() == 0) Varied.AddEntry(0, 0, "", "00", "00");
}

template <class Table, class Cursor>
void TCodeEditorForm::ShowRows(Table& table, Cursor& cursor) {
    const int n = static_cast<int>(table.size());
    for (cursor = table.begin(); cursor != table.end(); ++cursor) {
        const auto& entry = cursor->second;
        // Index runs from 0 to n - 1 in every table the editors leave behind.
        if (entry.Index < 0 || entry.Index >= n) continue;
        const int row = entry.Index + 1;
        RowKeys[static_cast<std::size_t>(entry.Index)] = cursor->first;
        SetCell(kLabelField, row, entry.Label);
        SetCell(kCodeField, row, entry.Code);
        SetCell(kOriginalCodeField, row, entry.OriginalCode);
        if constexpr (std::is_same_v<Table, TDataTable>) SetCell(kShellField, row, entry.Shell);
    }
}

void TCodeEditorForm::LinkReLoad(TObject*) {
    if (!Varied.BoundTable) return;
    BeforeReload();
    DataGrid->SetTag(-2);
    const int n = Varied.Size();
    DataGrid->SetRowCount(n + 1);
    RowKeys.resize(static_cast<std::size_t>(n));
    if (TDataTable* data = Varied.DataTable())
        ShowRows(*data, Varied.DataIter);
    else
        ShowRows(*Varied.MakerTable(), Varied.MakerIter);
    // Its check puts a stored tolerance that is too large into range. A text equal to the one
    // shown raises no change, yet the limit may be another one now (the data editor keeps its
    // field from one maker entry to the next): the check runs all the same.
    const AnsiString allowError = IntToStr(*AllowError);
    if (CodeAllowErrorRangeEdit->Text() == allowError)
        CodeAllowErrorRangeEditChange(nullptr);
    else
        CodeAllowErrorRangeEdit->SetText(allowError);
    ClearBelow();
    ResetShellEdit();
}

void TCodeEditorForm::LinkSaveData(TObject*) {
    if (!Enabled() || !Varied.BoundTable) return;
    PassShellEdit();
    // The cell checks may repair the cell being edited before it is read.
    DataGrid->ExitEditor();
    *AllowError = StrToInt(CodeAllowErrorRangeEdit->Text());
    const int rows = DataGrid->RowCount();
    // Cells are read in place: nothing writes the grid while a row is stored.
    auto cell = [this](int field, int row) -> const AnsiString& {
        return DataGrid->CellRef(ColumnIndex[static_cast<std::size_t>(field)], row);
    };
    static const AnsiString noShell;
    const bool data = Varied.IsDataTable;
    Varied.BeginStore();
    for (int r = 1; r < rows; ++r) {
        if (cell(kCodeField, r).empty()) SetCell(kCodeField, r, "00");
        // A data entry's Shell is the cell's, empty or not.
        Varied.StoreNext(RowKeys[static_cast<std::size_t>(r - 1)], r - 1, cell(kLabelField, r),
                         cell(kCodeField, r), cell(kOriginalCodeField, r),
                         data ? cell(kShellField, r) : noShell);
    }
    EntryCount = rows - 1;
}

void TCodeEditorForm::LinkClear(TObject*) {
    // Uncommitted edits are dropped; the binding stays, unused until the next one.
    if (!Enabled() && !ClearsWhileDisabled()) return;
    DataGrid->ExitEditor();
    PassShellEdit();
    CodeAllowErrorRangeEdit->SetText("");
    DataGrid->Clear();
    ResetShellEdit();
    SetEnabled(false);
}

bool TCodeEditorForm::Ask(const char* question) {
    return MessageBoxA(nullptr, question, nullptr, MB_YESNO | MB_TASKMODAL) == IDYES;
}

void TCodeEditorForm::Button3Click(TObject*) {
    if (!Ask("現在の状態を一時的に保存します。よろしいでしょうか？")) return;
    if (!Varied.BoundTable) return;
    PassShellEdit();
    DataGrid->ExitEditor();
    // The maker editor's link commits the data editor first, so its edits are in the backup.
    Link->SaveData();
    Varied.TakeBackup();
}

void TCodeEditorForm::Button1Click(TObject*) {
    if (!Ask("変更前の状態に戻します。よろしいでしょうか？")) return;
    if (!Varied.BoundTable) return;
    // A maker table comes back with new copies of its data tables: the reload clears the data
    // editor, which was bound to one of the old ones.
    Varied.RestoreBackup();
    // The backup of a table bound empty is empty; the grid's one row needs an entry.
    AddPlaceholderEntry();
    RowKeys.resize(static_cast<std::size_t>(Varied.Size()));
    LinkReLoad(nullptr);
}

void TCodeEditorForm::FormActivate(TObject*) {
    // Codes built in the monitor go to the editor activated last.
    if (ComMonitor) ComMonitor->AutoScan->SetItemIndex(scanTarget_);
}

void TCodeEditorForm::FormClose(TObject*, TCloseAction&) {
    // Closing an editor ends the utility; nothing is asked or saved.
    PostQuitMessage(0);
}

// ---- grid editing

AnsiString TCodeEditorForm::Cell(int field, int row) const {
    return DataGrid->Cells(ColumnIndex[static_cast<std::size_t>(field)], row);
}

void TCodeEditorForm::SetCell(int field, int row, const AnsiString& text) {
    DataGrid->SetCells(ColumnIndex[static_cast<std::size_t>(field)], row, text);
}

bool TCodeEditorForm::IsPlaceholderRow(int row) const {
    return Cell(kLabelField, row).empty() && Cell(kCodeField, row) == "00" &&
           Cell(kOriginalCodeField, row) == "00";
}

int TCodeEditorForm::NewKey() {
    // After deletions the counter can meet a key in use; two rows must never share an entry.
    ++EntryCount;
    if (Varied.Holds(EntryCount)) EntryCount = Varied.LargestKey() + 1;
    return EntryCount;
}

void TCodeEditorForm::AddCode(AnsiString Label, AnsiString Code) {
    if (!Varied.BoundTable) return;
    if (Code.empty()) Code = "00";
    const bool reuse =
        DataGrid->RowCount() == 2 && IsPlaceholderRow(1) && (!Label.empty() || Code != "00");
    int row = 1;
    if (!reuse) {
        if (DataGrid->RowCount() > kMaxRows) return;
        DataGrid->SetRowCount(DataGrid->RowCount() + 1);
        row = DataGrid->RowCount() - 1;
    }
    SetCell(kLabelField, row, Label);
    SetCell(kCodeField, row, Code);
    SetCell(kOriginalCodeField, row, Code);
    if (reuse) return;  // the placeholder entry takes the texts at the next commit
    const int key = NewKey();
    // Index of the new last row: the table's Index values stay 0 to size - 1 also when a clear
    // comes before the next commit.
    Varied.AddEntry(key, row - 1, Label, Code, Code);
    RowKeys.push_back(key);
}

void TCodeEditorForm::CodeAddButtonClick(TObject*) { AddCode("", ""); }

void TCodeEditorForm::CodeDeleteButtonClick(TObject*) {
    if (!Ask("削除してもよろしいでしょうか")) return;
    if (!Varied.BoundTable) return;
    // A table is never left empty.
    if (DataGrid->RowCount() == 2) AddCode("", "");
    ClearBelow();
    const int r = DataGrid->Row();
    Varied.EraseEntry(RowKeys[static_cast<std::size_t>(r - 1)]);
    // The grid moves the row last (the row-moved handler takes its key along), then drops it.
    DataGrid->DeleteRow(r);
    RowKeys.pop_back();
    DataGrid->SetTag(-2);
    SelectRow(r);
    // No row took the deleted one's place: what the command-line field held belonged to the
    // deleted row and must not reach the row that is current now.
    if (DataGrid->Tag() < 1) ResetShellEdit();
}

void TCodeEditorForm::SelectRow(int row) {
    if (!Varied.BoundTable) return;
    BeforeSelect(row);
    if (DataGrid->Row() == DataGrid->Tag()) return;
    if (row < 1 || row >= DataGrid->RowCount()) return;
    // Moving the current row clicks the grid, which selects the same row from within; this
    // call then shows it once more.
    DataGrid->SetRow(row);
    DataGrid->SetTag(row);
    RowSelected(row);
}

void TCodeEditorForm::DataGridClick(TObject*) { SelectRow(DataGrid->Row()); }

void TCodeEditorForm::DataGridSetEditText(TObject*, int ACol, int ARow, const AnsiString& Value) {
    if (ACol != ColumnIndex[kCodeField]) return;
    AnsiString message;
    if (static_cast<long long>(Value.size()) > MaxCodeLength)
        message = "Codeが長すぎます：最大" + IntToStr(MaxCodeLength) + "桁";
    else if (!IniData->IsValidCode(Value))
        message = "0～9,A～F, . 以外の文字が使用されました";
    else
        return;
    DataGrid->SetCells(ACol, ARow, WithoutLastCharacter(Value));
    ShowMessage(message);
}

void TCodeEditorForm::DataGridExitEditor(int ACol, int ARow, AnsiString& OldStr) {
    if (ACol != ColumnIndex[kCodeField]) return;
    const AnsiString text = DataGrid->Cells(ACol, ARow);
    if (text.empty()) {
        DataGrid->SetCells(ACol, ARow,
                           !OldStr.empty() && IniData->IsValidCode(OldStr) ? OldStr : "00");
        ShowMessage("DataCodeは空白にはできません");
    } else if (IniData->IsValidCode(text)) {
        const AnsiString upper = UpperCase(text);
        DataGrid->SetCells(ACol, ARow, upper);
        if (upper.size() % 2 != 0) {
            ShowMessage("Codeは2文字区切りにしてください");
            DataGrid->SetCells(ACol, ARow, upper + ".");
        }
    } else {
        DataGrid->SetCells(ACol, ARow, IniData->IsValidCode(OldStr) ? OldStr : "00");
        ShowMessage("Codeが不正です");
    }
}

void TCodeEditorForm::CodeAllowErrorRangeEditChange(TObject*) {
    TEdit& edit = *CodeAllowErrorRangeEdit;
    if (edit.Text().empty()) {
        edit.SetText("0");
        return;
    }
    try {
        if (StrToInt(edit.Text()) < MaxCodeLength) return;
        edit.SetText(IntToStr(MaxCodeLength - 1));
        ShowMessage("値が大きすぎます");
    } catch (const Exception&) {
        edit.Undo();
        ShowMessage("数値以外の文字が入力されました");
    }
}

void TCodeEditorForm::DataGridColumnMoved(TObject*, int FromIndex, int ToIndex) {
    // Each field follows its column as the grid moved it: the dragged one to ToIndex, those
    // between one place toward FromIndex.
    for (int& column : ColumnIndex) column = vcl::MovedIndex(column, FromIndex, ToIndex);
}

void TCodeEditorForm::DataGridRowMoved(TObject*, int FromIndex, int ToIndex) {
    const int rows = static_cast<int>(RowKeys.size());
    if (FromIndex < 1 || ToIndex < 1 || FromIndex > rows || ToIndex > rows) return;
    vcl::MoveEntry(RowKeys, FromIndex - 1, ToIndex - 1);
    // The selected entry's row, wherever the drag put it.
    if (DataGrid->Tag() >= 1)
        DataGrid->SetTag(vcl::MovedIndex(DataGrid->Tag(), FromIndex, ToIndex));
}

AnsiString TCodeEditorForm::FindDuplicates() {
    return codecheck::FindDuplicates(*DataGrid, ColumnIndex[kCodeField]);
}

void TCodeEditorForm::Button2Click(TObject*) {
    ShowMessage(codecheck::DuplicateMessage(FindDuplicates()));
}

void TCodeEditorForm::OptimizeCodes() {
    codecheck::OptimizeCodes(*DataGrid, ColumnIndex[kCodeField], ColumnIndex[kOriginalCodeField]);
    CodeAllowErrorRangeEdit->SetText("0");
}

void TCodeEditorForm::CodeOptimumButtonClick(TObject*) { OptimizeCodes(); }
