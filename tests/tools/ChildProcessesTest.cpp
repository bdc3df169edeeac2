// The quit's stop: every child is asked to end at once, the quit goes on meanwhile, what is left after
// the grace is killed, and nothing new starts once the quit began.
#include "StandIns.h"
#include "TestSupport.h"
#include "runtime/Error.h"
#include "tools/ChildProcesses.h"
#include "tools/Shell.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;
using namespace std::chrono_literals;

namespace {

// What the quitting process reports by its exit status: 0 when every rule held, else the first that did not.
const char* const broken[] = {
    nullptr,
    "a stand-in did not start",
    "the stop waited for the children instead of returning at once",
    "a child that ends when asked was not asked",
    "a child that ignores the request was killed before its grace ended",
    "a tool launched after the quit began was started",
    "a child left after its grace was not killed",
};

// Runs `tool` on a thread of its own; the future says whether the run ended as stopped.
std::future<bool> runOnItsOwn(const fs::path& tool, std::promise<void>& ready) {
    return std::async(std::launch::async, [tool, &ready] {
        Shell::RunOptions options;
        options.onStandardOutputLine = [&](const std::string&) { ready.set_value(); };
        try {
            Shell::run(tool, {}, options, {});
            return false;
        } catch (const CancelledError&) {
            return true;
        }
    });
}

// The quit, in a process of its own: the stop holds for the rest of the process that made it. Ends the
// process at the first broken rule without waiting for the runs still going (their tools die with it).
[[noreturn]] void quitAndReport(const fs::path& polite, const fs::path& stubborn, const fs::path& late,
                                const fs::path& lateRan) {
    std::promise<void> politeReady, stubbornReady;
    auto politeRun = runOnItsOwn(polite, politeReady);
    auto stubbornRun = runOnItsOwn(stubborn, stubbornReady);
    if (politeReady.get_future().wait_for(30s) != std::future_status::ready ||
        stubbornReady.get_future().wait_for(30s) != std::future_status::ready)
        ::_exit(1);
    // A grace longer than the test: only the second stop below may end the stubborn child.
    auto stop = std::async(std::launch::async, [] { ChildProcesses::stopAll(Seconds(3600)); });
    if (stop.wait_for(10s) != std::future_status::ready) ::_exit(2);
    if (politeRun.wait_for(10s) != std::future_status::ready || !politeRun.get()) ::_exit(3);
    if (stubbornRun.wait_for(200ms) == std::future_status::ready) ::_exit(4);
    try {
        Shell::run(late, {lateRan.string()}, {}, {});
        ::_exit(5);
    } catch (const CancelledError&) {
    }
    if (fs::exists(lateRan)) ::_exit(5);
    ChildProcesses::stopAll(Seconds(0.1));
    if (stubbornRun.wait_for(10s) != std::future_status::ready || !stubbornRun.get()) ::_exit(6);
    ::_exit(0);
}

TEST(ChildProcesses, AQuitAsksAtOnceGoesOnAndKillsWhatIsLeftAfterTheGrace) {
    TempDir dir;
    const auto polite = standIn(dir.path(), "polite", "echo ready; exec sleep 60");
    const auto stubborn = standIn(dir.path(), "stubborn", "trap '' TERM; echo ready; exec sleep 60");
    const auto late = standIn(dir.path(), "late", "echo ran > \"$1\"");
    const pid_t quitting = ::fork();
    ASSERT_GE(quitting, 0);
    if (quitting == 0) quitAndReport(polite, stubborn, late, dir / "late ran");

    // Bounded: a stop that hangs fails here in a minute instead of hanging the suite.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1200 && ended == 0; ++i) {
        ended = ::waitpid(quitting, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(50ms);
    }
    if (ended == 0) {
        ::kill(quitting, SIGKILL);
        ::waitpid(quitting, &status, 0);
        FAIL() << "the quitting process did not end within a minute";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the quitting process crashed";
    const int rule = WEXITSTATUS(status);
    EXPECT_EQ(rule, 0) << (rule > 0 && rule < int(std::size(broken)) ? broken[rule] : "unexpected exit status");
}

// A quit whose tool ends on the request while a helper of the tool ignores it: the run kills the helper
// as it reaps the tool, and the program that ends once its runs have returned leaves no process of the
// tool's group behind, though this helper takes the system a while to end (it has much memory to free).
TEST(ChildProcesses, NoHelperOfAToolOutlivesTheProgramsQuit) {
    TempDir dir;
    const auto helperFile = dir / "helper";
    const auto tool = standIn(dir.path(), "tool",
                              "(trap '' TERM; exec dd if=/dev/zero of=/dev/null bs=128M count=1000000000) "
                              "</dev/null >/dev/null 2>&1 & echo $! > \"$1\"\n"
                              "for i in $(seq 3000); do grep -q '^VmRSS:.*[0-9]\\{6\\} kB' /proc/$!/status && break; "
                              "sleep 0.01; done\necho ready\nexec sleep 60");
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        std::promise<void> ready;
        auto run = std::async(std::launch::async, [&] {
            Shell::RunOptions options;
            options.onStandardOutputLine = [&](const std::string&) { ready.set_value(); };
            try {
                Shell::run(tool, {helperFile.string()}, options, {});
            } catch (...) {
            }
        });
        if (ready.get_future().wait_for(30s) != std::future_status::ready) ::_exit(1);
        ChildProcesses::stopAll(Seconds(3600)); // only the run's own end may end the helper
        if (run.wait_for(30s) != std::future_status::ready) ::_exit(2);
        ::_exit(0);
    }
    // Looked at as soon as the program has ended: a helper still dying then has outlived it.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 60000 && ended == 0; ++i) {
        ended = ::waitpid(program, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(1ms);
    }
    const pid_t helper = fs::exists(helperFile) ? std::stoi(readFile(helperFile)) : 0;
    const char letter = helper > 0 ? processStateLetter(helper) : 0;
    if (helper > 0) ::kill(helper, SIGKILL);
    if (ended == 0) {
        ::kill(program, SIGKILL);
        ::waitpid(program, &status, 0);
        FAIL() << "the quitting program did not end within a minute";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the quitting program failed with " << status;
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(letter == 0 || letter == 'Z') << "the helper was still in state " << letter << " after the program ended";
}

// The last act of a quit: once it returns no child is left running, nor a helper a child started: not
// one at background priority that the system has yet to run on a busy machine, not the helper of a
// tool that waits for it, and not the helper of a tool that has exited while the helper holds its output.
TEST(ChildProcesses, AKilledChildAndItsHelpersHaveEndedWhenTheKillReturns) {
    struct Case {
        const char* name;
        const char* body; // prints the ids of the processes that must end, on one line
        QualityOfService qualityOfService;
        bool toolExitsFirst;
        int exitCode;
    };
    const Case cases[] = {
        {"stubborn tool at background priority", "trap '' TERM; echo $$; exec sleep 60", QualityOfService::background,
         false, 128 + SIGKILL},
        {"tool waiting for its helper", "sleep 60 & echo $$ $!; wait", QualityOfService::defaultClass, false, 128 + SIGKILL},
        {"tool gone, its helper holding the output", "sleep 60 & echo $$ $!", QualityOfService::defaultClass, true, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tool = standIn(dir.path(), "tool", c.body);
        std::promise<std::vector<pid_t>> started;
        auto run = std::async(std::launch::async, [&] {
            Shell::RunOptions options;
            options.qualityOfService = c.qualityOfService;
            options.onStandardOutputLine = [&](const std::string& line) {
                std::istringstream ids(line);
                started.set_value({std::istream_iterator<pid_t>(ids), std::istream_iterator<pid_t>()});
            };
            return Shell::run(tool, {}, options, {}).exitCode;
        });
        auto ids = started.get_future();
        ASSERT_EQ(ids.wait_for(30s), std::future_status::ready) << "the stand-in did not start";
        const std::vector<pid_t> pids = ids.get();
        const auto ended = [](pid_t pid) {
            const char state = processStateLetter(pid);
            return state == 0 || state == 'Z';
        };
        if (c.toolExitsFirst) {
            ASSERT_TRUE(eventually([&] { return ended(pids.front()); }));
        }
        const auto killed = std::chrono::steady_clock::now();
        ChildProcesses::killAll();
        const auto waited = std::chrono::steady_clock::now() - killed;
        for (const pid_t pid : pids) {
            if (c.qualityOfService == QualityOfService::background && !ended(pid)) {
                // A killed process ends only once the scheduler runs it, which for one at background
                // priority on a loaded machine may be later than any wait the quit can afford: the
                // kill must then have waited its whole time, and the process ends all the same.
                EXPECT_GE(waited, ChildProcesses::killWait) << pid << " was still in state " << processStateLetter(pid);
                EXPECT_TRUE(eventually([&] { return ended(pid); })) << pid << " outlived its kill";
                continue;
            }
            EXPECT_TRUE(ended(pid)) << pid << " was still in state " << processStateLetter(pid);
            if (!ended(pid)) ::kill(pid, SIGKILL); // else it would hold the run for the rest of its sleep
        }
        ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(run.get(), c.exitCode);
    }
}

} // namespace
