#include "utility/forms/Form_DataCode.h"

#include "utility/forms/Form_ComMonitor.h"
#include "utility/forms/VantrelixMainForm.h"

TDataCodeForm* DataCodeForm = nullptr;

namespace {

vcl::FormResource Resource() {
    using vcl::Handler;
    using vcl::Item;
    return {"DataCodeForm",
            {{"Caption", "DataCode"},
             {"Left", 353},
             {"Top", 270},
             {"Width", 474},
             {"Height", 309},
             {"BorderIcons", TBorderIcons{biMinimize, biMaximize}},
             {"Enabled", false},
             {"Font", TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET)},
             {"OldCreateOrder", false},
             {"Visible", true},
             {"OnActivate", Handler("FormActivate")},
             {"OnClose", Handler("FormClose")},
             {"OnCreate", Handler("FormCreate")}},
            {Item<TZRLink>(
                "Link", "",
                {{"OnClear", Handler("LinkClear")}, {"OnSaveData", Handler("LinkSaveData")}})}};
}

}  // namespace

TDataCodeForm::TDataCodeForm(TComponent* AOwner) : TForm(AOwner) {
    vcl::LoadFormResource(*this, Resource(), Binding());
}

const vcl::FormBinding<TDataCodeForm>& TDataCodeForm::Binding() {
    static const auto binding = [] {
        vcl::FormBinding<TDataCodeForm> b;
        b.Field("Link", &TDataCodeForm::Link)
            .Handler("FormCreate", &TDataCodeForm::FormCreate)
            .Handler("FormActivate", &TDataCodeForm::FormActivate)
            .Handler("FormClose", &TDataCodeForm::FormClose)
            .Handler("LinkSaveData", &TDataCodeForm::LinkSaveData)
            .Handler("LinkClear", &TDataCodeForm::LinkClear);
        return b;
    }();
    return binding;
}

void TDataCodeForm::FormCreate(TObject*) { IniData = &Vantrelix->IniData; }

void TDataCodeForm::AddCode(AnsiString, AnsiString) {
    // The grid is not shown yet.
}

void TDataCodeForm::FormActivate(TObject*) {
    // Codes built in the monitor go to the editor activated last.
    if (ComMonitor) ComMonitor->AutoScan->SetItemIndex(1);
}

void TDataCodeForm::FormClose(TObject*, TCloseAction&) {
    // Closing an editor ends the utility; nothing is asked or saved.
    PostQuitMessage(0);
}

void TDataCodeForm::LinkSaveData(TObject*) {
    // Nothing is shown in a grid yet, so there is nothing to write back.
}

void TDataCodeForm::LinkClear(TObject*) { SetEnabled(false); }
