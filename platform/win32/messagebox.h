// Message boxes go through a presenter that the program installs once at start: Qt dialogs
// in the programs, a scripted recorder in tests.
#pragma once

#include <string>

#include "platform/win32/win32_types.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace win32 {

// The caption the system shows when a box has none of its own.
inline constexpr const char* kDefaultMessageBoxCaption = "エラー";

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;  // the default caption when the caller gave none
    bool ownCaption = false;
    UINT style = 0;
};

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    // Shows the box and returns the button chosen (IDOK, IDYES, IDNO, ...). May be called on
    // any thread; the call returns when the box is closed.
    virtual int Present(const MessageBoxRequest& request) = 0;
};

// Process-wide; null puts back the fallback, which writes the text to standard error and
// answers OK, or No where Yes and No are offered, so nothing proceeds unasked.
void InstallMessageBoxPresenter(MessageBoxPresenter* presenter);
MessageBoxPresenter* InstalledMessageBoxPresenter();
// What the fallback does, for a presenter that cannot show a box right now.
int PresentOnStandardError(const MessageBoxRequest& request);

}  // namespace win32
