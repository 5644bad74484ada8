// The data-code editor: the data-code table of the maker entry selected in the maker-code
// editor, with a Shell column and a field for the selected row's command line. Enabled exactly
// while a table is bound.
#pragma once

#include "utility/components/Tzropendialog.h"
#include "utility/forms/CodeEditorForm.h"

class TDataCodeForm : public TCodeEditorForm {
public:
    explicit TDataCodeForm(TComponent* AOwner);

    TEdit* ShellEdit = nullptr;
    TButton* Button4 = nullptr;
    TZROpenDialog* OpenShellDialog = nullptr;

    // The selected row's Shell as it was when the row was selected.
    AnsiString ShellBackup;

    // Binds the editor to a maker entry's data table; MaxLength is 16 less the length of the
    // maker code. Callers reload right after.
    void SetMakerEntry(int MaxLength, int* DataDif, TDataTable* DataMap);

    // Browse for the program of the selected row's command line.
    void Button4Click(TObject* Sender);
    // What was typed into the command-line field goes into the current row's Shell cell.
    void ShellEditExit(TObject* Sender);

protected:
    void PassShellEdit() override;
    void BeforeReload() override;
    void ResetShellEdit() override;
    void BeforeSelect(int& row) override;
    void RowSelected(int row) override;
    bool IsPlaceholderRow(int row) const override;
    bool ClearsWhileDisabled() const override { return false; }

private:
    static const vcl::FormBinding<TDataCodeForm>& Binding();
};

extern TDataCodeForm* DataCodeForm;
