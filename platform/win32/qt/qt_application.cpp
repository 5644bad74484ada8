#include "platform/win32/qt/qt_application.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTranslator>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/window.h"

namespace win32 {
namespace {

enum class State { NoApplication, Running, Ended };

// Shared with other threads: who may queue work for the Qt thread and how to wake it.
std::mutex gMutex;
State gState = State::NoApplication;
QAbstractEventDispatcher* gDispatcher = nullptr;
std::deque<std::function<void()>> gTasks;

// Qt thread only.
QPointer<QCoreApplication> gAttached;
QApplication* gOwnApplication = nullptr;
std::vector<std::function<void()>> gShutdownHooks;

void RunQueuedTasks() {
    std::deque<std::function<void()>> due;
    {
        std::lock_guard lock(gMutex);
        due.swap(gTasks);
    }
    for (auto& task : due) task();
}

class QtEventPump : public EventPump {
public:
    void WaitForEvents() override {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Outside any Qt event loop deferred deletions would wait for ever.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RunQueuedTasks();
    }
    void Wake() override {
        std::lock_guard lock(gMutex);
        if (gDispatcher) gDispatcher->wakeUp();
    }
};

QtEventPump& Pump() {
    static QtEventPump* pump = new QtEventPump;  // outlives every thread
    return *pump;
}

// On the application's thread: lends its events to the message loop and takes queued work
// whenever Qt wakes, in our loop or in one of Qt's own.
void Attach(QCoreApplication* app) {
    if (gAttached == app) return;
    gAttached = app;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, app, RunQueuedTasks);
    {
        std::lock_guard lock(gMutex);
        gState = State::Running;
        gDispatcher = dispatcher;
    }
    InstallEventPump(&Pump());
}

bool XDisplayOpens() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    return ok;
}

char* ProgramName() {
    static char name[PATH_MAX] = "program";
    ssize_t n = ::readlink("/proc/self/exe", name, sizeof name - 1);
    if (n > 0) name[n] = '\0';
    return name;
}

// The system speaks Japanese whatever the user's locale: Qt's standard buttons and dialogs do
// too, from Qt's own translations. Without them installed they stay English.
void SpeakTheSystemsLanguage(QApplication& app) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    auto* translator = new QTranslator(&app);
    if (translator->load(japanese, "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

}  // namespace

bool QtDisplayAvailable() {
    const char* env = std::getenv("QT_QPA_PLATFORM");
    std::string list = env && *env ? env : "xcb";
    // Qt tries the back ends in order. Only the X one ends the program when it cannot connect;
    // the others report failure or need no display.
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(start, end - start);
        name = name.substr(0, name.find(':'));
        if (!name.empty()) {
            if (name != "xcb") return true;
            if (XDisplayOpens()) return true;
        }
        start = end + 1;
    }
    return false;
}

bool EnsureQtApplication() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (!qobject_cast<QApplication*>(app)) return false;
        if (QThread::currentThread() == app->thread()) Attach(app);
        std::lock_guard lock(gMutex);
        return gState != State::Ended;
    }
    {
        std::lock_guard lock(gMutex);
        if (gState == State::Ended) return false;
    }
    if (!OnMainThread() || !QtDisplayAvailable()) return false;
    static int argc = 1;
    static char* argv[] = {ProgramName(), nullptr};
    gOwnApplication = new QApplication(argc, argv);
    // A program of this layer ends through its own loop, not when its last box closes.
    gOwnApplication->setQuitOnLastWindowClosed(false);
    SpeakTheSystemsLanguage(*gOwnApplication);
    Attach(gOwnApplication);
    return true;
}

bool OnMainThread() { return ::getpid() == static_cast<pid_t>(::syscall(SYS_gettid)); }

bool OnQtThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QtQueueResult RunOnQtThread(std::function<void()> task) {
    std::lock_guard lock(gMutex);
    if (gState == State::NoApplication) return QtQueueResult::NoApplication;
    if (gState == State::Ended) return QtQueueResult::Ended;
    gTasks.push_back(std::move(task));
    gDispatcher->wakeUp();
    return QtQueueResult::Queued;
}

void AtQtShutdown(std::function<void()> hook) { gShutdownHooks.push_back(std::move(hook)); }

void ShutdownQtApplication() {
    if (!OnQtThread()) return;
    {
        std::lock_guard lock(gMutex);
        gState = State::Ended;
        gDispatcher = nullptr;
        gTasks.clear();
    }
    InstallEventPump(nullptr);
    while (!gShutdownHooks.empty()) {
        auto hook = std::move(gShutdownHooks.back());
        gShutdownHooks.pop_back();
        hook();
    }
    if (gOwnApplication) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete gOwnApplication;
        gOwnApplication = nullptr;
    }
    gAttached = nullptr;
}

}  // namespace win32
