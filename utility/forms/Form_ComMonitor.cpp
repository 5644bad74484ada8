#include "utility/forms/Form_ComMonitor.h"

#include <algorithm>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/process.h"
#include "platform/win32/toolhelp.h"
#include "platform/win32/window.h"
#include "utility/forms/FormItems.h"
#include "utility/forms/Form_DataCode.h"
#include "utility/forms/Form_MakerCode.h"
#include "utility/forms/VantrelixMainForm.h"

TComMonitor* ComMonitor = nullptr;

namespace {

constexpr const char* kSelectSettingsMessage = "Port,Mode,使用Data を選択してください";
constexpr const char* kSelectMakerMessage = "MakerCodeフォームから登録先Makerを選択してください";
constexpr const char* kTooFewLinesMessage = "最低でも3個のデータを入力してください";
constexpr const char* kSelectDataSetMessage = "登録Dataから登録先Dataを選択してください";
constexpr const char* kReceiverEndedMessage = "Quenvarを終了します";

// The receiver's program file, compared at the end of a process's name.
constexpr const char* kReceiverName = "Quenvar.exe";
constexpr std::size_t kReceiverNameLength = 11;

// Positions of a code that the vote covers: a maker code at most 14 digits from the start, a
// data code from the end of the maker code to the 16th digit.
constexpr int kMakerLimit = 14;
constexpr int kDataLimit = 16;
constexpr int kMinimumLines = 3;

vcl::FormResource Resource() {
    using vcl::Handler;
    using vcl::Item;
    TFont fixedPitch("ＭＳ ゴシック", -12, SHIFTJIS_CHARSET);
    fixedPitch.Pitch = fpFixed;
    return {
        "ComMonitor",
        {{"Caption", "ComMonitor"},
         {"Left", 242},
         {"Top", 18},
         {"Width", 353},
         {"Height", 233},
         {"Color", clBtnFace},
         {"Font", TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET)},
         {"OldCreateOrder", false},
         {"Visible", true},
         {"OnClose", Handler("FormClose")}},
        {Item<TRadioGroup>("AutoScan", "",
                           {{"Left", 4},
                            {"Top", 38},
                            {"Width", 73},
                            {"Height", 51},
                            {"Hint", "自動認識するCodeの種類を選択します"},
                            {"Caption", "自動認識"},
                            {"ItemIndex", 0},
                            {"Items", vcl::StringList{"Maker", "Data"}},
                            {"ShowHint", true},
                            {"TabOrder", 0}}),
         vcl::ButtonItem("Button21", "", 4, 5, 33, 25, "Open", 1, "Button21Click"),
         vcl::ButtonItem("Button15", "", 4, 128, 73, 25, "Listクリア", 2, "Button15Click"),
         vcl::ButtonItem("Button22", "", 44, 5, 33, 25, "Close", 3, "Button22Click"),
         Item<TListBox>("ComList", "",
                        {{"Left", 84},
                         {"Top", 5},
                         {"Width", 253},
                         {"Height", 148},
                         {"Font", fixedPitch},
                         {"ItemHeight", 12},
                         {"TabOrder", 4}}),
         Item<TEdit>("ComEdit", "",
                     {{"Left", 84},
                      {"Top", 160},
                      {"Width", 253},
                      {"Height", 20},
                      {"Font", TFont("ＭＳ ゴシック", -12)},
                      {"ImeMode", imDisable},
                      {"MaxLength", 16},
                      {"TabOrder", 5}}),
         vcl::WithHint(
             vcl::ButtonItem("Button10", "", 4, 160, 73, 20, "Dataへ追加", 6, "Button10Click"),
             "選択しているCodeListに上記のCodeを追加します"),
         Item<TLabel>("Label10", "",
                      {{"Left", 4},
                       {"Top", 184},
                       {"Width", 27},
                       {"Height", 12},
                       {"Caption", "Label"},
                       {"Color", clCaptionText},
                       {"ParentColor", false}}),
         vcl::WithHint(vcl::ButtonItem("Button2", "", 4, 96, 73, 25, "Code作成", 7, "Button2Click"),
                       "ListからCodeを作成します"),
         Item<TEdit>(
             "LabelEditor", "",
             {{"Left", 38}, {"Top", 184}, {"Width", 299}, {"Height", 20}, {"TabOrder", 8}})}};
}

// The text of the entry chosen in a box of the main window; "" when none is chosen.
const AnsiString& SelectedText(TComboBox& box) { return box.Items()->Strings(box.ItemIndex()); }

bool IsReceiverName(const char* exeFile) {
    const AnsiString name = exeFile;
    if (name.size() < kReceiverNameLength) return false;
    return SameText(name.substr(name.size() - kReceiverNameLength), kReceiverName);
}

// 0 to 15 for a hexadecimal digit, -1 for any other character.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

TComMonitor::TComMonitor(TComponent* AOwner) : TForm(AOwner) {
    vcl::LoadFormResource(*this, Resource(), Binding());
    PortReader.InitPlatformLevel();
    PortReader.ComList = ComList;
    MakerCode = "";
}

TComMonitor::~TComMonitor() { PortReader.Close(); }

const vcl::FormBinding<TComMonitor>& TComMonitor::Binding() {
    static const auto binding = [] {
        vcl::FormBinding<TComMonitor> b;
        b.Field("AutoScan", &TComMonitor::AutoScan)
            .Field("Button21", &TComMonitor::Button21)
            .Field("Button15", &TComMonitor::Button15)
            .Field("Button22", &TComMonitor::Button22)
            .Field("ComList", &TComMonitor::ComList)
            .Field("ComEdit", &TComMonitor::ComEdit)
            .Field("Button10", &TComMonitor::Button10)
            .Field("Label10", &TComMonitor::Label10)
            .Field("Button2", &TComMonitor::Button2)
            .Field("LabelEditor", &TComMonitor::LabelEditor)
            .Handler("Button21Click", &TComMonitor::Button21Click)
            .Handler("Button22Click", &TComMonitor::Button22Click)
            .Handler("Button15Click", &TComMonitor::Button15Click)
            .Handler("FormClose", &TComMonitor::FormClose)
            .Handler("Button1Click", &TComMonitor::Button1Click)
            .Handler("Button2Click", &TComMonitor::Button2Click)
            .Handler("Button10Click", &TComMonitor::Button10Click);
        return b;
    }();
    return binding;
}

int TComMonitor::StartMonitor() {
    // Also when the port is open already, and also when the checks then fail.
    TerminateReceiver();
    int port = 0, mode = 0;
    try {
        port = StrToInt(SelectedText(*Vantrelix->ComPortComboBox));
        mode = StrToInt(SelectedText(*Vantrelix->TimeOutModeComboBox));
        if (Vantrelix->PlatformLevel >= 10) StrToInt(SelectedText(*Vantrelix->RunningModeComboBox));
        // The data set as the main window reads it, one hexadecimal digit, so that the sets A
        // to F pass as well. Neither it nor the running mode plays a part in the monitor.
        StrToInt("0x" + SelectedText(*Vantrelix->UseRCComboBox));
    } catch (const EConvertError&) {
        ShowMessage(kSelectSettingsMessage);
        return -1;
    }
    ComList->Items()->Clear();
    return PortReader.Open(port, mode);
}

void TComMonitor::TerminateReceiver() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    BOOL found = Process32First(snapshot, &entry);
    while (found && !IsReceiverName(entry.szExeFile)) found = Process32Next(snapshot, &entry);
    if (!found) {
        CloseHandle(snapshot);
        return;
    }
    // Only the first receiver found is ended. The message comes also when it could not be
    // ended: the port then stays held and the open that follows says so.
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    if (process) TerminateProcess(process, 0);
    ShowMessage(kReceiverEndedMessage);
    if (process) CloseHandle(process);
    CloseHandle(snapshot);
}

void TComMonitor::MakeCode() {
    int first = 0;
    int limit = kMakerLimit;
    const bool makerMode = AutoScan->ItemIndex() == 0;
    if (!makerMode) {
        if (!DataCodeForm->Enabled()) {
            ShowMessage(kSelectMakerMessage);
            return;
        }
        first = static_cast<int>(MakerCode.size());
        limit = kDataLimit;
    }
    const TStrings& lines = *ComList->Items();
    const int n = lines.Count();
    if (n < kMinimumLines) {
        ShowMessage(kTooFewLinesMessage);
        return;
    }

    // Votes per position and digit value; a line shorter than a position gives no vote there.
    int counts[kDataLimit][16] = {};
    int last = 0;
    for (int i = 0; i < n; ++i) {
        const AnsiString& line = lines[i];
        const int end = std::min(limit, static_cast<int>(line.size()));
        last = std::max(last, end);
        for (int p = first; p < end; ++p) {
            const int value = DigitValue(line[static_cast<std::size_t>(p)]);
            if (value >= 0) ++counts[p][value];
        }
    }

    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Two thirds of all the lines, rounded down.
    const int threshold = 2 * n / 3;
    AnsiString code;
    for (int p = first; p < last; ++p) {
        int digit = 0;
        while (digit < 16 && counts[p][digit] < threshold) ++digit;
        if (digit < 16) {
            code += kDigits[digit];
        } else if (makerMode) {
            break;
        } else {
            code += '.';
        }
    }
    if (code.size() % 2 != 0) code += '.';
    ComEdit->SetText(code);
}

void TComMonitor::Button21Click(TObject*) { StartMonitor(); }

void TComMonitor::Button22Click(TObject*) { PortReader.Close(); }

void TComMonitor::Button15Click(TObject*) { ComList->Items()->Clear(); }

void TComMonitor::FormClose(TObject*, TCloseAction&) {
    // Closing the monitor ends the utility; nothing is saved.
    PostQuitMessage(0);
}

void TComMonitor::Button1Click(TObject*) {
    ComList->Items()->Clear();
    if (!PortReader.PortHandle) StartMonitor();
}

void TComMonitor::Button2Click(TObject*) { MakeCode(); }

void TComMonitor::Button10Click(TObject*) {
    // Both texts go as they stand, whatever they hold; the editor takes it from there.
    if (AutoScan->ItemIndex() == 0) {
        if (!MakerCodeForm->Enabled()) {
            ShowMessage(kSelectDataSetMessage);
            return;
        }
        MakerCodeForm->AddCode(LabelEditor->Text(), ComEdit->Text());
        return;
    }
    if (!DataCodeForm->Enabled()) {
        ShowMessage(kSelectMakerMessage);
        return;
    }
    DataCodeForm->AddCode(LabelEditor->Text(), ComEdit->Text());
}
