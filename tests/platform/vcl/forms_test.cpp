// Forms built from their resources, the application object and the main thread's queue.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "platform/vcl/dialogs_script.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/palette.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/streaming.h"

namespace {

using Log_t = std::vector<std::string>;
// Global because the form's handlers are member functions with no access to the fixture; the
// fixture clears it before each test.
Log_t gLog;

// A component that refers to another, as a link refers to its child on another form.
class TPeer : public TComponent {
public:
    explicit TPeer(TComponent* owner) : TComponent(owner) {}
    // The class description is built once; it registers "Next" as a reference property, so a
    // resource can name another component as "Form.Component".
    static const vcl::ClassInfo& StaticClass() {
        static vcl::ClassInfo info = [] {
            vcl::ClassInfo c("TPeer", &TComponent::StaticClass(), &vcl::CreateComponentOf<TPeer>);
            c.Reference("Next", &TPeer::SetNext);
            return c;
        }();
        return info;
    }
    void SetNext(TPeer* next) { Next = next; }
    TPeer* Next = nullptr;
};

class TSampleForm;
// Set by CreateForm and read by FormCreate to show whether the variable was already set when
// OnCreate ran; the fixture clears both after each test.
TSampleForm* SampleForm = nullptr;
TSampleForm* LaterForm = nullptr;

vcl::FormResource SampleResource(const std::string& name = "SampleForm") {
    using vcl::Handler;
    using vcl::Item;
    return {name,
            {{"Caption", "見本"},
             {"Left", 10},
             {"Top", 20},
             {"Width", 208},
             {"Height", 127},
             {"Font", TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET)},
             {"OldCreateOrder", false},
             {"Visible", true},
             {"OnCreate", Handler("FormCreate")},
             {"OnActivate", Handler("FormActivate")},
             {"OnClose", Handler("FormClose")}},
            {Item<TPanel>("Panel1", "", {{"Left", 100}, {"Top", 0}, {"Width", 90}, {"Height", 40}}),
             Item<TButton>("Button1", "Panel1",
                           {{"Left", 4},
                            {"Top", 4},
                            {"Caption", "保存"},
                            {"Hint", "押すと保存します"},
                            {"ShowHint", true},
                            {"OnClick", Handler("Button1Click")}}),
             Item<TEdit>("Edit1", "",
                         {{"MaxLength", 2}, {"ImeMode", imDisable}, {"OnChange", Handler("Edit1Change")}}),
             Item<TComboBox>("Combo", "",
                             {{"ItemIndex", 1}, {"Items", vcl::StringList{"0", "1"}}, {"TabOrder", 2}}),
             Item<TRadioGroup>("Group", "",
                               {{"Caption", "自動認識"},
                                {"ItemIndex", 0},
                                {"Items", vcl::StringList{"Maker", "Data"}}}),
             Item<TStringGrid>("Grid", "",
                               {{"ColCount", 3},
                                {"ColWidths", vcl::IntList{18, 95, 129}},
                                {"Options", TGridOptions{goEditing, goRowMoving}},
                                {"Tag", -2},
                                {"OnSetEditText", Handler("GridSetEditText")}}),
             Item<TOpenDialog>("Dialog", "", {{"DefaultExt", "ini"}, {"Filter", "*.ini|*.ini"}}),
             Item<TPeer>("Peer", "", {{"Next", vcl::Ref("LaterForm.Peer")}})}};
}

// The resources the next forms created by CreateForm take, in order; the sample's own by default.
std::deque<vcl::FormResource> gNextResources;

// With the fixture's queue, the first form built gets the sample resource, the second the one
// named "LaterForm", and any later form the sample again.
vcl::FormResource NextResource() {
    if (gNextResources.empty()) return SampleResource();
    vcl::FormResource r = gNextResources.front();
    gNextResources.pop_front();
    return r;
}

class TSampleForm : public TForm {
public:
    // A form built with only an owner takes the next queued resource.
    explicit TSampleForm(TComponent* owner) : TSampleForm(owner, NextResource()) {}
    TSampleForm(TComponent* owner, const vcl::FormResource& resource) : TForm(owner) {
        vcl::LoadFormResource(*this, resource, Binding());
        // Set after loading, so a log of "body=done" shows that OnCreate ran after the constructor
        // had finished.
        bodyDone = true;
    }
    // Maps the names in a resource to this class's fields and handlers; a name missing here makes
    // loading fail, as the fault test shows.
    static const vcl::FormBinding<TSampleForm>& Binding() {
        static const auto binding = [] {
            vcl::FormBinding<TSampleForm> b;
            b.Field("Panel1", &TSampleForm::Panel1)
                .Field("Button1", &TSampleForm::Button1)
                .Field("Edit1", &TSampleForm::Edit1)
                .Field("Combo", &TSampleForm::Combo)
                .Field("Group", &TSampleForm::Group)
                .Field("Grid", &TSampleForm::Grid)
                .Field("Dialog", &TSampleForm::Dialog)
                .Field("Peer", &TSampleForm::Peer)
                .Handler("FormCreate", &TSampleForm::FormCreate)
                .Handler("FormActivate", &TSampleForm::FormActivate)
                .Handler("FormClose", &TSampleForm::FormClose)
                .Handler("Button1Click", &TSampleForm::Button1Click)
                .Handler("Edit1Change", &TSampleForm::Edit1Change)
                .Handler("GridSetEditText", &TSampleForm::GridSetEditText);
            return b;
        }();
        return binding;
    }

    TPanel* Panel1 = nullptr;
    TButton* Button1 = nullptr;
    TEdit* Edit1 = nullptr;
    TComboBox* Combo = nullptr;
    TRadioGroup* Group = nullptr;
    TStringGrid* Grid = nullptr;
    TOpenDialog* Dialog = nullptr;
    TPeer* Peer = nullptr;
    // A member initializer, so "document=built" in the log shows that OnCreate did not run before
    // the members were set up.
    std::string document = "built";
    bool bodyDone = false;
    // Handed back by FormClose, so a test chooses what closing does.
    TCloseAction closeAction = caHide;

    void FormCreate(TObject*) {
        gLog.push_back(Name() + " create body=" + (bodyDone ? "done" : "running") +
                       " document=" + document + " SampleForm=" + (SampleForm ? "set" : "null") +
                       " LaterForm=" + (LaterForm ? "set" : "null"));
    }
    void FormActivate(TObject*) { gLog.push_back(Name() + " activate"); }
    void FormClose(TObject*, TCloseAction& action) {
        gLog.push_back(Name() + " close");
        action = closeAction;
    }
    void Button1Click(TObject* sender) {
        gLog.push_back(std::string("click ") + (sender == Button1 ? "Button1" : "?"));
    }
    void Edit1Change(TObject*) { gLog.push_back("change " + Edit1->Text()); }
    // Logs the column and row the grid reports, followed by the text typed.
    void GridSetEditText(TObject*, int c, int r, const AnsiString& v) {
        gLog.push_back("set " + std::to_string(c) + "," + std::to_string(r) + "=" + v);
    }
};

class FormsTest : public ::testing::Test {
protected:
    // Each test starts with an empty log and two queued resources.
    FormsTest() {
        gLog.clear();
        gNextResources = {SampleResource(), SampleResource("LaterForm")};
    }
    ~FormsTest() override {
        // The pointers are cleared so the next test's create log starts from "null".
        SampleForm = LaterForm = nullptr;
        gNextResources.clear();
    }
    vcl::ApplicationScope app;
    vcl::ScriptedDialogs dialogs;
};

// The resource sizes the outer frame (208 by 127), while the client area is 200 by 100. The letter
// typed goes into cell 1,1.
TEST_F(FormsTest, TheResourceBuildsEveryComponentWithItsSettingsAndBindings) {
    Application->CreateForm(SampleForm);
    TSampleForm& f = *SampleForm;
    EXPECT_EQ(f.Name(), "SampleForm");
    EXPECT_EQ(f.Caption(), "見本");
    EXPECT_EQ(f.ClientWidth(), 200);
    EXPECT_EQ(f.ClientHeight(), 100);
    ASSERT_NE(f.Button1, nullptr);
    EXPECT_EQ(f.Button1->Parent(), f.Panel1);
    EXPECT_EQ(f.Button1->Owner(), &f);
    EXPECT_EQ(f.Button1->Font().Name, "ＭＳ Ｐゴシック");
    EXPECT_TRUE(f.Button1->ShowHint());
    EXPECT_EQ(f.Edit1->MaxLength(), 2);
    EXPECT_EQ(f.Edit1->ImeMode(), imDisable);
    EXPECT_EQ(f.Combo->Text(), "1");  // the index given before the entries
    EXPECT_EQ(f.Group->ItemIndex(), 0);
    EXPECT_EQ(f.Grid->ColWidths(2), 129);
    EXPECT_EQ(f.Grid->Tag(), -2);
    EXPECT_EQ(f.Grid->Options(), (TGridOptions{goEditing, goRowMoving}));
    EXPECT_EQ(f.Dialog->DefaultExt(), "ini");

    f.Button1->InputClick();
    f.Edit1->InputText("12");
    f.Grid->InputTypeText("a");
    EXPECT_EQ(gLog, (Log_t{"SampleForm create body=done document=built SampleForm=set LaterForm=null",
                           "SampleForm activate", "click Button1", "change 12", "set 1,1=a"}));
}

TEST_F(FormsTest, CreateFormRunsOnCreateOnceTheVariableIsSetAndBeforeLaterForms) {
    Application->CreateForm(SampleForm);
    Application->CreateForm(LaterForm);
    EXPECT_EQ(Application->MainForm(), SampleForm);
    ASSERT_GE(gLog.size(), 3u);
    EXPECT_EQ(gLog[0], "SampleForm create body=done document=built SampleForm=set LaterForm=null");
    // gLog[1] is the sample form's activation; when LaterForm is created, both variables are
    // already set.
    EXPECT_EQ(gLog[2], "LaterForm create body=done document=built SampleForm=set LaterForm=set");
}

TEST_F(FormsTest, AReferenceToAFormNotYetBuiltIsFilledInWhenItIs) {
    Application->CreateForm(SampleForm);
    EXPECT_EQ(SampleForm->Peer->Next, nullptr);
    Application->CreateForm(LaterForm);
    // The reference is filled in when LaterForm is built; LaterForm's own Peer names itself
    // through the same resource.
    EXPECT_EQ(SampleForm->Peer->Next, LaterForm->Peer);
    EXPECT_EQ(LaterForm->Peer->Next, LaterForm->Peer);
}

struct BrokenCase {
    const char* what;
    std::function<void(vcl::FormResource&)> breakIt;
    const char* message;
};

TEST_F(FormsTest, AFaultInAResourceFailsLoudlyWhenTheFormIsBuilt) {
    // Each case changes a fresh copy of the sample resource, and vcl::Create builds from it
    // directly instead of from the queue.
    const BrokenCase cases[] = {
        {"unknown handler",
         [](vcl::FormResource& r) { r.components[1].properties[5] = {"OnClick", vcl::Handler("Nope")}; },
         "SampleForm.Button1.OnClick: no handler named Nope"},
        {"handler of another shape",
         [](vcl::FormResource& r) {
             // The handler exists, but its signature does not fit a click.
             r.components[1].properties[5] = {"OnClick", vcl::Handler("GridSetEditText")};
         },
         "SampleForm.Button1.OnClick: handler GridSetEditText does not have the shape of this event"},
        {"unknown property",
         [](vcl::FormResource& r) { r.components[2].properties.push_back({"Colour", 1}); },
         "SampleForm.Edit1.Colour: TEdit has no property Colour"},
        {"value of the wrong kind",
         [](vcl::FormResource& r) { r.components[2].properties.push_back({"MaxLength", "2"}); },
         "SampleForm.Edit1.MaxLength: wants a number, not a text"},
        {"unknown parent", [](vcl::FormResource& r) { r.components[1].parent = "Panel9"; },
         "SampleForm.Button1: parent Panel9 is no windowed control listed before it on this form"},
        {"component without a field",
         [](vcl::FormResource& r) {
             // The resource holds a component for which the form's binding has no field.
             r.components.push_back(vcl::Item<TLabel>("Label9", "", {}));
         },
         "SampleForm.Label9: the form's class has no field for it"},
        {"field without a component", [](vcl::FormResource& r) { r.components.erase(r.components.begin() + 3); },
         "SampleForm.Combo: field names no component of the resource"},
        {"field of another class",
         [](vcl::FormResource& r) { r.components[0].cls = &TLabel::StaticClass(); },
         "SampleForm.Panel1: its field is of another class than TLabel"},
        {"old creation order", [](vcl::FormResource& r) { r.properties[6] = {"OldCreateOrder", true}; },
         "OldCreateOrder True is not supported"},
        {"too many column widths",
         [](vcl::FormResource& r) { r.components[5].properties[1] = {"ColWidths", vcl::IntList{1, 2, 3, 4}}; },
         "SampleForm.Grid.ColWidths: more widths than columns (set ColCount first)"},
    };
    for (const auto& c : cases) {
        vcl::FormResource broken = SampleResource();
        c.breakIt(broken);
        try {
            vcl::Create<TSampleForm>(Application, broken);
            ADD_FAILURE() << c.what << ": built";
        } catch (const vcl::FormResourceError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
    // A resource that fails to load must leave no form and no component behind.
    EXPECT_EQ(Screen->FormCount(), 0);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

TEST_F(FormsTest, AnExceptionInOnCreateIsShownAndTheFormStillComes) {
    struct TFailing : TForm {
        explicit TFailing(TComponent* owner) : TForm(owner) {
            OnCreate = [](TObject*) { throw EConvertError("bad"); };
        }
    };
    TFailing* failing = nullptr;
    // The exception goes to the dialog service, and the variable is still set to the form.
    Application->CreateForm(failing);
    EXPECT_NE(failing, nullptr);
    EXPECT_EQ(dialogs.Exceptions(), (std::vector<std::string>{"bad"}));
}

TEST_F(FormsTest, RunShowsAndActivatesTheMainFormAndClosingItEndsTheApplication) {
    // The sample starts hidden, so showing it is left to Run.
    gNextResources.front().properties[7] = {"Visible", false};
    Application->CreateForm(SampleForm);
    EXPECT_FALSE(SampleForm->Visible());
    Application->Run();
    EXPECT_TRUE(SampleForm->Visible());
    EXPECT_TRUE(SampleForm->Active());
    EXPECT_FALSE(Application->Terminated());
    SampleForm->InputClose();
    EXPECT_TRUE(Application->Terminated());
    // Closing the main form ends the application without hiding it.
    EXPECT_TRUE(SampleForm->Visible());
}

TEST_F(FormsTest, ClosingAnotherFormDoesWhatItsOnCloseSays) {
    Application->CreateForm(SampleForm);
    Application->CreateForm(LaterForm);
    LaterForm->closeAction = caNone;
    LaterForm->Close();
    EXPECT_TRUE(LaterForm->Visible());
    LaterForm->closeAction = caHide;
    // caNone keeps the form shown; caHide hides it without ending the application.
    LaterForm->Close();
    EXPECT_FALSE(LaterForm->Visible());
    EXPECT_FALSE(Application->Terminated());
    LaterForm->closeAction = caFree;
    LaterForm->Show();
    LaterForm->Close();
    // With caFree the form is still listed until the queued calls run; CheckSynchronize frees it,
    // so the pointer is cleared afterwards.
    EXPECT_EQ(Screen->FormCount(), 2);
    vcl::CheckSynchronize();
    EXPECT_EQ(Screen->FormCount(), 1);
    LaterForm = nullptr;
}

TEST_F(FormsTest, PostQuitMessageEndsTheRunWithItsCode) {
    PostQuitMessage(3);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Application->ExitCode(), 3);
}

// The program's own application object, made before main runs, takes the quit requests too,
// whatever order the program's files are set up in.
TEST(ProgramApplicationTest, PostQuitMessageEndsTheApplicationMadeAtStart) {
    ASSERT_FALSE(Application->Terminated());
    PostQuitMessage(4);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Application->ExitCode(), 4);
}

TEST_F(FormsTest, ActivationFiresOnceEachTimeAFormBecomesActive) {
    Application->CreateForm(SampleForm);
    Application->CreateForm(LaterForm);
    SampleForm->InputActivate();
    SampleForm->InputActivate();
    LaterForm->SetEnabled(false);
    LaterForm->InputActivate();  // a disabled form takes no input
    // A second activation of the active form fires nothing, and creating LaterForm activated it.
    // gLog[0] and gLog[2] are the create lines.
    EXPECT_EQ(gLog, (Log_t{gLog[0], "SampleForm activate", gLog[2], "LaterForm activate",
                           "SampleForm activate"}));
}

TEST_F(FormsTest, ShowMessageGoesThroughTheDialogServiceWithTheApplicationsTitle) {
    Application->SetTitle("Zolmi");
    ShowMessage("最低でも3個のデータを入力してください");
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{"最低でも3個のデータを入力してください"}));
    // The dialog shown takes the application's title as its caption.
    EXPECT_EQ(dialogs.LastCaption(), "Zolmi");
}

TEST_F(FormsTest, TheOpenDialogAddsTheDefaultExtensionToANameWithoutOne) {
    Application->CreateForm(SampleForm);
    TOpenDialog& d = *SampleForm->Dialog;
    d.SetTitle("データの読み込み");
    d.SetInitialDir("/tmp");
    // Answers are used one per Execute, in the order queued.
    dialogs.AnswerOpen("/tmp/settings");
    dialogs.AnswerOpen("/tmp/other.txt");
    dialogs.CancelOpen();
    EXPECT_TRUE(d.Execute());
    // The default extension is added only to a name without an extension, and a cancel leaves
    // FileName as it was.
    EXPECT_EQ(d.FileName(), "/tmp/settings.ini");
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), "/tmp/other.txt");
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.FileName(), "/tmp/other.txt");
    ASSERT_EQ(dialogs.OpenRequests().size(), 3u);
    EXPECT_EQ(dialogs.OpenRequests()[0].title, "データの読み込み");
    EXPECT_EQ(dialogs.OpenRequests()[0].initialDir, "/tmp");
    EXPECT_EQ(dialogs.OpenRequests()[0].filter, "*.ini|*.ini");
}

TEST_F(FormsTest, CallsQueuedFromAnotherThreadRunInOrderOnTheMainThread) {
    Application->CreateForm(SampleForm);
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            vcl::QueueToMainThread(SampleForm, [&seen, i] { seen.push_back(i); });
    });
    worker.join();
    // Returns true once the queued calls have run; the worker's 100 calls must arrive in the order
    // queued.
    EXPECT_TRUE(vcl::CheckSynchronize(std::chrono::seconds(10)));
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST_F(FormsTest, CallsQueuedForAComponentGoWithIt) {
    Application->CreateForm(SampleForm);
    bool ran = false;
    vcl::QueueToMainThread(SampleForm->Edit1, [&] { ran = true; });
    vcl::Free(SampleForm);
    SampleForm = nullptr;
    // Freeing the form drops the call queued for its edit, so nothing runs and CheckSynchronize
    // returns false.
    EXPECT_FALSE(vcl::CheckSynchronize());
    EXPECT_FALSE(ran);
}

TEST_F(FormsTest, RegisteredClassesAreOnTheirPalettePages) {
    RegisterComponents("Test page", {&TPeer::StaticClass()});
    // Registering the same class twice still lists it once on its page.
    RegisterComponents("Test page", {&TPeer::StaticClass()});
    EXPECT_EQ(vcl::PaletteClasses("Test page"), (std::vector<std::string>{"TPeer"}));
    EXPECT_EQ(vcl::PalettePageOf("TPeer"), "Test page");
}

}  // namespace
