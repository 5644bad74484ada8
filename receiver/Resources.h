// The receiver's resources: the menu of its hidden window.
#pragma once

#include "platform/win32/window.h"

// The item "終了(&X)" of the menu TASKBAR_MENU1.
inline constexpr UINT kExitCommand = 1025;

// Makes the resources known to the program's module; before the first LoadMenuA.
void RegisterReceiverResources();
