// The open dialog that starts in the directory of the program named at the head of a command
// line, when that directory exists.
#pragma once

#include "platform/vcl/dialogs.h"

class TZROpenDialog : public TOpenDialog {
public:
    explicit TZROpenDialog(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    using TOpenDialog::Execute;
    // Points InitialDir at the directory of the program that heads Path ("..." quoted, or up to
    // the first blank) when it exists, then shows the dialog. True on a confirmed choice.
    bool Execute(AnsiString Path);
};

namespace Tzropendialog {
// Puts TZROpenDialog on the palette page "Dialogs"; the form designer's call.
void Register();
}  // namespace Tzropendialog
