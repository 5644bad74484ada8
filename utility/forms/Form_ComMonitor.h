// The serial monitor window: ends a running receiver (which would hold the port), opens the
// port chosen in the main window, lists every frame received as a line of hexadecimal text,
// builds a maker or data code from the captured lines by a two-thirds vote on each digit, and
// hands it with a label to the maker-code or data-code editor. Its AutoScan selection names the
// table a code goes to; the main window and the editors set it when they are activated.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/streaming.h"
#include "utility/forms/ComPortReader.h"

class TComMonitor : public TForm {
public:
    explicit TComMonitor(TComponent* AOwner);
    // Closes the port reader first, so that no line arrives for a window that is going.
    ~TComMonitor() override;

    TRadioGroup* AutoScan = nullptr;
    TButton* Button21 = nullptr;
    TButton* Button15 = nullptr;
    TButton* Button22 = nullptr;
    TListBox* ComList = nullptr;
    TEdit* ComEdit = nullptr;
    TButton* Button10 = nullptr;
    TLabel* Label10 = nullptr;
    TButton* Button2 = nullptr;
    TEdit* LabelEditor = nullptr;

    TComPortReader PortReader;
    // The Code of the maker row last selected in the maker-code editor; its length is where a
    // data code begins.
    AnsiString MakerCode;

    // 0 when the port was opened or was open already, -1 when refused or failed.
    int StartMonitor();
    void MakeCode();
    // Ends the first running receiver program found, if any.
    void TerminateReceiver();

    void Button21Click(TObject* Sender);
    void Button22Click(TObject* Sender);
    void Button15Click(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button10Click(TObject* Sender);

private:
    static const vcl::FormBinding<TComMonitor>& Binding();
};

extern TComMonitor* ComMonitor;
