// The utility's entry: creates the four forms, the main window first, and runs the message
// loop until one of them ends the utility.
#include <cstdio>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt/qt_view.h"
#include "platform/win32/qt/qt_application.h"
#include "platform/win32/qt/qt_messagebox.h"
#include "utility/forms/Form_ComMonitor.h"
#include "utility/forms/Form_DataCode.h"
#include "utility/forms/Form_MakerCode.h"
#include "utility/forms/VantrelixMainForm.h"

namespace {

void RunForms(int& argc, char** argv) {
    // Takes the application made below; frees the forms while Qt still runs.
    vcl::qt::ViewSession view(argc, argv);
    try {
        Application->Initialize();
        Application->CreateForm(Vantrelix);
        Application->CreateForm(MakerCodeForm);
        Application->CreateForm(DataCodeForm);
        Application->CreateForm(ComMonitor);
        Application->Run();
    } catch (const Exception& E) {
        Application->ShowException(E);
    }
}

}  // namespace

int main(int argc, char** argv) {
    win32::InstallMessageBoxPresenter(&win32::QtMessageBoxPresenter::Instance());
    // Made here, where the display is checked first: Qt itself would end the program when it
    // cannot open one.
    if (!win32::EnsureQtApplication()) {
        std::fprintf(stderr, "Zolmi: no display to show its windows on.\n");
        return 1;
    }
    RunForms(argc, argv);
    win32::ShutdownQtApplication();
    return 0;
}
