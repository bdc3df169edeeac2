#pragma once
// Ties work posted to the main queue to an owner that lives on the main thread: the work runs only
// while the owner exists, so a result that arrives late does nothing once the owner is gone.
#include "runtime/MainQueue.h"

#include <functional>
#include <memory>
#include <mutex>

namespace shrinkwell {

template <typename Owner>
class MainQueueAnchor {
    // What the handles share with the anchor: the owner while it lives, and the lock a post is made
    // under, so that release() returns only once no post is under way and none starts after.
    struct Link {
        explicit Link(Owner* o) : owner(o) {}
        std::mutex posting;
        Owner* owner;
    };

public:
    // A copyable handle for other threads: it posts to the main queue while the owner exists, and the
    // work runs there only while it still does. It keeps neither the owner nor the anchor alive. Once
    // the owner let go it never touches the main queue, which may be gone by then: a worker of a pool
    // that outlives main()'s queue may finish after it.
    class Weak {
    public:
        void later(std::function<void(Owner&)> work) const {
            postWhileOwned([&](MainQueue::Work bound) { main_->post(std::move(bound)); }, std::move(work));
        }
        void laterAfter(MainQueue::Duration delay, std::function<void(Owner&)> work) const {
            postWhileOwned([&](MainQueue::Work bound) { main_->postAfter(delay, std::move(bound)); }, std::move(work));
        }

    private:
        friend class MainQueueAnchor;
        Weak(MainQueue* main, std::shared_ptr<Link> link) : main_(main), link_(std::move(link)) {}
        template <typename Post>
        void postWhileOwned(Post&& post, std::function<void(Owner&)> work) const {
            MainQueue::Work bound = [link = link_, work = std::move(work)] {
                if (link->owner) work(*link->owner); // on the main thread, where the owner is released
            };
            std::lock_guard lock(link_->posting);
            if (link_->owner) post(std::move(bound));
        }
        MainQueue* main_;
        std::shared_ptr<Link> link_;
    };

    MainQueueAnchor(MainQueue& main, Owner& owner) : main_(main), link_(std::make_shared<Link>(&owner)) {}
    ~MainQueueAnchor() { release(); }
    MainQueueAnchor(const MainQueueAnchor&) = delete;
    MainQueueAnchor& operator=(const MainQueueAnchor&) = delete;

    // Main thread only: take it there and hand the copy to the worker; a worker must not read the
    // anchor itself, which the owner's destructor releases.
    Weak weak() const { return Weak(&main_, link_); }
    void later(std::function<void(Owner&)> work) const { weak().later(std::move(work)); }
    void laterAfter(MainQueue::Duration delay, std::function<void(Owner&)> work) const {
        weak().laterAfter(delay, std::move(work));
    }
    // Work posted earlier, or later through a Weak, does nothing from now on, and no post is under
    // way once it returns. The owner's destructor calls it first, before it joins its workers.
    void release() {
        std::lock_guard lock(link_->posting);
        link_->owner = nullptr;
    }

private:
    MainQueue& main_;
    std::shared_ptr<Link> link_;
};

} // namespace shrinkwell
