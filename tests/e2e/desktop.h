// A desktop for whole-program tests: an X server of its own (Xvfb, on a display number the
// server picks), a tray host (trayer), a window manager (openbox) when a test asks for one, the
// programs under test, and what a user does to them (xdotool). Every wait is a bounded poll for a
// condition; everything started is stopped by the destructors.
//
//   auto desktop = e2e::Desktop::Start();          // nullptr when Xvfb cannot run
//   desktop->StartTrayHost();
//   auto program = desktop->Launch({path});
//   auto icon = desktop->WaitForTrayIcon(program->pid());
//   desktop->Click(icon->CenterX(), icon->CenterY(), e2e::kRightButton);
//   auto popup = desktop->WaitForPopupMenu(program->pid());
//   desktop->ChoosePopupItem(*popup, 0, 1);
//   EXPECT_EQ(program->WaitForExit(), 0);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace e2e {

using Limit = std::chrono::milliseconds;
// Generous: a passing run never comes near it.
inline constexpr Limit kLimit{20000};

// Until a condition that nothing announces holds: polled, false at the limit.
bool Eventually(const std::function<bool()>& condition, Limit limit = kLimit);

inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 3;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int CenterX() const { return x + width / 2; }
    int CenterY() const { return y + height / 2; }
};

struct Window {
    std::uint32_t id = 0;
    Rect rect;
    // The window with what a window manager draws around it (the window itself without one).
    Rect frame;
};

// A started program; its standard output and error go to files.
class Process {
public:
    // Environment entries "NAME=value" replace or add to the test's own; "NAME" alone removes.
    static std::unique_ptr<Process> Start(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& environment,
                                          const std::string& folder);
    ~Process();  // stops it if it still runs

    pid_t pid() const { return pid_; }
    bool Running();
    // The exit code; 128 + n when a signal n ended it; nullopt when it still runs at the limit.
    std::optional<int> WaitForExit(Limit limit = kLimit);
    bool WaitForOutput(const std::string& text, Limit limit = kLimit);
    // Until the standard output so far meets the condition.
    bool WaitForOutput(const std::function<bool(const std::string&)>& condition,
                       Limit limit = kLimit);
    std::string Output() const;
    std::string Errors() const;
    // SIGTERM, then SIGKILL if it has not ended within a bounded wait.
    void Stop();

private:
    friend class Desktop;
    Process() = default;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string out_;
    std::string err_;
};

class Desktop {
public:
    static std::unique_ptr<Desktop> Start(std::string* error = nullptr);
    ~Desktop();

    const std::string& Display() const { return display_; }
    // What a program on this desktop gets in its environment (besides the test's own).
    std::vector<std::string> Environment() const;

    // Starts trayer and waits until it owns the tray.
    bool StartTrayHost(Limit limit = kLimit);
    void StopTrayHost();
    // Starts openbox with its default settings and waits until it manages the screen.
    bool StartWindowManager(Limit limit = kLimit);

    std::unique_ptr<Process> Launch(const std::vector<std::string>& argv,
                                    const std::vector<std::string>& environment = {});

    // The icon of the program's process in the tray, if it is up now.
    std::optional<Rect> FindTrayIcon(pid_t pid);
    std::optional<Rect> WaitForTrayIcon(pid_t pid, Limit limit = kLimit);
    bool WaitForNoTrayIcon(pid_t pid, Limit limit = kLimit);
    // An open popup menu of the process (a top-level window that bypasses the window manager).
    std::optional<Rect> FindPopupMenu(pid_t pid);
    std::optional<Rect> WaitForPopupMenu(pid_t pid, Limit limit = kLimit);
    // A top-level window of the process with this title (a message box, for one), once shown
    // and, under a window manager, framed.
    std::optional<Window> WaitForWindow(pid_t pid, const std::string& title, Limit limit = kLimit);
    // The window and its frame as they are now.
    std::optional<Window> Refresh(const Window& window);

    // Moves the pointer there and clicks the button count times in quick succession.
    bool Click(int x, int y, int button, int count = 1);
    // Clicks the middle of item index of a popup of count items of equal height.
    bool ChoosePopupItem(const Rect& popup, int index, int count);
    // Asks the window to close, as a window manager's close box does (WM_DELETE_WINDOW).
    bool Close(std::uint32_t window);
    // Presses a key (an X key name: "x", "Return", "Escape"), into the window when given, else
    // wherever the keyboard goes now (an open popup takes it).
    bool Key(const std::string& key, std::optional<std::uint32_t> window = std::nullopt);
    // Types the text as keys, into the window when given (the focus within it stays where it is).
    bool Type(const std::string& text, std::optional<std::uint32_t> window = std::nullopt);

private:
    Desktop() = default;
    struct Connection;
    bool RunTool(const std::vector<std::string>& argv);

    qvtest::TempDir folder_;
    std::unique_ptr<Process> server_;
    std::unique_ptr<Process> trayHost_;
    std::unique_ptr<Process> windowManager_;
    std::string display_;
    std::unique_ptr<Connection> x_;
};

}  // namespace e2e
