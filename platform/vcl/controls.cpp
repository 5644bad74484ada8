/*
 * Implements control state, parent links and view lifetime. Each setter stores its value and,
 * usually only when it differs, tells the control's view through Changed with the matching Aspect.
 * A windowed control keeps its children in insertion order. It creates their views after its own
 * and destroys them before its own, and it passes font and colour changes on to children that take
 * the parent's. While ParentColor or ParentFont holds, colour and font are read up the parent
 * chain. List controls hold an ItemIndex given during loading until Loaded, then drop any index
 * outside the entries to -1.
 */
#include "platform/vcl/controls.h"

#include <algorithm>

#include "platform/vcl/forms.h"
#include "platform/vcl/streaming.h"

namespace vcl {
namespace {
// One widget set serves the whole process; while none is installed, CreateViews leaves every
// control without a view and Changed does nothing.
WidgetSet* gWidgetSet = nullptr;
}
void InstallWidgetSet(WidgetSet* set) { gWidgetSet = set; }
WidgetSet* InstalledWidgetSet() { return gWidgetSet; }
}  // namespace vcl

// ---- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// The qualified call names the version that runs here; during destruction a virtual call could not
// reach a derived override anyway.
TControl::~TControl() {
    TControl::DestroyViews();
    if (parent_) parent_->RemoveControl(this);
}

// Built once, on the first call, with TComponent's info as its base; the names map form-resource
// property and event names onto these setters and members.
const vcl::ClassInfo& TControl::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TControl", &TComponent::StaticClass(), nullptr);
        c.Prop("Left", &TControl::SetLeft)
            .Prop("Top", &TControl::SetTop)
            .Prop("Width", &TControl::SetWidth)
            .Prop("Height", &TControl::SetHeight)
            .Prop("Visible", &TControl::SetVisible)
            .Prop("Enabled", &TControl::SetEnabled)
            .Prop("Caption", &TControl::SetCaption)
            .Prop("Text", &TControl::SetText)
            .Prop("Color", &TControl::SetColor)
            .Prop("ParentColor", &TControl::SetParentColor)
            .Prop("Font", &TControl::SetFont)
            .Prop("ParentFont", &TControl::SetParentFont)
            .Prop("Hint", &TControl::SetHint)
            .Prop("ShowHint", &TControl::SetShowHint)
            .Event("OnClick", &TControl::OnClick);
        return c;
    }();
    return info;
}

// Setting the current parent again, null included, does nothing. The old views go before the
// control leaves its old parent. New ones are made only if the new parent already has a view,
// because views are created parent first.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent == this) throw EInvalidOperation("A control cannot be its own parent");
    DestroyViews();
    if (parent_) parent_->RemoveControl(this);
    parent_ = parent;
    if (parent_) {
        parent_->InsertControl(this);
        if (parent_->HasView()) CreateViews();
    }
}

// Climbs to the topmost parent; if that root is not a TForm, the result is null.
TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->parent_) c = c->parent_;
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

// Only a real change reaches the view; SetLeft and the like pass the other three values through
// unchanged, so SetLeft(5) on a control already at left 5 sends nothing.
void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Changed(vcl::Aspect::Bounds);
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Changed(vcl::Aspect::Visible);
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed(vcl::Aspect::Enabled);
}

// Caption and Text both land here: the view hears of it first, then the TextChanged hook runs for
// derived classes.
void TControl::SetTextValue(const AnsiString& text) {
    if (text == text_) return;
    text_ = text;
    Changed(vcl::Aspect::Text);
    TextChanged();
}

// parentColor_ starts true, so a control with no parent shows its own color_ (clBtnFace by
// default); once parented it shows the parent's colour, which may itself come from further up.
TColor TControl::Color() const {
    return parentColor_ && parent_ ? parent_->Color() : color_;
}

// No equality check: this always notifies, and it always ends taking the parent's colour.
void TControl::SetColor(TColor color) {
    color_ = color;
    parentColor_ = false;
    ColorChanged();
}

void TControl::SetParentColor(bool v) {
    if (v == parentColor_) return;
    parentColor_ = v;
    ColorChanged();
}

const TFont& TControl::Font() const { return parentFont_ && parent_ ? parent_->Font() : font_; }

void TControl::SetFont(const TFont& font) {
    font_ = font;
    parentFont_ = false;
    FontChanged();
}

// Turning ParentFont off first copies the font now shown, that is the parent's, into font_; Font()
// must be read before parentFont_ changes, or the shown font would jump to the stale own font.
void TControl::SetParentFont(bool v) {
    if (v == parentFont_) return;
    if (!v) font_ = Font();
    parentFont_ = v;
    FontChanged();
}

void TControl::FontChanged() { Changed(vcl::Aspect::Font); }

void TControl::ColorChanged() { Changed(vcl::Aspect::Color); }

void TControl::SetHint(const AnsiString& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    Changed(vcl::Aspect::Hint);
}

void TControl::SetShowHint(bool v) {
    if (v == showHint_) return;
    showHint_ = v;
    Changed(vcl::Aspect::Hint);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::InputClick() {
    vcl::DeliverInput(*this, [this] { Click(); });
}

// Walks from this control up through every parent, so the form at the top counts too.
bool TControl::CanTakeInput() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (c->ComponentState().Contains(csDestroying) || !c->enabled_ || !c->visible_)
            return false;
    return true;
}

// Returns early when the view exists, the control is going away, or the parent has no view yet. A
// widget set may also return null for this class.
void TControl::CreateViews() {
    if (view_ || ComponentState().Contains(csDestroying)) return;
    if (parent_ && !parent_->HasView()) return;
    if (vcl::WidgetSet* set = vcl::InstalledWidgetSet()) view_ = set->CreateView(*this);
}

void TControl::DestroyViews() { view_.reset(); }

void TControl::Destroying() {
    TComponent::Destroying();
    // Views go while the whole object still exists, so nothing they report reaches a
    // half-destroyed form.
    DestroyViews();
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Clearing each child's parent_ means a child destroyed later by its owner skips RemoveControl on
// this already destroyed object.
TWinControl::~TWinControl() {
    TWinControl::DestroyViews();
    // Children stay with their owner, which destroys them; they only lose their parent.
    for (TControl* c : controls_) c->parent_ = nullptr;
    controls_.clear();
}

const vcl::ClassInfo& TWinControl::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TWinControl", &TControl::StaticClass(), nullptr);
        c.Prop("TabOrder", &TWinControl::SetTabOrder)
            .Prop("TabStop", &TWinControl::SetTabStop)
            .Prop("ImeMode", &TWinControl::SetImeMode)
            .Event("OnEnter", &TWinControl::OnEnter)
            .Event("OnExit", &TWinControl::OnExit)
            .Event("OnKeyDown", &TWinControl::OnKeyDown);
        return c;
    }();
    return info;
}

// For example, index 3 on a control with three children throws, and the message names the index.
TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EInvalidOperation("Control index out of range (" + IntToStr(index) + ")");
    return controls_[static_cast<std::size_t>(index)];
}

// tabOrder_ starts at -1; the view is told only while the control has a parent.
void TWinControl::SetTabOrder(int v) {
    if (v == tabOrder_) return;
    tabOrder_ = v;
    if (Parent()) {
        // Siblings keep one order: the first of them in the chain is told.
        Changed(vcl::Aspect::TabOrder);
    }
}

void TWinControl::SetImeMode(TImeMode mode) {
    if (mode == imeMode_) return;
    imeMode_ = mode;
    Changed(vcl::Aspect::ImeMode);
}

// Focus is the form's ActiveControl; a control on no form is never focused.
bool TWinControl::Focused() const {
    TForm* form = ParentForm();
    return form && form->ActiveControl() == this;
}

bool TWinControl::CanFocus() const { return CanTakeInput() && ParentForm() != nullptr; }

// The missing-form check comes first, so it gets its own message. FocusControl moves the form's
// focus, and then this control's view hears Focus.
void TWinControl::SetFocus() {
    TForm* form = ParentForm();
    if (!form) throw EInvalidOperation("Cannot focus a control that is on no form");
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    form->FocusControl(this);
    Changed(vcl::Aspect::Focus);
}

// Unlike SetFocus, a control on no form quietly does nothing here, and no Focus aspect is sent.
void TWinControl::InputFocus() {
    vcl::DeliverInput(*this, [this] {
        if (TForm* form = ParentForm()) form->FocusControl(this);
    });
}

// The captured key cannot be modified inside the lambda, and KeyDown takes a reference that
// handlers may set to 0, so it gets a local copy.
void TWinControl::InputKeyDown(WORD key, TShiftState shift) {
    vcl::DeliverInput(*this, [this, key, shift] {
        WORD k = key;
        KeyDown(k, shift);
    });
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

// Children follow their parent; if this control got no view, they are skipped, since a child's
// view needs its parent's.
void TWinControl::CreateViews() {
    TControl::CreateViews();
    if (!HasView()) return;
    for (TControl* c : controls_) c->CreateViews();
}

// The reverse order of CreateViews: children's views go before this one's.
void TWinControl::DestroyViews() {
    for (TControl* c : controls_) c->DestroyViews();
    TControl::DestroyViews();
}

// Only children taking the parent's font are told; each runs its own FontChanged, so a chain of
// ParentFont controls updates all the way down.
void TWinControl::FontChanged() {
    TControl::FontChanged();
    for (TControl* c : controls_)
        if (c->ParentFont()) c->FontChanged();
}

void TWinControl::ColorChanged() {
    TControl::ColorChanged();
    for (TControl* c : controls_)
        if (c->ParentColor()) c->ColorChanged();
}

// Insertion order is the order Controls(index) gives.
void TWinControl::InsertControl(TControl* c) { controls_.push_back(c); }

// A control not in the list is ignored, yet the form is still told of its removal.
void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it != controls_.end()) controls_.erase(it);
    if (TForm* form = ParentForm()) form->ControlRemoved(c);
}

// ---- TCustomListControl

TCustomListControl::TCustomListControl(TComponent* AOwner) : TWinControl(AOwner) {
    // Every change to the entries now runs ItemsChanged on this control.
    SetTabStop(true);
    items_.OnChange = [this] { ItemsChanged(); };
}

const vcl::ClassInfo& TCustomListControl::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TCustomListControl", &TWinControl::StaticClass(), nullptr);
        c.Prop("Items", &TCustomListControl::SetItems)
            .Prop("ItemIndex", &TCustomListControl::SetItemIndex)
            .Prop("ItemHeight", &TCustomListControl::SetItemHeight);
        return c;
    }();
    return info;
}

// During loading the index is kept aside, because Items may be set after ItemIndex; ItemIndex 2
// arriving before three entries would otherwise fall to -1.
void TCustomListControl::SetItemIndex(int index) {
    if (ComponentState().Contains(csLoading)) {
        loadedIndex_ = index;
        return;
    }
    ApplyItemIndex(index);
}

// With three entries, 5 or -3 both store -1.
void TCustomListControl::ApplyItemIndex(int index) {
    StoreItemIndex(index >= 0 && index < items_.Count() ? index : -1);
}

void TCustomListControl::StoreItemIndex(int index) {
    if (index == itemIndex_) return;
    itemIndex_ = index;
    Changed(vcl::Aspect::ItemIndex);
}

// The view hears Items before any ItemIndex change. For example, index 2 with the list cleared
// becomes -1; an index still in range is kept even if its entry's text changed.
void TCustomListControl::ItemsChanged() {
    Changed(vcl::Aspect::Items);
    if (itemIndex_ >= items_.Count()) StoreItemIndex(-1);
}

void TCustomListControl::SetItemHeight(int v) {
    if (v == itemHeight_) return;
    itemHeight_ = v;
    Changed(vcl::Aspect::Sizes);
}

// -1, the default, is never applied here, so a resource that gave no index leaves ItemIndex as it
// is.
void TCustomListControl::Loaded() {
    TWinControl::Loaded();
    if (loadedIndex_ >= 0) SetItemIndex(loadedIndex_);
}
