// The receiver as a tray program: its entry, the hidden window with its menu and tray icon,
// the start of the serial line and the reader thread, and the way out through the menu.
#pragma once

#include "platform/win32/window.h"
#include "receiver/ReceiverThread.h"

// The program's entry; gives the process's exit code: 0, also after a failed start of the
// serial line (reported in a box, the program staying in the tray until ended from its menu);
// 1 when the tray window or icon cannot be had (reported on standard error). The resources
// must be registered and the desktop installed before.
int ReceiverMain();
// usewindow of the section init; 0 when absent, and when there is no settings path.
int ReadUseWindow();
// Nonzero once the hidden window and the tray icon are up, the process at idle priority. 0 at
// once for a UseWindow of 0; 0 after a failure, which it tells on standard error.
int CreateTrayWindow(int UseWindow);
// 0 when the port is set up and the reader thread runs; -1 after the start-up error message.
int StartReceiver(ReceiverState& State);
// The window procedure of the class "Quenvar".
LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
