/*
 * Provides the main-thread machinery behind forms. It holds the global Screen and Application,
 * delivers user input so that exceptions end up in the application's exception box, and keeps a
 * locked queue of calls that any thread can hand to the main thread. Forms join Screen's list when
 * constructed and leave it when destroyed. OnCreate fires only from AfterConstruction, and showing
 * a form is deferred until construction completes. TScreen tracks the active form and calls
 * Activate when it changes. TApplication shows the main form, runs the installed event loop until
 * Terminate, and frees its forms last first.
 */
#include "platform/vcl/forms.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/streaming.h"
#include "platform/win32/system.h"

// TForm's constructor and destructor use Screen directly, so Screen must exist before any form is
// made.
TScreen* Screen = new TScreen();
TApplication* Application = new TApplication();

namespace vcl {

// Input is dropped when the target cannot take it. An exception from the action goes to
// HandleException, which rethrows it inside this catch, so the caller never sees it.
void DeliverInput(TControl& target, const std::function<void()>& action) {
    if (!target.CanTakeInput()) return;
    try {
        action();
    } catch (...) {
        Application->HandleException(&target);
    }
}

// ---- the main thread's queue

namespace {

struct QueuedCall {
    TComponent* owner;
    std::function<void()> call;
};

struct CallQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<QueuedCall> calls;
};

CallQueue& Queue() {
    // Created on first use and never deleted here, so callers on any thread find the queue without
    // depending on static initialisation order.
    static CallQueue* queue = new CallQueue();
    return *queue;
}

// Atomic because QueueToMainThread reads it from any thread.
std::atomic<EventLoop*> gLoop{nullptr};

}  // namespace

void InstallEventLoop(EventLoop* loop) { gLoop = loop; }

void QueueToMainThread(TComponent* owner, std::function<void()> call) {
    CallQueue& q = Queue();
    {
        std::lock_guard lock(q.mutex);
        q.calls.push_back({owner, std::move(call)});
    }
    // Notifies after the lock is released. This wakes a CheckSynchronize that is waiting, and the
    // installed loop is woken as well.
    q.arrived.notify_all();
    if (EventLoop* loop = gLoop.load()) loop->Wake();
}

bool CheckSynchronize(std::chrono::milliseconds wait) {
    CallQueue& q = Queue();
    bool ran = false;
    std::unique_lock lock(q.mutex);
    // Waits only when nothing is queued and wait is positive. The predicate guards against
    // spurious wakeups.
    if (q.calls.empty() && wait.count() > 0)
        q.arrived.wait_for(lock, wait, [&] { return !q.calls.empty(); });
    while (!q.calls.empty()) {
        QueuedCall next = std::move(q.calls.front());
        q.calls.pop_front();
        // The lock is released while a call runs, so the call and other threads can queue more
        // calls. Those calls are also run in this pass, because the loop checks the queue again
        // after relocking.
        lock.unlock();
        try {
            next.call();
        } catch (...) {
            // The call's owner is passed as the sender, and the remaining calls still run.
            Application->HandleException(next.owner);
        }
        ran = true;
        lock.lock();
    }
    return ran;
}

void ForgetQueuedCalls(TComponent* owner) {
    CallQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    // Only calls still waiting are dropped. A call already taken by CheckSynchronize runs
    // regardless.
    std::erase_if(q.calls, [owner](const QueuedCall& c) { return c.owner == owner; });
}

// The global pointer is read before own_ replaces it, so the destructor can restore it.
ApplicationScope::ApplicationScope() : previous_(Application), own_(new TApplication()) {
    Application = own_;
}

ApplicationScope::~ApplicationScope() {
    // Forms are freed while Application still points at own_, so a form's destructor clears own_'s
    // main form rather than the previous application's.
    own_->DestroyForms();
    delete own_;
    Application = previous_;
}

}  // namespace vcl

// ---- TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 400, 300);
    // Starts hidden through TControl's own setter, bypassing TForm's deferral.
    TControl::SetVisible(false);
    Screen->forms_.push_back(this);
}

TForm::~TForm() {
    auto& forms = Screen->forms_;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    // Screen and Application drop their pointers to this form so they do not outlive it.
    if (Screen->active_ == this) Screen->active_ = nullptr;
    if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
}

const vcl::ClassInfo& TForm::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TForm", &TWinControl::StaticClass(), nullptr);
        c.Prop("BorderIcons", &TForm::SetBorderIcons)
            .Prop("ClientWidth", &TForm::SetClientWidth)
            .Prop("ClientHeight", &TForm::SetClientHeight)
            .Prop("OldCreateOrder", &TForm::SetOldCreateOrder)
            .Event("OnCreate", &TForm::OnCreate)
            .Event("OnActivate", &TForm::OnActivate)
            .Event("OnClose", &TForm::OnClose);
        return c;
    }();
    return info;
}

// False is accepted and ignored. True fails the load.
void TForm::SetOldCreateOrder(bool v) {
    // Only the new order exists here: OnCreate after the whole object is constructed.
    if (v) throw vcl::FormResourceError("OldCreateOrder True is not supported");
}

void TForm::AfterConstruction() {
    TWinControl::AfterConstruction();
    // constructed_ is set before DoCreate, so a Show from OnCreate takes effect at once instead of
    // being deferred.
    constructed_ = true;
    DoCreate();
    if (showWhenLoaded_) Show();
}

void TForm::BeforeDestruction() {
    TWinControl::BeforeDestruction();
    if (Screen->active_ == this) Screen->active_ = nullptr;
}

void TForm::DoCreate() {
    if (!OnCreate) return;
    try {
        // An exception from OnCreate is shown, and construction continues to the deferred Show.
        OnCreate(this);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TForm::Loaded() { TWinControl::Loaded(); }

void TForm::SetVisible(bool visible) {
    // Before construction completes, or while loading, visibility is only remembered. For example,
    // a resource with Visible True leaves the form hidden until after OnCreate. A false value is
    // also applied at once.
    if (!constructed_ || ComponentState().Contains(csLoading)) {
        // Shown once construction is complete.
        showWhenLoaded_ = visible;
        if (!visible) TWinControl::SetVisible(false);
        return;
    }
    if (visible) {
        minimized_ = false;
        // Showing clears the minimised flag and creates the views before the form becomes visible.
        CreateViews();
    }
    TWinControl::SetVisible(visible);
    // Hiding the active form leaves no form active.
    if (!visible && Screen->active_ == this) Screen->SetActiveForm(nullptr);
}

void TForm::Show() {
    if (!constructed_) {
        showWhenLoaded_ = true;
        return;
    }
    SetVisible(true);
    // A disabled form becomes visible but not active.
    if (Enabled()) Screen->SetActiveForm(this);
}

void TForm::Close() {
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    // For the main form, any action other than caNone ends the application, and the form is
    // neither hidden nor freed.
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
        case caHide:
            Hide();
            break;
        case caMinimize:
            minimized_ = true;
            // Minimising keeps Visible unchanged. Only the flag changes, reported as the Visible
            // aspect.
            Changed(vcl::Aspect::Visible);
            break;
        case caFree:
            Release();
            break;
        case caNone:
            break;
    }
}

void TForm::Release() {
    // Freeing runs from CheckSynchronize, after the current handler has returned.
    vcl::QueueToMainThread(this, [this] { vcl::Free(this); });
}

void TForm::SetBorderIcons(TBorderIcons v) {
    if (v == borderIcons_) return;
    borderIcons_ = v;
    Changed(vcl::Aspect::BorderIcons);
}

bool TForm::Active() const { return Screen->ActiveForm() == this; }

void TForm::FocusControl(TWinControl* control) {
    if (control == activeControl_) return;
    // The check runs before any DoExit, so a foreign control leaves the focus as it was.
    if (control && control->ParentForm() != this)
        throw EInvalidOperation("The control is not on this form");
    if (TWinControl* old = activeControl_) old->DoExit();
    activeControl_ = control;
    if (control) control->DoEnter();
}

void TForm::ControlRemoved(TControl* control) {
    // Walks up from the focused control through its parents. For example, removing a panel that
    // holds the focused edit clears ActiveControl.
    for (TControl* c = activeControl_; c; c = c->Parent()) {
        if (c == control) {
            activeControl_ = nullptr;
            return;
        }
    }
}

void TForm::Activate() {
    Changed(vcl::Aspect::Activate);
    if (OnActivate) OnActivate(this);
}

void TForm::InputActivate() {
    vcl::DeliverInput(*this, [this] { Screen->SetActiveForm(this); });
}

void TForm::InputClose() {
    vcl::DeliverInput(*this, [this] { Close(); });
}

// ---- TScreen

TForm* TScreen::Forms(int index) const {
    if (index < 0 || index >= FormCount())
        throw EInvalidOperation("Form index out of range (" + IntToStr(index) + ")");
    return forms_[static_cast<std::size_t>(index)];
}

TForm* TScreen::FindForm(const AnsiString& name) const {
    for (TForm* f : forms_)
        if (!f->ComponentState().Contains(csDestroying) && SameText(f->Name(), name)) return f;
    return nullptr;
}

void TScreen::SetActiveForm(TForm* form) {
    if (form == active_) return;
    // active_ is set before Activate, so Active() is already true inside OnActivate, and the form
    // stays active even when Activate throws.
    active_ = form;
    if (!form) return;
    try {
        form->Activate();
    } catch (...) {
        Application->HandleException(form);
    }
}

// ---- TApplication

namespace {
AnsiString ProgramTitle() {
    char path[MAX_PATH + 1] = {};
    // When the module path cannot be read, the title is empty.
    if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return "";
    AnsiString name = path;
    // Keeps the text after the last '/' and drops the last extension. For example,
    // "/opt/x/editor.bin" gives "editor", and ".rc" stays ".rc" because a dot at position 0 is
    // kept.
    if (auto slash = name.rfind('/'); slash != AnsiString::npos) name.erase(0, slash + 1);
    if (auto dot = name.rfind('.'); dot != AnsiString::npos && dot > 0) name.erase(dot);
    return name;
}
}  // namespace

TApplication::TApplication() : TComponent(nullptr), title_(ProgramTitle()) {
    // The handler reads the global Application when a request arrives, so it reaches whichever
    // application is current.
    vcl::TakeQuitRequests();
}

TApplication::~TApplication() { DestroyForms(); }

void TApplication::Initialize() {}

void TApplication::Run() {
    // Terminate before Run skips both the Show and the loop.
    if (mainForm_ && !terminated_) {
        try {
            mainForm_->Show();
        } catch (...) {
            HandleException(mainForm_);
        }
    }
    vcl::EventLoop* loop = vcl::gLoop.load();
    if (!loop || terminated_) return;
    running_ = true;
    loop->Run();
    running_ = false;
}

void TApplication::Terminate() {
    terminated_ = true;
    // Quit is asked of the loop only while it runs. Earlier, terminated_ alone makes Run return.
    if (running_)
        if (vcl::EventLoop* loop = vcl::gLoop.load()) loop->Quit();
}

void TApplication::ShowException(const Exception& E) {
    vcl::InstalledDialogService()->ShowException(E.Message(), title_);
}

void TApplication::HandleException(TObject*) {
    try {
        // Must run inside a catch block. A bare throw with no current exception calls
        // std::terminate.
        throw;
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        ShowException(Exception(e.what()));
    } catch (...) {
        ShowException(Exception("An exception of an unknown kind"));
    }
}

void TApplication::DestroyForms() {
    while (ComponentCount() > 0) vcl::Free(Components(ComponentCount() - 1));
    mainForm_ = nullptr;
}

void vcl::TakeQuitRequests() {
    // PostQuitMessage itself is the platform's; on this thread it ends Run.
    win32::TakeQuitRequests([](int nExitCode) {
        // Quit requests that arrive while no application exists are ignored.
        if (!Application) return;
        Application->SetExitCode(nExitCode);
        Application->Terminate();
    });
}
