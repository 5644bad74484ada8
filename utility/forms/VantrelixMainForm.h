// The utility's main window: the port and mode settings, the list of data sets, and the
// loading and saving of settings files. It holds the one settings document of the run; the
// editors edit its tables in place.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/streaming.h"
#include "platform/vcl/stdctrls.h"
#include "utility/components/Tzropendialog.h"
#include "utility/settings/QuenvarData.h"

class TVantrelix : public TForm {
public:
    explicit TVantrelix(TComponent* AOwner);

    TComboBox* ComPortComboBox = nullptr;
    TLabel* Label9 = nullptr;
    TListBox* RCDataList = nullptr;
    TLabel* Label1 = nullptr;
    TPanel* Panel2 = nullptr;
    TLabel* Label4 = nullptr;
    TButton* Button8 = nullptr;
    TButton* Button9 = nullptr;
    TPanel* Panel1 = nullptr;
    TLabel* Label13 = nullptr;
    TButton* Button12 = nullptr;
    TButton* Button14 = nullptr;
    TComboBox* UseRCComboBox = nullptr;
    TLabel* Label10 = nullptr;
    TButton* RCDataDeleteButton = nullptr;
    TButton* RCDataAddButton = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TComboBox* TimeOutModeComboBox = nullptr;
    TComboBox* RunningModeComboBox = nullptr;
    TZROpenDialog* OpenDialog = nullptr;

    // 15 on the NT platform, 5 otherwise; from 10 on the running mode can be chosen.
    int PlatformLevel = 0;
    TQuenvarData IniData;

    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void RCDataListClick(TObject* Sender);
    void ReLoadIniData(TObject* Sender);
    void Button14Click(TObject* Sender);
    void Button8Click(TObject* Sender);
    void Button12Click(TObject* Sender);
    void RCDataAddButtonClick(TObject* Sender);
    void RCDataDeleteButtonClick(TObject* Sender);

private:
    static const vcl::FormBinding<TVantrelix>& Binding();

    void SelectRCData(int n);
    // An empty name stands for the default file.
    void LoadIniData(AnsiString FileName);
    void UpdateRCDataList();
    void SaveIniData(AnsiString FileName);
    // Puts Port, TOmode and RPmode back into range and selects them in their boxes.
    void SelectIniSettings();
};

extern TVantrelix* Vantrelix;
