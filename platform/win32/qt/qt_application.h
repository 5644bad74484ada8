// The one QApplication of a program, made on first need, and the tie between Qt's event loop
// and the message loop of the thread it runs on.
#pragma once

#include <functional>

namespace win32 {

// Makes sure one QApplication exists and says whether it does. On first need, on the
// program's main thread, it checks first that the display Qt is set to use can be opened (Qt
// ends the program when it cannot) and gives false when it cannot, without creating anything.
// An application made here shows Qt's standard buttons and dialogs in Japanese.
// From then on GetMessageA and the modal loops of that thread keep Qt's events flowing. An
// application made elsewhere is used as it is. False after ShutdownQtApplication.
bool EnsureQtApplication();

// Whether the display Qt is set to use (QT_QPA_PLATFORM, else the X display of DISPLAY) can
// be opened; creates nothing.
bool QtDisplayAvailable();

// On the Qt thread, at the end of the program: takes down the tray icons and message boxes
// of this layer and deletes the application if this layer made it. Threads that wait for an
// answer from a box stay waiting: the program is ending and leaves them behind.
void ShutdownQtApplication();

// True on the thread that runs the application.
bool OnQtThread();
// True on the program's first thread, the one a QApplication may be made on.
bool OnMainThread();

enum class QtQueueResult { Queued, NoApplication, Ended };
// Any thread: runs the task on the Qt thread as soon as it handles events.
QtQueueResult RunOnQtThread(std::function<void()> task);

// Run on the Qt thread by ShutdownQtApplication, before the application goes, newest first.
void AtQtShutdown(std::function<void()> hook);

}  // namespace win32
