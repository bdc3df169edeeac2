#pragma once
// Copying the original's title, caption and keywords onto the imported copy again for finished jobs
// whose first attempt failed, recording each attempt on the job and in the journal. A job whose copy
// is already being retried is not tried a second time meanwhile.
#include "library/scripting/FieldCopy.h"
#include "queue/EncodeQueue.h"
#include "runtime/Dates.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class FieldRecopy {
public:
    FieldRecopy(MainQueue& main, QueueManager& queue, std::function<TimePoint()> now);
    ~FieldRecopy();

    // Returns at once; the jobs are tried one after another off the main thread.
    void copyAgain(const std::set<std::string>& ids);
    // Jobs whose fields are being copied at this moment; the signal fires after it changed.
    const std::set<std::string>& copying() const { return copying_; }
    Signal<> copyingChanged;

    // The keywords a job adds to its copy: those it recorded, or the default ones for a job queued
    // before keywords were recorded. An empty recorded list stays empty.
    static std::vector<std::string> keywords(const EncodeJob& job);

private:
    struct Attempt {
        TimePoint endedAt;
        bool copied = false;
        std::vector<std::string> warnings;
    };
    static bool wantsAnotherTry(const EncodeJob& job);
    static Attempt attempt(TimePoint endedAt, const PhotosScripting::CopyResult& result);
    void record(const EncodeJob& job, const Attempt& attempt);

    QueueManager& queue_;
    std::function<TimePoint()> now_;
    std::set<std::string> copying_;
    MainQueueAnchor<FieldRecopy> anchor_;
    // One attempt at a time, off the main thread: the title goes through the script thread. Declared
    // last, so it is joined while everything it uses is still there.
    TaskPool worker_{1, "Shrinkwell.copy"};
};

} // namespace shrinkwell
