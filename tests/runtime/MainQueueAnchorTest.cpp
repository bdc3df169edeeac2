#include "runtime/MainQueueAnchor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace shrinkwell;
using namespace std::chrono_literals;

namespace {

struct Owner {
    explicit Owner(MainQueue& main) : anchor(main, *this) {}
    ~Owner() { anchor.release(); }
    std::string log;
    MainQueueAnchor<Owner> anchor;
};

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
