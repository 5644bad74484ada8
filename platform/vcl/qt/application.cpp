// The QApplication is the platform's one (platform/win32/qt), shared with the message boxes;
// it is made only once a display is known to open.
#include "platform/vcl/qt/qt_view.h"
#include "platform/win32/qt/qt_application.h"

namespace vcl::qt {

bool EnsureApplication(int& /*argc*/, char** /*argv*/) { return win32::EnsureQtApplication(); }

}  // namespace vcl::qt
