#include "runtime/Cancellation.h"
#include "runtime/Error.h"
#include "runtime/QualityOfService.h"
#include "runtime/TaskPool.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

using namespace shrinkwell;
using namespace std::chrono_literals;

namespace {
// How long a test waits for a pool to take up work. Work here is a few instructions: a pool that has
// not run it by then sleeps through its wake, and the test fails in seconds instead of at CTest's limit.
constexpr auto wakeLimit = 10s;

// Waits for every task with a limit: a pool that never runs one fails the test instead of hanging it.
bool allEnd(std::vector<Task> tasks) {
    return test::returnsWithin(wakeLimit, [tasks = std::move(tasks)] {
        for (const auto& t : tasks) t.wait();
    });
}
} // namespace

TEST(TaskPool, RunsWorkAndReportsFailures) {
    TaskPool pool(2, "test.pool.with.a.long.name");
    std::atomic<int> sum = 0;
    std::vector<Task> tasks;
    for (int i = 1; i <= 10; ++i) tasks.push_back(pool.submit([&, i](std::stop_token) { sum += i; }));
    Task failing = pool.submit([](std::stop_token) { throw Error("Broken."); });
    tasks.push_back(failing);
    ASSERT_TRUE(allEnd(tasks));
    EXPECT_EQ(sum, 55);
    EXPECT_TRUE(failing.isDone());
    EXPECT_THROW(failing.rethrowIfFailed(), Error);
    EXPECT_NO_THROW(tasks[0].rethrowIfFailed());
}

TEST(TaskPool, CancelStopsRunningWorkAndDropsQueuedWork) {
    TaskPool pool(1);
    std::latch started(1);
    Task running = pool.submit([&](std::stop_token stop) {
        started.count_down();
        sleepOrThrow(60s, stop);
    });
    std::atomic<bool> queuedRan = false;
    Task queued = pool.submit([&](std::stop_token) { queuedRan = true; });
    ASSERT_TRUE(test::waitUntil([&] { return started.try_wait(); }, wakeLimit));
    queued.cancel();
    running.cancel();
    ASSERT_TRUE(allEnd({running, queued}));
    EXPECT_THROW(running.rethrowIfFailed(), CancelledError);
    EXPECT_TRUE(queued.wasCancelled());
    EXPECT_FALSE(queuedRan);
}

TEST(TaskPool, ShutdownCancelsEverythingAndRefusesNewWork) {
    auto pool = std::make_unique<TaskPool>(2);
    std::latch started(2);
    std::atomic<int> stopped = 0;
    for (int i = 0; i < 2; ++i)
        pool->submit([&](std::stop_token stop) {
            started.count_down();
            if (!sleepFor(60s, stop)) ++stopped;
        });
    ASSERT_TRUE(test::waitUntil([&] { return started.try_wait(); }, wakeLimit));
    pool->shutdown();
    EXPECT_EQ(stopped, 2);
    Task late = pool->submit([](std::stop_token) { FAIL() << "must not run"; });
    EXPECT_TRUE(late.isDone());
    EXPECT_TRUE(late.wasCancelled());
}

namespace taskpooltest {
// Threads of this process with the given name: other tests' threads may still be ending. The kernel
// lists a process's threads by their place in its list, so a thread that ends during one reading (a
// test's helper thread returning) can hide the next one from it: the threads of three readings count.
size_t threadsNamed(const std::string& name) {
    std::set<std::string> named;
    for (int reading = 0; reading < 3; ++reading)
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string line;
            if (std::getline(comm, line) && line == name) named.insert(task.path().filename().string());
        }
    return named.size();
}

// The id of a thread of this process with the given name, or 0.
pid_t threadNamed(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return static_cast<pid_t>(std::stoi(task.path().filename().string()));
    }
    return 0;
}

// A thread's state as the scheduler shows it: 'S' while it sleeps in a wait, 'R' while it runs.
char threadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto name = line.rfind(')'); // the name may hold spaces and parentheses
    return name == std::string::npos || name + 2 >= line.size() ? '?' : line[name + 2];
}

// Holds the thread a signal lands on until released: the starter, so that a start asked of it
// begins only when the test says.
std::atomic<bool> starterHeld = false, starterReleased = false;
extern "C" void holdTheStarter(int) {
    starterHeld = true;
    const timespec tick{0, 1'000'000};
    while (!starterReleased) nanosleep(&tick, nullptr);
}
} // namespace taskpooltest

TEST(TaskPool, StartsThreadsOnlyAsWorkNeedsThem) {
    TaskPool pool(8, "lazy.pool");
    EXPECT_EQ(taskpooltest::threadsNamed("lazy.pool"), 0u);
    // Three items that can only finish together need three threads at once, and get no more.
    std::latch together(3);
    std::vector<Task> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(pool.submit([&](std::stop_token) {
            together.count_down();
            test::waitUntil([&] { return together.try_wait(); }, wakeLimit);
        }));
    ASSERT_TRUE(allEnd(tasks));
    EXPECT_EQ(taskpooltest::threadsNamed("lazy.pool"), 3u);
}

// Threads are started outside the pool's lock, some by the starter; a shutdown that comes meanwhile
// still joins every thread the pool started, and every item ends, run or dropped.
TEST(TaskPool, AShutdownAmidSubmitsJoinsEveryThreadAndEndsEveryItem) {
    for (int round = 0; round < 20; ++round) {
        // Owned with the shutting thread too: a shutdown that sleeps for good keeps what it uses.
        struct Round {
            TaskPool pool{8, "race.pool"};
            std::mutex mutex;
            std::vector<Task> tasks;
            std::latch go{5};
        };
        auto r = std::make_shared<Round>();
        std::vector<std::thread> submitters;
        for (int s = 0; s < 4; ++s)
            submitters.emplace_back([r, s] {
                if (s == 0) makeThisThreadInteractive(); // its threads are started by the starter
                r->go.arrive_and_wait();
                for (int i = 0; i < 50; ++i) {
                    Task task = r->pool.submit([](std::stop_token) {});
                    std::lock_guard lock(r->mutex);
                    r->tasks.push_back(std::move(task));
                }
            });
        const bool shutDown = test::returnsWithin(wakeLimit, [r] {
            r->go.arrive_and_wait();
            r->pool.shutdown();
        });
        // The kernel lists a joined thread until the last of its exit has run.
        if (shutDown)
            EXPECT_TRUE(test::waitUntil([] { return taskpooltest::threadsNamed("race.pool") == 0; }, wakeLimit))
                << "a thread outlived the shutdown, round " << round;
        for (auto& submitter : submitters) submitter.join();
        ASSERT_TRUE(shutDown) << "the shutdown slept on after its starts ended, round " << round;
        EXPECT_TRUE(allEnd(r->tasks));
        // The pool's end shuts it down once more, which must return as well.
        ASSERT_TRUE(test::returnsWithin(wakeLimit, [r = std::move(r)]() mutable { r.reset(); }))
            << "the pool's end slept on, round " << round;
    }
}

// A worker that found no work goes to sleep until the next submit: a submit that lands after its
// look and before its sleep must still wake it. Each round's submit follows the end of the last item
// by a little more, so the submits land all along the worker's way back to sleep. Quiet, all the
// rounds take under a second; on a busy machine each wake waits its turn for a core, so the rounds
// end after a while however many ran: that bounds the test's time, never its verdict.
TEST(TaskPool, ASubmitWhileTheWorkerGoesToSleepStillWakesIt) {
    TaskPool pool(1, "idle.pool");
    const auto enough = std::chrono::steady_clock::now() + 30s;
    for (int round = 0; round < 20'000 && std::chrono::steady_clock::now() < enough; ++round) {
        std::binary_semaphore woke(0);
        std::atomic<bool> ran = false;
        pool.submit([&](std::stop_token) {
            woke.release();
            ran = true; // the item's last touch of this round
        });
        // Watched as it comes, so that the next submit follows the item's end closely; then waited
        // for asleep, since on a busy machine a spinning wait takes the core the worker needs.
        for (int look = 0; !ran && look < 100'000; ++look) {
        }
        if (!ran && !woke.try_acquire_for(wakeLimit)) FAIL() << "a submit slept unseen, round " << round;
        while (!ran) {
        }
        std::atomic<int> spin = 0;
        while (spin.fetch_add(1, std::memory_order_relaxed) < round % 200) {
        }
    }
}

// The same race made certain: a submit lands after the worker's look found nothing and before it
// sleeps. A worker that reads its wake count only after the look sleeps through it.
TEST(TaskPool, ASubmitRightAfterAnEmptyLookWakesTheWorker) {
    TaskPool pool(1, "look.pool");
    std::atomic<bool> armed = false, looked = false, submitted = false;
    pool.afterEmptyLook = [&] {
        if (!armed.exchange(false)) return;
        looked = true;
        test::waitUntil([&] { return submitted.load(); }, wakeLimit);
    };
    ASSERT_TRUE(allEnd({pool.submit([&](std::stop_token) { armed = true; })}));
    ASSERT_TRUE(test::waitUntil([&] { return looked.load(); }, wakeLimit));
    Task late = pool.submit([](std::stop_token) {});
    submitted = true;
    EXPECT_TRUE(allEnd({late})) << "the submit slept unseen";
}

// A thread the window's submit needs is started by the starter, which uses the pool: a shutdown
// returns only once the starts it asked for have ended. The starter takes them in order, so the
// pool's start, asked after a row of another pool's, has ended only when those have.
TEST(TaskPool, AShutdownWaitsForTheStartsItAskedOfTheStarter) {
    constexpr int ahead = 32;
    // Owned with the shutting thread too: a shutdown that sleeps for good keeps what it uses.
    struct Pools {
        std::latch release{1};
        TaskPool busy{ahead, "busy.pool"};
        TaskPool asked{1, "asked.pool"};
        std::vector<Task> held;
    };
    auto pools = std::make_shared<Pools>();
    const bool returned = test::returnsWithin(wakeLimit, [pools] {
        makeThisThreadInteractive();
        for (int i = 0; i < ahead; ++i)
            pools->held.push_back(pools->busy.submit([&release = pools->release](std::stop_token) {
                test::waitUntil([&] { return release.try_wait(); }, wakeLimit);
            }));
        pools->asked.submit([](std::stop_token) {});
        pools->asked.shutdown();
    });
    const size_t busyThreads = taskpooltest::threadsNamed("busy.pool");
    pools->release.count_down();
    ASSERT_TRUE(returned) << "the shutdown slept on after its start ended";
    EXPECT_EQ(busyThreads, size_t(ahead)) << "the shutdown returned before its start ended";
    EXPECT_TRUE(allEnd(pools->held));
}

// A shutdown already asleep on a start it asked of the starter wakes when that start ends: the
// start's last act tells the count the shutdown sleeps on. The starter is held while the shutdown
// goes to sleep, so the start surely ends after it.
TEST(TaskPool, AShutdownAsleepOnAnAskedStartWakesWhenTheStartEnds) {
    std::thread([] {
        makeThisThreadInteractive();
        EXPECT_TRUE(test::poolsStarterStarted()) << "the starter has nothing left to do";
    }).join();
    const pid_t starter = taskpooltest::threadNamed("Shrinkwell.star"); // the kernel keeps 15 characters
    ASSERT_NE(starter, 0);
    const int holding = SIGRTMIN + 3;
    struct sigaction hold{}, before{};
    hold.sa_handler = taskpooltest::holdTheStarter;
    sigemptyset(&hold.sa_mask);
    ASSERT_EQ(sigaction(holding, &hold, &before), 0);
    taskpooltest::starterHeld = false;
    taskpooltest::starterReleased = false;
    struct Release {
        struct sigaction before;
        ~Release() {
            taskpooltest::starterReleased = true;
            sigaction(SIGRTMIN + 3, &before, nullptr);
        }
    } release{before};
    ASSERT_EQ(syscall(SYS_tgkill, getpid(), starter, holding), 0);
    ASSERT_TRUE(test::waitUntil([] { return taskpooltest::starterHeld.load(); }, wakeLimit));

    auto pool = std::make_unique<TaskPool>(1, "woken.pool");
    auto shutting = std::make_shared<std::atomic<pid_t>>(0);
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> shutDown = ended->get_future();
    std::thread([raw = pool.get(), shutting, ended] {
        makeThisThreadInteractive(); // its thread is asked of the starter
        raw->submit([](std::stop_token) {});
        *shutting = static_cast<pid_t>(gettid());
        raw->shutdown();
        ended->set_value();
    }).detach();
    const bool asleep =
        test::waitUntil([&] { return *shutting != 0 && taskpooltest::threadState(*shutting) == 'S'; }, wakeLimit);
    taskpooltest::starterReleased = true;
    ASSERT_TRUE(asleep) << "the shutdown did not wait for the start it asked for";
    if (shutDown.wait_for(wakeLimit) != std::future_status::ready) {
        (void)pool.release(); // its shutdown sleeps for good: the pool must outlive it
        FAIL() << "the shutdown slept on after its start ended";
    }
}

TEST(Cancellation, CheckAndSleepHonourTheToken) {
    std::stop_source source;
    EXPECT_NO_THROW(checkCancelled(source.get_token()));
    EXPECT_TRUE(sleepFor(1ms, source.get_token()));
    source.request_stop();
    EXPECT_THROW(checkCancelled(source.get_token()), CancelledError);
    EXPECT_FALSE(sleepFor(60s, source.get_token()));
    try {
        checkCancelled(source.get_token());
    } catch (const CancelledError& e) {
        EXPECT_STREQ(e.what(), "Operation cancelled");
    }
}

// The window's thread never maps a new thread's stack itself (that waits for the address-space
// lock): a thread its submit needs is started by another. Any other submitter starts it itself, so
// that work started from a job keeps the job's nice value. Which thread started a worker shows in
// the worker's signal mask, which a new thread takes from the thread that starts it.
TEST(TaskPool, TheWindowsThreadLeavesStartingAThreadToAnother) {
    // On a thread of its own, interactive or not, with SIGUSR2 blocked: whether the new pool's worker
    // has it blocked too.
    const auto workerTakesTheSubmittersMask = [](bool interactive) {
        bool blocked = false;
        std::thread([&] {
            if (interactive) {
                makeThisThreadInteractive();
                EXPECT_TRUE(test::poolsStarterStarted()) << "before the mask changes";
            }
            sigset_t usr2;
            sigemptyset(&usr2);
            sigaddset(&usr2, SIGUSR2);
            pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
            TaskPool pool(2);
            Task task = pool.submit([&](std::stop_token) {
                sigset_t mask;
                pthread_sigmask(SIG_SETMASK, nullptr, &mask);
                blocked = sigismember(&mask, SIGUSR2) == 1;
            });
            EXPECT_TRUE(test::returnsWithin(wakeLimit, [task] { task.wait(); }));
        }).join();
        return blocked;
    };
    EXPECT_FALSE(workerTakesTheSubmittersMask(true)) << "the window's thread started the worker itself";
    EXPECT_TRUE(workerTakesTheSubmittersMask(false)) << "a worker's thread was started elsewhere than by its submitter";
}
