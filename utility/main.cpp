// The utility's entry: creates the four forms, the main window first, and runs the message
// loop until one of them ends the utility.
#include <cstdio>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt/qt_view.h"
#include "platform/win32/qt/qt_application.h"
#include "utility/forms/UtilityForms.h"

namespace {

// False when there is no display to show the windows on.
bool RunForms(int& argc, char** argv) {
    // Qt, its dialogs and message boxes; the forms are freed while Qt still runs.
    vcl::qt::ViewSession view(argc, argv);
    if (!view.Ok()) return false;
    try {
        Application->Initialize();
        CreateUtilityForms();
        Application->Run();
    } catch (const Exception& E) {
        Application->ShowException(E);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!RunForms(argc, argv)) {
        std::fprintf(stderr, "Zolmi: no display to show its windows on.\n");
        return 1;
    }
    win32::ShutdownQtApplication();
    return 0;
}
