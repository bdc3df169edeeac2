#include "tools/ProcessControl.h"

#include "tools/Shell.h"
#include "runtime/UninheritedFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// The child runs on borrowed memory and never returns from its frames: the address checker's
// bookkeeping of them would outlive the child in the memory it shares with us.
#define SHRINKWELL_CHILD_CODE __attribute__((no_sanitize_address))

// Gives the child `fd` as `target`; dup2 onto itself would keep the close-on-exec flag.
SHRINKWELL_CHILD_CODE void placeDescriptor(int fd, int target) {
    if (fd == target) ::fcntl(fd, F_SETFD, 0);
    else ::dup2(fd, target);
}

// Closes every descriptor from `first` on. The system call when the kernel has it (Linux 5.9), else
// each possible descriptor in turn.
SHRINKWELL_CHILD_CODE void closeDescriptorsFrom(int first) {
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) return;
    rlimit limit{};
    const rlim_t end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 1 << 20;
    for (rlim_t fd = static_cast<rlim_t>(first); fd < end; ++fd) ::close(static_cast<int>(fd));
}

// What the child does between its start and exec. The child shares the starter's memory (clone with
// CLONE_VM | CLONE_VFORK): starting it copies no page tables, so no thread of ours waits behind a copy
// of a large address space. The starter is suspended until the exec, and everything is prepared
// before: the child runs on a stack of its own, takes no lock, allocates nothing and makes only
// async-signal-safe calls; its signals stay blocked until no handler of ours can run in it.
struct ChildSetup {
    const char* executable;
    char* const* argv;
    int in, out, err;
    int nice;           // set in the child when above the starter's
    pid_t parent;
    int error = 0;      // errno of a failed exec, read by the starter once the child has left its memory

    [[noreturn]] SHRINKWELL_CHILD_CODE void run() {
        // Killed when the thread that started it ends, which is the program's end (StarterThread): a
        // killed program never leaves a tool running. A parent already gone sends no signal any more.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        // Own process group (signals reach the tool's helpers too); no signal blocked or ignored
        // because of what our threads happen to block or ignore. The handlers go before the mask
        // is lifted: a handler of ours must never run on the shared memory.
        ::setpgid(0, 0);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        placeDescriptor(in >= 0 ? in : ::open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO);
        placeDescriptor(out, STDOUT_FILENO);
        placeDescriptor(err, STDERR_FILENO);
        // Only those three pass on. Whatever else is open here without close-on-exec (a pipe another
        // run is making, a file a library opened) would stay open in the tool for as long as it runs:
        // a pipe of ours never reaching its end, a file held past its removal.
        closeDescriptorsFrom(STDERR_FILENO + 1);
        if (nice != ::getpriority(PRIO_PROCESS, 0)) ::setpriority(PRIO_PROCESS, 0, nice);
        ::execve(executable, argv, environ);
        error = errno;
        ::_exit(127);
    }

    SHRINKWELL_CHILD_CODE static int enter(void* setup) { static_cast<ChildSetup*>(setup)->run(); }
};

// Starts the child and returns its process id once it has exec'd, or -1 with `setup.error` set.
pid_t startChild(ChildSetup& setup) {
    // The child's own calls are few and shallow; this leaves them ample room.
    constexpr std::size_t stackSize = 64 * 1024;
    const auto stack = std::make_unique_for_overwrite<std::byte[]>(stackSize);
    sigset_t all, kept;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &kept);
    const pid_t pid = ::clone(&ChildSetup::enter, stack.get() + stackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    if (pid < 0) {
        setup.error = cloneError;
        return -1;
    }
    if (setup.error != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        return -1;
    }
    return pid;
}

// The thread every child is started from. A child's death signal (PR_SET_PDEATHSIG) comes when the
// thread that started it ends, not the program: started from a worker, a child would be killed as soon
// as that worker ends (an ExifTool session outlives the command that opened it), and a child without the
// signal outlives a killed program. This thread ends only with the program, so every child does too,
// however the program ends. One per process: a process made by fork() has no thread but the forking
// one, and starts its own.
class StarterThread {
public:
    static pid_t start(ChildSetup& setup) {
        std::packaged_task<pid_t()> task([&setup] { return startChild(setup); });
        auto started = task.get_future();
        current().submit(std::move(task));
        return started.get();
    }

    // Made as the program loads, on its first thread: a thread has the priority of the one that made it,
    // and a child can only lower the priority it inherits.
    static StarterThread& current() {
        static std::mutex making;
        std::lock_guard guard(making);
        static StarterThread* starter = nullptr;
        static pid_t owner = 0;
        if (owner != ::getpid()) {
            starter = new StarterThread; // never destroyed: a child may be started while the program ends
            owner = ::getpid();
        }
        return *starter;
    }

private:
    StarterThread() {
        // No signal of the program's is handled here: the thread is suspended while a child starts.
        sigset_t all, kept;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &kept);
        std::thread([this] { serve(); }).detach();
        ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    }

    void submit(std::packaged_task<pid_t()> task) {
        {
            std::lock_guard guard(lock_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    [[noreturn]] void serve() {
        for (;;) {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return !tasks_.empty(); });
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            guard.unlock();
            task();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<pid_t()>> tasks_;
};

[[maybe_unused]] const StarterThread& starterAtLoad = StarterThread::current();

#undef SHRINKWELL_CHILD_CODE

// Whether a process of `group` still runs, as /proc tells (a zombie has ended).
bool groupHasLiveProcess(pid_t group);

// How long a run waits for the helpers it killed to be gone: a killed process ends within
// milliseconds unless the machine is busy and it runs at background priority, and the quit's deadline
// covers a run still waiting when it comes.
constexpr std::chrono::milliseconds helpersEndWithin{1500};

int decodeWaitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

ProcessState::SystemCalls ProcessState::realSystemCalls() {
    return {
        [](pid_t target, int signal) { return ::kill(target, signal); },
        [](pid_t thread, int nice) { return ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice); },
    };
}

ProcessState::ProcessState(SystemCalls calls) : calls_(std::move(calls)) {}

ProcessState::~ProcessState() {
    // A run always reaps its child; this only guards against a zombie if a run was abandoned.
    if (pid_ > 0 && !reaped_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
}

void ProcessState::start(const Launch& launch) {
    // The launch happens under the lock, so a terminate() that races with it either comes first
    // (nothing is launched) or finds the child and signals it.
    std::lock_guard guard(lock_);
    if (cancelled_) throw CancelledError();

    std::string executable = launch.executable.string();
    std::vector<char*> argv;
    argv.push_back(executable.data());
    std::vector<std::string> arguments = launch.arguments;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int nice = niceValue(launch.qualityOfService);
    errno = 0;
    int current = getpriority(PRIO_PROCESS, 0);
    if (errno != 0) current = 0;
    nice = std::max(nice, current); // lifting it again needs a privilege we do not have
    ChildSetup setup{executable.c_str(), argv.data(), launch.standardInput, launch.standardOutput,
                     launch.standardError, nice, ::getpid()};
    const pid_t pid = StarterThread::start(setup);
    if (pid < 0) {
        std::string name = launch.executable.filename().string();
        if (name.empty()) name = "process";
        throw ShellError(name, std::strerror(setup.error));
    }
    pid_ = pid;
    reaped_ = false;
    baseNice_ = nice;
}

bool ProcessState::runningLocked() const {
    if (pid_ <= 0 || reaped_) return false;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) return false;
    return info.si_pid == 0; // nothing to report: it has not exited
}

void ProcessState::signalLocked(int signal) const {
    if (pid_ <= 0 || reaped_) return;
    if (calls_.sendSignal(-pid_, signal) != 0 && errno == ESRCH) calls_.sendSignal(pid_, signal);
}

bool ProcessState::setNiceLocked(int nice) const {
    bool ok = true;
    bool any = false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(pid_) / "task", ec)) {
        char* end = nullptr;
        std::string name = entry.path().filename().string();
        long tid = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end != '\0') continue;
        any = true;
        if (calls_.setThreadNice(static_cast<pid_t>(tid), nice) != 0) ok = false;
    }
    if (!any) ok = calls_.setThreadNice(pid_, nice) == 0;
    return ok;
}

void ProcessState::terminate() {
    std::lock_guard guard(lock_);
    bool wasSuspended = suspended_;
    cancelled_ = true;
    suspended_ = false;
    if (!runningLocked()) return;
    if (wasSuspended) signalLocked(SIGCONT);
    signalLocked(SIGTERM);
}

void ProcessState::kill() {
    std::lock_guard guard(lock_);
    signalLocked(SIGKILL);
}

bool ProcessState::groupRuns() const {
    pid_t group;
    {
        std::lock_guard guard(lock_);
        if (runningLocked()) return true;
        group = pid_;
    }
    return group > 0 && groupHasLiveProcess(group);
}

namespace {

bool groupHasLiveProcess(pid_t group) {
    // The common answer without reading /proc: no process of the group is left, not even a zombie.
    if (::kill(-group, 0) != 0 && errno == ESRCH) return false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] < '0' || name[0] > '9') continue;
        UninheritedInput file(entry.path() / "stat");
        std::string stat;
        std::getline(file, stat);
        // "pid (name) state parent group …": the name may hold anything, so the fields follow its last ')'.
        const auto nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos) continue;
        std::istringstream fields(stat.substr(nameEnd + 1));
        char state = 0;
        long parent = 0, processGroup = 0;
        if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

} // namespace

int ProcessState::waitForExit() {
    pid_t pid;
    {
        std::lock_guard guard(lock_);
        pid = pid_;
        if (pid <= 0 || reaped_) return -1;
    }
    // Wait without reaping, so the id stays ours until we reap under the lock.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
    int status = 0;
    int rc;
    {
        std::lock_guard guard(lock_);
        // A helper the tool left running ends with it. The unreaped child still holds the group's id,
        // so the signal cannot reach a group that took the id over.
        calls_.sendSignal(-pid, SIGKILL);
        while ((rc = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        reaped_ = true;
    }
    // The run ends once its helpers have: a killed process still needs the system to run it once more
    // (long on a busy machine, at background priority), and whoever waits for the run (a quit above
    // all) must not leave one behind. Only looked at, so a group that took the id over meanwhile
    // costs a wait at most.
    const auto until = std::chrono::steady_clock::now() + helpersEndWithin;
    while (groupHasLiveProcess(pid) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return rc < 0 ? -1 : decodeWaitStatus(status);
}

void ProcessState::suspend() {
    std::lock_guard guard(lock_);
    if (cancelled_ || suspended_ || !runningLocked()) return;
    suspended_ = true;
    signalLocked(SIGSTOP);
}

void ProcessState::resume() {
    std::lock_guard guard(lock_);
    if (!suspended_ || pid_ <= 0) return;
    suspended_ = false;
    signalLocked(SIGCONT); // sends nothing once the child was reaped
}

void ProcessState::setBackground(bool background) {
    std::lock_guard guard(lock_);
    if (background == background_ || !runningLocked()) return;
    // Lifting the priority again needs CAP_SYS_NICE; a refused call leaves the flag as it was
    // so that the next call tries again.
    if (setNiceLocked(background ? backgroundNiceValue : baseNice_)) background_ = background;
}

bool ProcessState::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

bool ProcessState::isSuspended() const {
    std::lock_guard guard(lock_);
    return suspended_;
}

bool ProcessState::isRunning() const {
    std::lock_guard guard(lock_);
    return runningLocked();
}

pid_t ProcessState::pid() const {
    std::lock_guard guard(lock_);
    return pid_;
}

} // namespace shrinkwell
