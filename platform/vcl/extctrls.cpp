#include "platform/vcl/extctrls.h"

#include "platform/vcl/streaming.h"

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 185, 41); }

const vcl::ClassInfo& TPanel::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TPanel", &TWinControl::StaticClass(), &vcl::CreateComponentOf<TPanel>);
        c.Prop("BevelOuter", &TPanel::SetBevelOuter).Prop("BevelInner", &TPanel::SetBevelInner);
        return c;
    }();
    return info;
}

void TPanel::SetBevelOuter(TBevelCut v) {
    if (v == bevelOuter_) return;
    bevelOuter_ = v;
    Changed(vcl::Aspect::Color);
}

void TPanel::SetBevelInner(TBevelCut v) {
    if (v == bevelInner_) return;
    bevelInner_ = v;
    Changed(vcl::Aspect::Color);
}

TRadioGroup::TRadioGroup(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 185, 105);
    SetTabStop(true);
    items_.OnChange = [this] { ItemsChanged(); };
}

const vcl::ClassInfo& TRadioGroup::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TRadioGroup", &TWinControl::StaticClass(),
                         &vcl::CreateComponentOf<TRadioGroup>);
        c.Prop("Items", &TRadioGroup::SetItems).Prop("ItemIndex", &TRadioGroup::SetItemIndex);
        return c;
    }();
    return info;
}

void TRadioGroup::SetItems(const std::vector<AnsiString>& items) { items_.Assign(items); }

void TRadioGroup::SetItemIndex(int index) {
    if (ComponentState().Contains(csLoading)) {
        loadedIndex_ = index;
        return;
    }
    if (index < -1) index = -1;
    if (index >= items_.Count()) index = items_.Count() - 1;
    if (index == itemIndex_) return;
    itemIndex_ = index;
    Changed(vcl::Aspect::ItemIndex);
}

void TRadioGroup::Loaded() {
    if (loadedIndex_ >= 0) SetItemIndex(loadedIndex_);
}

void TRadioGroup::ItemsChanged() {
    Changed(vcl::Aspect::Items);
    if (itemIndex_ >= items_.Count()) {
        itemIndex_ = items_.Count() - 1;
        Changed(vcl::Aspect::ItemIndex);
    }
}

void TRadioGroup::InputSelect(int index) {
    vcl::DeliverInput(*this, [this, index] {
        if (index < 0 || index >= items_.Count()) return;
        SetItemIndex(index);
        Click();
    });
}
