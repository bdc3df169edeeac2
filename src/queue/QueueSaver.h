#pragma once
// Writes snapshots of the queue on a worker thread, so a save never blocks the main thread.
#include "model/jobs/EncodeJob.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace shrinkwell {

// Only the newest snapshot waiting is written: a burst of changes while one write runs costs one
// more write, not one per change. Each write is whole and atomic (QueueStore::save), so a crash
// leaves the old or the new file. Snapshots are written in the order they were submitted.
class QueueSaver {
public:
    // Throws Error with a sentence for the user when the file cannot be written.
    using Write = std::function<void(const std::vector<EncodeJob>&)>;
    // The outcome of the write of snapshot `number` (counted from 1): nothing or the failure.
    struct Result {
        std::uint64_t number = 0;
        std::optional<std::string> failure;
    };
    // Called on the worker thread after each write.
    using Done = std::function<void(const Result&)>;

    QueueSaver(Write write, Done done);
    // Writes the snapshot still waiting, then stops: quitting never loses the last change.
    ~QueueSaver();
    QueueSaver(const QueueSaver&) = delete;
    QueueSaver& operator=(const QueueSaver&) = delete;

    // Hands over a snapshot and returns at once; replaces one still waiting. Returns its number.
    std::uint64_t submit(std::vector<EncodeJob> jobs);
    // Waits until every snapshot submitted so far is written; the outcome of the last write.
    Result flush();

private:
    void run(std::stop_token stop);

    Write write_;
    Done done_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<std::vector<EncodeJob>> waiting_;
    std::uint64_t submitted_ = 0;
    Result written_;
    std::jthread worker_; // last: starts once everything above exists, joins before it goes
};

} // namespace shrinkwell
