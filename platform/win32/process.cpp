/*
 * Starts other programs and manages this process on Linux behind the Win32 process calls.
 * CreateProcessA splits the command line by Windows rules and hands a job to one service thread.
 * That thread calls posix_spawn, watches the child through a pidfd, and on exit stores the code in
 * the ProcessObject and signals it. Priority classes become per-thread nice values, with the
 * service thread left alone. A process-wide gate lets a test hold WaitForInputIdle callers until
 * it lets them through.
 */
#include "platform/win32/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <thread>

extern char** environ;

namespace win32 {
namespace {

// The pseudo-handle of the calling process, with all bits set; IsOwnProcess recognises it by
// value.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

class ProcessObject : public SignalObject {
  public:
    // Only children this process started can be waited on, since only they are reaped and
    // signalled; objects from OpenProcess are never signalled.
    ProcessObject(pid_t id, bool ownChild) : pid(id), child(ownChild) {}
    bool Waitable() const override { return child; }
    const pid_t pid;
    const bool child;
    std::atomic<DWORD> exitCode{STILL_ACTIVE};
};

// Lives on the caller's stack for the whole of Spawn, which waits until the service thread sets
// done; the result fields are written under the service mutex.
struct SpawnJob {
    const char* program = nullptr;
    bool searchPath = true;
    std::vector<std::string> words;
    std::vector<std::string> environment;
    bool ownEnvironment = false;
    const char* folder = nullptr;
    // Filled in by the service thread.
    bool done = false;
    int error = 0;
    std::shared_ptr<ProcessObject> process;
};

// A normal exit gives its status; a death by signal gives 128 plus the signal number, so SIGKILL
// (9) gives 137.
DWORD ExitCodeOf(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return static_cast<DWORD>(info.si_status);
    return 128u + static_cast<DWORD>(info.si_status);
}

// Starts programs and reaps them: one thread, blocked in poll on an eventfd for new work and on
// a pidfd per running child. It keeps the priority of the thread that first needed it.
class ProcessService {
  public:
    // The fork handlers hold gMutex across fork, so the child does not inherit it taken mid-use by
    // another thread. In the child the service is dropped, so its first Get makes a new service
    // with a thread of its own.
    static ProcessService& Get() {
        static const bool registered = [] {
            ::pthread_atfork([] { gMutex.lock(); }, [] { gMutex.unlock(); },
                             [] {
                                 // The service thread does not live on in a forked child.
                                 gService = nullptr;
                                 gMutex.unlock();
                             });
            return true;
        }();
        (void)registered;
        std::lock_guard lock(gMutex);
        if (!gService) gService = new ProcessService;  // never destroyed, like its thread
        return *gService;
    }

    // Blocks the caller until its job has run; the wait releases mutex_ so the service thread can
    // take the job.
    void Spawn(SpawnJob& job) {
        std::unique_lock lock(mutex_);
        jobs_.push_back(&job);
        Ring();
        done_.wait(lock, [&] { return job.done; });
    }

    pid_t Tid() const { return tid_; }

  private:
    // Returns only once the thread has stored its id, so Tid is valid from the first Get on.
    ProcessService() {
        bell_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        pthread_t thread;
        pthread_attr_t attr;
        ::pthread_attr_init(&attr);
        ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        ::pthread_create(&thread, &attr, &ProcessService::Main, this);
        ::pthread_attr_destroy(&attr);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return tid_ != 0; });
    }

    static void* Main(void* self) {
        static_cast<ProcessService*>(self)->Run();
        return nullptr;
    }

    void Ring() {
        std::uint64_t one = 1;
        while (::write(bell_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    void Run() {
        {
            std::lock_guard lock(mutex_);
            tid_ = ::gettid();
            done_.notify_all();
        }
        std::vector<pollfd> fds;
        while (true) {
            // The poll set is rebuilt on each pass because Start and Reap change children_; slot 0
            // is always the bell.
            fds.assign(1, pollfd{bell_, POLLIN, 0});
            for (auto& c : children_) fds.push_back(pollfd{c.pidfd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents & POLLIN) {
                std::uint64_t count;
                // One read empties the eventfd counter, so several rings between passes lead to
                // one RunJobs, which takes every queued job.
                while (::read(bell_, &count, sizeof count) < 0 && errno == EINTR) {
                }
                RunJobs();
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents) Reap(fds[i].fd);
            }
        }
    }

    void RunJobs() {
        std::deque<SpawnJob*> jobs;
        {
            std::lock_guard lock(mutex_);
            // Swapped out so the mutex is not held while programs start; callers may queue more
            // jobs meanwhile and ring again.
            jobs.swap(jobs_);
        }
        for (SpawnJob* job : jobs) {
            int error = Start(*job);
            std::lock_guard lock(mutex_);
            job->error = error;
            job->done = true;
            done_.notify_all();
        }
    }

    // The strings of job.words and job.environment back argv and envp, so they must stay unchanged
    // until the spawn returns; they do, since the caller is blocked in Spawn.
    int Start(SpawnJob& job) {
        std::vector<char*> argv;
        for (auto& w : job.words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        if (job.ownEnvironment) {
            for (auto& e : job.environment) envp.push_back(e.data());
            envp.push_back(nullptr);
        }

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        // The child changes to the given folder, and descriptors from 3 up are closed, so it
        // inherits only standard input, output and error.
        if (job.folder) ::posix_spawn_file_actions_addchdir_np(&actions, job.folder);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attr;
        ::posix_spawnattr_init(&attr);
        // The child gets a process group of its own (group 0 means its own pid), an empty signal
        // mask and every signal at its default, rather than what the service thread has.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setflags(
            &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        ::posix_spawnattr_setpgroup(&attr, 0);
        ::posix_spawnattr_setsigmask(&attr, &none);
        ::posix_spawnattr_setsigdefault(&attr, &all);

        pid_t pid = 0;
        char** env = job.ownEnvironment ? envp.data() : environ;
        int rc = job.searchPath
                     ? ::posix_spawnp(&pid, job.program, &actions, &attr, argv.data(), env)
                     : ::posix_spawn(&pid, job.program, &actions, &attr, argv.data(), env);
        ::posix_spawnattr_destroy(&attr);
        ::posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return rc;

        job.process = std::make_shared<ProcessObject>(pid, true);
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) {
            ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
            // It is watched from the next pass of Run, which rebuilds the poll set after RunJobs
            // returns.
            children_.push_back(Child{pidfd, job.process});
        } else {
            // Without pidfds, one waiting thread for this child alone.
            std::thread([process = job.process] {
                siginfo_t info{};
                while (::waitid(P_PID, static_cast<id_t>(process->pid), &info, WEXITED) < 0 &&
                       errno == EINTR) {
                }
                process->exitCode = ExitCodeOf(info);
                process->Signal();
            }).detach();
        }
        return 0;
    }

    void Reap(int pidfd) {
        for (auto it = children_.begin(); it != children_.end(); ++it) {
            if (it->pidfd != pidfd) continue;
            siginfo_t info{};
            int rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info,
                              WEXITED | WNOHANG);
            // When interrupted, the pidfd stays readable, so the next poll comes back here.
            if (rc < 0 && errno == EINTR) return;
            if (rc == 0 && info.si_pid == 0) return;  // not ended after all
            // Any other failure: the child is gone (reaped elsewhere); its code is unknown.
            it->process->exitCode = ExitCodeOf(info);
            it->process->Signal();
            ::close(pidfd);
            children_.erase(it);
            return;
        }
    }

    struct Child {
        int pidfd;
        std::shared_ptr<ProcessObject> process;
    };

    static inline std::mutex gMutex;
    static inline ProcessService* gService = nullptr;

    int bell_ = -1;
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<SpawnJob*> jobs_;
    pid_t tid_ = 0;
    std::vector<Child> children_;  // the service thread's own
};

// Only recorded: GetPriorityClass reports the last class that SetPriorityClass set.
std::atomic<DWORD> gPriorityClass{NORMAL_PRIORITY_CLASS};

bool IsOwnProcess(HANDLE process) {
    if (process == kCurrentProcess) return true;
    auto object = ObjectAs<ProcessObject>(process);
    return object && object->pid == ::getpid();
}

// Sets the nice value of every thread of the process but one; false when one could not be set.
bool SetThreadsNice(int nice, pid_t except) {
    std::set<pid_t> done;
    bool ok = true;
    // Threads may start while this runs: go round until a pass finds none new.
    for (int pass = 0; pass < 16; ++pass) {
        bool found = false;
        DIR* dir = ::opendir("/proc/self/task");
        if (!dir) return false;
        while (dirent* e = ::readdir(dir)) {
            pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
            // The entries . and .. parse to 0 and are skipped, as are the excepted thread and any
            // thread already set.
            if (tid <= 0 || tid == except || !done.insert(tid).second) continue;
            found = true;
            // On Linux, setpriority with a thread id changes that thread alone; a thread that has
            // ended meanwhile (ESRCH) is not a failure.
            if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0 && errno != ESRCH)
                ok = false;
        }
        ::closedir(dir);
        // A pass that finds no new thread ends the search, and at most 16 passes are made.
        if (!found) break;
    }
    return ok;
}

// Arrivals are numbered from 1, and a waiter goes on once its number is at most passed or the gate
// opens. For example, three waiting callers make arrived 3; LetThrough sets passed to 3 and frees
// them, and a fourth caller then gets 4 and waits.
struct IdleGateState {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    std::size_t arrived = 0;
    std::size_t passed = 0;  // arrivals up to this one may go on
};

IdleGateState& IdleGate() {
    static auto* state = new IdleGateState;  // a caller may still wait at the end of the process
    return *state;
}

// Maps a posix_spawn errno to the Win32 error the caller sees; any value not listed becomes
// ERROR_GEN_FAILURE.
DWORD ErrorOfSpawn(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOEXEC:
            return 193;  // ERROR_BAD_EXE_FORMAT
        case ENOMEM:
        case EAGAIN:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the program name names an existing file: a path (relative to folder when given) as it
// stands, a bare name in the folders of PATH as posix_spawnp looks it up.
bool NamesAFile(const std::string& name, const char* folder) {
    if (name.find('/') != std::string::npos) {
        if (name.front() == '/' || !folder) return IsRegularFile(name);
        return IsRegularFile(std::string(folder) + "/" + name);
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/bin:/usr/bin";
    while (true) {
        std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (IsRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        dirs.remove_prefix(colon + 1);
    }
}

// An unquoted command line whose program path holds spaces ("/opt/my tools/run -x", which is
// what is left of a path stored in double quotes once the profile read drops them): each
// beginning of the line that ends before a blank, shortest first, then the whole line, is tried
// as the program, and the first that names an existing file is taken, as the original platform
// does. The words are the program and the rest of the line split as usual; none when no
// beginning names a file.
std::vector<std::string> WordsOfUnquotedProgram(std::string_view line, const char* folder) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t start = 0;
    while (start < line.size() && blank(line[start])) ++start;
    if (start == line.size() || line[start] == '"') return {};
    for (std::size_t end = start; end <= line.size(); ++end) {
        if (end < line.size() && !blank(line[end])) continue;
        // A blank that follows another blank ends no new candidate, so no candidate ends in a
        // blank.
        if (end > start && !blank(line[end - 1])) {
            std::string program(line.substr(start, end - start));
            if (NamesAFile(program, folder)) {
                std::vector<std::string> words{program};
                for (std::string& w : SplitCommandLine(std::string(line.substr(end))))
                    words.push_back(std::move(w));
                return words;
            }
        }
    }
    return {};
}

}  // namespace

// Blanks part words outside quotes, and quotes switch quoting and are dropped. Backslashes stand
// as they are, except before a quote: 2n backslashes give n and the quote switches quoting, while
// 2n+1 give n and a literal quote. So a\\\"b becomes a\"b, and "" alone gives an empty word.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (true) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) break;
        std::string word;
        bool quoted = false;
        while (i < n && (quoted || !blank(line[i]))) {
            char c = line[i];
            if (c == '\\') {
                std::size_t k = 0;
                while (i < n && line[i] == '\\') ++k, ++i;
                if (i < n && line[i] == '"') {
                    word.append(k / 2, '\\');
                    if (k % 2) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(k, '\\');
                }
            } else if (c == '"') {
                quoted = !quoted;
                ++i;
            } else {
                word += c;
                ++i;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

InputIdleGate::InputIdleGate() {
    std::lock_guard lock(IdleGate().mutex);
    // The gate state is process-wide, so making a gate closes it and restarts the numbering.
    IdleGate().closed = true;
    IdleGate().arrived = 0;
    IdleGate().passed = 0;
}

InputIdleGate::~InputIdleGate() { Open(); }

std::size_t InputIdleGate::Arrivals() const {
    std::lock_guard lock(IdleGate().mutex);
    return IdleGate().arrived;
}

bool InputIdleGate::WaitForArrivals(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(IdleGate().mutex);
    return IdleGate().changed.wait_for(lock, limit, [&] { return IdleGate().arrived >= n; });
}

void InputIdleGate::LetThrough() {
    std::lock_guard lock(IdleGate().mutex);
    // Frees the callers that have arrived so far; later arrivals wait for the next LetThrough or
    // Open.
    IdleGate().passed = IdleGate().arrived;
    IdleGate().changed.notify_all();
}

void InputIdleGate::Open() {
    std::lock_guard lock(IdleGate().mutex);
    IdleGate().closed = false;
    IdleGate().changed.notify_all();
}

}  // namespace win32

// Security attributes, handle inheritance, creation flags and startup information are not used.
// With applicationName, that path is spawned as given, without a PATH search. Otherwise the first
// word is the program, and an unquoted path with spaces is tried when that word names no file. The
// call returns once the program has started or failed.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID environment, LPCSTR currentDirectory,
                    STARTUPINFOA*, PROCESS_INFORMATION* processInformation) {
    if (!processInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    win32::SpawnJob job;
    job.words = win32::SplitCommandLine(commandLine ? commandLine : "");
    if (applicationName) {
        job.program = applicationName;
        job.searchPath = false;
        if (job.words.empty()) job.words.push_back(applicationName);
    } else if (job.words.empty() || job.words[0].empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    } else {
        if (!win32::NamesAFile(job.words[0], currentDirectory)) {
            auto words = win32::WordsOfUnquotedProgram(commandLine, currentDirectory);
            if (!words.empty()) job.words = std::move(words);
        }
        job.program = job.words[0].c_str();
    }
    if (environment) {
        // The block is a run of NUL-terminated strings ending with an empty one: "A=1\0B=2\0\0"
        // gives A=1 and B=2.
        job.ownEnvironment = true;
        for (const char* p = static_cast<const char*>(environment); *p; p += std::strlen(p) + 1)
            job.environment.emplace_back(p);
    }
    job.folder = currentDirectory;

    win32::ProcessService::Get().Spawn(job);
    if (job.error != 0) {
        SetLastError(win32::ErrorOfSpawn(job.error));
        return FALSE;
    }
    // The first thread of the new process ends with it: its handle is one more to the process.
    processInformation->hProcess = win32::NewHandle(job.process);
    processInformation->hThread = win32::NewHandle(job.process);
    // Both ids are the pid, which on Linux is also the id of a process's first thread.
    processInformation->dwProcessId = static_cast<DWORD>(job.process->pid);
    processInformation->dwThreadId = static_cast<DWORD>(job.process->pid);
    return TRUE;
}

// The time limit is not used. With the gate open it returns 0 at once for any process object; a
// closed gate makes the caller wait its turn.
DWORD WaitForInputIdle(HANDLE process, DWORD) {
    if (!win32::ObjectAs<win32::ProcessObject>(process)) return WAIT_FAILED;
    auto& gate = win32::IdleGate();
    std::unique_lock lock(gate.mutex);
    if (gate.closed) {
        const std::size_t me = ++gate.arrived;
        gate.changed.notify_all();
        gate.changed.wait(lock, [&] { return !gate.closed || me <= gate.passed; });
    }
    return 0;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    auto object = win32::ObjectAs<win32::ProcessObject>(process);
    // Reads STILL_ACTIVE until the service reaps the child; objects from OpenProcess are not
    // updated here.
    if (!object || !exitCode) return FALSE;
    *exitCode = object->exitCode;
    return TRUE;
}

HANDLE GetCurrentProcess() { return win32::kCurrentProcess; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
    pid_t pid = static_cast<pid_t>(processId);
    // Signal 0 only checks that the process exists; EPERM means it exists but may not be signalled
    // by this process.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return win32::NewHandle(std::make_shared<win32::ProcessObject>(pid, false));
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
    if (!win32::IsOwnProcess(process)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (priorityClass != IDLE_PRIORITY_CLASS && priorityClass != NORMAL_PRIORITY_CLASS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The service thread comes into being now, if it has not yet, at the priority the process
    // has before it is lowered; it stays there.
    auto& service = win32::ProcessService::Get();
    int nice = 19;
    if (priorityClass == NORMAL_PRIORITY_CLASS) {
        errno = 0;
        // Normal goes back to the nice value of the service thread, which the lowering skips;
        // errno is cleared first because -1 is a valid result.
        nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(service.Tid()));
        if (errno != 0) return FALSE;
    }
    // The service thread keeps its priority, so programs it starts begin there rather than at the
    // lowered one.
    if (!win32::SetThreadsNice(nice, service.Tid())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    win32::gPriorityClass = priorityClass;
    return TRUE;
}

DWORD GetPriorityClass(HANDLE process) {
    if (!win32::IsOwnProcess(process)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return win32::gPriorityClass;
}

BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum) {
    if (!win32::IsOwnProcess(process)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Both limits at SIZE_T(-1) ask for a trim, done by handing free heap memory back to the
    // system; other sizes are accepted and have no effect.
    if (minimum == SIZE_T(-1) && maximum == SIZE_T(-1)) ::malloc_trim(0);
    return TRUE;
}

// The exit code argument is not used; a child ended this way reports 137 through the service.
BOOL TerminateProcess(HANDLE process, UINT) {
    auto object = win32::ObjectAs<win32::ProcessObject>(process);
    if (!object) return FALSE;
    if (object->pid == ::getpid()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Through a descriptor of the process, so that the wait follows the process signalled
    // even should its number be taken over later.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, object->pid, 0));
    if (pidfd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) != 0) {
        ::close(pidfd);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Readable once the process has ended, by which time its files are closed.
    pollfd gone{pidfd, POLLIN, 0};
    // The wait is bounded by kTerminateWait, and TRUE is returned whether or not the process had
    // ended by then.
    while (::poll(&gone, 1, static_cast<int>(win32::kTerminateWait)) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    return TRUE;
}
