// Message boxes as Qt dialogs.
//
// A box asked for on the Qt thread is shown while that thread goes on serving its messages, as
// a modal box does, and the call returns when it is closed (or, with the box still open, when
// WM_QUIT arrives: the box goes and the quit request stays for the outer loop). A box asked
// for on another thread is shown by the Qt thread, which keeps serving its own messages, while
// the asking thread waits. MB_TASKMODAL (and MB_SYSTEMMODAL) blocks the program's other
// windows; a box without it blocks none, since it has no owner window. Before the application
// exists a box from another thread goes to standard error, as without a presenter.
#pragma once

#include "platform/win32/messagebox.h"

class QMessageBox;

namespace win32 {

class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
    // The program's one presenter; it lives until the process ends, so that a thread still
    // inside a call when the program ends never finds it gone.
    static QtMessageBoxPresenter& Instance();

    int Present(const MessageBoxRequest& request) override;

private:
    QtMessageBoxPresenter() = default;
};

// The box for a request, not yet shown: text, caption, buttons, icon and modality.
QMessageBox* MakeQtMessageBox(const MessageBoxRequest& request);
// The answer of a closed box: the button clicked; when the box was closed without one, No
// (Yes/No) or Cancel (OK/Cancel), or OK.
int QtMessageBoxAnswer(QMessageBox& box, const MessageBoxRequest& request);

}  // namespace win32
