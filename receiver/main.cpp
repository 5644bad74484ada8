// The process of the receiver: the Qt desktop behind the tray icon and the boxes, the menu
// resource, the receiver itself, and an end that waits for no thread.
#include <cstdio>
#include <cstdlib>

#include "platform/win32/qt/qt_platform.h"
#include "receiver/ReceiverMain.h"
#include "receiver/Resources.h"

int main() {
    // Opens nothing yet: a usewindow of 0 ends the program without touching the display.
    win32::InstallQtPlatform();
    RegisterReceiverResources();
    int code = ReceiverMain();
    win32::ShutdownQtApplication();
    // The reader thread may be left behind in a message box or a wait for a started program;
    // it holds nothing that must be given back, so the process ends here without running
    // destructors that it might still need.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
