// The maker-code editor: the maker-code table of the data set selected in the main window.
// Enabled exactly while a table is bound. Its link has the data-code editor's link as child,
// so a commit or clear through it reaches both editors, the data-code editor first.
#pragma once

#include <map>

#include "platform/vcl/forms.h"
#include "platform/vcl/streaming.h"
#include "utility/components/Zrlink.h"
#include "utility/settings/QuenvarData.h"

class TMakerCodeForm : public TForm {
public:
    explicit TMakerCodeForm(TComponent* AOwner);

    TZRLink* Link = nullptr;

    // The main window's document.
    TQuenvarData* IniData = nullptr;
    // The bound data set's tolerance (its MDif) and its maker table, edited in place.
    int* AllowError = nullptr;
    std::map<int, TRCMakerCodeMap>* BoundTable = nullptr;

    // Binds the editor to a data set; callers reload right after.
    void SetDataSet(int* MDif, std::map<int, TRCMakerCodeMap>* MakerMap);
    void LinkReLoad(TObject* Sender);
    // Puts a row with this label and code into the grid and its entry into the bound table.
    void AddCode(AnsiString Label, AnsiString Code);

    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void LinkSaveData(TObject* Sender);
    void LinkClear(TObject* Sender);

private:
    static const vcl::FormBinding<TMakerCodeForm>& Binding();
};

extern TMakerCodeForm* MakerCodeForm;
