// A small tray program of the receiver's shape, made only of the stand-ins: a hidden window
// with the menu TASKBAR_MENU1 ("ファイル(&F)" holding "終了(&X)", command 1025), a tray icon whose
// right click opens that popup, and the exit command that takes the icon down and ends the
// loop. The headless tests run it on the scripted desktop, the whole-program tests on a real
// one.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/window.h"

namespace traytest {

inline constexpr UINT kExitCommand = 1025;

// Registers the menu resource and the class and creates the hidden window; null on failure.
HWND CreateTrayWindow();
// Puts the icon up (NIM_ADD).
BOOL AddTrayIcon(HWND window);
// Takes and dispatches messages until WM_QUIT and gives its code.
int RunMessageLoop();
// Hears a line for each message the window has handled: "callback <lParam>" for the icon's
// callback, "command <id>" for a command.
void OnHandled(std::function<void(const std::string&)> observer);

}  // namespace traytest
