// A message-box presenter for tests: records every box and answers as scripted. Safe to use
// from several threads; a test can wait, boundedly, for a box to be asked for, and can hold
// boxes open until it releases them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/win32/messagebox.h"

namespace win32 {

class ScriptedMessageBoxes : public MessageBoxPresenter {
public:
    // Installs itself; the destructor puts back what was installed before.
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes() override;

    int Present(const MessageBoxRequest& request) override;

    // Answers given in order; when none is left: IDOK, or IDYES where Yes and No are offered.
    void Answer(int id);
    // While held, boxes stay open (their callers wait) until Release.
    void Hold();
    void Release();

    std::vector<MessageBoxRequest> Shown() const;
    std::vector<std::string> Texts() const;
    std::size_t Count() const;
    // True when at least n boxes have been asked for within the time limit.
    bool WaitForCount(std::size_t n, std::chrono::milliseconds limit) const;
    // How many boxes are open right now (asked for and not yet answered).
    std::size_t OpenCount() const;
    void Clear();

private:
    MessageBoxPresenter* previous_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<MessageBoxRequest> shown_;
    std::deque<int> answers_;
    bool held_ = false;
    std::size_t open_ = 0;
};

}  // namespace win32
