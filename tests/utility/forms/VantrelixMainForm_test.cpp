// The main window driven as a user would: start-up, the data-set list, load, reload, save and
// save-as, add and delete.
#include <sys/resource.h>

#include <csignal>

#include "tests/utility/forms/zolmi_fixture.h"

namespace {

using qvtest::ReadFile;
using qvtest::WriteFile;
using zolmitest::IniWithSets;
using Texts = std::vector<std::string>;

// Whether the file holds these lines, one after the other.
bool Holds(const std::string& file, const std::string& lines) {
    // Both sides get a leading newline, so a match must start at the beginning of a line. For
    // example, "RPmode=0\n" is found in "port=9\nRPmode=0\n" but not in "xRPmode=0\n". The
    // trailing newline in lines makes the last line match whole.
    return ("\n" + file).find("\n" + lines) != std::string::npos;
}

// Every helper reads the form's document through V(), so it sees whatever the form currently
// holds, including after a load, reload, add or delete.
class MainWindowTest : public zolmitest::ZolmiFixture {
protected:
    TVantrelix& V() { return *Vantrelix; }

    // Returns the items as a vector of strings, so a whole list can be compared against Texts in
    // one expectation.
    static Texts Entries(const TCustomListControl& c) { return c.Items()->ToVector(); }

    // What the settings document's writer makes of the document, with the COM number chosen
    // in the port box, as a save must write it.
    std::string WriterOutput(int comNumber) {
        // The writer works on a copy, so the form's own IniData is left alone. The document keeps
        // the box position in Port, but a save writes the 1-based COM number. So the copy takes
        // the number: after the box is set to position 8, the save is compared with
        // WriterOutput(9).
        TQuenvarData copy = V().IniData;
        copy.Port = comNumber;
        // The file is written into the test directory; WriteIniFile returns 1 when the write
        // succeeds.
        const std::string path = dir.File("expected.ini");
        EXPECT_EQ(copy.WriteIniFile(path.c_str()), 1);
        return ReadFile(path);
    }

    // The MDif values of the sets in use, which tell the sets apart in these files.
    std::vector<int> SetMDifs() {
        // LastRCData is the index of the last set, or -1 when there are none, so this loop yields
        // an empty vector for no sets. IniWithSets gives set h the MDif 10 + h, as the
        // expectations below show: two sets give {10, 11}.
        std::vector<int> mdifs;
        for (int h = 0; h <= V().IniData.LastRCData; ++h)
            mdifs.push_back(V().IniData.RCData[h].MDif);
        return mdifs;
    }
};

// ---- the window itself

struct Placed {
    // The expected name of each control, the name of its parent, its left/top/width/height, and
    // its text.
    const char* name;
    const char* parent;
    int left, top, width, height;
    const char* text;
};

TEST_F(MainWindowTest, EveryComponentHasItsPlaceTextAndSettings) {
    Start(std::nullopt);
    TVantrelix& v = V();
    EXPECT_EQ(v.Name(), "Vantrelix");
    EXPECT_EQ(v.Caption(), "");
    EXPECT_EQ(v.Left(), 64);
    EXPECT_EQ(v.Top(), 1);
    EXPECT_EQ(v.Width(), 148);
    EXPECT_EQ(v.Height(), 269);
    // The whole window uses one Shift-JIS font, and every control is checked below to share it.
    EXPECT_EQ(v.Font(), TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET));
    EXPECT_EQ(v.Color(), clBtnFace);

    // The rows are in component creation order: row i is compared with Components(i).
    const Placed placed[] = {
        {"ComPortComboBox", "Vantrelix", 3, 21, 73, 20, ""},
        {"Label9", "Vantrelix", 3, 5, 44, 12, "ComPort"},
        {"RCDataList", "Vantrelix", 81, 21, 57, 52, ""},
        {"Label1", "Vantrelix", 81, 5, 48, 12, "登録Data"},
        {"Panel2", "Vantrelix", 3, 160, 57, 81, ""},
        {"Label4", "Panel2", 3, 5, 52, 12, "Quenvar.ini"},
        {"Button8", "Panel2", 3, 21, 51, 25, "保存"},
        {"Button9", "Panel2", 3, 50, 51, 25, "再読込み"},
        {"Panel1", "Vantrelix", 65, 160, 73, 81, ""},
        {"Label13", "Panel1", 3, 5, 67, 12, "別名File操作"},
        {"Button12", "Panel1", 5, 21, 62, 25, "別名保存"},
        {"Button14", "Panel1", 5, 50, 62, 25, "読み込み"},
        {"UseRCComboBox", "Vantrelix", 81, 133, 57, 20, ""},
        {"Label10", "Vantrelix", 27, 140, 48, 12, "使用Data"},
        {"RCDataDeleteButton", "Vantrelix", 81, 106, 57, 19, "削除"},
        {"RCDataAddButton", "Vantrelix", 81, 77, 57, 25, "追加"},
        {"Label2", "Vantrelix", 3, 89, 70, 12, "TimeOutMode"},
        {"Label3", "Vantrelix", 3, 49, 68, 12, "RunningMode"},
        {"TimeOutModeComboBox", "Vantrelix", 3, 105, 73, 20, "0"},
        {"RunningModeComboBox", "Vantrelix", 3, 65, 73, 20, "0"},
    };
    // There are 21 components: the 20 controls in the table, with the open dialog last, since it
    // is not a control.
    ASSERT_EQ(v.ComponentCount(), 21);
    for (int i = 0; i < 20; ++i) {
        const Placed& p = placed[i];
        auto* c = dynamic_cast<TControl*>(v.Components(i));
        ASSERT_NE(c, nullptr) << p.name;
        EXPECT_EQ(c->Name(), p.name);
        ASSERT_NE(c->Parent(), nullptr) << p.name;
        EXPECT_EQ(c->Parent()->Name(), p.parent) << p.name;
        // The four bounds are compared as one vector of texts, so a failure shows all of a
        // control's numbers together.
        EXPECT_EQ((Texts{IntToStr(c->Left()), IntToStr(c->Top()), IntToStr(c->Width()),
                         IntToStr(c->Height())}),
                  (Texts{IntToStr(p.left), IntToStr(p.top), IntToStr(p.width), IntToStr(p.height)}))
            << p.name;
        // After a start with no file, ComPortComboBox shows "1" and the set boxes have no fixed
        // text. So combo boxes listed with an empty text skip the text check; the two mode boxes,
        // listed as "0", are checked.
        if (dynamic_cast<TComboBox*>(c) == nullptr || *p.text) {
            EXPECT_EQ(c->Text(), p.text) << p.name;
        }
        EXPECT_EQ(c->Font(), v.Font()) << p.name;
        if (dynamic_cast<TLabel*>(c)) {
            EXPECT_FALSE(c->ParentColor()) << p.name;
            // Only the ComPort, TimeOutMode and RunningMode labels use clHighlightText; every
            // other label uses clCaptionText.
            const bool highlight = std::string(p.name) == "Label9" ||
                                   std::string(p.name) == "Label2" ||
                                   std::string(p.name) == "Label3";
            EXPECT_EQ(c->Color(), highlight ? clHighlightText : clCaptionText) << p.name;
        }
    }
    EXPECT_EQ(v.Components(20), v.OpenDialog);

    // Tab order counts within each parent. Button8/Button9 are 0 and 1 inside Panel2,
    // Button12/Button14 are 0 and 1 inside Panel1, and the rest are numbered in the window.
    const std::pair<TWinControl*, int> tabs[] = {{v.ComPortComboBox, 0},
                                                 {v.RCDataList, 1},
                                                 {v.Panel2, 2},
                                                 {v.Button8, 0},
                                                 {v.Button9, 1},
                                                 {v.Panel1, 3},
                                                 {v.Button12, 0},
                                                 {v.Button14, 1},
                                                 {v.UseRCComboBox, 4},
                                                 {v.RCDataDeleteButton, 5},
                                                 {v.RCDataAddButton, 6},
                                                 {v.TimeOutModeComboBox, 7},
                                                 {v.RunningModeComboBox, 8}};
    for (auto [control, order] : tabs) EXPECT_EQ(control->TabOrder(), order) << control->Name();

    EXPECT_EQ(Entries(*v.ComPortComboBox), (Texts{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // The port field takes one character, which matches the one-digit entries 1 to 9, and it is a
    // drop-down, so text can also be typed.
    EXPECT_EQ(v.ComPortComboBox->MaxLength(), 1);
    EXPECT_EQ(v.ComPortComboBox->ImeMode(), imClose);
    EXPECT_EQ(v.ComPortComboBox->Style(), csDropDown);
    EXPECT_EQ(Entries(*v.TimeOutModeComboBox), (Texts{"0", "1"}));
    EXPECT_EQ(Entries(*v.RunningModeComboBox), (Texts{"0", "1"}));
    EXPECT_EQ(v.TimeOutModeComboBox->MaxLength(), 1);
    EXPECT_EQ(v.RunningModeComboBox->MaxLength(), 1);
    for (TCustomListControl* c : std::initializer_list<TCustomListControl*>{
             v.ComPortComboBox, v.RCDataList, v.UseRCComboBox, v.TimeOutModeComboBox,
             v.RunningModeComboBox})
        EXPECT_EQ(c->ItemHeight(), 12) << c->Name();
    // Tag records which set is bound to the maker editor. It is -2 while none is bound, and the
    // later tests show it goes back to -2 after a load, reload or delete.
    EXPECT_EQ(v.RCDataList->Tag(), -2);
    EXPECT_EQ(v.OpenDialog->DefaultExt(), "ini");
    // The filter is pairs of description and pattern separated by '|': first .ini files, then all
    // files.
    EXPECT_EQ(v.OpenDialog->Filter(), "*.ini|*.ini|*.*|*.*");
}

TEST_F(MainWindowTest, TheMainWindowIsShownByTheLoopAfterTheOtherFormsAndTellsTheMonitorMaker) {
    // MDATA00 has three characters, an odd length, so reading the file raises the warning about a
    // truncated maker code.
    WriteFile(DefaultIni(), "[init]\n[R0]\nMDif=0\nMDATA00=40B\n");
    // Creating the main window reads the default file, which is why the warning already appears
    // here.
    Application->CreateForm(Vantrelix);
    // The reader's warning came while the main window was being created, before it is shown.
    EXPECT_EQ(boxes.Texts(), (Texts{"MakerCodeの長さが2の倍数ではなかったので切り詰めました"}));
    EXPECT_FALSE(Vantrelix->Visible());
    Application->CreateForm(MakerCodeForm);
    Application->CreateForm(DataCodeForm);
    Application->CreateForm(ComMonitor);
    // The first form created becomes the main form, even though it is shown only by the run loop.
    EXPECT_EQ(Application->MainForm(), Vantrelix);
    EXPECT_TRUE(MakerCodeForm->Visible());
    EXPECT_TRUE(ComMonitor->Visible());
    // AutoScan is set to 1 before the loop, so the reset to 0 seen afterwards can only come from
    // the main window being activated.
    ComMonitor->AutoScan->SetItemIndex(1);
    Application->Run();
    EXPECT_TRUE(Vantrelix->Visible());
    EXPECT_TRUE(Vantrelix->Active());
    EXPECT_EQ(ComMonitor->AutoScan->ItemIndex(), 0);

    // Vantrelix is already active, so this activation changes nothing. Only after ComMonitor takes
    // the focus does activating Vantrelix set AutoScan back to 0.
    ComMonitor->AutoScan->InputSelect(1);
    Vantrelix->InputActivate();
    EXPECT_EQ(ComMonitor->AutoScan->ItemIndex(), 1) << "already the active form";
    ComMonitor->InputActivate();
    Vantrelix->InputActivate();
    EXPECT_EQ(ComMonitor->AutoScan->ItemIndex(), 0);
}

// ---- start-up: the settings and their repairs

struct StartCase {
    const char* init;
    // The file's port is the COM number and the box position is that number minus one: "port=3"
    // gives position 2.
    int port;  // the box's entry, also the document's Port
    int toMode;
    int rpMode;
};

TEST_F(MainWindowTest, StartUpPutsPortAndModesBackIntoRangeInTheDocumentToo) {
    // Negative positions are put at the third port, values past either end are ignored and leave
    // the starting 0, and the document receives the same repaired values as the boxes.
    const StartCase cases[] = {
        {"port=3\nTOmode=1\nRPmode=1\n", 2, 1, 1},
        {"port=9\n", 8, 0, 0},
        {"port=0\n", 2, 0, 0},   // position -1: the third port
        {"port=-5\n", 2, 0, 0},  // position -6
        {"", 0, 0, 0},           // no port: the position stays 0
        {"port=-1\n", 0, 0, 0},  // reads as none
        {"port=10\n", 0, 0, 0},  // not taken
        {"TOmode=-3\nRPmode=-2\n", 0, 0, 0},
        {"TOmode=2\nRPmode=7\n", 0, 0, 0},  // not taken: the starting 0 stays
        {"TOmode=-1\nRPmode=1\n", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.init);
        // Each case rewrites the default file and restarts the form, so start-up reads only that
        // case's settings.
        WriteFile(DefaultIni(), std::string("[init]\n") + c.init);
        Stop();
        Start(std::nullopt);
        EXPECT_EQ(V().ComPortComboBox->ItemIndex(), c.port);
        // The box's text is the position plus one: position 2 shows "3".
        EXPECT_EQ(V().ComPortComboBox->Text(), IntToStr(c.port + 1));
        EXPECT_EQ(V().IniData.Port, c.port);
        EXPECT_EQ(V().TimeOutModeComboBox->ItemIndex(), c.toMode);
        EXPECT_EQ(V().IniData.TOmode, c.toMode);
        EXPECT_EQ(V().RunningModeComboBox->ItemIndex(), c.rpMode);
        EXPECT_EQ(V().IniData.RPmode, c.rpMode);
    }
}

TEST_F(MainWindowTest, OnTheOlderPlatformTheRunningModeBoxIsHiddenAndStillSaved) {
    // With this platform id, start-up sets PlatformLevel to 5 rather than the 15 seen on the NT
    // platform.
    win32::OverrideVersionPlatform(VER_PLATFORM_WIN32_WINDOWS);
    // RPmode=-4 is out of range; the checks below show it repaired to 0 and written as RPmode=0
    // even though its box is hidden.
    Start(IniWithSets(1, "[init]\nport=2\nRPmode=-4\n"));
    EXPECT_EQ(V().PlatformLevel, 5);
    EXPECT_FALSE(V().RunningModeComboBox->Visible());
    EXPECT_TRUE(V().Label3->Visible());
    EXPECT_EQ(V().RunningModeComboBox->ItemIndex(), 0);
    // A save is refused until a set in use is chosen, so one is chosen first.
    V().UseRCComboBox->InputSelect(0);
    V().Button8->InputClick();
    EXPECT_EQ(dialogs.Messages(), Texts{});
    EXPECT_TRUE(Holds(ReadFile(DefaultIni()), "RPmode=0\n"));
}

TEST_F(MainWindowTest, OnTheNtPlatformTheRunningModeCanBeChosen) {
    Start(std::nullopt);
    EXPECT_EQ(V().PlatformLevel, 15);
    EXPECT_TRUE(V().RunningModeComboBox->Visible());
}

TEST_F(MainWindowTest, AMissingFileGivesNoSetsAndTheBoxesTheirFirstEntries) {
    Start(std::nullopt);
    // With no file there are no sets, so both set lists are empty and no set in use is selected,
    // while the port box falls back to its first entry.
    EXPECT_EQ(V().IniData.LastRCData, -1);
    EXPECT_EQ(Entries(*V().RCDataList), Texts{});
    EXPECT_EQ(Entries(*V().UseRCComboBox), Texts{});
    EXPECT_EQ(V().UseRCComboBox->ItemIndex(), -1);
    EXPECT_EQ(V().ComPortComboBox->Text(), "1");
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(dialogs.Messages(), Texts{});
}

// ---- the data-set list and the set in use

TEST_F(MainWindowTest, SetsAreListedInHexadecimalAndTheSetInUseIsStoredAsItsNumber) {
    Start(IniWithSets(12, "[init]\nport=4\nUseRC=3\nTOmode=1\nUseWindow=1\n"));
    // The entries are set numbers in hexadecimal: sets 10 and 11 show as "A" and "B".
    const Texts digits{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B"};
    EXPECT_EQ(Entries(*V().RCDataList), digits);
    EXPECT_EQ(Entries(*V().UseRCComboBox), digits);
    EXPECT_EQ(V().RCDataList->ItemIndex(), -1);
    EXPECT_EQ(V().UseRCComboBox->Text(), "3");

    // Choosing entry 11 ("B") stores UseRC=11 in decimal, while the set's section is named in
    // hexadecimal as [RB]. The set's MDif is 21, that is 10 + 11.
    V().UseRCComboBox->InputSelect(11);
    V().Button8->InputClick();
    EXPECT_EQ(dialogs.Messages(), Texts{});
    EXPECT_EQ(V().IniData.UseRC, 11);
    const std::string saved = ReadFile(DefaultIni());
    // port=4 from the file is kept, so the save matches the writer's output for COM 4.
    EXPECT_EQ(saved, WriterOutput(4));
    EXPECT_TRUE(Holds(saved, "UseRC=11\n"));
    EXPECT_TRUE(Holds(saved, "[RB]\nMDif=21\n"));
}

TEST_F(MainWindowTest, ASetInUseWithoutAnEntryMustBeChosenBeforeASave) {
    // UseRC=5 but there are only sets 0 and 1, so no entry can show it and the box starts
    // unselected.
    const std::string file = IniWithSets(2, "[init]\nport=1\nUseRC=5\n");
    Start(file);
    EXPECT_EQ(V().UseRCComboBox->ItemIndex(), -1);
    V().Button8->InputClick();
    // The save is refused with one message asking for the port, mode and data set to be chosen,
    // and the file is left as it was.
    EXPECT_EQ(dialogs.Messages(), Texts{"Comport,動作Mode,使用Dataを選択してください"});
    EXPECT_EQ(ReadFile(DefaultIni()), file);

    // Text typed into the box's field is not a choice.
    V().UseRCComboBox->InputText("1");
    V().Button8->InputClick();
    // A second message means typed text still counts as no choice; the selection index decides.
    EXPECT_EQ(dialogs.Messages().size(), 2u);
    EXPECT_EQ(ReadFile(DefaultIni()), file);

    V().UseRCComboBox->InputSelect(1);
    V().Button8->InputClick();
    EXPECT_EQ(dialogs.Messages().size(), 2u);
    // After a real choice the save goes ahead; port=1 from the file is written back as COM 1.
    EXPECT_EQ(ReadFile(DefaultIni()), WriterOutput(1));
}

TEST_F(MainWindowTest, ClickingASetBindsTheMakerEditorToItOnce) {
    Start(IniWithSets(3));
    TVantrelix& v = V();
    // The maker editor stays disabled until a set is clicked.
    EXPECT_FALSE(MakerCodeForm->Enabled());
    v.RCDataList->InputSelect(1);
    EXPECT_EQ(v.RCDataList->Tag(), 1);
    EXPECT_TRUE(MakerCodeForm->Enabled());
    // Binding points the editor at the set's own MakerMap and MDif inside IniData, not at copies,
    // and Tag takes the set's index.
    EXPECT_EQ(MakerCodeForm->Varied.BoundTable, &v.IniData.RCData[1].MakerMap);
    EXPECT_EQ(MakerCodeForm->AllowError, &v.IniData.RCData[1].MDif);

    // A maker row selected in the editor binds the data-code editor; clicking the bound set
    // again does not reload the maker editor, which would clear it.
    DataCodeForm->SetEnabled(true);
    // Tag already equals 1, so clicking set 1 again leaves the editors alone and the data-code
    // editor stays enabled.
    v.RCDataList->InputSelect(1);
    EXPECT_TRUE(DataCodeForm->Enabled());
    // A different set is rebound and the data-code editor is disabled, since its maker row
    // belonged to the old set.
    v.RCDataList->InputSelect(2);
    EXPECT_FALSE(DataCodeForm->Enabled());
    EXPECT_EQ(MakerCodeForm->Varied.BoundTable, &v.IniData.RCData[2].MakerMap);
    EXPECT_EQ(v.RCDataList->Tag(), 2);
}

// ---- save, save-as, load, reload

TEST_F(MainWindowTest, ASaveCommitsTheEditorsThenWritesWhatTheWriterWrites) {
    Start(IniWithSets(2, "[init]\nport=6\nUseRC=1\nTOmode=1\nRPmode=1\nUseWindow=1\n"));
    TVantrelix& v = V();
    // The editors' commit puts their grids into the document.
    MakerCodeForm->Link->OnSaveData = [&](TObject*) {
        v.IniData.RCData[1].MakerMap[0].Label = "committed";
    };
    // Position 8 is COM 9, hence port=9 in the file and WriterOutput(9).
    v.ComPortComboBox->InputSelect(8);
    v.TimeOutModeComboBox->InputSelect(0);
    v.Button8->InputClick();
    EXPECT_EQ(dialogs.Messages(), Texts{});
    const std::string saved = ReadFile(DefaultIni());
    EXPECT_EQ(saved, WriterOutput(9));
    EXPECT_TRUE(Holds(saved, "port=9\n"));
    EXPECT_TRUE(Holds(saved, "MDATA00L=committed\n"));
    EXPECT_EQ(v.IniData.LastRCData, 1);
    // The save copies the mode box into the document, so TOmode becomes 0; the set count is
    // unchanged.
    EXPECT_EQ(v.IniData.TOmode, 0);
}

TEST_F(MainWindowTest, AfterASaveThePortStaysTheOneChosenWhenALoadedFileHasNone) {
    Start(IniWithSets(1));
    TVantrelix& v = V();
    v.UseRCComboBox->InputSelect(0);
    // This file has one set and a set in use but no port line.
    const std::string bare = dir.File("bare.ini");
    WriteFile(bare, IniWithSets(1, "[init]\nUseRC=0\n"));
    for (int position : {4, 8}) {
        v.ComPortComboBox->InputSelect(position);
        v.Button8->InputClick();
        // The save writes the COM number, position + 1, while the document keeps the position
        // itself.
        EXPECT_TRUE(Holds(ReadFile(DefaultIni()), "port=" + IntToStr(position + 1) + "\n"));
        EXPECT_EQ(v.IniData.Port, position);

        dialogs.AnswerOpen(bare);
        v.Button14->InputClick();
        // The loaded file has no port, so the position chosen before the load is kept rather than
        // reset.
        EXPECT_EQ(v.ComPortComboBox->ItemIndex(), position);
        EXPECT_EQ(v.IniData.Port, position);
        // The set in use is chosen again so that only a missing port could make this save fail.
        v.UseRCComboBox->InputSelect(0);
        v.Button8->InputClick();
        EXPECT_EQ(dialogs.Messages(), Texts{}) << "a port is still chosen";
    }
}

TEST_F(MainWindowTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
    const std::string old = IniWithSets(3, "[init]\nport=2\nUseRC=0\n");
    Start(old);
    // The new file may not grow beyond a few bytes in the child that saves.
    int result = qvtest::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and hard limits are 16 bytes, far below the size of the file the save
        // writes.
        rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        V().UseRCComboBox->InputSelect(2);
        V().Button8->InputClick();
        // 0 only if the single failure message was shown.
        return dialogs.Messages() == Texts{"書き込みに失敗しました"} ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    // The default file still holds the old contents after the failed save.
    EXPECT_EQ(ReadFile(DefaultIni()), old);
}

TEST_F(MainWindowTest, SaveAsCommitsFirstAndWritesTheChosenFile) {
    Start(IniWithSets(2, "[init]\nport=2\nUseRC=1\n"));
    TVantrelix& v = V();
    std::vector<std::size_t> dialogsAtCommit;
    // This records how many open-dialog requests had happened at each commit. A 0 on the first
    // click means the commit runs before the dialog is asked.
    MakerCodeForm->Link->OnSaveData = [&](TObject*) {
        dialogsAtCommit.push_back(dialogs.OpenRequests().size());
        v.IniData.RCData[0].MDif = 42;
    };
    const std::string before = ReadFile(DefaultIni());

    dialogs.CancelOpen();
    v.Button12->InputClick();
    EXPECT_EQ(dialogsAtCommit, std::vector<std::size_t>{0});
    // The commit takes effect even when the dialog is cancelled, but nothing is written anywhere.
    EXPECT_EQ(v.IniData.RCData[0].MDif, 42) << "committed although nothing is written";
    EXPECT_EQ(ReadFile(DefaultIni()), before);

    // The name is given without an extension; the file written is chosen + ".ini", matching the
    // dialog's default extension "ini".
    const std::string chosen = dir.File("other");
    WriteFile(chosen + ".ini", "old contents\n");
    dialogs.AnswerOpen(chosen);
    v.Button12->InputClick();
    EXPECT_EQ(dialogsAtCommit, (std::vector<std::size_t>{0, 1}));
    // The chosen file gets the writer's output with COM 2 from the start-up file, while the
    // default file keeps its contents.
    EXPECT_EQ(ReadFile(chosen + ".ini"), WriterOutput(2));
    EXPECT_EQ(ReadFile(DefaultIni()), before);
    ASSERT_EQ(dialogs.OpenRequests().size(), 2u);
    for (const auto& r : dialogs.OpenRequests()) {
        EXPECT_EQ(r.title, "名前を付けてデータを保存");
        EXPECT_EQ(r.defaultExt, "ini");
        EXPECT_EQ(r.filter, "*.ini|*.ini|*.*|*.*");
        EXPECT_EQ(r.initialDir, "");
    }
    EXPECT_EQ(boxes.Count(), 0u) << "an existing file is replaced without a question";
}

TEST_F(MainWindowTest, LoadReadsTheChosenFileAndClearsTheEditors) {
    Start(IniWithSets(3, "[init]\nport=2\nUseRC=2\n"));
    TVantrelix& v = V();
    v.RCDataList->InputSelect(1);
    ASSERT_TRUE(MakerCodeForm->Enabled());
    DataCodeForm->SetEnabled(true);

    // Save-as first: the load dialog still has its own title.
    dialogs.CancelOpen();
    // The save-as dialog is asked first, so the title checked next shows that the load sets its
    // own title instead of keeping the save-as one.
    v.Button12->InputClick();
    const std::string other = dir.File("other.ini");
    WriteFile(other, IniWithSets(2, "[init]\nport=7\nUseRC=1\nTOmode=1\n"));
    dialogs.AnswerOpen(other);
    v.Button14->InputClick();
    ASSERT_EQ(dialogs.OpenRequests().size(), 2u);
    EXPECT_EQ(dialogs.OpenRequests()[1].title, "データの読み込み");

    // The load refills both lists from the new file, selects nothing, resets Tag to -2 and
    // disables both editors.
    EXPECT_EQ(Entries(*v.RCDataList), (Texts{"0", "1"}));
    EXPECT_EQ(v.RCDataList->ItemIndex(), -1);
    EXPECT_EQ(v.RCDataList->Tag(), -2);
    EXPECT_EQ(v.UseRCComboBox->Text(), "1");
    EXPECT_EQ(v.ComPortComboBox->Text(), "7");
    EXPECT_EQ(v.TimeOutModeComboBox->Text(), "1");
    EXPECT_FALSE(MakerCodeForm->Enabled());
    EXPECT_FALSE(DataCodeForm->Enabled());
    EXPECT_EQ(SetMDifs(), (std::vector<int>{10, 11}));

    // The next click on any entry binds that set, the one bound before included.
    v.RCDataList->InputSelect(1);
    EXPECT_TRUE(MakerCodeForm->Enabled());
    EXPECT_EQ(v.RCDataList->Tag(), 1);

    // A cancelled load changes nothing.
    dialogs.CancelOpen();
    // A cancelled load keeps the binding and the selection in the list.
    v.Button14->InputClick();
    EXPECT_TRUE(MakerCodeForm->Enabled());
    EXPECT_EQ(v.RCDataList->ItemIndex(), 1);
}

TEST_F(MainWindowTest, LoadingAFileThatDoesNotExistLeavesNoSetsAndAddStartsAgainAtZero) {
    Start(IniWithSets(3, "[init]\nport=2\nUseRC=1\n"));
    TVantrelix& v = V();
    dialogs.AnswerOpen(dir.File("missing"));
    // Loading a missing file shows no message box and leaves no sets, the same result as starting
    // without a file.
    v.Button14->InputClick();
    EXPECT_EQ(v.IniData.LastRCData, -1);
    EXPECT_EQ(Entries(*v.RCDataList), Texts{});
    EXPECT_EQ(Entries(*v.UseRCComboBox), Texts{});
    EXPECT_EQ(v.UseRCComboBox->Text(), "");
    EXPECT_EQ(boxes.Count(), 0u);

    // With LastRCData at -1, the added set gets number 0.
    v.RCDataAddButton->InputClick();
    EXPECT_EQ(Entries(*v.RCDataList), Texts{"0"});
    EXPECT_EQ(Entries(*v.UseRCComboBox), Texts{"0"});
    EXPECT_EQ(v.IniData.LastRCData, 0);
}

TEST_F(MainWindowTest, ReloadReadsTheDefaultFileAgainWithoutAQuestion) {
    Start(IniWithSets(2, "[init]\nport=2\nUseRC=0\n"));
    TVantrelix& v = V();
    // The binding, the added set and the new port position are all changes that the reload must
    // discard.
    v.RCDataList->InputSelect(0);
    v.RCDataAddButton->InputClick();
    v.ComPortComboBox->InputSelect(5);
    // The file on disk now differs from what was loaded, so the reload can only match it by
    // reading the file again.
    WriteFile(DefaultIni(), IniWithSets(4, "[init]\nport=4\nUseRC=3\n"));
    v.Button9->InputClick();
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Entries(*v.RCDataList), (Texts{"0", "1", "2", "3"}));
    EXPECT_EQ(v.UseRCComboBox->Text(), "3");
    EXPECT_EQ(v.ComPortComboBox->Text(), "4");
    EXPECT_EQ(v.RCDataList->Tag(), -2);
    EXPECT_FALSE(MakerCodeForm->Enabled());
    // The reloaded document holds the file's four sets, not the three the form had before.
    EXPECT_EQ(SetMDifs(), (std::vector<int>{10, 11, 12, 13}));
}

// ---- add and delete

TEST_F(MainWindowTest, AddAppendsASetWithoutSelectingOrBindingAndStopsAtSixteen) {
    // Sets 0 to D exist and D is in use.
    Start(IniWithSets(14, "[init]\nport=2\nUseRC=13\n"));
    TVantrelix& v = V();
    v.RCDataList->InputSelect(2);
    v.RCDataAddButton->InputClick();
    // Set 14 is appended as "E" in both lists; the list selection, Tag, binding and set in use all
    // stay as they were.
    EXPECT_EQ(v.IniData.LastRCData, 14);
    EXPECT_EQ(v.RCDataList->Items()->Strings(14), "E");
    EXPECT_EQ(v.UseRCComboBox->Items()->Strings(14), "E");
    EXPECT_EQ(v.RCDataList->ItemIndex(), 2);
    EXPECT_EQ(v.RCDataList->Tag(), 2);
    EXPECT_EQ(v.UseRCComboBox->Text(), "D");
    EXPECT_EQ(MakerCodeForm->Varied.BoundTable, &v.IniData.RCData[2].MakerMap);

    // The first click makes set 15 ("F"). The second would be a seventeenth set and is refused
    // without a message, so the count stays at 16.
    v.RCDataAddButton->InputClick();
    v.RCDataAddButton->InputClick();
    EXPECT_EQ(v.IniData.LastRCData, 15);
    EXPECT_EQ(v.RCDataList->Items()->Count(), 16);
    EXPECT_EQ(v.RCDataList->Items()->Strings(15), "F");
    EXPECT_EQ(dialogs.Messages(), Texts{});

    // The new set is an empty table until the editor shows it, which gives it its placeholder.
    EXPECT_TRUE(v.IniData.RCData[15].MakerMap.empty());
    v.RCDataList->InputSelect(15);
    EXPECT_EQ(MakerCodeForm->Varied.BoundTable, &v.IniData.RCData[15].MakerMap);
    ASSERT_EQ(v.IniData.RCData[15].MakerMap.size(), 1u);
    EXPECT_EQ(v.IniData.RCData[15].MakerMap.at(0).Code, "00");
}

TEST_F(MainWindowTest, DeleteDoesNothingWithOneSetOrNoneSelectedOrWhenNotConfirmed) {
    Start(IniWithSets(1));
    TVantrelix& v = V();
    // With only one set, delete does nothing and asks no question.
    v.RCDataList->InputSelect(0);
    v.RCDataDeleteButton->InputClick();
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(v.IniData.LastRCData, 0);

    WriteFile(DefaultIni(), IniWithSets(3));
    // The reload leaves nothing selected, so delete again asks nothing.
    v.Button9->InputClick();  // reload: nothing selected
    v.RCDataDeleteButton->InputClick();
    EXPECT_EQ(boxes.Count(), 0u);

    v.RCDataList->InputSelect(1);
    // Answering no leaves the sets, the binding and the selection as they were; the question is
    // shown only once.
    boxes.Answer(IDNO);
    v.RCDataDeleteButton->InputClick();
    ASSERT_EQ(boxes.Count(), 1u);
    const win32::MessageBoxRequest asked = boxes.Shown()[0];
    EXPECT_EQ(asked.text, "削除してもよろしいでしょうか");
    EXPECT_FALSE(asked.ownCaption);
    EXPECT_EQ(asked.caption, "エラー");
    EXPECT_EQ(asked.owner, nullptr);
    // The question is a yes/no box with no owner window, modal to the task.
    EXPECT_EQ(asked.style, MB_YESNO | MB_TASKMODAL);
    EXPECT_EQ(SetMDifs(), (std::vector<int>{10, 11, 12}));
    EXPECT_TRUE(MakerCodeForm->Enabled());
    EXPECT_EQ(v.RCDataList->ItemIndex(), 1);
}

struct DeleteCase {
    // UseRC written into the file; -1 gives a set in use that no entry shows.
    int inUse;  // -1: none selected
    int deleted;
    int selected;  // the entry of the set in use afterwards
    const char* what;
};

TEST_F(MainWindowTest, DeleteMovesTheLaterSetsDownAndKeepsTheSetInUseSelected) {
    const DeleteCase cases[] = {
        {1, 1, 0, "the set in use is gone: the first set"},
        {3, 1, 2, "the last set in use moves up"},
        {2, 1, 1, "a set in use after the deleted one moves up"},
        {0, 2, 0, "a set in use before the deleted one stays"},
        {-1, 2, -1, "none in use, none afterwards"},
        {3, 3, 0, "the last set deleted while in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case restarts the form and clears the message-box record, so the count below sees
        // only this case's question.
        Stop();
        boxes.Clear();
        Start(IniWithSets(4, "[init]\nport=2\nUseRC=" + IntToStr(c.inUse) + "\n"));
        TVantrelix& v = V();
        v.RCDataList->InputSelect(c.deleted);
        v.RCDataDeleteButton->InputClick();
        EXPECT_EQ(boxes.Count(), 1u);

        // The surviving MDifs are {10, 11, 12, 13} minus the deleted one: deleting set 1 leaves
        // {10, 12, 13}.
        std::vector<int> expected{10, 11, 12, 13};
        expected.erase(expected.begin() + c.deleted);
        EXPECT_EQ(SetMDifs(), expected);
        EXPECT_EQ(v.IniData.LastRCData, 2);
        EXPECT_EQ(Entries(*v.RCDataList), (Texts{"0", "1", "2"}));
        EXPECT_EQ(Entries(*v.UseRCComboBox), (Texts{"0", "1", "2"}));
        EXPECT_EQ(v.UseRCComboBox->ItemIndex(), c.selected);
        // When the set in use survives, its entry follows it. With set 3 in use and set 1 deleted,
        // entry 2 is selected and RCData[2].MDif is 13.
        if (c.inUse >= 0 && c.inUse != c.deleted) {
            EXPECT_EQ(v.IniData.RCData[c.selected].MDif, 10 + c.inUse) << "the same set";
        }
        EXPECT_EQ(v.RCDataList->ItemIndex(), -1);
        EXPECT_EQ(v.RCDataList->Tag(), -2);
        EXPECT_FALSE(MakerCodeForm->Enabled());
        // Slot 2 holds the old set 3 when a set at or before 2 was deleted. Otherwise it still
        // holds set 2, as the label of its first maker shows.
        EXPECT_EQ(v.IniData.RCData[2].MakerMap.begin()->second.Label,
                  "set " + IntToStr(c.deleted <= 2 ? 3 : 2));

        // The vacated slot is empty with MDif 0, and so is the set an addition brings back.
        EXPECT_EQ(v.IniData.RCData[3].MDif, 0);
        EXPECT_TRUE(v.IniData.RCData[3].MakerMap.empty());
        v.RCDataAddButton->InputClick();
        EXPECT_EQ(Entries(*v.RCDataList), (Texts{"0", "1", "2", "3"}));
        // Choosing a set in use makes the save go ahead.
        v.UseRCComboBox->InputSelect(0);
        v.Button8->InputClick();
        EXPECT_TRUE(Holds(ReadFile(DefaultIni()), "[R3]\nMDif=0\n"));
        EXPECT_FALSE(Holds(ReadFile(DefaultIni()), "[R3]\nMDif=0\nMDATA"));
    }
}

}  // namespace
