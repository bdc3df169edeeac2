#include "tools/ProcessControl.h"

#include "tools/Shell.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// Gives the child `fd` as `target`; dup2 onto itself would keep the close-on-exec flag.
void placeDescriptor(int fd, int target) {
    if (fd == target) ::fcntl(fd, F_SETFD, 0);
    else ::dup2(fd, target);
}

// What the child does between fork and exec, prepared before the fork: only async-signal-safe
// calls may follow it in a process with threads.
struct ChildSetup {
    const char* executable;
    char* const* argv;
    int in, out, err;
    int nice;           // set in the child when above the parent's
    bool diesWithParent;
    pid_t parent;
    int report;         // close-on-exec pipe that gets errno when the exec fails

    [[noreturn]] void run() const {
        // Ended with the thread that forked it (a run waits on it until it exits), so a killed
        // program never leaves a tool running.
        if (diesWithParent && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)) ::_exit(127);
        // Own process group (signals reach the tool's helpers too); no signal blocked or ignored
        // because of what our threads happen to block or ignore.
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
        if (nice != ::getpriority(PRIO_PROCESS, 0)) ::setpriority(PRIO_PROCESS, 0, nice);
        ::execve(executable, argv, environ);
        const int error = errno;
        [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
        ::_exit(127);
    }
};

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
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw ShellError(launch.executable.filename().string(), std::strerror(errno));
    const ChildSetup setup{executable.c_str(), argv.data(), launch.standardInput, launch.standardOutput,
                           launch.standardError, nice, launch.diesWithParent, ::getpid(), report[1]};
    const pid_t pid = ::fork();
    if (pid == 0) setup.run();
    ::close(report[1]);
    int error = pid < 0 ? errno : 0;
    if (pid > 0) {
        // Nothing to read once the exec succeeded: the pipe closed with it.
        ssize_t n;
        while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
        if (n != ssize_t(sizeof error)) error = 0;
        if (error != 0)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    ::close(report[0]);
    if (error != 0) {
        std::string name = launch.executable.filename().string();
        if (name.empty()) name = "process";
        throw ShellError(name, std::strerror(error));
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
    if (runningLocked()) signalLocked(SIGKILL);
}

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
    std::lock_guard guard(lock_);
    int status = 0;
    int rc;
    while ((rc = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
    reaped_ = true;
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
