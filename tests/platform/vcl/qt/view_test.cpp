// The views show the model and turn input into calls on it.
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QPushButton>

#include <thread>

#include "platform/vcl/stdctrls.h"
#include "tests/platform/vcl/qt/qt_test_support.h"

namespace {

using Log_t = std::vector<std::string>;

// Each test gets its own form, owned by Application and set at 10,10 with size 300 by 200;
// handlers append what they see to log, and tests compare the whole log at once.
class ViewTest : public vcltest::QtFixture {
protected:
    ViewTest() {
        form = vcl::Create<TForm>(Application);
        form->SetBounds(10, 10, 300, 200);
    }
    // The control is both owned by the form and parented to it; only its vertical position is set,
    // so each test passes a different top to keep the controls apart.
    template <class T>
    T* Make(int top) {
        T* c = new T(form);
        c->SetParent(form);
        c->SetTop(top);
        return c;
    }

    TForm* form;
    Log_t log;
};

TEST_F(ViewTest, TypingClickingAndChoosingReachTheModel) {
    auto* edit = Make<TEdit>(0);
    auto* button = Make<TButton>(30);
    auto* list = Make<TListBox>(60);
    auto* combo = Make<TComboBox>(160);
    // With a limit of 3 the fourth typed key is refused, so typing "1234" leaves "123" and fires
    // exactly three change events.
    edit->SetMaxLength(3);
    edit->OnChange = [&](TObject*) { log.push_back("change " + edit->Text()); };
    button->OnClick = [&](TObject*) { log.push_back("click"); };
    list->SetItems({"0", "1", "2"});
    // ItemIndex is read when the click arrives, so the log shows which row that click selected.
    list->OnClick = [&](TObject*) { log.push_back("list " + std::to_string(list->ItemIndex())); };
    combo->SetItems({"A", "B"});
    // Key and mouse input need a shown, active window, so the test stops here if the form cannot
    // be activated.
    ASSERT_TRUE(ShowActive(*form));

    auto* lineEdit = qobject_cast<QLineEdit*>(vcl::qt::WidgetOf(*edit));
    ASSERT_NE(lineEdit, nullptr);
    QTest::keyClicks(lineEdit, "1234");
    EXPECT_EQ(edit->Text(), "123");
    QTest::mouseClick(vcl::qt::WidgetOf(*button), Qt::LeftButton);
    auto* listArea = qobject_cast<QAbstractScrollArea*>(vcl::qt::WidgetOf(*list));
    ASSERT_NE(listArea, nullptr);
    // Row 1 holds "1". The two identical clicks below log "list 1" twice, which shows that
    // clicking the row already selected still fires OnClick.
    QRect second = vcl::qt::ListBoxRowRect(*list, 1);
    QTest::mouseClick(listArea->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseClick(listArea->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(log, (Log_t{"change 1", "change 12", "change 123", "click", "list 1", "list 1"}));

    auto* comboWidget = qobject_cast<QComboBox*>(vcl::qt::WidgetOf(*combo));
    // Emitting the signal directly stands for a user's choice without opening the popup; index 1
    // is "B", and both index and text must follow.
    comboWidget->activated(1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "B");
}

TEST_F(ViewTest, TheProgramsChangesShowInTheWidgets) {
    auto* edit = Make<TEdit>(0);
    auto* combo = Make<TComboBox>(30);
    auto* button = Make<TButton>(60);
    // Show is enough here: no input is sent, and only the widgets' state is read.
    form->Show();
    edit->SetText("値");
    // The item is added through Items and then selected by index; the Qt combo must show it as its
    // current text.
    combo->Items()->Add("3");
    combo->SetItemIndex(0);
    button->SetCaption("保存");
    button->SetHint("AllowErrorの値を使用して");
    button->SetShowHint(true);
    button->SetEnabled(false);
    EXPECT_EQ(qobject_cast<QLineEdit*>(vcl::qt::WidgetOf(*edit))->text(), "値");
    EXPECT_EQ(qobject_cast<QComboBox*>(vcl::qt::WidgetOf(*combo))->currentText(), "3");
    QWidget* b = vcl::qt::WidgetOf(*button);
    EXPECT_EQ(qobject_cast<QPushButton*>(b)->text(), "保存");
    EXPECT_EQ(b->toolTip(), "AllowErrorの値を使用して");
    EXPECT_FALSE(b->isEnabled());
    // Clearing the items must also empty the text the Qt combo shows.
    combo->Items()->Clear();
    EXPECT_EQ(qobject_cast<QComboBox*>(vcl::qt::WidgetOf(*combo))->currentText(), "");
}

TEST_F(ViewTest, ADisabledFormTakesNoInputAndTheCloseBoxAsksTheForm) {
    auto* button = Make<TButton>(0);
    button->OnClick = [&](TObject*) { log.push_back("click"); };
    form->OnClose = [&](TObject*, TCloseAction& action) {
        log.push_back("close");
        // caNone refuses the close, so the form must still be visible after the close box is used.
        action = caNone;
    };
    form->Show();
    // The click lands while the form is disabled and must not reach OnClick, so "click" never
    // enters the log.
    form->SetEnabled(false);
    QTest::mouseClick(vcl::qt::WidgetOf(*button), Qt::LeftButton);
    form->SetEnabled(true);
    // Closing the Qt widget, as the window's close box does, must go through OnClose.
    vcl::qt::WidgetOf(*form)->close();
    EXPECT_EQ(log, (Log_t{"close"}));
    EXPECT_TRUE(vcl::qt::WidgetOf(*form)->isVisible());
}

TEST(ViewSessionTest, RunShowsTheMainFormAndRunsQueuedCallsUntilPostQuitMessage) {
    vcltest::EnsureQtApplication();
    vcl::ApplicationScope app;
    int argc = 1;
    char name[] = "session";
    char* argv[] = {name, nullptr};
    vcl::qt::ViewSession session(argc, argv);
    ASSERT_TRUE(session.Ok());
    TForm* main = nullptr;
    // CreateForm stores the new form in main; the first queued call then checks that Run has
    // already shown it.
    Application->CreateForm(main);
    Log_t log;
    // Both calls are queued from another thread and run on the main thread in order, so the log
    // entry is made before the quit ends Run.
    std::thread worker([&] {
        vcl::QueueToMainThread(nullptr, [&] {
            QWidget* w = vcl::qt::WidgetOf(*main);
            log.push_back(w && w->isVisible() ? "queued, main form shown" : "queued");
        });
        // The 4 given to PostQuitMessage must become ExitCode once Run returns.
        vcl::QueueToMainThread(nullptr, [] { PostQuitMessage(4); });
    });
    Application->Run();
    worker.join();
    EXPECT_EQ(log, (Log_t{"queued, main form shown"}));
    EXPECT_EQ(Application->ExitCode(), 4);
}

}  // namespace
