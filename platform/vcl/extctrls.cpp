/*
 * Registers panels and radio groups for form loading. Bevel setters ignore unchanged values and
 * otherwise report a Color-aspect change. The radio group keeps ItemIndex within range and turns a
 * user's choice into ItemIndex followed by OnClick.
 */
#include "platform/vcl/extctrls.h"

#include <algorithm>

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

TRadioGroup::TRadioGroup(TComponent* AOwner) : TCustomListControl(AOwner) {
    SetBounds(0, 0, 185, 105);
}

const vcl::ClassInfo& TRadioGroup::StaticClass() {
    static vcl::ClassInfo info("TRadioGroup", &TCustomListControl::StaticClass(),
                               &vcl::CreateComponentOf<TRadioGroup>);
    return info;
}

void TRadioGroup::ApplyItemIndex(int index) {
    // Clamps to -1 through Count-1. With 3 items, 7 becomes 2 and -5 becomes -1. With no items,
    // every index becomes -1.
    StoreItemIndex(std::clamp(index, -1, items_.Count() - 1));
}

void TRadioGroup::InputSelect(int index) {
    vcl::DeliverInput(*this, [this, index] {
        // Out-of-range choices are dropped rather than clamped, so no OnClick fires.
        if (index < 0 || index >= items_.Count()) return;
        SetItemIndex(index);
        Click();
    });
}
