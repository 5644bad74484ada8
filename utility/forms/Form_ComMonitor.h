// The serial monitor window: captures frames from the infrared receiver and hands codes to the
// editors. Its AutoScan selection names the table a code goes to; the main window and the
// editors set it when they are activated.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/streaming.h"

class TComMonitor : public TForm {
public:
    explicit TComMonitor(TComponent* AOwner);

    TRadioGroup* AutoScan = nullptr;

    // The Code of the maker row last selected in the maker-code editor; its length is where a
    // data code begins.
    AnsiString MakerCode;

    void FormClose(TObject* Sender, TCloseAction& Action);

private:
    static const vcl::FormBinding<TComMonitor>& Binding();
};

extern TComMonitor* ComMonitor;
