// Panels and radio groups.
#pragma once

#include "platform/vcl/controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut v);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut v);

private:
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
};

// A captioned group of radio buttons, one per entry of Items; ItemIndex is the chosen one and
// stays within -1 and the last entry.
class TRadioGroup : public TCustomListControl {
public:
    explicit TRadioGroup(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    // The user chose an entry: ItemIndex, then OnClick.
    void InputSelect(int index);

protected:
    void ApplyItemIndex(int index) override;
};
