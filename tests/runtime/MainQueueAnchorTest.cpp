#include "runtime/MainQueueAnchor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

using namespace shrinkwell;
using namespace std::chrono_literals;

namespace {

struct Owner {
    explicit Owner(MainQueue& main) : anchor(main, *this) {}
    ~Owner() { anchor.release(); }
    std::string log;
    MainQueueAnchor<Owner> anchor;
};

// The kernel's state letter for a thread of this process: 'S' while it sleeps, on a lock among others.
char threadState(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    const auto name = stat.rfind(')'); // the thread's name may hold spaces and brackets
    return name == std::string::npos || name + 2 >= stat.size() ? '?' : stat[name + 2];
}

} // namespace

TEST(MainQueueAnchor, PostedWorkRunsOnTheOwnerOnlyWhenPumped) {
    ManualMainQueue main;
    Owner owner(main);
    owner.anchor.later([](Owner& o) { o.log += "now;"; });
    owner.anchor.laterAfter(2s, [](Owner& o) { o.log += "later;"; });
    // A handle taken on the main thread posts from a worker.
    std::thread([weak = owner.anchor.weak()] { weak.later([](Owner& o) { o.log += "worker;"; }); }).join();
    EXPECT_EQ(owner.log, "");
    main.pump();
    EXPECT_EQ(owner.log, "now;worker;");
    main.advance(2s);
    EXPECT_EQ(owner.log, "now;worker;later;");
}

TEST(MainQueueAnchor, WorkPostedForAGoneOwnerDoesNothing) {
    ManualMainQueue main;
    int ran = 0;
    auto owner = std::make_unique<Owner>(main);
    auto weak = owner->anchor.weak();
    owner->anchor.later([&](Owner&) { ++ran; });
    owner->anchor.laterAfter(1s, [&](Owner&) { ++ran; });
    owner.reset();
    weak.later([&](Owner&) { ++ran; }); // a worker that finishes after the owner went
    main.pump();
    main.advance(1s);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(main.pendingCount(), 0u);
}

// A worker of a pool that outlives main()'s queue may finish after the queue is gone: once the owner
// let go, a handle must not reach the queue at all, neither from a worker nor on the main thread.
TEST(MainQueueAnchor, AHandleNeverReachesTheQueueOnceTheOwnerLetGo) {
    struct CountingQueue final : MainQueue {
        void post(Work) override { ++posts; }
        void postAfter(Duration, Work) override { ++posts; }
        std::atomic<int> posts = 0;
    } main;
    auto owner = std::make_unique<Owner>(main);
    auto weak = owner->anchor.weak();
    owner.reset();
    std::thread([&] {
        weak.later([](Owner&) {});
        weak.laterAfter(1s, [](Owner&) {});
    }).join();
    weak.later([](Owner&) {});
    EXPECT_EQ(main.posts, 0);
}

// The owner's queue may go the moment release() returns, so it must wait for a post under way. One
// post is held in the queue until another thread's release has either returned (the fault) or is
// asleep, which it can only be on the anchor's lock.
TEST(MainQueueAnchor, ReleaseWaitsForAPostUnderWay) {
    struct HeldQueue final : MainQueue {
        std::function<void()> whilePosting;
        void post(Work) override { whilePosting(); }
        void postAfter(Duration, Work) override {}
    } main;
    Owner owner(main);
    std::atomic<pid_t> releaser = 0;
    std::atomic<bool> posting = false, released = false;
    bool settled = false, releasedUnderThePost = false;
    main.whilePosting = [&] {
        posting = true;
        settled = test::waitUntil([&] { return released || (releaser && threadState(releaser) == 'S'); }, 10s);
        releasedUnderThePost = released;
    };
    std::thread worker([weak = owner.anchor.weak()] { weak.later([](Owner&) {}); });
    const bool posted = test::waitUntil([&] { return posting.load(); }, 10s);
    std::thread releasing([&] {
        releaser = ::gettid();
        owner.anchor.release();
        released = true;
    });
    worker.join();
    releasing.join();
    ASSERT_TRUE(posted);
    EXPECT_TRUE(settled) << "the release neither returned nor waited";
    EXPECT_FALSE(releasedUnderThePost);
}
