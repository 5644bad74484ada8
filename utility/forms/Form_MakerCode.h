// The maker-code editor: the maker-code table of the data set selected in the main window.
// Enabled exactly while a table is bound. Its link has the data-code editor's link as child,
// so a commit or clear through it reaches both editors, the data-code editor first; selecting
// one of its rows binds the data-code editor to that maker entry.
#pragma once

#include "utility/forms/CodeEditorForm.h"

class TMakerCodeForm : public TCodeEditorForm {
public:
    explicit TMakerCodeForm(TComponent* AOwner);

    // Binds the editor to a data set; callers reload right after.
    void SetDataSet(int* MDif, TMakerTable* MakerMap);

protected:
    void ClearBelow() override;
    void RowSelected(int row) override;

private:
    static const vcl::FormBinding<TMakerCodeForm>& Binding();
};

extern TMakerCodeForm* MakerCodeForm;
