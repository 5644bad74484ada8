/*
 * Records each message, exception box and open dialog that the program asks for, and answers open
 * dialogs from a queue of scripted answers. The object installs itself as the dialog service for
 * its lifetime.
 */
#include "platform/vcl/dialogs_script.h"

namespace vcl {

// previous_ is read before this object installs itself, so the destructor can put back exactly
// what was there.
ScriptedDialogs::ScriptedDialogs() : previous_(InstalledDialogService()) {
    InstallDialogService(this);
}

ScriptedDialogs::~ScriptedDialogs() { InstallDialogService(previous_); }

void ScriptedDialogs::ShowMessage(const AnsiString& text, const AnsiString& caption) {
    messages_.push_back(text);
    lastCaption_ = caption;
    if (OnMessage) OnMessage(text);
}

void ScriptedDialogs::ShowException(const AnsiString& text, const AnsiString& caption) {
    exceptions_.push_back(text);
    lastCaption_ = caption;
}

bool ScriptedDialogs::ExecuteOpenDialog(OpenDialogRequest& request) {
    // The request is copied before fileName is filled in, so OpenRequests shows what the program
    // asked for.
    openRequests_.push_back(request);
    if (openAnswers_.empty()) return false;
    std::optional<AnsiString> answer = openAnswers_.front();
    openAnswers_.pop_front();
    // A queued nullopt from CancelOpen consumes one answer and leaves request.fileName untouched.
    if (!answer) return false;
    request.fileName = *answer;
    return true;
}

void ScriptedDialogs::AnswerOpen(const AnsiString& path) { openAnswers_.push_back(path); }

void ScriptedDialogs::CancelOpen() { openAnswers_.push_back(std::nullopt); }

// lastCaption_ and OnMessage are kept.
void ScriptedDialogs::Clear() {
    messages_.clear();
    exceptions_.clear();
    openRequests_.clear();
    openAnswers_.clear();
}

}  // namespace vcl
