/*
 * Checks how the edit, combo box, list box, radio group, panel, button and label controls of a
 * form behave, using the form, Log, log and dialogs of vcltest::FormFixture. Each test builds its
 * controls through Make, which makes the form both their owner and their parent. The tests
 * contrast input from the user (the Input methods), which fires events only while the control and
 * its parents are enabled and visible, with the program's own calls, which are not limited by
 * MaxLength, do not fire a click on selection and let exceptions reach the caller.
 */
#include <gtest/gtest.h>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "tests/platform/vcl/test_form.h"

namespace {

class ControlsTest : public vcltest::FormFixture {
protected:
    template <class T>
    T* Make() {
        // With the form as owner the form frees the control, and with the form as parent the
        // form's enabled state applies to it.
        T* c = new T(form);
        c->SetParent(form);
        return c;
    }
};

TEST_F(ControlsTest, EditFiresOnChangeForEveryChangeOfItsTextTheProgramsIncluded) {
    auto* edit = Make<TEdit>();
    edit->OnChange = [&](TObject*) { Log("change " + edit->Text()); };
    edit->SetText("1");
    // Setting the same text again fires nothing, so the log holds three changes, not four.
    edit->SetText("1");  // no change
    edit->InputText("12");
    edit->SetText("");
    EXPECT_EQ(log, (Log_t{"change 1", "change 12", "change "}));
}

TEST_F(ControlsTest, MaxLengthCutsWhatTheUserTypesInBytesNotInsideACharacter) {
    auto* edit = Make<TEdit>();
    edit->SetMaxLength(2);
    edit->InputText("123");
    EXPECT_EQ(edit->Text(), "12");
    // MaxLength limits only what the user types; text set by the program is not cut.
    edit->SetText("longer from the program");
    EXPECT_EQ(edit->Text(), "longer from the program");
    edit->SetMaxLength(4);
    edit->InputText("a表b");  // 1 + 3 + 1 bytes
    // The limit of 4 takes "a" and the 3 bytes of 表 and drops "b".
    EXPECT_EQ(edit->Text(), "a表");
}

TEST_F(ControlsTest, UndoTakesBackTheUsersLastChangeAndRunsOnChange) {
    auto* edit = Make<TEdit>();
    edit->SetText("0");
    EXPECT_FALSE(edit->CanUndo());
    // As a field that refuses what does not convert: back to the text before the typing.
    edit->OnChange = [&](TObject*) {
        Log("change " + edit->Text());
        try {
            StrToInt(edit->Text());
        } catch (const Exception&) {
            // Undo inside OnChange fires OnChange again with the restored "0", which is why the
            // log holds two entries.
            edit->Undo();
        }
    };
    edit->InputText("0x");
    EXPECT_EQ(edit->Text(), "0");
    EXPECT_EQ(log, (Log_t{"change 0x", "change 0"}));
    // A second undo takes the undo back.
    edit->OnChange = nullptr;
    edit->Undo();
    EXPECT_EQ(edit->Text(), "0x");
    edit->SetText("5");
    // A text set by the program leaves nothing to undo, so the Undo that follows keeps "5".
    EXPECT_FALSE(edit->CanUndo());
    edit->Undo();
    EXPECT_EQ(edit->Text(), "5");
}

TEST_F(ControlsTest, ComboBoxSelectionAndTheTextsOfItsEntries) {
    auto* combo = Make<TComboBox>();
    combo->SetItems({"1", "2", "3"});
    combo->SetItemIndex(2);
    EXPECT_EQ(combo->Text(), "3");
    combo->SetItemIndex(9);  // out of range: nothing selected
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    // Asking the combo box's entries for index -1 gives an empty text here, whereas the list box
    // test below expects an exception for the same index.
    EXPECT_EQ(combo->Items()->Strings(combo->ItemIndex()), "");
    combo->SetItemIndex(0);
    combo->InputText("7");  // typing leaves the selected entry as it was
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Text(), "7");
    combo->Items()->Clear();
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    combo->Items()->Add("A");
    combo->SetMaxLength(1);
    combo->InputText("AB");
    EXPECT_EQ(combo->Text(), "A");
}

TEST_F(ControlsTest, ListBoxClickComesFromTheUserNotFromTheProgram) {
    auto* list = Make<TListBox>();
    list->OnClick = [&](TObject*) { Log("click " + std::to_string(list->ItemIndex())); };
    list->Items()->Add("0");
    list->Items()->Add("1");
    // Selecting from the program fires no click; the user's selection fires one each time, even
    // for the same entry, and an out-of-range selection fires none.
    list->SetItemIndex(1);
    list->InputSelect(0);
    list->InputSelect(0);
    list->InputSelect(5);
    EXPECT_EQ(log, (Log_t{"click 0", "click 0"}));
    EXPECT_THROW(list->Items()->Strings(-1), EStringListError);
    list->Items()->Clear();
    EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(ControlsTest, RadioGroupKeepsItsIndexWithinItsEntries) {
    auto* group = Make<TRadioGroup>();
    group->SetItems({"Maker", "Data"});
    group->SetItemIndex(1);
    EXPECT_EQ(group->ItemIndex(), 1);
    // An index above the entries leaves the selection as it was, but a negative one clears it to
    // -1.
    group->SetItemIndex(5);
    EXPECT_EQ(group->ItemIndex(), 1);
    group->SetItemIndex(-3);
    EXPECT_EQ(group->ItemIndex(), -1);
    group->OnClick = [&](TObject*) { Log("click " + std::to_string(group->ItemIndex())); };
    group->InputSelect(0);
    EXPECT_EQ(log, (Log_t{"click 0"}));
}

TEST_F(ControlsTest, ADisabledOrHiddenControlOrFormTakesNoInput) {
    auto* panel = Make<TPanel>();
    auto* button = new TButton(form);
    button->SetParent(panel);
    button->OnClick = [&](TObject*) { Log("click"); };
    button->InputClick();
    panel->SetEnabled(false);
    button->InputClick();
    panel->SetEnabled(true);
    form->SetEnabled(false);
    button->InputClick();
    form->SetEnabled(true);
    button->SetVisible(false);
    button->InputClick();
    button->SetVisible(true);
    button->Click();  // the program may click at any time
    // Only the input while everything was enabled and visible and the program's own Click are
    // logged.
    EXPECT_EQ(log, (Log_t{"click", "click"}));
}

TEST_F(ControlsTest, FontAndColourComeFromTheParentUntilSetOwn) {
    auto* panel = Make<TPanel>();
    auto* label = new TLabel(form);
    label->SetParent(panel);
    form->SetFont(TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET));
    EXPECT_EQ(label->Font().Name, "ＭＳ Ｐゴシック");
    label->SetFont(TFont("ＭＳ ゴシック", -12));
    // Once the label has its own font, later changes to the form's font reach the panel but not
    // the label.
    form->SetFont(TFont("Other", -10));
    EXPECT_EQ(label->Font().Name, "ＭＳ ゴシック");
    EXPECT_EQ(panel->Font().Name, "Other");
    label->SetColor(clHighlightText);
    EXPECT_FALSE(label->ParentColor());
    // Setting a colour ends ParentColor; clHighlightText resolves to white here.
    EXPECT_EQ(ColorToRGB(label->Color()), 0xFFFFFFu);
}

TEST_F(ControlsTest, TheFocusMovesWithExitBeforeEnter) {
    auto* a = Make<TEdit>();
    auto* b = Make<TEdit>();
    a->OnExit = [&](TObject*) { Log("exit a"); };
    b->OnEnter = [&](TObject*) { Log("enter b"); };
    a->InputFocus();
    b->InputFocus();
    b->InputFocus();
    // Focusing b a second time logs nothing, since it already has the focus.
    EXPECT_EQ(log, (Log_t{"exit a", "enter b"}));
    EXPECT_TRUE(b->Focused());
}

TEST_F(ControlsTest, AnExceptionFromAHandlerOfTheUsersInputIsShownAndTheRunGoesOn) {
    auto* button = Make<TButton>();
    button->OnClick = [](TObject*) { StrToInt("zz"); };
    button->InputClick();
    button->OnClick = [](TObject*) { throw std::runtime_error("not of the family"); };
    button->InputClick();
    // Exceptions from handlers reached through user input are handed to the dialog service as
    // messages, whatever their type.
    EXPECT_EQ(dialogs.Exceptions(),
              (std::vector<std::string>{"'zz' is not a valid integer value", "not of the family"}));
    // The program's own call lets it pass to its caller.
    EXPECT_THROW(button->Click(), std::runtime_error);
}

TEST_F(ControlsTest, ComponentNamesAreIdentifiersUniqueUnderTheOwner) {
    auto* a = Make<TEdit>();
    auto* b = Make<TEdit>();
    a->SetName("Edit1");
    // Names compare without regard to case, so "edit1" clashes with "Edit1", and a name starting
    // with a digit is refused.
    EXPECT_THROW(b->SetName("edit1"), EComponentError);
    EXPECT_THROW(b->SetName("1x"), EComponentError);
    b->SetName("Edit2");
    EXPECT_EQ(form->FindComponent("EDIT2"), b);
    EXPECT_EQ(b->Owner(), form);
    b->SetTag(-2);
    EXPECT_EQ(b->Tag(), -2);
}

}  // namespace
