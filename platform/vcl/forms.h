// Forms, the screen's list of forms, and the application object with its run loop.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "platform/win32/window.h"
#include "platform/vcl/controls.h"

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = Set<TBorderIcon>;

// A top-level window. A form class derives from it and builds itself from its form resource in
// its constructor (vcl::LoadFormResource); OnCreate runs only after the whole object has been
// constructed, from AfterConstruction, so create forms with Application->CreateForm or
// vcl::Create. A form whose resource makes it visible is shown after OnCreate.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
    static const vcl::ClassInfo& StaticClass();

    void AfterConstruction() override;
    void BeforeDestruction() override;

    // Left, Top, Width and Height are the outer frame's; the client area lies inside a frame of
    // kFrameWidth by kFrameHeight (borders and caption).
    static constexpr int kFrameWidth = 8;
    static constexpr int kFrameHeight = 27;
    int ClientWidth() const { return Width() - kFrameWidth; }
    int ClientHeight() const { return Height() - kFrameHeight; }
    void SetClientWidth(int v) { SetWidth(v + kFrameWidth); }
    void SetClientHeight(int v) { SetHeight(v + kFrameHeight); }

    void SetVisible(bool visible) override;
    // Makes the form visible and, when it is enabled, the active form.
    void Show();
    void Hide() { SetVisible(false); }
    // OnClose decides (caHide unless it changes it): the main form's close ends the
    // application; otherwise the form is hidden, minimised or released.
    void Close();
    // Destroys the form once the current event has been handled.
    void Release();

    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons v);
    bool Active() const;
    bool Minimized() const { return minimized_; }

    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control) { FocusControl(control); }
    // Moves the focus: the control that had it runs DoExit, then the new one DoEnter. An
    // exception from DoExit keeps the focus where it was.
    void FocusControl(TWinControl* control);
    void ControlRemoved(TControl* control);

    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;
    TCloseEvent OnClose;

    // What the user did: the window became the active one; its close box was pressed.
    void InputActivate();
    void InputClose();

protected:
    void Loaded() override;
    virtual void DoCreate();
    virtual void Activate();

private:
    friend class TScreen;
    void SetOldCreateOrder(bool v);

    TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
    TWinControl* activeControl_ = nullptr;
    bool showWhenLoaded_ = false;
    bool constructed_ = false;
    bool minimized_ = false;
};

// Every form that exists, and which one is active.
class TScreen {
public:
    int FormCount() const { return static_cast<int>(forms_.size()); }
    TForm* Forms(int index) const;
    TForm* FindForm(const AnsiString& name) const;
    TForm* ActiveForm() const { return active_; }
    // Activates the form (OnActivate when it was not the active one); null deactivates all.
    void SetActiveForm(TForm* form);

private:
    friend class TForm;
    std::vector<TForm*> forms_;
    TForm* active_ = nullptr;
};
extern TScreen* Screen;

namespace vcl {
// The program's message loop; the Qt view installs one. Without it Run returns at once.
class EventLoop {
public:
    virtual ~EventLoop() = default;
    virtual void Run() = 0;
    virtual void Quit() = 0;
    // Called from any thread when a call has been queued for the main thread.
    virtual void Wake() = 0;
};
void InstallEventLoop(EventLoop* loop);

// Queues a call for the main thread, from any thread; calls run in the order queued. A call
// queued for a component is dropped when that component is destroyed first.
void QueueToMainThread(TComponent* owner, std::function<void()> call);
// Main thread: waits up to `wait` for a queued call, then runs every queued call. True when any
// ran. The Qt loop calls it when woken; tests call it themselves.
bool CheckSynchronize(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
void ForgetQueuedCalls(TComponent* owner);
}  // namespace vcl

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    // Constructs a form owned by the application, assigns it to `reference`, then completes its
    // construction (OnCreate, shown when its resource makes it visible). The first form
    // created is the main form.
    template <class T>
    void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        if (!mainForm_) mainForm_ = form;
        form->AfterConstruction();
    }
    // Shows the main form, then runs the message loop until Terminate (nothing more when no
    // loop is installed, as in tests).
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    int ExitCode() const { return exitCode_; }
    void SetExitCode(int code) { exitCode_ = code; }

    TForm* MainForm() const { return mainForm_; }
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& title) { title_ = title; }

    // The application's exception box, through the dialog service.
    void ShowException(const Exception& E);
    // Inside a catch block: shows what was caught (any exception), so the run goes on.
    void HandleException(TObject* Sender);

    // Frees every form (last created first).
    void DestroyForms();

private:
    friend class TForm;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool running_ = false;
    int exitCode_ = 0;
    AnsiString title_;
};
extern TApplication* Application;

namespace vcl {
// The application object takes the main thread's quit requests: PostQuitMessage (the
// platform's, platform/win32/window.h) on that thread ends Run with its exit code.
void TakeQuitRequests();
// A fresh application object for one test: replaces the global one and, when it ends, frees
// its forms and puts the previous one back.
class ApplicationScope {
public:
    ApplicationScope();
    ~ApplicationScope();
    ApplicationScope(const ApplicationScope&) = delete;
    ApplicationScope& operator=(const ApplicationScope&) = delete;

private:
    TApplication* previous_;
    TApplication* own_;
};
}  // namespace vcl
