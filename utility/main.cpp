// The utility's entry: creates the four forms, the main window first, and runs the message
// loop until one of them ends the utility.
#include <cstdio>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt/qt_view.h"
#include "utility/forms/Form_ComMonitor.h"
#include "utility/forms/Form_DataCode.h"
#include "utility/forms/Form_MakerCode.h"
#include "utility/forms/VantrelixMainForm.h"

int main(int argc, char** argv) {
    vcl::qt::ViewSession view(argc, argv);
    if (!view.Ok()) {
        std::fprintf(stderr, "Zolmi: no display to show its windows on.\n");
        return 1;
    }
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
    return 0;
}
