// Standard controls: label, edit, combo box, list box, button.
#pragma once

#include "platform/vcl/controls.h"

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    // The view sizes an auto-sized label to its text.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);

private:
    bool autoSize_ = true;
    bool transparent_ = false;
};

// A one-line edit. OnChange fires at every change of its text, the program's included; MaxLength
// (bytes, 0 for none) limits what the user types; Undo takes back the user's last change.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);

    bool CanUndo() const { return canUndo_; }
    // Puts back the text from before the user's last change (a second Undo redoes it). A text
    // set by the program empties the undo record.
    void Undo();

    TNotifyEvent OnChange;

    // The user edited the text (typed, deleted, pasted): the result, cut to MaxLength bytes.
    void InputText(const AnsiString& text);
    // The user asked to undo.
    void InputUndo();

protected:
    void TextChanged() override;

private:
    int maxLength_ = 0;
    bool readOnly_ = false;
    bool canUndo_ = false;
    bool userChange_ = false;
    bool undoing_ = false;
    AnsiString undoText_;
};

enum TComboBoxStyle { csDropDown, csDropDownList, csSimple };

// A combo box with an edit field. Choosing an entry puts its text into the edit field, and
// choosing none empties it. Reading an entry out of range gives "".
class TComboBox : public TCustomListControl {
public:
    explicit TComboBox(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle v) { style_ = v; }

    TNotifyEvent OnChange;

    // The user chose an entry from the list; the user edited the text of the edit field (which
    // leaves the chosen entry as it was).
    void InputSelect(int index);
    void InputText(const AnsiString& text);

protected:
    void ApplyItemIndex(int index) override;
    void ItemsChanged() override;

private:
    int maxLength_ = 0;
    TComboBoxStyle style_ = csDropDown;
};

// A list box. Setting ItemIndex chooses without OnClick; the user's choice fires OnClick. An
// entry added at the end costs the same however long the list is, shown or not.
class TListBox : public TCustomListControl {
public:
    explicit TListBox(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    void InputSelect(int index);
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();
};
