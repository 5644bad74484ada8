/*
 * Each Present records its request and raises the open count under one mutex, wakes any
 * WaitForCount, and then waits while boxes are held. The scripted answer is taken only as a box
 * leaves that wait. So with several boxes held, answers go out in the order the waiting callers
 * wake after Release, not the order in which they asked.
 */
#include "platform/win32/messagebox_script.h"

namespace win32 {

ScriptedMessageBoxes::ScriptedMessageBoxes() : previous_(InstalledMessageBoxPresenter()) {
    InstallMessageBoxPresenter(this);
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    // Held callers are let go first, and then the previous presenter is put back.
    Release();
    InstallMessageBoxPresenter(previous_);
}

int ScriptedMessageBoxes::Present(const MessageBoxRequest& request) {
    std::unique_lock lock(mutex_);
    shown_.push_back(request);
    ++open_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    --open_;
    int answer;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    } else {
        // Unlike the fallback, which says No, the script says Yes to a Yes/No box when no answer
        // is left.
        answer = (request.style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    }
    changed_.notify_all();
    return answer;
}

void ScriptedMessageBoxes::Answer(int id) {
    std::lock_guard lock(mutex_);
    answers_.push_back(id);
}

void ScriptedMessageBoxes::Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void ScriptedMessageBoxes::Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
}

std::vector<MessageBoxRequest> ScriptedMessageBoxes::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

std::vector<std::string> ScriptedMessageBoxes::Texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& r : shown_) texts.push_back(r.text);
    return texts;
}

std::size_t ScriptedMessageBoxes::Count() const {
    std::lock_guard lock(mutex_);
    return shown_.size();
}

bool ScriptedMessageBoxes::WaitForCount(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return shown_.size() >= n; });
}

std::size_t ScriptedMessageBoxes::OpenCount() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void ScriptedMessageBoxes::Clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
    // Answers still queued are dropped along with the record.
    answers_.clear();
}

}  // namespace win32
