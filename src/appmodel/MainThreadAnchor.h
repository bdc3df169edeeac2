#pragma once
// Work handed to the main queue on behalf of an owner, which runs only while that owner exists.
#include "runtime/MainQueue.h"

#include <functional>
#include <memory>

namespace shrinkwell {

template <typename Owner>
class MainThreadAnchor {
public:
    // A copyable reference to the owner for work on other threads: it posts, and the work runs on
    // the main thread only while the owner still exists.
    class Weak {
    public:
        void later(std::function<void(Owner&)> work) const { main_->post(bind(std::move(work))); }
        void laterAfter(MainQueue::Duration delay, std::function<void(Owner&)> work) const {
            main_->postAfter(delay, bind(std::move(work)));
        }

    private:
        friend class MainThreadAnchor;
        Weak(MainQueue* main, std::weak_ptr<Owner*> owner) : main_(main), owner_(std::move(owner)) {}
        MainQueue::Work bind(std::function<void(Owner&)> work) const {
            return [owner = owner_, work = std::move(work)] {
                if (auto alive = owner.lock()) work(**alive);
            };
        }
        MainQueue* main_;
        std::weak_ptr<Owner*> owner_;
    };

    MainThreadAnchor(MainQueue& main, Owner& owner) : main_(main), anchor_(std::make_shared<Owner*>(&owner)) {}
    MainThreadAnchor(const MainThreadAnchor&) = delete;
    MainThreadAnchor& operator=(const MainThreadAnchor&) = delete;

    // Main thread only; take it before handing work to another thread.
    Weak weak() const { return Weak(&main_, anchor_); }
    void later(std::function<void(Owner&)> work) const { weak().later(std::move(work)); }
    void laterAfter(MainQueue::Duration delay, std::function<void(Owner&)> work) const {
        weak().laterAfter(delay, std::move(work));
    }
    // Work posted earlier does nothing from now on; the owner's destructor calls it first.
    void release() { anchor_.reset(); }

private:
    MainQueue& main_;
    std::shared_ptr<Owner*> anchor_;
};

} // namespace shrinkwell
