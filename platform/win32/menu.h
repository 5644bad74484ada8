// Menus: the program's menu resources, the menus loaded from them, and popup menus.
//
// The program registers its menu resources at start, as its resource script would have
// described them; LoadMenuA then makes a new menu from one, by name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/window.h"

inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

namespace win32 {

// One item of a menu: a command with its id, or a popup holding further items. Texts are
// shown as they stand; "&" marks the mnemonic that follows it.
struct MenuItem {
    std::string text;
    UINT id = 0;
    bool popup = false;
    std::vector<MenuItem> items;

    bool operator==(const MenuItem&) const = default;
};

MenuItem MenuCommand(std::string text, UINT id);
MenuItem MenuPopup(std::string text, std::vector<MenuItem> items);

// A menu resource of the program's module, found again by name without regard to ASCII case.
// Registering a name again replaces the resource for later loads.
void RegisterMenuResource(const std::string& name, std::vector<MenuItem> items);

// The items of a live menu, for the view that shows it; nullopt for a menu that does not exist.
std::optional<std::vector<MenuItem>> DescribeMenu(HMENU menu);

}  // namespace win32

// A new menu made from the named resource of the program's module; null when there is none.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
// The menu the window was created with (the handle as given, even once destroyed).
HMENU GetMenu(HWND window);
// The popup at the position, or null when the item there is a command or there is none.
HMENU GetSubMenu(HMENU menu, int position);
BOOL IsMenu(HMENU menu);
// Destroys the menu and its popups.
BOOL DestroyMenu(HMENU menu);
// Shows the menu as a popup at (x, y) on the desktop and returns when it closes. The chosen
// item is posted to the owner as WM_COMMAND with its id; with TPM_RETURNCMD the id is returned
// instead (0 when nothing was chosen). FALSE where there is no desktop to show it on.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);
