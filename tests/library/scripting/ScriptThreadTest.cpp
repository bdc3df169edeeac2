// The script thread runs closures one at a time, first in, first out, on one thread.
#include "library/scripting/ScriptThread.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace shrinkwell;

namespace {
// Holds the script thread inside a closure until released, so work piles up behind it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    void close() {
        auto wait = opened;
        ScriptThread::shared().enqueue([wait] { wait.wait_for(std::chrono::seconds(60)); });
    }
};
} // namespace

TEST(ScriptThread, RunsClosuresFromManyThreadsInTheOrderTheyWereHandedIn) {
    Gate gate;
    gate.close();
    std::mutex mutex;
    std::vector<int> handedIn, ran;
    std::vector<bool> onScriptThread;
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 3; ++caller)
        callers.emplace_back([&, caller] {
            std::lock_guard guard(mutex); // records the order in which enqueue took its turn
            handedIn.push_back(caller);
            ScriptThread::shared().enqueue([&, caller] {
                std::lock_guard inner(mutex);
                ran.push_back(caller);
                onScriptThread.push_back(ScriptThread::shared().isScriptThread());
            });
        });
    for (auto& caller : callers) caller.join();
    gate.open.set_value();
    ScriptThread::shared().perform([] { return 0; }); // everything before it has run

    std::lock_guard guard(mutex);
    EXPECT_EQ(ran, handedIn);
    EXPECT_EQ(onScriptThread, std::vector<bool>(3, true));
    EXPECT_FALSE(ScriptThread::shared().isScriptThread());
}

TEST(ScriptThread, AClosureThatHandsInAnotherDoesNotWaitForIt) {
    Gate gate;
    gate.close();
    std::vector<std::string> ran; // only touched on the script thread
    ScriptThread::shared().enqueue([&] {
        ran.push_back("outer");
        ScriptThread::shared().enqueue([&] { ran.push_back("inner"); });
    });
    ScriptThread::shared().enqueue([&] { ran.push_back("waiting"); });
    gate.open.set_value();
    ScriptThread::shared().perform([] { return 0; }); // queued before "inner"
    ScriptThread::shared().perform([] { return 0; }); // now after it
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "waiting", "inner"}));
}

TEST(ScriptThread, PerformGivesBackTheResultOrTheFailure) {
    EXPECT_EQ(ScriptThread::shared().perform([] { return std::string("done"); }), "done");
    EXPECT_THROW(ScriptThread::shared().perform([]() -> int { throw std::runtime_error("broken"); }), std::runtime_error);
    EXPECT_EQ(ScriptThread::shared().perform([] { return 7; }), 7) << "the thread lives on after a failure";
}

TEST(ScriptThread, PerformOnTheScriptThreadRunsAtOnce) {
    auto nested = ScriptThread::shared().perform([] { return ScriptThread::shared().perform([] { return 5; }); });
    EXPECT_EQ(nested, 5) << "no wait for its own queue";
}
