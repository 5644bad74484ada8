#include "utility/forms/Form_ComMonitor.h"

TComMonitor* ComMonitor = nullptr;

namespace {

vcl::FormResource Resource() {
    using vcl::Handler;
    using vcl::Item;
    return {"ComMonitor",
            {{"Caption", "ComMonitor"},
             {"Left", 242},
             {"Top", 18},
             {"Width", 353},
             {"Height", 233},
             {"Color", clBtnFace},
             {"Font", TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET)},
             {"OldCreateOrder", false},
             {"Visible", true},
             {"OnClose", Handler("FormClose")}},
            {Item<TRadioGroup>("AutoScan", "",
                               {{"Left", 4},
                                {"Top", 38},
                                {"Width", 73},
                                {"Height", 51},
                                {"Hint", "自動認識するCodeの種類を選択します"},
                                {"Caption", "自動認識"},
                                {"ItemIndex", 0},
                                {"Items", vcl::StringList{"Maker", "Data"}},
                                {"ShowHint", true},
                                {"TabOrder", 0}})}};
}

}  // namespace

TComMonitor::TComMonitor(TComponent* AOwner) : TForm(AOwner) {
    vcl::LoadFormResource(*this, Resource(), Binding());
}

const vcl::FormBinding<TComMonitor>& TComMonitor::Binding() {
    static const auto binding = [] {
        vcl::FormBinding<TComMonitor> b;
        b.Field("AutoScan", &TComMonitor::AutoScan).Handler("FormClose", &TComMonitor::FormClose);
        return b;
    }();
    return binding;
}

void TComMonitor::FormClose(TObject*, TCloseAction&) {
    // Closing the monitor ends the utility; nothing is saved.
    PostQuitMessage(0);
}
