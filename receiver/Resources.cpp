/*
 * Registers the menu TASKBAR_MENU1: one popup holding the exit command.
 */
#include "receiver/Resources.h"

#include "platform/win32/menu.h"

void RegisterReceiverResources() {
    win32::RegisterMenuResource(
        "TASKBAR_MENU1",
        {win32::MenuPopup("ファイル(&F)", {win32::MenuCommand("終了(&X)", kExitCommand)})});
}
