// The Qt desktop of a program: its tray icons, popup menus and message boxes.
#pragma once

#include "platform/win32/qt/qt_application.h"
#include "platform/win32/qt/qt_messagebox.h"
#include "platform/win32/qt/qt_shell.h"

namespace win32 {

// Installs the Qt shell host and message-box presenter. Opens nothing: the application is
// made when first needed (the first tray icon or box), so a program that ends before then
// never touches the display. End with ShutdownQtApplication on the main thread.
inline void InstallQtPlatform() {
    InstallShellHost(&QtShellHost::Instance());
    InstallMessageBoxPresenter(&QtMessageBoxPresenter::Instance());
}

}  // namespace win32
