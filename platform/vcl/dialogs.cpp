/*
 * Routes every dialog through one process-wide service; when none is installed, a fallback prints
 * messages to standard error and cancels open dialogs. TOpenDialog::Execute packs its properties
 * into a request and lets the service fill in the chosen name and filter index. Only on success
 * does it write those back, adding the default extension.
 */
#include "platform/vcl/dialogs.h"

#include <cstdio>

#include "platform/vcl/forms.h"
#include "platform/vcl/streaming.h"

namespace vcl {
namespace {

class StderrDialogs : public DialogService {
public:
    void ShowMessage(const AnsiString& text, const AnsiString& caption) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    void ShowException(const AnsiString& text, const AnsiString& caption) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    bool ExecuteOpenDialog(OpenDialogRequest&) override { return false; }
};

// A static fallback means InstalledDialogService never returns null.
StderrDialogs gFallback;
DialogService* gService = nullptr;

}  // namespace

void InstallDialogService(DialogService* service) { gService = service; }

DialogService* InstalledDialogService() { return gService ? gService : &gFallback; }

}  // namespace vcl

void ShowMessage(const AnsiString& Msg) {
    // With no Application object, the caption is empty.
    vcl::InstalledDialogService()->ShowMessage(Msg, Application ? Application->Title() : "");
}

const vcl::ClassInfo& TCommonDialog::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TCommonDialog", &TComponent::StaticClass(), nullptr);
        c.Prop("Title", &TCommonDialog::SetTitle);
        return c;
    }();
    return info;
}

const vcl::ClassInfo& TOpenDialog::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TOpenDialog", &TCommonDialog::StaticClass(),
                         &vcl::CreateComponentOf<TOpenDialog>);
        c.Prop("Filter", &TOpenDialog::SetFilter)
            .Prop("FilterIndex", &TOpenDialog::SetFilterIndex)
            .Prop("DefaultExt", &TOpenDialog::SetDefaultExt)
            .Prop("InitialDir", &TOpenDialog::SetInitialDir)
            .Prop("FileName", &TOpenDialog::SetFileName);
        return c;
    }();
    return info;
}

// On cancel, FileName and FilterIndex stay as they were. Only the part after the last '/' is
// searched for a dot, so dots in directory names do not count. With DefaultExt "txt", "dir/report"
// becomes "dir/report.txt", while "dir/report.csv" is kept as it is.
bool TOpenDialog::Execute() {
    vcl::OpenDialogRequest request{Title(), filter_, filterIndex_, initialDir_, fileName_,
                                   defaultExt_};
    if (!vcl::InstalledDialogService()->ExecuteOpenDialog(request)) return false;
    AnsiString name = request.fileName;
    auto slash = name.rfind('/');
    AnsiString base = slash == AnsiString::npos ? name : name.substr(slash + 1);
    if (!defaultExt_.empty() && !base.empty() && base.find('.') == AnsiString::npos)
        name += "." + defaultExt_;
    fileName_ = name;
    filterIndex_ = request.filterIndex;
    return true;
}
