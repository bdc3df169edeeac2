#include "StandIns.h"
#include "runtime/Error.h"
#include "tools/ProcessControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <pthread.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <utility>

using namespace shrinkwell;
using namespace shrinkwell::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Records every signal and priority change; signals really reach the child unless `forward`
// is off, and priority changes fail while `failNice` is on.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<pid_t, int>> signals;
    int niceCalls = 0;
    bool failNice = false;

    ProcessState::SystemCalls calls() {
        return {
            [this](pid_t target, int signal) {
                std::lock_guard guard(mutex);
                signals.emplace_back(target, signal);
                return ::kill(target, signal);
            },
            [this](pid_t thread, int nice) {
                std::lock_guard guard(mutex);
                ++niceCalls;
                return failNice ? -1 : ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice);
            },
        };
    }
    std::vector<int> signalNumbers() {
        std::lock_guard guard(mutex);
        std::vector<int> numbers;
        for (auto& [target, signal] : signals) numbers.push_back(signal);
        return numbers;
    }
};

struct Child {
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ~Child() { ::close(devNull); }
    void start(ProcessState& state, std::vector<std::string> args = {"60"}) {
        state.start({"/bin/sleep", std::move(args), QualityOfService::defaultClass, devNull, devNull});
    }
};

int niceOf(pid_t pid) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19; ++i) rest >> field; // fields 3..19; 19 is the nice value
    return std::stoi(field);
}

// A field of /proc/<pid>/status ("SigBlk", "SigIgn"), as written there.
std::string statusField(pid_t pid, const std::string& name) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    return {};
}

} // namespace

// The child shares the starter's memory until its exec: what the starting thread blocks and what the
// program ignores must not reach the tool, or a tool would never end on SIGTERM or SIGPIPE.
TEST(ProcessState, TheChildStartsWithNoSignalBlockedOrIgnored) {
    ProcessState state;
    Child child;
    struct sigaction ignore {}, kept{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &kept), 0);
    sigset_t all, blocked;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &blocked);
    child.start(state);
    ::pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    ::sigaction(SIGPIPE, &kept, nullptr);
    EXPECT_EQ(statusField(state.pid(), "SigBlk"), "0000000000000000");
    EXPECT_EQ(statusField(state.pid(), "SigIgn"), "0000000000000000");
    state.kill();
    state.waitForExit();
}

// A child ends when the program ends, however it ends, and not before: the thread that started it may
// end long before the child does (an ExifTool session outlives the command that opened it), and a killed
// program runs no clean-up of its own. The program is a process of its own, killed with SIGKILL.
TEST(ProcessState, AChildOutlivesTheThreadThatStartedItButNotTheKilledProgram) {
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        pid_t child = 0, starter = 0;
        std::thread([&] {
            starter = static_cast<pid_t>(::gettid());
            auto* state = new ProcessState; // never destroyed: the program is killed
            Child().start(*state);
            child = state->pid();
        }).join();
        // The starting thread is wholly gone once the system no longer lists it: whatever its end does
        // to its children (a death signal) has been done by then.
        const auto task = "/proc/self/task/" + std::to_string(starter);
        for (int i = 0; i < 10000 && ::access(task.c_str(), F_OK) == 0; ++i) ::usleep(1000);
        [[maybe_unused]] auto written = ::write(report[1], &child, sizeof child);
        for (;;) ::pause();
    }
    ::close(report[1]);
    pid_t child = 0;
    const bool reported = ::read(report[0], &child, sizeof child) == sizeof child && child > 0;
    ::close(report[0]);
    const auto dead = [&] {
        const char letter = processStateLetter(child);
        return letter == 0 || letter == 'Z' || letter == 'X';
    };
    // Alive, and no SIGKILL waiting for it either (one sent a moment ago may not have been acted on yet).
    const std::string pending = reported ? statusField(child, "SigPnd") : "";
    const bool aliveAfterItsStarter = reported && !dead() && !pending.empty() &&
                                      (std::stoull(pending, nullptr, 16) & (1ULL << (SIGKILL - 1))) == 0;
    ::kill(program, SIGKILL);
    int status = 0;
    ::waitpid(program, &status, 0);
    ASSERT_TRUE(reported) << "the program did not start its child";
    EXPECT_TRUE(aliveAfterItsStarter) << "the child was ended with the thread that started it";
    bool gone = false;
    for (int i = 0; i < 3 && !gone; ++i) gone = eventually(dead); // up to fifteen seconds on a loaded machine
    EXPECT_TRUE(gone) << "the child outlived the killed program";
    ::kill(child, SIGKILL);
}

TEST(ProcessState, SignalsGoToTheChildsGroupAndFollowTheFlags) {
    Recorder recorder;
    ProcessState state(recorder.calls());
    Child child;
    state.resume(); // never suspended: nothing
    child.start(state);
    pid_t pid = state.pid();
    state.suspend();
    state.suspend(); // already suspended: nothing
    EXPECT_TRUE(eventually([&] { return processStateLetter(pid) == 'T'; }));
    state.terminate(); // continues the stopped child first, then asks it to end
    state.suspend();   // after cancellation: nothing
    EXPECT_EQ(state.waitForExit(), 128 + SIGTERM);
    EXPECT_TRUE(state.isCancelled());
    // Last, at the reaping: whatever the child left in its group ends with it.
    EXPECT_THAT(recorder.signalNumbers(), ElementsAre(SIGSTOP, SIGCONT, SIGTERM, SIGKILL));
    for (const auto& [target, signal] : recorder.signals) EXPECT_EQ(target, -pid);
}

// A helper the tool left running would live on unseen once the tool is reaped: it ends with the tool,
// and is gone by the time the wait returns, so whoever waits for a run (a quit above all) leaves none
// of its processes behind. This one takes the system a while to end: it has much memory to free.
TEST(ProcessState, AHelperTheToolLeftHasEndedWhenTheWaitReturns) {
    TempDir dir;
    ProcessState state;
    Child child;
    const auto helperFile = dir / "helper";
    state.start({"/bin/sh",
                 {"-c",
                  "dd if=/dev/zero of=/dev/null bs=128M count=1000000000 2>/dev/null & echo $! > \"$0\"; "
                  "for i in $(seq 3000); do grep -q '^VmRSS:.*[0-9]\\{6\\} kB' /proc/$!/status && exit 0; sleep 0.01; done",
                  helperFile.string()},
                 QualityOfService::defaultClass, child.devNull, child.devNull});
    EXPECT_EQ(state.waitForExit(), 0);
    const pid_t helper = std::stoi(readFile(helperFile));
    const char letter = processStateLetter(helper);
    EXPECT_TRUE(letter == 0 || letter == 'Z') << "the helper was still in state " << letter;
    ::kill(helper, SIGKILL);
}

// The tool gets the descriptors it is given as 0, 1 and 2 and nothing else the program has open, also
// what was opened without close-on-exec: a pipe of ours it held would not reach its end while it runs.
// The tool's own loader may hold a library open for a moment after the exec, so the child's
// descriptors are told apart by what they refer to, not by their count.
TEST(ProcessState, TheChildHoldsNoDescriptorAboveTheStandardThree) {
    TempDir dir;
    int leakedPipe[2];
    ASSERT_EQ(::pipe(leakedPipe), 0);
    const auto leakedPath = dir / "held-by-the-program";
    const int leakedFile = ::open(leakedPath.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(leakedFile, 0);
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const auto target = [](const std::string& link) {
        std::error_code error;
        return std::filesystem::read_symlink(link, error).string();
    };
    const auto ours = [&](int fd) { return target("/proc/self/fd/" + std::to_string(fd)); };
    const std::set<std::string> notToPass{ours(leakedPipe[0]), ours(leakedFile), ours(output[0])};
    ASSERT_EQ(notToPass.size(), 3U) << "each descriptor of ours must be told apart";

    ProcessState state;
    state.start({"/bin/sleep", {"60"}, QualityOfService::defaultClass, output[1], output[1]});
    const std::string fds = "/proc/" + std::to_string(state.pid()) + "/fd";
    std::set<std::string> standard;
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        const std::string name = entry.path().filename().string();
        if (name == "0" || name == "1" || name == "2") {
            standard.insert(name);
            continue;
        }
        EXPECT_FALSE(notToPass.contains(target(entry.path()))) << "descriptor " << name << " is the program's "
                                                              << target(entry.path());
    }
    EXPECT_EQ(standard, (std::set<std::string>{"0", "1", "2"}));
    EXPECT_EQ(target(fds + "/1"), ours(output[1]));
    state.kill();
    state.waitForExit();
    for (int fd : {leakedPipe[0], leakedPipe[1], leakedFile, output[0], output[1]}) ::close(fd);
}

TEST(ProcessState, NoSignalReachesAChildThatWasReaped) {
    // Once reaped, the process id may belong to another program: resume, terminate and kill
    // must then send nothing, even with the suspended flag still set.
    Recorder recorder;
    ProcessState state(recorder.calls());
    Child child;
    child.start(state);
    state.suspend();
    ::kill(state.pid(), SIGKILL);
    EXPECT_EQ(state.waitForExit(), 128 + SIGKILL);
    EXPECT_FALSE(state.isRunning());
    state.resume();
    state.terminate();
    state.kill();
    EXPECT_THAT(recorder.signalNumbers(), ElementsAre(SIGSTOP, SIGKILL)); // the last at the reaping
}

TEST(ProcessState, TerminateBeforeStartRefusesToLaunch) {
    Recorder recorder;
    ProcessState state(recorder.calls());
    Child child;
    state.terminate();
    EXPECT_THROW(child.start(state), CancelledError);
    EXPECT_EQ(state.pid(), 0);
    EXPECT_THAT(recorder.signals, IsEmpty());
}

TEST(ProcessState, BackgroundLowersEveryThreadAndRetriesAfterAFailure) {
    Recorder recorder;
    ProcessState state(recorder.calls());
    Child child;
    child.start(state);
    pid_t pid = state.pid();
    // The child starts at the runner's own nice value, which is not 0 when the suite itself was
    // started at a lower priority (as it is on a busy machine).
    const int startNice = niceOf(pid);
    if (startNice >= backgroundNiceValue)
        GTEST_SKIP() << "The tests run at the lowest priority already, so nothing can be lowered.";

    recorder.failNice = true;
    state.setBackground(true);
    EXPECT_EQ(recorder.niceCalls, 1);
    EXPECT_EQ(niceOf(pid), startNice);

    recorder.failNice = false;
    state.setBackground(true); // the failed call changed nothing, so this one tries again
    EXPECT_EQ(recorder.niceCalls, 2);
    EXPECT_EQ(niceOf(pid), backgroundNiceValue);

    state.setBackground(true); // already in the background: no call
    EXPECT_EQ(recorder.niceCalls, 2);

    // Going back needs CAP_SYS_NICE; without it the flag stays and a later call retries.
    state.setBackground(false);
    bool privileged = niceOf(pid) == startNice;
    state.setBackground(false);
    EXPECT_EQ(recorder.niceCalls, privileged ? 3 : 4);

    state.kill();
    state.waitForExit();
    int calls = recorder.niceCalls;
    state.setBackground(!privileged); // the child is gone: nothing to change
    EXPECT_EQ(recorder.niceCalls, calls);
}
