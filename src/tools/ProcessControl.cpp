#include "tools/ProcessControl.h"

#include "tools/Shell.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// Owns the posix_spawn attribute objects for one launch.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup(int in, int out, int err) {
        posix_spawn_file_actions_init(&actions);
        if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
        else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
        posix_spawnattr_init(&attributes);
        // Own process group (signals reach the tool's helpers too); no signal blocked or
        // ignored because of what our threads happen to block or ignore.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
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

    SpawnSetup setup(launch.standardInput, launch.standardOutput, launch.standardError);
    pid_t pid = 0;
    int nice = niceValue(launch.qualityOfService);
    errno = 0;
    int current = getpriority(PRIO_PROCESS, 0);
    if (errno != 0) current = 0;
    int result = 0;
    auto spawn = [&] {
        result = posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    };
    if (nice > current) {
        // A child inherits the nice value of the thread that spawns it; a throw-away thread
        // takes the lower priority so that no long-lived thread of ours keeps it.
        std::thread([&] {
            ::setpriority(PRIO_PROCESS, 0, nice);
            spawn();
        }).join();
    } else {
        spawn();
        nice = current;
    }
    if (result != 0) {
        std::string name = launch.executable.filename().string();
        if (name.empty()) name = "process";
        throw ShellError(name, std::strerror(result));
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

bool ProcessState::isRunning() const {
    std::lock_guard guard(lock_);
    return runningLocked();
}

pid_t ProcessState::pid() const {
    std::lock_guard guard(lock_);
    return pid_;
}

} // namespace shrinkwell
