// The data-code editor: the data-code table of the maker entry selected in the maker-code
// editor. Enabled exactly while a table is bound.
#pragma once

#include "platform/vcl/forms.h"
#include "platform/vcl/streaming.h"
#include "utility/components/Zrlink.h"
#include "utility/settings/QuenvarData.h"

class TDataCodeForm : public TForm {
public:
    explicit TDataCodeForm(TComponent* AOwner);

    TZRLink* Link = nullptr;

    // The main window's document.
    TQuenvarData* IniData = nullptr;

    // Puts a row with this label and code into the grid and its entry into the bound table.
    void AddCode(AnsiString Label, AnsiString Code);

    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // Commit and clear through the link chain.
    void LinkSaveData(TObject* Sender);
    void LinkClear(TObject* Sender);

private:
    static const vcl::FormBinding<TDataCodeForm>& Binding();
};

extern TDataCodeForm* DataCodeForm;
