// The one place that makes the QApplication, so that it can sit beside (or give way to) the
// message boxes' own.
#include <QApplication>
#include <cstdlib>

#include "platform/vcl/qt/qt_view.h"

namespace vcl::qt {

bool EnsureApplication(int& argc, char** argv) {
    if (QApplication::instance()) return true;
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // Without a platform named and without a display, Qt would abort instead of failing.
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
    new QApplication(argc, argv);
    return true;
}

}  // namespace vcl::qt
