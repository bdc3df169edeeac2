#include "library/scripting/ScriptThread.h"

#include <pthread.h>

namespace shrinkwell {

ScriptThread& ScriptThread::shared() {
    // Never destroyed: the thread runs until the process ends.
    static ScriptThread* const instance = new ScriptThread;
    return *instance;
}

ScriptThread::ScriptThread() : thread_([this] { run(); }) {}

void ScriptThread::enqueue(std::function<void()> closure) {
    {
        std::lock_guard guard(lock_);
        pending_.push_back(std::move(closure));
    }
    wake_.notify_one();
}

void ScriptThread::run() {
    pthread_setname_np(pthread_self(), "PhotosScripting");
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return !pending_.empty(); });
            next = std::move(pending_.front());
            pending_.pop_front();
        }
        // Outside the lock, so the closure may enqueue more work.
        next();
    }
}

} // namespace shrinkwell
