/*
 * Seeds InitialDir from a command line before showing the open dialog, and registers the class for
 * the form designer's palette.
 */
#include "utility/components/Tzropendialog.h"

#include "platform/vcl/palette.h"
#include "platform/vcl/streaming.h"
#include "platform/vcl/sysutils.h"

TZROpenDialog::TZROpenDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

const vcl::ClassInfo& TZROpenDialog::StaticClass() {
    static vcl::ClassInfo info("TZROpenDialog", &TOpenDialog::StaticClass(),
                               &vcl::CreateComponentOf<TZROpenDialog>);
    return info;
}

bool TZROpenDialog::Execute(AnsiString Path) {
    if (!Path.empty()) {
        const bool quoted = Path[0] == '"';
        const char delimiter = quoted ? '"' : ' ';
        const std::size_t begin = quoted ? 1 : 0;
        // Only the first delimiter counts; without one InitialDir stays as it was.
        std::size_t end = Path.find(delimiter, begin);
        if (end != AnsiString::npos) {
            AnsiString dir = ExtractFileDir(Path.substr(begin, end - begin));
            if (DirectoryExists(dir)) SetInitialDir(dir);
        }
    }
    return TOpenDialog::Execute();
}

namespace Tzropendialog {
void Register() { RegisterComponents("Dialogs", {&TZROpenDialog::StaticClass()}); }
}  // namespace Tzropendialog
