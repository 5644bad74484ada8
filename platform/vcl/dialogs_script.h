// A dialog service for tests: records every message, exception box and open dialog, and
// answers open dialogs as scripted.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/vcl/dialogs.h"

namespace vcl {

class ScriptedDialogs : public DialogService {
public:
    // Installs itself; the destructor puts back what was installed before.
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void ShowMessage(const AnsiString& text, const AnsiString& caption) override;
    void ShowException(const AnsiString& text, const AnsiString& caption) override;
    bool ExecuteOpenDialog(OpenDialogRequest& request) override;

    // Open dialogs are answered in order: a chosen path, or a cancel. With none left, cancel.
    void AnswerOpen(const AnsiString& path);
    void CancelOpen();

    const std::vector<AnsiString>& Messages() const { return messages_; }
    const std::vector<AnsiString>& Exceptions() const { return exceptions_; }
    const std::vector<OpenDialogRequest>& OpenRequests() const { return openRequests_; }
    AnsiString LastCaption() const { return lastCaption_; }
    void Clear();

    // Runs while a message is shown, as the user's look at the screen at that moment.
    std::function<void(const AnsiString& text)> OnMessage;

private:
    DialogService* previous_;
    std::vector<AnsiString> messages_;
    std::vector<AnsiString> exceptions_;
    std::vector<OpenDialogRequest> openRequests_;
    std::deque<std::optional<AnsiString>> openAnswers_;
    AnsiString lastCaption_;
};

}  // namespace vcl
