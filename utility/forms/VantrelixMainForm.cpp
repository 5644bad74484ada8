/*
 * Runs the main window, which holds the COM port, running mode, time-out mode and data-set choices
 * and the list of data sets in the document IniData. Selecting a data set binds the maker-code
 * editor to that slot; selecting a maker row there binds the data-code editor in turn. Saving
 * commits both editors through the maker editor's link before the file is written. Loading or
 * deleting a set clears the editors and rebuilds the lists. FormCreate fixes PlatformLevel, which
 * the monitor reads before opening the port.
 */
#include "utility/forms/VantrelixMainForm.h"

#include <utility>

#include "platform/vcl/dialogs.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/system.h"
#include "utility/forms/Form_ComMonitor.h"
#include "utility/forms/Form_MakerCode.h"

TVantrelix* Vantrelix = nullptr;

namespace {

// Every label has height 12 and its own color, so the lambda takes only what differs.
vcl::FormResource Resource() {
    using vcl::Handler;
    using vcl::Item;
    using vcl::StringList;
    auto label = [](const char* name, const char* parent, int left, int top, int width,
                    const char* caption, TColor color) {
        return Item<TLabel>(name, parent,
                            {{"Left", left},
                             {"Top", top},
                             {"Width", width},
                             {"Height", 12},
                             {"Caption", caption},
                             {"Color", color},
                             {"ParentColor", false}});
    };
    // RCDataList starts with Tag -2, which marks that no data set is bound; SelectRCData compares
    // the selection with it. ComPortComboBox lists "1" to "9", so its position 0 is COM 1.
    return {
        "Vantrelix",
        {{"Left", 64},
         {"Top", 1},
         {"Width", 148},
         {"Height", 269},
         {"Color", clBtnFace},
         {"Font", TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET)},
         {"OldCreateOrder", false},
         {"Visible", false},
         {"OnActivate", Handler("FormActivate")},
         {"OnCreate", Handler("FormCreate")}},
        {Item<TComboBox>("ComPortComboBox", "",
                         {{"Left", 3},
                          {"Top", 21},
                          {"Width", 73},
                          {"Height", 20},
                          {"ImeMode", imClose},
                          {"ItemHeight", 12},
                          {"MaxLength", 1},
                          {"TabOrder", 0},
                          {"Items", StringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"}}}),
         label("Label9", "", 3, 5, 44, "ComPort", clHighlightText),
         Item<TListBox>("RCDataList", "",
                        {{"Tag", -2},
                         {"Left", 81},
                         {"Top", 21},
                         {"Width", 57},
                         {"Height", 52},
                         {"ItemHeight", 12},
                         {"TabOrder", 1},
                         {"OnClick", Handler("RCDataListClick")}}),
         label("Label1", "", 81, 5, 48, "登録Data", clCaptionText),
         Item<TPanel>("Panel2", "",
                      {{"Left", 3}, {"Top", 160}, {"Width", 57}, {"Height", 81}, {"TabOrder", 2}}),
         label("Label4", "Panel2", 3, 5, 52, "Quenvar.ini", clCaptionText),
         Item<TButton>("Button8", "Panel2",
                       {{"Left", 3},
                        {"Top", 21},
                        {"Width", 51},
                        {"Height", 25},
                        {"Caption", "保存"},
                        {"TabOrder", 0},
                        {"OnClick", Handler("Button8Click")}}),
         Item<TButton>("Button9", "Panel2",
                       {{"Left", 3},
                        {"Top", 50},
                        {"Width", 51},
                        {"Height", 25},
                        {"Caption", "再読込み"},
                        {"TabOrder", 1},
                        {"OnClick", Handler("ReLoadIniData")}}),
         Item<TPanel>("Panel1", "",
                      {{"Left", 65}, {"Top", 160}, {"Width", 73}, {"Height", 81}, {"TabOrder", 3}}),
         label("Label13", "Panel1", 3, 5, 67, "別名File操作", clCaptionText),
         Item<TButton>("Button12", "Panel1",
                       {{"Left", 5},
                        {"Top", 21},
                        {"Width", 62},
                        {"Height", 25},
                        {"Caption", "別名保存"},
                        {"TabOrder", 0},
                        {"OnClick", Handler("Button12Click")}}),
         Item<TButton>("Button14", "Panel1",
                       {{"Left", 5},
                        {"Top", 50},
                        {"Width", 62},
                        {"Height", 25},
                        {"Caption", "読み込み"},
                        {"TabOrder", 1},
                        {"OnClick", Handler("Button14Click")}}),
         Item<TComboBox>("UseRCComboBox", "",
                         {{"Left", 81},
                          {"Top", 133},
                          {"Width", 57},
                          {"Height", 20},
                          {"ItemHeight", 12},
                          {"TabOrder", 4}}),
         label("Label10", "", 27, 140, 48, "使用Data", clCaptionText),
         Item<TButton>("RCDataDeleteButton", "",
                       {{"Left", 81},
                        {"Top", 106},
                        {"Width", 57},
                        {"Height", 19},
                        {"Caption", "削除"},
                        {"TabOrder", 5},
                        {"OnClick", Handler("RCDataDeleteButtonClick")}}),
         Item<TButton>("RCDataAddButton", "",
                       {{"Left", 81},
                        {"Top", 77},
                        {"Width", 57},
                        {"Height", 25},
                        {"Caption", "追加"},
                        {"TabOrder", 6},
                        {"OnClick", Handler("RCDataAddButtonClick")}}),
         label("Label2", "", 3, 89, 70, "TimeOutMode", clHighlightText),
         label("Label3", "", 3, 49, 68, "RunningMode", clHighlightText),
         Item<TComboBox>("TimeOutModeComboBox", "",
                         {{"Left", 3},
                          {"Top", 105},
                          {"Width", 73},
                          {"Height", 20},
                          {"ItemHeight", 12},
                          {"MaxLength", 1},
                          {"TabOrder", 7},
                          {"Items", StringList{"0", "1"}}}),
         Item<TComboBox>("RunningModeComboBox", "",
                         {{"Left", 3},
                          {"Top", 65},
                          {"Width", 73},
                          {"Height", 20},
                          {"ItemHeight", 12},
                          {"MaxLength", 1},
                          {"TabOrder", 8},
                          {"Items", StringList{"0", "1"}}}),
         Item<TZROpenDialog>("OpenDialog", "",
                             {{"DefaultExt", "ini"}, {"Filter", "*.ini|*.ini|*.*|*.*"}})}};
}

// The text of a box's selected entry (never what was typed into its edit field) read as a
// hexadecimal number; no selection gives the empty text, which does not convert.
int SelectedValue(TComboBox& box) { return StrToInt("0x" + box.Items()->Strings(box.ItemIndex())); }

// An empty name becomes null, so the reader and writer are called with no file name. The pointer
// is valid only while name lives; each caller uses it within its own call.
const char* FileNameOrDefault(const AnsiString& name) {
    return name.empty() ? nullptr : name.c_str();
}

}  // namespace

TVantrelix::TVantrelix(TComponent* AOwner) : TForm(AOwner) {
    vcl::LoadFormResource(*this, Resource(), Binding());
}

// Built once on the first call and shared by every instance.
const vcl::FormBinding<TVantrelix>& TVantrelix::Binding() {
    static const auto binding = [] {
        vcl::FormBinding<TVantrelix> b;
        b.Field("ComPortComboBox", &TVantrelix::ComPortComboBox)
            .Field("Label9", &TVantrelix::Label9)
            .Field("RCDataList", &TVantrelix::RCDataList)
            .Field("Label1", &TVantrelix::Label1)
            .Field("Panel2", &TVantrelix::Panel2)
            .Field("Label4", &TVantrelix::Label4)
            .Field("Button8", &TVantrelix::Button8)
            .Field("Button9", &TVantrelix::Button9)
            .Field("Panel1", &TVantrelix::Panel1)
            .Field("Label13", &TVantrelix::Label13)
            .Field("Button12", &TVantrelix::Button12)
            .Field("Button14", &TVantrelix::Button14)
            .Field("UseRCComboBox", &TVantrelix::UseRCComboBox)
            .Field("Label10", &TVantrelix::Label10)
            .Field("RCDataDeleteButton", &TVantrelix::RCDataDeleteButton)
            .Field("RCDataAddButton", &TVantrelix::RCDataAddButton)
            .Field("Label2", &TVantrelix::Label2)
            .Field("Label3", &TVantrelix::Label3)
            .Field("TimeOutModeComboBox", &TVantrelix::TimeOutModeComboBox)
            .Field("RunningModeComboBox", &TVantrelix::RunningModeComboBox)
            .Field("OpenDialog", &TVantrelix::OpenDialog)
            .Handler("FormCreate", &TVantrelix::FormCreate)
            .Handler("FormActivate", &TVantrelix::FormActivate)
            .Handler("RCDataListClick", &TVantrelix::RCDataListClick)
            .Handler("ReLoadIniData", &TVantrelix::ReLoadIniData)
            .Handler("Button14Click", &TVantrelix::Button14Click)
            .Handler("Button8Click", &TVantrelix::Button8Click)
            .Handler("Button12Click", &TVantrelix::Button12Click)
            .Handler("RCDataAddButtonClick", &TVantrelix::RCDataAddButtonClick)
            .Handler("RCDataDeleteButtonClick", &TVantrelix::RCDataDeleteButtonClick);
        return b;
    }();
    return binding;
}

// The struct is zeroed, so a failed call leaves dwPlatformId 0 and gives 5. The monitor converts
// the running mode only when PlatformLevel is 10 or more.
void TVantrelix::FormCreate(TObject*) {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    PlatformLevel = version.dwPlatformId == VER_PLATFORM_WIN32_NT ? 15 : 5;
    // Only the NT platform reads in the other running mode; the label stays.
    if (PlatformLevel < 10) RunningModeComboBox->Hide();

    // The editors do not exist yet: nothing to clear.
    IniData.ReadIniFile(nullptr);
    // The use-data selection is set after the lists are rebuilt, since UpdateRCDataList clears
    // that box.
    SelectIniSettings();
    UpdateRCDataList();
    UseRCComboBox->SetItemIndex(IniData.UseRC);
}

// Out-of-range values are replaced in IniData itself, not only in the boxes: port position 2
// (shown as "3"), and mode 0 for both modes. The hidden running-mode box still gets a selection,
// so saving can read it.
void TVantrelix::SelectIniSettings() {
    if (IniData.Port < 0 || IniData.Port > 9) IniData.Port = 2;
    ComPortComboBox->SetItemIndex(IniData.Port);
    if (IniData.TOmode < 0 || IniData.TOmode > 1) IniData.TOmode = 0;
    TimeOutModeComboBox->SetItemIndex(IniData.TOmode);
    if (IniData.RPmode < 0 || IniData.RPmode > 1) IniData.RPmode = 0;
    RunningModeComboBox->SetItemIndex(IniData.RPmode);
}

// Each activation of the main window sets the monitor's AutoScan back to Maker.
void TVantrelix::FormActivate(TObject*) {
    if (ComMonitor) ComMonitor->AutoScan->SetItemIndex(0);
}

// Resetting Tag to -2 makes the next SelectRCData bind again, even to the same position. Entries
// are one hex digit each: LastRCData 11 gives "0" to "B", 12 entries.
void TVantrelix::UpdateRCDataList() {
    RCDataList->Items()->Clear();
    RCDataList->SetTag(-2);
    // Its edit text and selection go with its entries.
    UseRCComboBox->Items()->Clear();
    const int last = IniData.LastRCData;
    for (int i = 0; i <= last; ++i) {
        RCDataList->Items()->Add(IntToHex(i, 1));
        UseRCComboBox->Items()->Add(IntToHex(i, 1));
    }
}

void TVantrelix::RCDataListClick(TObject*) { SelectRCData(RCDataList->ItemIndex()); }

// The check compares the current selection, not n, with Tag; RCDataListClick passes the selection,
// so both agree there. A negative n, as with no selection, or one past the list is ignored.
void TVantrelix::SelectRCData(int n) {
    // A click on the set already bound keeps the editors' unsaved contents.
    if (RCDataList->ItemIndex() == RCDataList->Tag()) return;
    if (n >= RCDataList->Items()->Count() || n < 0) return;
    RCDataList->SetItemIndex(n);
    RCDataList->SetTag(n);
    // Only the maker-code editor is bound here; its reload reaches the data-code editor through
    // the link chain and row selection.
    MakerCodeForm->SetDataSet(&IniData.RCData[n].MDif, &IniData.RCData[n].MakerMap);
    MakerCodeForm->LinkReLoad(nullptr);
}

// The file is read first; then the editors are cleared through the maker link, which also reaches
// the data-code editor. The list is rebuilt, leaving no set bound, before the selections are
// restored.
void TVantrelix::LoadIniData(AnsiString FileName) {
    // What the editors hold and was not saved is dropped with the old contents.
    IniData.ReadIniFile(FileNameOrDefault(FileName));
    MakerCodeForm->Link->Clear();
    UpdateRCDataList();
    UseRCComboBox->SetItemIndex(IniData.UseRC);
    SelectIniSettings();
}

// An empty name reads with no file name given.
void TVantrelix::ReLoadIniData(TObject*) { LoadIniData(""); }

void TVantrelix::Button14Click(TObject*) {
    OpenDialog->SetTitle("データの読み込み");
    if (!OpenDialog->Execute("0")) return;
    LoadIniData(OpenDialog->FileName());
}

// All four boxes are read as hex before anything is written. The catch takes any Exception, so one
// box with no selection aborts the save with a message. For example, position 2 shows "3": port is
// 3 and portPosition is 2. The file gets 3, and the document keeps 2 after the write.
void TVantrelix::SaveIniData(AnsiString FileName) {
    int port = 0, portPosition = 0;
    try {
        port = SelectedValue(*ComPortComboBox);
        // The document keeps the port as its list position, so that a later read that finds
        // no usable port still shows the one chosen here; the file gets the COM number.
        portPosition = ComPortComboBox->ItemIndex();
        IniData.Port = portPosition;
        IniData.RPmode = SelectedValue(*RunningModeComboBox);
        IniData.TOmode = SelectedValue(*TimeOutModeComboBox);
        IniData.UseRC = SelectedValue(*UseRCComboBox);
    } catch (const Exception&) {
        ShowMessage("Comport,動作Mode,使用Dataを選択してください");
        return;
    }
    IniData.Port = port;
    int written = IniData.WriteIniFile(FileNameOrDefault(FileName));
    IniData.Port = portPosition;
    // A zero result from WriteIniFile is taken as failure.
    if (!written) ShowMessage("書き込みに失敗しました");
}

// Commits both editors through the maker link first, so the file gets what they show.
void TVantrelix::Button8Click(TObject*) {
    MakerCodeForm->Link->SaveData();
    SaveIniData("");
}

void TVantrelix::Button12Click(TObject*) {
    // The editors are committed whether or not a file is then chosen.
    MakerCodeForm->Link->SaveData();
    OpenDialog->SetTitle("名前を付けてデータを保存");
    if (!OpenDialog->Execute("0")) return;
    SaveIniData(OpenDialog->FileName());
}

// At most 16 sets, "0" to "F". Each new entry's text is the count before adding: with 3 entries
// the new one is "3". LastRCData stays equal to the count less one.
void TVantrelix::RCDataAddButtonClick(TObject*) {
    if (RCDataList->Items()->Count() > 15) return;
    ++IniData.LastRCData;
    RCDataList->Items()->Add(IntToHex(RCDataList->Items()->Count(), 1));
    UseRCComboBox->Items()->Add(IntToHex(UseRCComboBox->Items()->Count(), 1));
}

// Refused when only set 0 remains or no set is selected, and when the confirmation is not answered
// yes.
void TVantrelix::RCDataDeleteButtonClick(TObject*) {
    if (IniData.LastRCData == 0) return;
    if (RCDataList->ItemIndex() < 0) return;
    if (MessageBoxA(nullptr, "削除してもよろしいでしょうか", nullptr, MB_YESNO | MB_TASKMODAL) !=
        IDYES)
        return;
    // Both positions are read before UpdateRCDataList clears the boxes.
    const int s = RCDataList->ItemIndex();
    const int u = UseRCComboBox->ItemIndex();
    --IniData.LastRCData;
    // The later sets move down one slot; the last slot is left empty.
    const int last = RCDataList->Items()->Count() - 1;
    // For example, with 4 sets and s = 1, slots 2 and 3 move to 1 and 2, slot 3 is emptied, and
    // LastRCData becomes 2. MakerMap is moved, not copied.
    for (int i = s; i < last; ++i) {
        IniData.RCData[i].MDif = IniData.RCData[i + 1].MDif;
        IniData.RCData[i].MakerMap = std::move(IniData.RCData[i + 1].MakerMap);
    }
    IniData.RCData[last].MDif = 0;
    IniData.RCData[last].MakerMap.clear();
    // The editors may hold a slot whose contents just moved, so they are cleared. The rebuilt list
    // has no set bound until one is selected again.
    MakerCodeForm->Link->Clear();
    UpdateRCDataList();
    // The set in use stays selected, now one entry further up when it lay after the deleted
    // one; when the deleted set was in use, the first set takes its place.
    if (u == s)
        UseRCComboBox->SetItemIndex(0);
    else if (u > s)
        UseRCComboBox->SetItemIndex(u - 1);
    else
        UseRCComboBox->SetItemIndex(u);
}
