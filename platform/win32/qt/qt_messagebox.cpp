/*
 * Shows a message box request with Qt and turns the button clicked into an ID answer. On the
 * program's main thread or the Qt thread, PresentHere shows the box and runs a modal loop until it
 * finishes. Any other thread queues ShowForAnotherThread to the Qt thread and blocks on a
 * PendingAnswer it shares with the box's finished handler. With no Qt application to use, the
 * request goes to standard error instead. Boxes shown for other threads are listed so that a
 * shutdown hook can delete them unanswered.
 */
#include "platform/win32/qt/qt_messagebox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "platform/win32/qt/qt_application.h"
#include "platform/win32/window.h"

namespace win32 {
namespace {

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The answer for a box closed with no standard button, which matches the escape button
// MakeQtMessageBox sets: No for Yes/No, Cancel for OK/Cancel, OK otherwise.
int ClosedWithoutButton(const MessageBoxRequest& request) {
    switch (request.style & MB_TYPEMASK) {
        case MB_YESNO:
            return IDNO;
        case MB_OKCANCEL:
            return IDCANCEL;
        default:
            return IDOK;
    }
}

// The answer a waiting thread is given, handed over under a lock of its own.
class PendingAnswer {
public:
    // given_ lets a Give that comes before Wait still count, and shields Wait from spurious
    // wakeups.
    void Give(int answer) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
        given_ = true;
        changed_.notify_all();
    }
    // Blocks until Give; with no Give it never returns.
    int Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return given_; });
        return answer_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool given_ = false;
    int answer_ = 0;
};

// Boxes shown for other threads (Qt thread only). At shutdown they go unanswered.
std::set<QMessageBox*>& BoxesForOtherThreads() {
    static auto* boxes = new std::set<QMessageBox*>;
    return *boxes;
}

void ShowForAnotherThread(const MessageBoxRequest& request,
                          const std::shared_ptr<PendingAnswer>& pending) {
    // The hook is registered once per application; it resets hooked, so a box shown after it
    // registers the hook again.
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        AtQtShutdown([] {
            // The set is moved out and cleared, and each box is disconnected before it is deleted,
            // so no finished handler runs and the waiting threads get no answer.
            auto boxes = std::move(BoxesForOtherThreads());
            BoxesForOtherThreads().clear();
            for (QMessageBox* box : boxes) {
                QObject::disconnect(box, nullptr, nullptr, nullptr);
                delete box;
            }
            hooked = false;
        });
    }
    QMessageBox* box = MakeQtMessageBox(request);
    BoxesForOtherThreads().insert(box);
    // The box is the connection context, so the handler goes with the box. pending is held by
    // value, so the answer outlives whichever side ends first. deleteLater is used because the box
    // is still emitting finished.
    QObject::connect(box, &QDialog::finished, box, [box, request, pending] {
        BoxesForOtherThreads().erase(box);
        pending->Give(QtMessageBoxAnswer(*box, request));
        box->deleteLater();
    });
    box->show();
}

int PresentHere(const MessageBoxRequest& request) {
    QPointer<QMessageBox> box = MakeQtMessageBox(request);
    bool closed = false;
    // This stays the answer if the box goes without finishing.
    int answer = ClosedWithoutButton(request);
    QObject::connect(box, &QDialog::finished, box, [&] {
        closed = true;
        answer = QtMessageBoxAnswer(*box, request);
    });
    box->show();
    // The loop also ends when the box is deleted elsewhere, and deleting the null QPointer then
    // does nothing. Deleting the box disconnects the handler before the locals it captures by
    // reference go out of scope.
    RunModalLoop([&] { return closed || box.isNull(); });
    delete box.data();
    return answer;
}

}  // namespace

QtMessageBoxPresenter& QtMessageBoxPresenter::Instance() {
    static QtMessageBoxPresenter* presenter = new QtMessageBoxPresenter;
    return *presenter;
}

QMessageBox* MakeQtMessageBox(const MessageBoxRequest& request) {
    auto* box = new QMessageBox;
    box->setWindowTitle(Utf8(request.caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(Utf8(request.text));
    switch (request.style & 0xF0) {
        case MB_ICONERROR:
            box->setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box->setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box->setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box->setIcon(QMessageBox::Information);
            break;
        default:
            box->setIcon(QMessageBox::NoIcon);
    }
    switch (request.style & MB_TYPEMASK) {
        case MB_YESNO:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box->setDefaultButton(QMessageBox::Yes);
            box->setEscapeButton(QMessageBox::No);
            break;
        case MB_OKCANCEL:
            box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box->setDefaultButton(QMessageBox::Ok);
            box->setEscapeButton(QMessageBox::Cancel);
            break;
        default:
            box->setStandardButtons(QMessageBox::Ok);
            box->setDefaultButton(QMessageBox::Ok);
            box->setEscapeButton(QMessageBox::Ok);
    }
    // Task- or system-modal styles block the application's other windows; other styles leave them
    // usable.
    box->setWindowModality((request.style & (MB_TASKMODAL | MB_SYSTEMMODAL)) ? Qt::ApplicationModal
                                                                             : Qt::NonModal);
    return box;
}

int QtMessageBoxAnswer(QMessageBox& box, const MessageBoxRequest& request) {
    // clickedButton is null when the box was closed without a button, which falls to the default
    // case.
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Cancel:
            return IDCANCEL;
        default:
            return ClosedWithoutButton(request);
    }
}

int QtMessageBoxPresenter::Present(const MessageBoxRequest& request) {
    // The box is shown here only when this is the Qt thread of an application. The main thread
    // without one, or without a display, writes to standard error.
    if (OnMainThread() || OnQtThread()) {
        // This thread must never wait for another to show its box.
        if (EnsureQtApplication() && OnQtThread()) return PresentHere(request);
        return PresentOnStandardError(request);
    }
    // Other threads block here until the Qt thread's box answers.
    auto pending = std::make_shared<PendingAnswer>();
    switch (RunOnQtThread([request, pending] { ShowForAnotherThread(request, pending); })) {
        case QtQueueResult::Queued:
        case QtQueueResult::Ended:  // never answered: the program is ending
            return pending->Wait();
        // With no application the request cannot be queued, so it is written to standard error at
        // once.
        case QtQueueResult::NoApplication:
        default:
            return PresentOnStandardError(request);
    }
}

}  // namespace win32
