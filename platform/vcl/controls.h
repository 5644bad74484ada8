// Controls: position, visibility, enabled state, text, colour, font, hint; windowed controls
// with children, focus and keys. A control's view (the Qt widget behind it, or none in tests)
// is created by the installed widget set and hears of every change through Changed.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/win32/win32_types.h"

class TControl;
class TWinControl;
class TForm;

inline constexpr WORD VK_BACK = 8;
inline constexpr WORD VK_TAB = 9;
inline constexpr WORD VK_RETURN = 13;
inline constexpr WORD VK_ESCAPE = 27;
inline constexpr WORD VK_PRIOR = 33;
inline constexpr WORD VK_NEXT = 34;
inline constexpr WORD VK_END = 35;
inline constexpr WORD VK_HOME = 36;
inline constexpr WORD VK_LEFT = 37;
inline constexpr WORD VK_UP = 38;
inline constexpr WORD VK_RIGHT = 39;
inline constexpr WORD VK_DOWN = 40;
inline constexpr WORD VK_DELETE = 46;
inline constexpr WORD VK_F2 = 113;

using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;

enum TImeMode { imDisable, imClose, imOpen, imDontCare };

namespace vcl {

// What changed in a control, for its view.
enum class Aspect {
    Bounds,
    Visible,
    Enabled,
    Text,
    Font,
    Color,
    Hint,
    Items,
    ItemAdded,  // one entry appended, the others unchanged
    ItemIndex,
    MaxLength,
    ImeMode,
    TabOrder,
    Focus,
    // Grids
    Cells,
    Counts,
    Sizes,
    Current,
    Editor,
    Options,
    // Forms
    BorderIcons,
    Activate,
};

class ControlView {
public:
    virtual ~ControlView() = default;
    virtual void Changed(Aspect aspect) = 0;
};

// Makes the views of controls; the Qt view installs one, tests run without.
class WidgetSet {
public:
    virtual ~WidgetSet() = default;
    // Called parent first; a control whose class the set does not know may get null.
    virtual std::unique_ptr<ControlView> CreateView(TControl& control) = 0;
};
void InstallWidgetSet(WidgetSet* set);
WidgetSet* InstalledWidgetSet();

// Runs what the user did to `target` (a click, a key, typed text): nothing when the control
// takes no input now (disabled or hidden, itself or a parent, the form included); an exception
// that escapes is shown by the application object.
void DeliverInput(TControl& target, const std::function<void()>& action);

}  // namespace vcl

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    static const vcl::ClassInfo& StaticClass();

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    // The form the control is on (the form itself for a form), or null.
    TForm* ParentForm() const;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    // Caption and Text are one text, as the class library has it.
    const AnsiString& Caption() const { return text_; }
    void SetCaption(const AnsiString& text) { SetTextValue(text); }
    const AnsiString& Text() const { return text_; }
    void SetText(const AnsiString& text) { SetTextValue(text); }

    // Colour and font as shown: the parent's while ParentColor or ParentFont holds. Setting one
    // ends taking the parent's.
    TColor Color() const;
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    const TFont& Font() const;
    void SetFont(const TFont& font);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);

    const AnsiString& Hint() const { return hint_; }
    void SetHint(const AnsiString& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v);

    TNotifyEvent OnClick;
    virtual void Click();
    // The user clicked the control.
    void InputClick();

    // Enabled and visible up to the form, and not going away.
    bool CanTakeInput() const;

    vcl::ControlView* View() const { return view_.get(); }
    // Creates the views of this control and its children through the installed widget set, if
    // any and not yet done; destroys them.
    virtual void CreateViews();
    virtual void DestroyViews();
    bool HasView() const { return view_ != nullptr; }

protected:
    void Changed(vcl::Aspect aspect) {
        if (view_) view_->Changed(aspect);
    }
    void SetTextValue(const AnsiString& text);
    // A change of the text, whoever made it.
    virtual void TextChanged() {}
    virtual void FontChanged();
    virtual void ColorChanged();
    void Destroying() override;

    AnsiString text_;

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    TColor color_ = clBtnFace;
    bool parentColor_ = true;
    TFont font_;
    bool parentFont_ = true;
    AnsiString hint_;
    bool showHint_ = false;
    std::unique_ptr<vcl::ControlView> view_;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    static const vcl::ClassInfo& StaticClass();

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const;

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int v);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }
    TImeMode ImeMode() const { return imeMode_; }
    void SetImeMode(TImeMode mode);

    // True while this control holds its form's focus.
    bool Focused() const;
    bool CanFocus() const;
    // Moves the form's focus here (the control that had it runs its exit first).
    void SetFocus();

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;

    // The user moved the focus here; the user pressed a key while it had the focus.
    void InputFocus();
    void InputKeyDown(WORD key, TShiftState shift);

    void CreateViews() override;
    void DestroyViews() override;

    // Run by the form when the focus arrives or leaves.
    virtual void DoEnter();
    virtual void DoExit();

protected:
    // Fires OnKeyDown; a handler may set Key to 0 to stop it.
    virtual void KeyDown(WORD& Key, TShiftState Shift);
    void FontChanged() override;
    void ColorChanged() override;

private:
    friend class TControl;
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);

    std::vector<TControl*> controls_;
    int tabOrder_ = -1;
    bool tabStop_ = false;
    TImeMode imeMode_ = imDontCare;
};

// A control holding a list of entries of which at most one is chosen (combo box, list box,
// radio group). ItemIndex -1 is none.
class TCustomListControl : public TWinControl {
public:
    static const vcl::ClassInfo& StaticClass();

    TStrings* Items() { return &items_; }
    const TStrings* Items() const { return &items_; }
    void SetItems(const std::vector<AnsiString>& items) { items_.Assign(items); }
    int ItemIndex() const { return itemIndex_; }
    // A resource may give the index before the entries; it is applied once they are there.
    void SetItemIndex(int index);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int v);

protected:
    explicit TCustomListControl(TComponent* AOwner);
    // Takes a new index: one out of range chooses none, unless a class says otherwise.
    virtual void ApplyItemIndex(int index);
    // The entries changed: an index past the end chooses none.
    virtual void ItemsChanged();
    void StoreItemIndex(int index);
    void Loaded() override;

    TStrings items_;

private:
    int itemIndex_ = -1;
    int loadedIndex_ = -1;
    int itemHeight_ = 13;
};
