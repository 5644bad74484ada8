// In an object of its own: a program whose class library ends its own loop with a
// PostQuitMessage of its own still links, and gets that one.
#include "platform/win32/message_queue.h"

void PostQuitMessage(int exitCode) { win32::CurrentQueue()->PostQuit(exitCode); }
