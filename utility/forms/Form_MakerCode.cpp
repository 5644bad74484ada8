#include "utility/forms/Form_MakerCode.h"

#include "utility/forms/Form_ComMonitor.h"
#include "utility/forms/Form_DataCode.h"
#include "utility/forms/VantrelixMainForm.h"

TMakerCodeForm* MakerCodeForm = nullptr;

namespace {

vcl::FormResource Resource() {
    using vcl::Handler;
    using vcl::Item;
    return {"MakerCodeForm",
            {{"Caption", "MakerCode"},
             {"Left", -1},
             {"Top", 270},
             {"Width", 354},
             {"Height", 293},
             {"BorderIcons", TBorderIcons{biMinimize, biMaximize}},
             {"Enabled", false},
             {"Font", TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET)},
             {"OldCreateOrder", false},
             {"Visible", true},
             {"OnActivate", Handler("FormActivate")},
             {"OnClose", Handler("FormClose")},
             {"OnCreate", Handler("FormCreate")}},
            {Item<TZRLink>("Link", "",
                           {{"Child", vcl::Ref("DataCodeForm.Link")},
                            {"OnClear", Handler("LinkClear")},
                            {"OnSaveData", Handler("LinkSaveData")}})}};
}

}  // namespace

TMakerCodeForm::TMakerCodeForm(TComponent* AOwner) : TForm(AOwner) {
    vcl::LoadFormResource(*this, Resource(), Binding());
}

const vcl::FormBinding<TMakerCodeForm>& TMakerCodeForm::Binding() {
    static const auto binding = [] {
        vcl::FormBinding<TMakerCodeForm> b;
        b.Field("Link", &TMakerCodeForm::Link)
            .Handler("FormCreate", &TMakerCodeForm::FormCreate)
            .Handler("FormActivate", &TMakerCodeForm::FormActivate)
            .Handler("FormClose", &TMakerCodeForm::FormClose)
            .Handler("LinkSaveData", &TMakerCodeForm::LinkSaveData)
            .Handler("LinkClear", &TMakerCodeForm::LinkClear);
        return b;
    }();
    return binding;
}

void TMakerCodeForm::FormCreate(TObject*) { IniData = &Vantrelix->IniData; }

void TMakerCodeForm::SetDataSet(int* MDif, std::map<int, TRCMakerCodeMap>* MakerMap) {
    if (Enabled()) {
        Link->SaveData();
    } else {
        DataCodeForm->Link->Clear();
        SetEnabled(true);
    }
    AllowError = MDif;
    BoundTable = MakerMap;
}

void TMakerCodeForm::LinkReLoad(TObject*) {
    // Nothing is shown in a grid yet. The data-code editor waits for a maker row again.
    DataCodeForm->Link->Clear();
}

void TMakerCodeForm::AddCode(AnsiString, AnsiString) {
    // The grid is not shown yet.
}

void TMakerCodeForm::FormActivate(TObject*) {
    if (ComMonitor) ComMonitor->AutoScan->SetItemIndex(0);
}

void TMakerCodeForm::FormClose(TObject*, TCloseAction&) {
    // Closing an editor ends the utility; nothing is asked or saved.
    PostQuitMessage(0);
}

void TMakerCodeForm::LinkSaveData(TObject*) {
    // Nothing is shown in a grid yet, so there is nothing to write back.
}

void TMakerCodeForm::LinkClear(TObject*) { SetEnabled(false); }
