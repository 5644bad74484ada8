/*
 * Builds the data-code editor from the shared editor layout plus a command-line field, a browse
 * button and an open dialog, and fills the shared editor's hooks for that field. SetMakerEntry
 * binds a maker entry's data table. Selecting a row copies its Shell cell into the field and into
 * ShellBackup. Leaving the field writes it back only when its text differs from that copy.
 * Reloads, resets and placeholder checks all take the field into account.
 */
#include "utility/forms/Form_DataCode.h"

#include "utility/forms/FormItems.h"

TDataCodeForm* DataCodeForm = nullptr;

namespace {

// linkChild is null: the data-code editor's link has no child of its own, so it ends the chain
// that the maker-code editor's link starts.
const TCodeEditorLayout kLayout{
    .name = "DataCodeForm",
    .caption = "DataCode",
    .left = 353,
    .top = 270,
    .width = 474,
    .height = 309,
    .linkChild = nullptr,
    .gridWidth = 465,
    .colWidths = {18, 95, 129, 90, 119},
    .label2 = {0, 245},
    .allowError = {39, 261},
    .optimum = {256, 248},
    .del = {127, 248},
    .add = {72, 248},
    .duplicates = {184, 248},
    .panelLeft = 336,
    .panelTop = 245,
    .panelWidth = 129,
    .panelHeight = 37,
    .panelButtonsTop = 17,
    .label3 = {0, 264},
};

// The field's OnExit handler is what writes a typed command line into the current row.
std::vector<vcl::ComponentItem> ShellItems() {
    using vcl::Handler;
    using vcl::Item;
    return {
        Item<TEdit>("ShellEdit", "",
                    {{"Left", 0},
                     {"Top", 220},
                     {"Width", 404},
                     {"Height", 20},
                     {"TabOrder", 7},
                     {"OnExit", Handler("ShellEditExit")}}),
        vcl::WithHint(vcl::ButtonItem("Button4", "", 408, 220, 57, 20, "参照", 8, "Button4Click"),
                      TCodeEditorForm::kOptimumHint),
        Item<TZROpenDialog>("OpenShellDialog", "", {{"Filter", "Exe|*.exe|Bat|*.Bat|*.*|*.*"}})};
}

}  // namespace

TDataCodeForm::TDataCodeForm(TComponent* AOwner) : TCodeEditorForm(AOwner, 12, 4, 1) {
    vcl::LoadFormResource(*this, EditorResource(kLayout, ShellItems()), Binding());
}

// Built once on the first call and shared by every instance; BindEditor runs first, then the Shell
// field, button, dialog and their two handlers are added.
const vcl::FormBinding<TDataCodeForm>& TDataCodeForm::Binding() {
    static const auto binding = [] {
        vcl::FormBinding<TDataCodeForm> b;
        BindEditor(b);
        b.Field("ShellEdit", &TDataCodeForm::ShellEdit)
            .Field("Button4", &TDataCodeForm::Button4)
            .Field("OpenShellDialog", &TDataCodeForm::OpenShellDialog)
            .Handler("Button4Click", &TDataCodeForm::Button4Click)
            .Handler("ShellEditExit", &TDataCodeForm::ShellEditExit);
        return b;
    }();
    return binding;
}

// MaxCodeLength is set after the table is bound; for example, a 6-digit maker code gives 10.
void TDataCodeForm::SetMakerEntry(int MaxLength, int* DataDif, TDataTable* DataMap) {
    BindTable(DataDif, DataMap);
    MaxCodeLength = MaxLength;
}

// Calling the exit handler with no sender writes a pending edit of the field, as leaving it would.
void TDataCodeForm::PassShellEdit() { ShellEditExit(nullptr); }

// The field is written first, so that a command line typed but not yet left is not lost in the
// reload.
void TDataCodeForm::BeforeReload() {
    PassShellEdit();
    if (!Visible()) Show();
}

// With the field disabled, ShellEditExit writes nothing until a row is selected again.
void TDataCodeForm::ResetShellEdit() {
    ShellEdit->SetText("");
    ShellEdit->SetEnabled(false);
    ShellBackup = "";
}

// When Varied is empty, one row is added through the Add button's handler and row 1 is selected.
void TDataCodeForm::BeforeSelect(int& row) {
    if (Varied.Size() == 0) {
        CodeAddButtonClick(nullptr);
        row = 1;
    }
}

// The backup equals the text, so leaving the field unchanged writes nothing.
void TDataCodeForm::RowSelected(int row) {
    const AnsiString shell = Cell(kShellField, row);
    ShellEdit->SetText(shell);
    ShellEdit->SetEnabled(true);
    ShellBackup = shell;
}

// A row counts as a placeholder only when the shared rule says so and its Shell cell is also
// empty.
bool TDataCodeForm::IsPlaceholderRow(int row) const {
    return TCodeEditorForm::IsPlaceholderRow(row) && Cell(kShellField, row).empty();
}

// Does nothing when no row at or below 1 is current or while the field is disabled.
void TDataCodeForm::Button4Click(TObject*) {
    if (DataGrid->Row() < 1 || !ShellEdit->Enabled()) return;
    // The dialog opens where the program at the head of the command line lies.
    if (!OpenShellDialog->Execute(ShellEdit->Text())) return;
    // The arguments of the former command line are dropped.
    const AnsiString quoted = "\"" + OpenShellDialog->FileName() + "\"";
    ShellEdit->SetText(quoted);
    SetCell(kShellField, DataGrid->Row(), quoted);
}

void TDataCodeForm::ShellEditExit(TObject*) {
    if (ShellEdit->Enabled() && ShellEdit->Text() != ShellBackup)
        SetCell(kShellField, DataGrid->Row(), ShellEdit->Text());
}
