// Hidden windows, their classes and the per-thread message queue and loop.
//
// A window here is a handle, a window procedure and a menu; it is never drawn. Each thread
// has its own queue, made on first use. A GUI toolkit that runs on a thread installs an event
// pump there, so that GetMessageA keeps the toolkit's events flowing while it waits.
#pragma once

#include <functional>

#include "platform/win32/win32_types.h"

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

using ATOM = WORD;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

inline LPSTR MAKEINTRESOURCEA(WORD id) {
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(id));
}
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

inline const LPCSTR IDI_APPLICATION = MAKEINTRESOURCEA(32512);

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// The program's own module (name null, or the program's file name).
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Class names are compared without regard to ASCII case; a second class of the same name
// fails (0).
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// Fails while a window of the class exists, and for a class that does not.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
// Creates a hidden window of a registered class, owned by the calling thread, with the given
// menu (null or a live menu). No creation messages are sent.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Only the thread that owns the window may destroy it; its menu goes with it. No messages are
// sent, and tray icons of the window stay until they are deleted.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// The oldest window of the class (any class when null) with the title (any title when null);
// null when there is none.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
// Nothing to paint: TRUE for a live window.
BOOL UpdateWindow(HWND window);
// The windows here are never shown, so there is nothing to raise: TRUE for a live window.
BOOL SetForegroundWindow(HWND window);
// Only the standard application icon (no module, IDI_APPLICATION) exists.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// The hidden windows have no default behaviour of their own: every message gives 0 (a window
// lives until the process ends).
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once. Only the thread that owns the window may send to it;
// from another thread nothing is called and the result is 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the window's thread (window null: for the calling thread). FALSE for
// a window that does not exist or whose thread has ended.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Waits, without using the processor, for a message of the calling thread (for one window
// when window is not null, within [first, last] unless both are 0). Posted messages come in
// order; WM_QUIT comes after them, with FALSE. -1 for a bad argument.
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
// No keyboard here: there is never a character message to make (FALSE).
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window; 0 for a message without one.
LRESULT DispatchMessageA(const MSG* msg);
// Asks the calling thread's loop to end: GetMessageA gives WM_QUIT with the code once the
// messages posted before it are taken; on a thread whose loop belongs to a class library that
// took quit requests over (win32::TakeQuitRequests), its handler gets the code instead.
void PostQuitMessage(int exitCode);
// The cursor position on the desktop; FALSE where there is no desktop.
BOOL GetCursorPos(POINT* point);

namespace win32 {

// What a GUI toolkit lends the message loop of the thread it runs on.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Blocks until the toolkit has handled at least one event or Wake was called, and
    // handles whatever is due. A Wake that came before the call makes it return at once.
    virtual void WaitForEvents() = 0;
    // Any thread: makes a running or the next WaitForEvents return.
    virtual void Wake() = 0;
};

// For the calling thread; null takes it away. The pump must outlive its installation.
void InstallEventPump(EventPump* pump);

// Serves the calling thread's messages (and the toolkit's events) until done() holds, as a
// modal box does. done() is checked before each wait and after each message or toolkit
// event; a change made on another thread must be followed by a posted message or a Wake.
// Gives false when WM_QUIT came first; the quit request then stays for the outer loop.
bool RunModalLoop(const std::function<bool()>& done);

// A class library that runs the calling thread's loop itself takes that thread's quit
// requests: PostQuitMessage on this thread then calls handler. Null gives them back.
void TakeQuitRequests(std::function<void(int)> handler);

}  // namespace win32
