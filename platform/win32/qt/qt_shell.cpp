/*
 * Puts the program's tray icons and popup menus up through Qt. AddTrayIcon makes the application
 * on first need and builds one QSystemTrayIcon for each window and id, and each icon's clicks go
 * to NotifyTrayIcon as mouse messages. TrackPopup builds a QMenu from the items and returns the
 * chosen command's id. The icons live in icons_ and are touched only on the Qt thread. A hook
 * registered once at Qt shutdown deletes them all and then lets a later application hook again.
 */
#include "platform/win32/qt/qt_shell.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QStyle>

#include <cstdlib>
#include <string>

#include "platform/win32/qt/qt_application.h"

namespace win32 {
namespace {

// A generic program's icon from the desktop's theme, else the style's own.
QIcon StandardApplicationIcon() {
    QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
    return icon;
}

// Why there is no application to show an icon with, on this thread.
std::string WhyNoApplication() {
    // The checks run in this order, so a caller on the wrong thread is told so before anything is
    // said about the display.
    if (!OnMainThread() && !OnQtThread()) return "tray icons go up on the program's main thread";
    if (!QtDisplayAvailable()) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return "no display can be opened (DISPLAY is not set)";
        return std::string("no display can be opened at ") + display;
    }
    return "the desktop of the program has been shut down";
}

}  // namespace

QtShellHost& QtShellHost::Instance() {
    static QtShellHost* host = new QtShellHost;  // outlives every thread
    return *host;
}

UINT TrayMouseMessage(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Context:
            return WM_RBUTTONDOWN;
        case QSystemTrayIcon::Trigger:
            return WM_LBUTTONDOWN;
        case QSystemTrayIcon::DoubleClick:
            return WM_LBUTTONDBLCLK;
        case QSystemTrayIcon::MiddleClick:
            return WM_MBUTTONDOWN;
        default:
            // Any other reason gives 0, and the activation handler then sends nothing.
            return 0;
    }
}

void FillQtMenu(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        QString text =
            QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size()));
        if (item.popup) {
            // A popup item gets no id of its own; its items go, recursively, into a nested menu.
            FillQtMenu(*menu.addMenu(text), item.items);
        } else {
            // The id rides as the action's data so that TrackPopup can read it back from whichever
            // action was chosen.
            menu.addAction(text)->setData(item.id);
        }
    }
}

bool QtShellHost::AddTrayIcon(const TrayIcon& icon, std::string& why) {
    // EnsureQtApplication makes the application when needed. A caller off the Qt thread still
    // fails even when the application exists.
    if (!EnsureQtApplication() || !OnQtThread()) {
        why = WhyNoApplication();
        return false;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        why = "the desktop has no notification area (no tray host runs on it)";
        return false;
    }
    // The flag keeps the hook from being registered twice. The hook clears it, so the first icon
    // after a shutdown and a new application hooks again.
    if (!shutdownHooked_) {
        shutdownHooked_ = true;
        AtQtShutdown([this] {
            RemoveAll();
            shutdownHooked_ = false;
        });
    }
    auto* tray = new QSystemTrayIcon;
    if (icon.applicationIcon) tray->setIcon(StandardApplicationIcon());
    if (!icon.tip.empty()) tray->setToolTip(QString::fromUtf8(icon.tip.c_str()));
    HWND window = icon.window;
    UINT id = icon.id;
    // The lambda captures the window and id by value. Its context object is tray, so the
    // connection goes when that icon is deleted.
    QObject::connect(tray, &QSystemTrayIcon::activated, tray,
                     [window, id](QSystemTrayIcon::ActivationReason reason) {
                         if (UINT mouse = TrayMouseMessage(reason))
                             NotifyTrayIcon(window, id, mouse);
                     });
    tray->show();
    // Adding again under the same window and id replaces the older icon. For a new key the map's
    // fresh entry is null, and deleting null does nothing.
    delete icons_[{window, id}];
    icons_[{window, id}] = tray;
    return true;
}

void QtShellHost::RemoveTrayIcon(HWND window, UINT id) {
    auto it = icons_.find({window, id});
    // An unknown key or a call off the Qt thread does nothing, and the icon stays up.
    if (it == icons_.end() || !OnQtThread()) return;
    it->second->hide();
    delete it->second;
    icons_.erase(it);
}

void QtShellHost::RemoveAll() {
    for (auto& [key, tray] : icons_) delete tray;
    icons_.clear();
}

std::optional<UINT> QtShellHost::TrackPopup(const std::vector<MenuItem>& items, int x, int y) {
    if (!OnQtThread()) return std::nullopt;
    QMenu menu;
    FillQtMenu(menu, items);
    QAction* chosen = menu.exec(QPoint(x, y));
    // A dismissed menu gives 0, not nullopt; nullopt means only that the caller was off the Qt
    // thread.
    return chosen ? chosen->data().toUInt() : 0u;
}

std::optional<POINT> QtShellHost::CursorPos() {
    if (!OnQtThread()) return std::nullopt;
    QPoint p = QCursor::pos();
    return POINT{p.x(), p.y()};
}

}  // namespace win32
