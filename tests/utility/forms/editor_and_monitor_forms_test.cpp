// The maker-code editor, the data-code editor and the monitor as the main window meets them:
// their windows, the link chain, the monitor's target selection, binding, and closing.
#include "tests/utility/forms/zolmi_fixture.h"

namespace {

using zolmitest::IniWithSets;
using Texts = std::vector<std::string>;

// Each test runs against the utility as the shared fixture starts it, beside a settings file in
// the fixture's fresh folder.
class SecondaryFormsTest : public zolmitest::ZolmiFixture {};

// Expected values for one window. The form is reached through a function because the form globals
// are set only once Start has created the forms, and Stop sets them back to null.
struct Window {
    TForm* (*form)();
    const char* name;
    const char* caption;
    int left, top, width, height;
    bool enabled;
    TBorderIcons icons;
};

TEST_F(SecondaryFormsTest, EachWindowHasItsNameCaptionPlaceAndState) {
    // No settings file is written, so the windows are checked as they come up with no data at all.
    Start(std::nullopt);
    const TBorderIcons noSystemMenu{biMinimize, biMaximize};
    const TBorderIcons standard{biSystemMenu, biMinimize, biMaximize};
    // The two editors start disabled and without a system menu. Of these three windows, only the
    // monitor starts enabled, with the standard icons.
    const Window windows[] = {
        {[]() -> TForm* { return MakerCodeForm; }, "MakerCodeForm", "MakerCode", -1, 270, 354, 293,
         false, noSystemMenu},
        {[]() -> TForm* { return DataCodeForm; }, "DataCodeForm", "DataCode", 353, 270, 474, 309,
         false, noSystemMenu},
        {[]() -> TForm* { return ComMonitor; }, "ComMonitor", "ComMonitor", 242, 18, 353, 233, true,
         standard},
    };
    for (const auto& w : windows) {
        TForm& f = *w.form();
        SCOPED_TRACE(w.name);
        EXPECT_EQ(f.Name(), w.name);
        EXPECT_EQ(f.Caption(), w.caption);
        // The four numbers are compared as one vector, so a failure message shows them all
        // together.
        EXPECT_EQ((std::vector<int>{f.Left(), f.Top(), f.Width(), f.Height()}),
                  (std::vector<int>{w.left, w.top, w.width, w.height}));
        EXPECT_EQ(f.Enabled(), w.enabled);
        EXPECT_TRUE(f.Visible());
        EXPECT_EQ(f.BorderIcons(), w.icons);
        EXPECT_EQ(f.Font(), TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET));
        EXPECT_EQ(f.Owner(), Application);
    }
    EXPECT_EQ(ComMonitor->Color(), clBtnFace);

    TRadioGroup& scan = *ComMonitor->AutoScan;
    EXPECT_EQ(scan.Caption(), "自動認識");
    EXPECT_EQ(scan.Items()->ToVector(), (Texts{"Maker", "Data"}));
    // Index 0 is "Maker", so the monitor starts out recognising maker codes.
    EXPECT_EQ(scan.ItemIndex(), 0);
    EXPECT_EQ(scan.Hint(), "自動認識するCodeの種類を選択します");
    EXPECT_TRUE(scan.ShowHint());
    EXPECT_EQ((std::vector<int>{scan.Left(), scan.Top(), scan.Width(), scan.Height()}),
              (std::vector<int>{4, 38, 73, 51}));
    EXPECT_EQ(scan.TabOrder(), 0);

    // Both editors point at the main window's settings document rather than holding one of their
    // own.
    EXPECT_EQ(MakerCodeForm->IniData, &Vantrelix->IniData);
    EXPECT_EQ(DataCodeForm->IniData, &Vantrelix->IniData);
}

TEST_F(SecondaryFormsTest, TheMakerEditorsLinkHasTheDataEditorsLinkAsChild) {
    Start(IniWithSets(2));
    // The chain runs one way: the data editor's link has no child, so a clear on it cannot reach
    // the maker editor.
    EXPECT_EQ(MakerCodeForm->Link->Child(), DataCodeForm->Link);
    EXPECT_EQ(DataCodeForm->Link->Child(), nullptr);

    // A clear through the maker editor's link disables both editors.
    MakerCodeForm->SetEnabled(true);
    DataCodeForm->SetEnabled(true);
    // Both editors are enabled again before each clear, so the result shows exactly which editors
    // that clear reached.
    MakerCodeForm->Link->Clear();
    EXPECT_FALSE(MakerCodeForm->Enabled());
    EXPECT_FALSE(DataCodeForm->Enabled());
    // The data editor's link reaches the data editor alone.
    MakerCodeForm->SetEnabled(true);
    DataCodeForm->SetEnabled(true);
    DataCodeForm->Link->Clear();
    EXPECT_TRUE(MakerCodeForm->Enabled());
    EXPECT_FALSE(DataCodeForm->Enabled());
}

TEST_F(SecondaryFormsTest, BindingCommitsTheOldBindingOrClearsTheDataEditorFirst) {
    Start(IniWithSets(2));
    Texts log;
    // Both handlers are replaced so the log records which of commit and clear each binding calls,
    // and in what order.
    DataCodeForm->Link->OnSaveData = [&](TObject*) { log.push_back("data commit"); };
    DataCodeForm->Link->OnClear = [&](TObject*) {
        log.push_back("data clear");
        DataCodeForm->SetEnabled(false);
    };
    TRCDataSet* sets = Vantrelix->IniData.RCData;

    // Nothing is bound before this call, so there is nothing to commit and the data editor is
    // cleared instead.
    MakerCodeForm->SetDataSet(&sets[0].MDif, &sets[0].MakerMap);
    EXPECT_EQ(log, Texts{"data clear"});
    EXPECT_TRUE(MakerCodeForm->Enabled());
    EXPECT_EQ(MakerCodeForm->AllowError, &sets[0].MDif);
    EXPECT_EQ(MakerCodeForm->Varied.BoundTable, &sets[0].MakerMap);
    // Callers reload right after a binding.
    MakerCodeForm->LinkReLoad(nullptr);

    log.clear();
    // Set 0 is already bound, so moving to set 1 commits the data editor rather than clearing it.
    MakerCodeForm->SetDataSet(&sets[1].MDif, &sets[1].MakerMap);
    EXPECT_EQ(log, Texts{"data commit"});
    EXPECT_EQ(MakerCodeForm->Varied.BoundTable, &sets[1].MakerMap);

    // The reload leaves the data editor waiting for a maker row.
    log.clear();
    // The data editor is enabled again so that the reload can be seen to clear it once more.
    DataCodeForm->SetEnabled(true);
    MakerCodeForm->LinkReLoad(nullptr);
    EXPECT_EQ(log, Texts{"data clear"});
}

TEST_F(SecondaryFormsTest, ActivatingAnEditorPointsTheMonitorAtItsTable) {
    Start(IniWithSets(1));
    // An editor takes input once it is bound.
    Vantrelix->RCDataList->InputSelect(0);
    DataCodeForm->SetEnabled(true);
    // Activating the data editor selects item 1, "Data". The maker editor then selects item 0
    // again.
    DataCodeForm->InputActivate();
    EXPECT_EQ(ComMonitor->AutoScan->ItemIndex(), 1);
    MakerCodeForm->InputActivate();
    EXPECT_EQ(ComMonitor->AutoScan->ItemIndex(), 0);
    DataCodeForm->InputActivate();
    // Activating the main window after the data editor sets the selection back to "Maker".
    Vantrelix->InputActivate();
    EXPECT_EQ(ComMonitor->AutoScan->ItemIndex(), 0);
}

TEST_F(SecondaryFormsTest, AnActivationBeforeTheMonitorExistsChangesNothing) {
    qvtest::WriteFile(DefaultIni(), IniWithSets(1));
    // Only three forms are created, so each activation handler runs while the monitor global is
    // still null.
    Application->CreateForm(Vantrelix);
    Application->CreateForm(MakerCodeForm);
    Application->CreateForm(DataCodeForm);
    MakerCodeForm->FormActivate(nullptr);
    DataCodeForm->FormActivate(nullptr);
    Vantrelix->FormActivate(nullptr);
    // The handlers neither created the monitor nor failed without it.
    EXPECT_EQ(ComMonitor, nullptr);
}

TEST_F(SecondaryFormsTest, ClosingAnyOfTheFourWindowsEndsTheUtility) {
    const std::pair<const char*, TForm* (*)()> windows[] = {
        {"main", []() -> TForm* { return Vantrelix; }},
        {"maker", []() -> TForm* { return MakerCodeForm; }},
        {"data", []() -> TForm* { return DataCodeForm; }},
        {"monitor", []() -> TForm* { return ComMonitor; }},
    };
    for (const auto& [what, form] : windows) {
        SCOPED_TRACE(what);
        // Each window gets its own application scope and its own Start, so one termination does
        // not carry over into the next case.
        vcl::ApplicationScope run;
        Start(IniWithSets(1));
        // The editors take input once bound.
        MakerCodeForm->SetEnabled(true);
        DataCodeForm->SetEnabled(true);
        EXPECT_FALSE(Application->Terminated());
        form()->InputClose();
        EXPECT_TRUE(Application->Terminated());
        // The close ends the run with exit code 0 and shows no message box.
        EXPECT_EQ(Application->ExitCode(), 0);
        EXPECT_EQ(boxes.Count(), 0u);
        // The forms are freed so that the next Start creates all four again.
        Stop();
    }
}

}  // namespace
