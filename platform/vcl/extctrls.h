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

// A captioned group of radio buttons, one per entry of Items; ItemIndex is the chosen one.
class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    TStrings* Items() { return &items_; }
    const TStrings* Items() const { return &items_; }
    void SetItems(const std::vector<AnsiString>& items);
    int ItemIndex() const { return itemIndex_; }
    // Kept within -1 and the last entry.
    void SetItemIndex(int index);

    // The user chose an entry: ItemIndex, then OnClick.
    void InputSelect(int index);

protected:
    void Loaded() override;

private:
    void ItemsChanged();

    TStrings items_;
    int itemIndex_ = -1;
    int loadedIndex_ = -1;
};
