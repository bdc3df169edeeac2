#pragma once
// Pause, resume and background priority of a running piece of work: a child process or a
// hardware export. The quiet-mode governor holds one at a time and may call it from any thread.
#include "runtime/QualityOfService.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void setBackground(bool background) = 0;
};

// The child process of one Shell::run. Every operation is serialised by one mutex.
//
// Signals are sent under that mutex and only to a child that has not been reaped: the run reaps
// its child under the same mutex, so a signal can never reach another process that was given the
// old process id. The child leads its own process group and signals go to the group, so helper
// processes a tool starts stop, continue and end with it.
class ProcessState final : public ProcessControl {
public:
    // What the state does to the system; tests replace it to observe or to fail.
    struct SystemCalls {
        // kill(2) semantics: 0 on success.
        std::function<int(pid_t target, int signal)> sendSignal;
        // setpriority(2) on one thread: 0 on success.
        std::function<int(pid_t thread, int nice)> setThreadNice;
    };
    static SystemCalls realSystemCalls();

    struct Launch {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        QualityOfService qualityOfService = QualityOfService::defaultClass;
        int standardOutput = -1; // the write ends the child gets as fd 1 and 2
        int standardError = -1;
        int standardInput = -1; // the read end the child gets as fd 0; -1: /dev/null
    };

    explicit ProcessState(SystemCalls calls = realSystemCalls());
    ~ProcessState() override;
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    // Launches the child (stdin from /dev/null unless the launch names a pipe) in a process group
    // of its own, killed by the system when the program ends, however it ends. Throws
    // CancelledError when terminate() came first, ShellError (launchFailed) when the child
    // cannot start.
    void start(const Launch& launch);
    // Marks the run cancelled; a running child is continued if suspended, then sent SIGTERM.
    void terminate();
    // SIGKILL to the child's group while the child is not reaped: the helpers of a tool that has
    // exited may still hold its output open.
    void kill();
    // Blocks until the child has exited, ends the helpers it left in its group, reaps it, waits a while
    // for those helpers to be gone and returns its wait status.
    int waitForExit();
    // Whether the child or a process of its group still runs, as /proc tells (a zombie has ended).
    bool groupRuns() const;

    void suspend() override;
    void resume() override;
    void setBackground(bool background) override;

    bool isCancelled() const;
    // Stopped by suspend() and not yet resumed.
    bool isSuspended() const;
    // Launched, not yet exited.
    bool isRunning() const;
    // The child's process id, 0 before launch.
    pid_t pid() const;

private:
    bool runningLocked() const;
    void signalLocked(int signal) const;
    bool setNiceLocked(int nice) const;

    mutable std::mutex lock_;
    SystemCalls calls_;
    pid_t pid_ = 0;
    bool reaped_ = false;
    int baseNice_ = 0;
    bool cancelled_ = false;
    bool suspended_ = false;
    bool background_ = false;
};

} // namespace shrinkwell
