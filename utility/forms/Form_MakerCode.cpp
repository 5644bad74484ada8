/*
 * Builds the maker-code editor from the shared layout, with the data-code editor's link as its
 * link's child. Selecting a row hands the row's Code to the monitor and binds the data-code editor
 * to that maker entry's table. The data-code editor's maximum length is whatever the maker code
 * leaves of 16 digits.
 */
#include "utility/forms/Form_MakerCode.h"

#include "utility/forms/Form_ComMonitor.h"
#include "utility/forms/Form_DataCode.h"

TMakerCodeForm* MakerCodeForm = nullptr;

namespace {

// A maker code and its data codes fill at most this many digits.
const int kCodeDigits = 16;

const TCodeEditorLayout kLayout{
    .name = "MakerCodeForm",
    .caption = "MakerCode",
    .left = -1,
    .top = 270,
    .width = 354,
    .height = 293,
    .linkChild = "DataCodeForm.Link",
    .gridWidth = 345,
    .colWidths = {18, 95, 129, 96},
    .label2 = {0, 221},
    .allowError = {39, 237},
    .optimum = {152, 248},
    .del = {111, 224},
    .add = {64, 224},
    .duplicates = {152, 224},
    .panelLeft = 216,
    .panelTop = 224,
    .panelWidth = 129,
    .panelHeight = 41,
    .panelButtonsTop = 20,
    .label3 = {0, 240},
};

}  // namespace

TMakerCodeForm::TMakerCodeForm(TComponent* AOwner) : TCodeEditorForm(AOwner, 14, 3, 0) {
    vcl::LoadFormResource(*this, EditorResource(kLayout, {}), Binding());
}

const vcl::FormBinding<TMakerCodeForm>& TMakerCodeForm::Binding() {
    static const auto binding = [] {
        vcl::FormBinding<TMakerCodeForm> b;
        BindEditor(b);
        return b;
    }();
    return binding;
}

void TMakerCodeForm::SetDataSet(int* MDif, TMakerTable* MakerMap) { BindTable(MDif, MakerMap); }

// Clears the data-code editor through its link, and only when that editor exists.
void TMakerCodeForm::ClearBelow() {
    if (DataCodeForm) DataCodeForm->Link->Clear();
}

void TMakerCodeForm::RowSelected(int row) {
    // The Code as the grid shows it, committed or not.
    const AnsiString code = Cell(kCodeField, row);
    if (ComMonitor) ComMonitor->MakerCode = code;
    TMakerTable& makers = *Varied.MakerTable();
    // RowKeys is indexed from 0 while grid rows start at 1. The monitor has already been given the
    // code even when the key is not found.
    auto entry = makers.find(RowKeys[static_cast<std::size_t>(row - 1)]);
    if (entry == makers.end() || !DataCodeForm) return;
    // For example, a maker code "1A2B" of 4 digits leaves the data code 12 digits; the reload then
    // fills the data-code editor from that entry.
    DataCodeForm->SetMakerEntry(kCodeDigits - static_cast<int>(code.size()), &entry->second.DataDif,
                                &entry->second.DataMap);
    DataCodeForm->LinkReLoad(nullptr);
}
