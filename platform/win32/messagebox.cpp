/*
 * Sends MessageBoxA to the installed presenter. It fills in the default caption when none is given
 * and records whether the caller gave one. With nothing installed, a fallback writes the box to
 * standard error.
 */
#include "platform/win32/messagebox.h"

#include <atomic>
#include <cstdio>

namespace win32 {
namespace {

class StderrPresenter : public MessageBoxPresenter {
public:
    int Present(const MessageBoxRequest& r) override { return PresentOnStandardError(r); }
};

StderrPresenter gFallback;
std::atomic<MessageBoxPresenter*> gPresenter{nullptr};

}  // namespace

int PresentOnStandardError(const MessageBoxRequest& r) {
    std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str());
    // Only the Yes/No type is answered No; OK/Cancel and every other type are answered OK.
    return (r.style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

void InstallMessageBoxPresenter(MessageBoxPresenter* presenter) { gPresenter = presenter; }

MessageBoxPresenter* InstalledMessageBoxPresenter() {
    MessageBoxPresenter* p = gPresenter.load();
    // With no presenter installed, the fallback answers.
    return p ? p : &gFallback;
}

}  // namespace win32

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    win32::MessageBoxRequest r;
    r.owner = owner;
    r.text = text ? text : "";
    r.ownCaption = caption != nullptr;
    r.caption = caption ? caption : win32::kDefaultMessageBoxCaption;
    r.style = type;
    return win32::InstalledMessageBoxPresenter()->Present(r);
}
