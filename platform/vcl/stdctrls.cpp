/*
 * Implements the standard controls' model side. Each setter stores a value and reports the changed
 * aspect to the view through Changed. Each Input method carries a user action into the control
 * inside vcl::DeliverInput. Each StaticClass builds, once, the class table that form resources use
 * to create the class and set its named properties. TEdit keeps a one-step undo record, decided in
 * TextChanged from flags set just before its text is written. Text typed into edits and combo
 * boxes is cut to MaxLength bytes without splitting a UTF-8 character, and the view is told to
 * redraw when the cut text differs from what was typed.
 */
#include "platform/vcl/stdctrls.h"

#include "platform/vcl/streaming.h"

namespace {

// The longest beginning of text within `limit` bytes that does not split a UTF-8 character.
AnsiString CutToBytes(const AnsiString& text, int limit) {
    // A limit of zero or less means no limit.
    if (limit <= 0 || static_cast<int>(text.size()) <= limit) return text;
    // end starts at the first byte left out. Stepping back over continuation bytes (10xxxxxx) also
    // drops a character that the cut would split. For example, "aé" is 61 C3 A9; with limit 2,
    // text[2] is a continuation byte, so end becomes 1 and the result is "a".
    std::size_t end = static_cast<std::size_t>(limit);
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

// ---- TLabel

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 65, 12); }

const vcl::ClassInfo& TLabel::StaticClass() {
    // Built once on first call and chained to TControl's table, so lookups of inherited properties
    // fall through to it.
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TLabel", &TControl::StaticClass(), &vcl::CreateComponentOf<TLabel>);
        c.Prop("AutoSize", &TLabel::SetAutoSize).Prop("Transparent", &TLabel::SetTransparent);
        return c;
    }();
    return info;
}

void TLabel::SetAutoSize(bool v) {
    if (v == autoSize_) return;
    autoSize_ = v;
    // The view re-sizes the label when AutoSize changes.
    Changed(vcl::Aspect::Bounds);
}

void TLabel::SetTransparent(bool v) {
    if (v == transparent_) return;
    transparent_ = v;
    Changed(vcl::Aspect::Color);
}

// ---- TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 121, 20);
    SetColor(clWindow);
    SetTabStop(true);
}

const vcl::ClassInfo& TEdit::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TEdit", &TWinControl::StaticClass(), &vcl::CreateComponentOf<TEdit>);
        c.Prop("MaxLength", &TEdit::SetMaxLength)
            .Prop("ReadOnly", &TEdit::SetReadOnly)
            .Event("OnChange", &TEdit::OnChange);
        return c;
    }();
    return info;
}

void TEdit::SetMaxLength(int v) {
    if (v == maxLength_) return;
    maxLength_ = v;
    Changed(vcl::Aspect::MaxLength);
}

void TEdit::SetReadOnly(bool v) {
    if (v == readOnly_) return;
    readOnly_ = v;
    // The view learns of ReadOnly through the Enabled aspect.
    Changed(vcl::Aspect::Enabled);
}

void TEdit::InputText(const AnsiString& text) {
    vcl::DeliverInput(*this, [this, &text] {
        // The edit is refused, and the Text aspect makes the view show the model's text again.
        if (readOnly_) {
            Changed(vcl::Aspect::Text);
            return;
        }
        AnsiString cut = CutToBytes(text, maxLength_);
        // Nothing changed, so there is no undo record and no OnChange.
        if (cut == text_) {
            // The view may show more than was taken.
            if (cut != text) Changed(vcl::Aspect::Text);
            return;
        }
        // These are set before the text is written, so TextChanged treats the change as the user's
        // and keeps undoText_ as the text before it.
        undoText_ = text_;
        userChange_ = true;
        SetTextValue(cut);
        if (cut != text) Changed(vcl::Aspect::Text);
    });
}

void TEdit::InputUndo() {
    vcl::DeliverInput(*this, [this] {
        // A read-only edit ignores the user's undo.
        if (!readOnly_) Undo();
    });
}

// Swaps undoText_ and the text, so a second Undo restores the user's change. undoing_ makes
// TextChanged keep the record instead of clearing it.
void TEdit::Undo() {
    if (!canUndo_) return;
    AnsiString back = undoText_;
    undoText_ = text_;
    undoing_ = true;
    // If writing the text throws, undoing_ is cleared so a later program change still empties the
    // record.
    try {
        SetTextValue(back);
    } catch (...) {
        undoing_ = false;
        throw;
    }
    undoing_ = false;
}

// For example, the user changes "a" to "ab": the record is "a" and CanUndo is true. Undo gives "a"
// with record "ab". A text set by the program then clears the record and CanUndo.
void TEdit::TextChanged() {
    if (userChange_) {
        userChange_ = false;
        canUndo_ = true;
    } else if (undoing_) {
        undoing_ = false;
    } else {
        canUndo_ = false;
        undoText_.clear();
    }
    if (OnChange) OnChange(this);
}

// ---- TComboBox

TComboBox::TComboBox(TComponent* AOwner) : TCustomListControl(AOwner) {
    SetBounds(0, 0, 145, 20);
    SetColor(clWindow);
    // Reading an entry out of range gives "" instead of failing.
    items_.SetOutOfRangeReadsEmpty(true);
}

const vcl::ClassInfo& TComboBox::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TComboBox", &TCustomListControl::StaticClass(),
                         &vcl::CreateComponentOf<TComboBox>);
        c.Prop("MaxLength", &TComboBox::SetMaxLength)
            .Prop("Style", &TComboBox::SetStyle)
            .Event("OnChange", &TComboBox::OnChange);
        return c;
    }();
    return info;
}

void TComboBox::ApplyItemIndex(int index) {
    TCustomListControl::ApplyItemIndex(index);
    // Reads ItemIndex() back rather than index, so the edit field shows the entry actually chosen,
    // or empties for -1.
    SetTextValue(ItemIndex() >= 0 ? items_[ItemIndex()] : AnsiString());
}

void TComboBox::SetMaxLength(int v) {
    if (v == maxLength_) return;
    maxLength_ = v;
    Changed(vcl::Aspect::MaxLength);
}

void TComboBox::ItemsChanged() {
    TCustomListControl::ItemsChanged();
    // Only an emptied list clears the edit field; other list changes leave its text.
    if (items_.Count() == 0) SetTextValue("");
}

void TComboBox::InputSelect(int index) {
    vcl::DeliverInput(*this, [this, index] {
        // Out-of-range choices are ignored without OnChange.
        if (index < 0 || index >= items_.Count()) return;
        SetItemIndex(index);
        if (OnChange) OnChange(this);
    });
}

// Unlike TEdit, there is no read-only check and no undo. OnChange fires only when the text really
// changes, and ItemIndex stays as it was.
void TComboBox::InputText(const AnsiString& text) {
    vcl::DeliverInput(*this, [this, &text] {
        AnsiString cut = CutToBytes(text, maxLength_);
        if (cut == text_) {
            if (cut != text) Changed(vcl::Aspect::Text);
            return;
        }
        SetTextValue(cut);
        if (cut != text) Changed(vcl::Aspect::Text);
        if (OnChange) OnChange(this);
    });
}

// ---- TListBox

TListBox::TListBox(TComponent* AOwner) : TCustomListControl(AOwner) {
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    // An entry added at the end leaves the chosen one as it is.
    items_.OnAdd = [this] { Changed(vcl::Aspect::ItemAdded); };
}

const vcl::ClassInfo& TListBox::StaticClass() {
    static vcl::ClassInfo info("TListBox", &TCustomListControl::StaticClass(),
                               &vcl::CreateComponentOf<TListBox>);
    return info;
}

// Only the user's choice reaches Click; a program's SetItemIndex does not.
void TListBox::InputSelect(int index) {
    vcl::DeliverInput(*this, [this, index] {
        if (index < 0 || index >= items_.Count()) return;
        SetItemIndex(index);
        Click();
    });
}

// ---- TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

const vcl::ClassInfo& TButton::StaticClass() {
    static vcl::ClassInfo info("TButton", &TWinControl::StaticClass(),
                               &vcl::CreateComponentOf<TButton>);
    return info;
}
