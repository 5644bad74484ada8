// The desktop of the tray functions in Qt: QSystemTrayIcon for icons, QMenu for popups.
#pragma once

#include <QSystemTrayIcon>

#include <map>
#include <utility>
#include <vector>

#include "platform/win32/shell.h"

class QMenu;

namespace win32 {

class QtShellHost : public ShellHost {
public:
    // The program's one host; it lives until the process ends.
    static QtShellHost& Instance();

    // On the main thread. Makes the application on first need; false when no display can be
    // opened or the desktop has no notification area.
    bool AddTrayIcon(const TrayIcon& icon, std::string& why) override;
    void RemoveTrayIcon(HWND window, UINT id) override;
    std::optional<UINT> TrackPopup(const std::vector<MenuItem>& items, int x, int y) override;
    std::optional<POINT> CursorPos() override;

private:
    QtShellHost() = default;
    void RemoveAll();

    std::map<std::pair<HWND, UINT>, QSystemTrayIcon*> icons_;  // Qt thread only
    bool shutdownHooked_ = false;
};

// The mouse message a click on a tray icon stands for; 0 for none.
UINT TrayMouseMessage(QSystemTrayIcon::ActivationReason reason);

// Fills a Qt menu with the items; each command's action holds its id as data.
void FillQtMenu(QMenu& menu, const std::vector<MenuItem>& items);

}  // namespace win32
