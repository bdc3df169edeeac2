#pragma once
// Ties work posted to the main queue to an owner that lives on the main thread: the work runs only
// while the owner exists, so a result that arrives late does nothing once the owner is gone.
#include "runtime/MainQueue.h"

#include <functional>
#include <memory>

namespace shrinkwell {

template <typename Owner>
class MainQueueAnchor {
public:
    // A copyable handle for other threads: it posts to the main queue, and the work runs there only
    // while the owner still exists. It keeps neither the owner nor the anchor alive.
    class Weak {
    public:
        void later(std::function<void(Owner&)> work) const { main_->post(bind(std::move(work))); }
        void laterAfter(MainQueue::Duration delay, std::function<void(Owner&)> work) const {
            main_->postAfter(delay, bind(std::move(work)));
        }

    private:
        friend class MainQueueAnchor;
        Weak(MainQueue* main, std::weak_ptr<Owner*> owner) : main_(main), owner_(std::move(owner)) {}
        MainQueue::Work bind(std::function<void(Owner&)> work) const {
            return [owner = owner_, work = std::move(work)] {
                if (auto alive = owner.lock()) work(**alive);
            };
        }
        MainQueue* main_;
        std::weak_ptr<Owner*> owner_;
    };

    MainQueueAnchor(MainQueue& main, Owner& owner) : main_(main), anchor_(std::make_shared<Owner*>(&owner)) {}
    MainQueueAnchor(const MainQueueAnchor&) = delete;
    MainQueueAnchor& operator=(const MainQueueAnchor&) = delete;

    // Main thread only: take it there and hand the copy to the worker; a worker must not read the
    // anchor itself, which the owner's destructor releases.
    Weak weak() const { return Weak(&main_, anchor_); }
    void later(std::function<void(Owner&)> work) const { weak().later(std::move(work)); }
    void laterAfter(MainQueue::Duration delay, std::function<void(Owner&)> work) const {
        weak().laterAfter(delay, std::move(work));
    }
    // Work posted earlier, or later through a Weak, does nothing from now on. The owner's destructor
    // calls it first, before it joins its workers.
    void release() { anchor_.reset(); }

private:
    MainQueue& main_;
    std::shared_ptr<Owner*> anchor_;
};

} // namespace shrinkwell
