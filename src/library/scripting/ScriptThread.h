#pragma once
// The one thread on which every call to the library's scripting handlers runs: one call at a time,
// first in, first out, whoever hands it in (copying fields for a job, copying them again, showing an
// item). Nothing else ever touches the scripting transport, so no two calls overlap.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace shrinkwell {

class ScriptThread {
public:
    // The process's one script thread, started on first use and never stopped.
    static ScriptThread& shared();

    // Queues `closure` behind every closure handed in before it. A closure may itself enqueue
    // another: that one runs after everything already waiting.
    void enqueue(std::function<void()> closure);

    // Runs `body` on the script thread and blocks the caller until it has returned its result (or
    // thrown, which is rethrown here). Called on the script thread itself, it runs `body` at once:
    // waiting for its own queue would never end.
    template <class Body>
    auto perform(Body body) -> std::invoke_result_t<Body&> {
        using Result = std::invoke_result_t<Body&>;
        if (isScriptThread()) return body();
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(body));
        auto result = task->get_future();
        enqueue([task] { (*task)(); });
        return result.get();
    }

    bool isScriptThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    ScriptThread();
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
    std::thread thread_;
};

} // namespace shrinkwell
