/*
 * Runs a private X desktop for end-to-end tests. Desktop::Start starts Xvfb, learns its display
 * number through a pipe and connects to it; the tray host and the window manager are started on
 * demand as child Process objects that share the desktop's environment. Each Process runs in its
 * own process group with its output in numbered files in the folder, and it is reaped once and
 * keeps its exit status. The nested Connection answers window-tree queries over xcb, the tray,
 * popup and window lookups are built on it, and Poll retries each lookup every 10 ms until its
 * limit. Input goes through xdotool, and a close goes out as a client message.
 */
#include "tests/e2e/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Polls the condition until it holds or the limit passes.
bool Poll(Limit limit, const std::function<bool()>& condition) {
    // The condition is checked before the deadline, so one that already holds returns true even
    // with a zero limit.
    auto deadline = Clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// This is the public form of Poll with the arguments the other way round.
bool Eventually(const std::function<bool()>& condition, Limit limit) {
    return Poll(limit, condition);
}

namespace {

// Starts from the test's own environment; entries in it without '=' are dropped.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const std::string& change : changes) {
        auto eq = change.find('=');
        // A bare name such as "WAYLAND_DISPLAY" removes that variable. A later change to the same
        // name overrides an earlier one, which lets Launch put the caller's entries after the
        // desktop's.
        if (eq == std::string::npos) {
            vars.erase(change);
        } else {
            vars[change.substr(0, eq)] = change.substr(eq + 1);
        }
    }
    // The entries come out sorted by name, since they come from the map.
    std::vector<std::string> out;
    for (auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

// Starts the program with its output in the two files; extraFd, when given, is passed on as
// descriptor 3.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& out, const std::string& err, int extraFd = -1) {
    // The pointers in argp and envp point into argv and env, which stay alive until posix_spawnp
    // has returned.
    std::vector<std::string> env = MergedEnvironment(environment);
    std::vector<char*> argp;
    for (const auto& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // dup2 clears close-on-exec on the new descriptor, so a pipe end opened with O_CLOEXEC still
    // reaches the child as descriptor 3.
    if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: signals meant for the test do not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // A group of 0 puts the child in a new group whose id is the child's pid.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0]. On failure the result is -1, with no process and no
    // files to clean up.
    int rc = posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::string ReadWhole(const std::string& path) {
    // A file that the program has not yet created reads as empty, so waits on output just keep
    // polling.
    return qvtest::FileExists(path) ? qvtest::ReadFile(path) : std::string();
}

int Counter() {
    static int n = 0;
    // Gives each started process a distinct prefix, so two runs of the same program in one folder
    // never share output files.
    return ++n;
}

}  // namespace

// ---- Process ----

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment,
                                        const std::string& folder) {
    std::unique_ptr<Process> p(new Process);
    // The prefix is the count plus the program's base name: "/usr/bin/trayer" as the 3rd process
    // gives "3-trayer". A name with no slash is taken whole, since npos + 1 wraps to 0.
    std::string base = folder + "/" + std::to_string(Counter()) + "-" +
                       argv[0].substr(argv[0].find_last_of('/') + 1);
    p->out_ = base + ".out";
    p->err_ = base + ".err";
    p->pid_ = Spawn(argv, environment, p->out_, p->err_);
    if (p->pid_ < 0) return nullptr;
    return p;
}

Process::~Process() { Stop(); }

bool Process::Running() {
    // Once status_ is set the child has been reaped, and its pid must not be waited on again.
    if (status_) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    if (r == pid_) {
        // An exit gives its code, and a signal gives 128 plus its number, so SIGTERM (15) gives
        // 143. A failed waitpid is recorded as -1.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        status_ = -1;
    }
    return false;
}

std::optional<int> Process::WaitForExit(Limit limit) {
    Poll(limit, [&] { return !Running(); });
    // Empty when the process is still running at the limit.
    return status_;
}

bool Process::WaitForOutput(const std::string& text, Limit limit) {
    return Poll(limit, [&] { return Output().find(text) != std::string::npos; });
}

bool Process::WaitForOutput(const std::function<bool(const std::string&)>& condition, Limit limit) {
    return Poll(limit, [&] { return condition(Output()); });
}

std::string Process::Output() const { return ReadWhole(out_); }

std::string Process::Errors() const { return ReadWhole(err_); }

void Process::Stop() {
    if (pid_ < 0 || !Running()) return;
    ::kill(pid_, SIGTERM);
    // Allows 5 seconds for a clean end before SIGKILL; the destructor runs this too, so any
    // Process dropped by a test is ended and reaped.
    if (WaitForExit(std::chrono::seconds(5))) return;
    ::kill(pid_, SIGKILL);
    WaitForExit(kLimit);
}

// ---- X queries ----

struct Desktop::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;
    xcb_atom_t trayAtom = 0;
    xcb_atom_t netNameAtom = 0;
    xcb_atom_t utf8Atom = 0;
    xcb_atom_t wmStateAtom = 0;
    xcb_atom_t wmCheckAtom = 0;

    struct Node {
        xcb_window_t id;
        xcb_window_t topLevel;  // the child of the root it lies in
        bool viewable;
        bool overrideRedirect;
    };

    ~Connection() {
        if (c) xcb_disconnect(c);
    }

    // Returns 0 when the server gives no reply.
    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    }

    bool Open(const std::string& display) {
        int screen = 0;
        c = xcb_connect(display.c_str(), &screen);
        if (!c || xcb_connection_has_error(c)) return false;
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // The screen number parsed from the display name picks that screen's root window.
        for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
        root = it.data->root;
        pidAtom = Atom("_NET_WM_PID");
        // The tray selection is named per screen, for example _NET_SYSTEM_TRAY_S0 on screen 0.
        trayAtom = Atom(("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str());
        netNameAtom = Atom("_NET_WM_NAME");
        utf8Atom = Atom("UTF8_STRING");
        wmStateAtom = Atom("WM_STATE");
        wmCheckAtom = Atom("_NET_SUPPORTING_WM_CHECK");
        return true;
    }

    bool TrayOwned() {
        auto* reply =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, trayAtom), nullptr);
        bool owned = reply && reply->owner != 0;
        std::free(reply);
        return owned;
    }

    bool HasProperty(xcb_window_t w, xcb_atom_t atom) {
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
        // A type of XCB_NONE means the property is not set; asking for one unit of any type is
        // enough to tell.
        bool has = reply && reply->type != XCB_NONE;
        std::free(reply);
        return has;
    }

    // A window manager has taken the window on (and says so on it).
    bool Managed(xcb_window_t w) { return HasProperty(w, wmStateAtom); }
    // The property is set on the root while a window manager is running; StartWindowManager waits
    // for it.
    bool WindowManagerRunning() { return HasProperty(root, wmCheckAtom); }

    // The child of the root that the window lies in: its frame under a window manager.
    std::optional<xcb_window_t> TopLevelOf(xcb_window_t w) {
        for (;;) {
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            if (!tree) return std::nullopt;
            xcb_window_t parent = tree->parent;
            std::free(tree);
            // Asked about the root itself, the loop finds a parent of XCB_NONE and returns
            // nothing; a window that has gone also gives nothing.
            if (parent == root) return w;
            if (parent == XCB_NONE) return std::nullopt;
            w = parent;
        }
    }

    // Walks the whole tree depth first, parents before their children. Each node records the child
    // of the root it lies under; a direct child of the root is its own top level.
    std::vector<Node> Windows() {
        std::vector<Node> out;
        std::function<void(xcb_window_t, xcb_window_t)> visit = [&](xcb_window_t w,
                                                                    xcb_window_t top) {
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            if (!tree) return;  // gone meanwhile
            xcb_window_t* kids = xcb_query_tree_children(tree);
            int n = xcb_query_tree_children_length(tree);
            // The children are copied out before the reply is freed, because the recursion needs
            // them afterwards.
            std::vector<xcb_window_t> children(kids, kids + n);
            std::free(tree);
            for (xcb_window_t child : children) {
                auto* attrs = xcb_get_window_attributes_reply(
                    c, xcb_get_window_attributes(c, child), nullptr);
                // A window that vanished between the two queries is skipped, along with its
                // subtree.
                if (!attrs) continue;
                xcb_window_t t = w == root ? child : top;
                out.push_back(Node{child, t, attrs->map_state == XCB_MAP_STATE_VIEWABLE,
                                   attrs->override_redirect != 0});
                std::free(attrs);
                visit(child, t);
            }
        };
        visit(root, root);
        return out;
    }

    std::optional<pid_t> PidOf(xcb_window_t w) {
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<pid_t> pid;
        // The length is in bytes, so 4 means exactly one 32-bit pid; a missing or malformed
        // property gives nothing.
        if (reply && xcb_get_property_value_length(reply) == 4) {
            pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
        }
        std::free(reply);
        return pid;
    }

    std::string Title(xcb_window_t w) {
        // _NET_WM_NAME in UTF-8 is tried first, then the older WM_NAME. The length of 1024 is in
        // 32-bit units, so a title can be up to 4096 bytes; with neither set the title is empty.
        for (auto [atom, type] :
             {std::pair{netNameAtom, utf8Atom},
              std::pair<xcb_atom_t, xcb_atom_t>{XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
            auto* reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, type, 0, 1024), nullptr);
            std::string title;
            if (reply) {
                title.assign(static_cast<char*>(xcb_get_property_value(reply)),
                             static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            }
            std::free(reply);
            if (!title.empty()) return title;
        }
        return {};
    }

    std::optional<std::pair<int, int>> Pointer() {
        auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        std::optional<std::pair<int, int>> at;
        if (reply) at = std::pair<int, int>{reply->root_x, reply->root_y};
        std::free(reply);
        return at;
    }

    // The size comes from the geometry and the position is translated to root coordinates; both
    // replies are needed for a result.
    std::optional<Rect> RectOf(xcb_window_t w) {
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        auto* place = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
        std::optional<Rect> rect;
        if (geometry && place)
            rect = Rect{place->dst_x, place->dst_y, geometry->width, geometry->height};
        std::free(geometry);
        std::free(place);
        return rect;
    }
};

// ---- Desktop ----

std::unique_ptr<Desktop> Desktop::Start(std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Desktop> {
        if (error) *error = why;
        return nullptr;
    };
    std::unique_ptr<Desktop> d(new Desktop);
    int fds[2];
    // The descriptors are close-on-exec, so only the dup2 in Spawn passes the write end on.
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe");
    // The server picks a free display number and writes it to descriptor 3 once it is ready.
    std::unique_ptr<Process> server(new Process);
    server->out_ = d->folder_.File("xvfb.out");
    server->err_ = d->folder_.File("xvfb.err");
    server->pid_ =
        Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
              server->out_, server->err_, fds[1]);
    ::close(fds[1]);
    if (server->pid_ < 0) {
        ::close(fds[0]);
        return fail("Xvfb cannot be started");
    }
    // server_ is set before the wait, so every later fail destroys d and its destructor stops the
    // server.
    d->server_ = std::move(server);
    std::string number;
    auto deadline = Clock::now() + kLimit;
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // The 100 ms poll keeps the deadline checked while the pipe stays silent.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos)
        return fail("Xvfb did not start: " + d->server_->Errors());
    // The server writes the number followed by a newline, so "5\n" gives the display ":5".
    d->display_ = ":" + number.substr(0, number.find('\n'));
    d->x_ = std::make_unique<Connection>();
    if (!d->x_->Open(d->display_)) return fail("cannot connect to " + d->display_);
    return d;
}

// The clients end first and the X server last, because every other part runs on its display.
Desktop::~Desktop() {
    StopTrayHost();
    if (windowManager_) windowManager_->Stop();
    x_.reset();
    if (server_) server_->Stop();
}

std::vector<std::string> Desktop::Environment() const {
    std::string runtime = folder_.File("runtime");
    ::mkdir(runtime.c_str(), 0700);
    return {
        "DISPLAY=" + display_,
        "QT_QPA_PLATFORM=xcb",
        "XDG_RUNTIME_DIR=" + runtime,
        // No session bus: the tray host of this desktop is the only one.
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        "WAYLAND_DISPLAY",
    };
}

bool Desktop::StartTrayHost(Limit limit) {
    // Calling this again after a start returns true without starting a second host.
    if (trayHost_) return true;
    trayHost_ = Launch({"trayer", "--edge", "top", "--align", "left", "--widthtype", "request",
                        "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false"});
    if (!trayHost_) return false;
    // The wait also stops when the host exits early; success needs it still running as well as
    // owning the tray.
    return Poll(limit, [&] { return x_->TrayOwned() || !trayHost_->Running(); }) &&
           trayHost_->Running();
}

void Desktop::StopTrayHost() {
    if (trayHost_) trayHost_->Stop();
    trayHost_.reset();
}

bool Desktop::StartWindowManager(Limit limit) {
    if (windowManager_) return true;
    // Its own settings folders: the defaults, whatever the machine's user has chosen.
    windowManager_ = Launch(
        {"openbox", "--sm-disable"},
        {"XDG_CONFIG_HOME=" + folder_.File("config"), "XDG_CACHE_HOME=" + folder_.File("cache")});
    if (!windowManager_) return false;
    // The same pattern as StartTrayHost: ready once the root carries the check property, and only
    // if openbox is still running.
    return Poll(limit, [&] { return x_->WindowManagerRunning() || !windowManager_->Running(); }) &&
           windowManager_->Running();
}

std::unique_ptr<Process> Desktop::Launch(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& environment) {
    std::vector<std::string> env = Environment();
    // The caller's entries come after the desktop's, so MergedEnvironment lets them override.
    env.insert(env.end(), environment.begin(), environment.end());
    return Process::Start(argv, env, folder_.path());
}

std::optional<Rect> Desktop::FindTrayIcon(pid_t pid) {
    if (!trayHost_) return std::nullopt;
    for (const auto& w : x_->Windows()) {
        // An icon is a viewable window of the program that is not itself top level and that lies
        // in a top-level window belonging to the tray host.
        if (!w.viewable || w.topLevel == w.id || x_->PidOf(w.id) != pid) continue;
        if (x_->PidOf(w.topLevel) != trayHost_->pid()) continue;
        auto icon = x_->RectOf(w.id);
        auto tray = x_->RectOf(w.topLevel);
        // While the tray makes room for a new icon, the icon sits outside it for a moment.
        if (!icon || !tray || icon->x < tray->x || icon->y < tray->y ||
            icon->x + icon->width > tray->x + tray->width ||
            icon->y + icon->height > tray->y + tray->height)
            continue;
        // This is the first match in tree order.
        return icon;
    }
    return std::nullopt;
}

std::optional<Rect> Desktop::WaitForTrayIcon(pid_t pid, Limit limit) {
    std::optional<Rect> icon;
    Poll(limit, [&] { return (icon = FindTrayIcon(pid)).has_value(); });
    return icon;
}

bool Desktop::WaitForNoTrayIcon(pid_t pid, Limit limit) {
    return Poll(limit, [&] { return !FindTrayIcon(pid); });
}

std::optional<Rect> Desktop::FindPopupMenu(pid_t pid) {
    for (const auto& w : x_->Windows()) {
        // Popup menus bypass the window manager, so they appear as viewable, override-redirect
        // children of the root. The rect is empty if the window vanished before it was measured.
        if (w.topLevel != w.id || !w.viewable || !w.overrideRedirect) continue;
        if (x_->PidOf(w.id) == pid) return x_->RectOf(w.id);
    }
    return std::nullopt;
}

std::optional<Rect> Desktop::WaitForPopupMenu(pid_t pid, Limit limit) {
    std::optional<Rect> popup;
    Poll(limit, [&] { return (popup = FindPopupMenu(pid)).has_value(); });
    return popup;
}

std::optional<Window> Desktop::WaitForWindow(pid_t pid, const std::string& title, Limit limit) {
    std::optional<Window> found;
    Poll(limit, [&] {
        for (const auto& w : x_->Windows()) {
            // Under a window manager a window is shown once it lies in its frame.
            const bool framed =
                windowManager_ ? w.topLevel != w.id && x_->Managed(w.id) : w.topLevel == w.id;
            if (!framed || !w.viewable || x_->PidOf(w.id) != pid) continue;
            // The title must match exactly.
            if (x_->Title(w.id) != title) continue;
            // If the window vanishes before Refresh measures it, the search goes on through the
            // rest of the tree.
            if ((found = Refresh(Window{w.id, {}, {}}))) return true;
        }
        return false;
    });
    return found;
}

std::optional<Window> Desktop::Refresh(const Window& window) {
    auto top = x_->TopLevelOf(window.id);
    if (!top) return std::nullopt;
    auto rect = x_->RectOf(window.id);
    auto frame = x_->RectOf(*top);
    if (!rect || !frame) return std::nullopt;
    // With no window manager the window is its own top level, so frame equals rect.
    return Window{window.id, *rect, *frame};
}

bool Desktop::RunTool(const std::vector<std::string>& argv) {
    auto tool = Launch(argv);
    // A tool still running at kLimit gives an empty optional, which never equals 0, so it counts
    // as failed.
    return tool && tool->WaitForExit(kLimit) == 0;
}

bool Desktop::Click(int x, int y, int button, int count) {
    std::vector<std::string> argv{"xdotool"};
    // A synchronous move waits for the pointer to move, which it never does when it is there.
    if (x_->Pointer() != std::pair{x, y}) {
        argv.insert(argv.end(), {"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    }
    // --delay 1 puts 1 ms between repeated clicks, so a count of 2 makes a double click.
    argv.insert(argv.end(), {"click", "--repeat", std::to_string(count), "--delay", "1",
                             std::to_string(button)});
    return RunTool(argv);
}

bool Desktop::ChoosePopupItem(const Rect& popup, int index, int count) {
    // Aims at the middle of item index among count rows of equal height: a popup at y 100, 60
    // high, with 3 items and index 1 gives 100 + 3 * 60 / 6 = 130, the middle of rows 120 to 140.
    int y = popup.y + (2 * index + 1) * popup.height / (2 * count);
    return Click(popup.CenterX(), y, kLeftButton);
}

bool Desktop::Close(std::uint32_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x_->Atom("WM_PROTOCOLS");
    // This is the request a window manager sends when its close button is pressed.
    event.data.data32[0] = x_->Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the client that made the window, and checked, so that it has arrived on return.
    xcb_generic_error_t* error = xcb_request_check(
        x_->c, xcb_send_event_checked(x_->c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                      reinterpret_cast<const char*>(&event)));
    const bool sent = error == nullptr;
    std::free(error);
    return sent;
}

bool Desktop::Key(const std::string& key, std::optional<std::uint32_t> window) {
    if (window) {
        // Focuses the window, waits for the focus to take, then sends the key; without a window
        // the key goes to whatever has the focus.
        return RunTool({"xdotool", "windowfocus", "--sync", std::to_string(*window), "key", key});
    }
    return RunTool({"xdotool", "key", key});
}

bool Desktop::Type(const std::string& text, std::optional<std::uint32_t> window) {
    std::vector<std::string> argv{"xdotool"};
    if (window) argv.insert(argv.end(), {"windowfocus", "--sync", std::to_string(*window)});
    // --delay 1 puts 1 ms between typed characters.
    argv.insert(argv.end(), {"type", "--delay", "1", text});
    return RunTool(argv);
}

}  // namespace e2e
