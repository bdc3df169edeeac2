#pragma once
// Writes the queue file and the reports beside the journals on a worker thread from the changes the
// main thread hands over, so a change never blocks the main thread and costs it only copies of the
// jobs it changed.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "queue/QueueReport.h"
#include "queue/QueueStore.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

// The worker encodes only the jobs that changed; the text of every other job is copied from the file
// it wrote (or the queue loaded) last, which it holds open, so no text of a long list stays in memory.
// Each write is the whole document, atomic (QueueStore), so a crash leaves the old or the new file. Writes are paced:
// the next one starts no sooner than `gap` after the last began, nor sooner than four times the
// last write's duration after it ended, and changes that arrive meanwhile are merged into it. An
// urgent change, a flush and the end skip the wait.
class QueueSaver {
public:
    // What changed since the previous change handed over.
    struct Change {
        std::vector<EncodeJob> jobs; // added or changed jobs, as they are now
        // Every job's id in list order; needed only when jobs were added, removed or moved (and in
        // the first change, with every job).
        std::optional<std::vector<std::string>> order;
        // Without `order`: ids added at the end of the list, in order, while nothing else moved.
        std::vector<std::string> appended;
        // Without `order`: ids that left the list, the others keeping their order. An id never
        // comes back, so they leave whatever order or ids were handed over before them.
        std::vector<std::string> removed;
        bool urgent = false; // written without waiting (a path a crash must find)
        // Folders whose report.csv is written anew after the queue file (a job of theirs finished).
        std::vector<std::filesystem::path> reportFolders;
    };
    // Writes the document of these job texts in order, those not in memory copied from `from`, and
    // returns the file written with the place of each text (or no file: the saver then keeps the
    // texts). Throws Error with a sentence for the user when the file cannot be written, and
    // QueueStore::TextsGone when `from` no longer holds a text where it was.
    using Write = std::function<QueueStore::StoredFile(const std::vector<QueueStore::JobText>& jobTexts, const UniqueFd& from)>;
    // The outcome of the write that covered change `number` (counted from 1): nothing or the failure.
    struct Result {
        std::uint64_t number = 0;
        std::optional<std::string> failure;
        bool wroteReports = false;                // reportFailure says how the reports went
        std::optional<std::string> reportFailure; // a report.csv that could not be written
        // The texts of the jobs that did not change could not be read back: the next change must
        // carry every job.
        bool needsEveryJob = false;
    };
    // Called on the worker thread after each write.
    using Done = std::function<void(const Result&)>;

    static constexpr std::chrono::milliseconds defaultGap{250};

    QueueSaver(Write write, Done done, std::chrono::milliseconds gap = defaultGap);
    // Writes the changes still waiting, then stops: quitting never loses the last change.
    ~QueueSaver();
    QueueSaver(const QueueSaver&) = delete;
    QueueSaver& operator=(const QueueSaver&) = delete;

    // The list to start from, as the file holds it or as it must be written: the next write carries
    // it with the changes after it, and nothing is written for it alone until a change (an empty
    // one too) is submitted. A job whose text has a place in `stored` is written from there; only
    // the others are copied. Called before any change is submitted.
    void adopt(JobsView jobs, QueueStore::StoredFile stored = {});
    // Hands over a change and returns at once; merged into one still waiting. Returns its number.
    std::uint64_t submit(Change change);
    // Waits until every change submitted so far is written; the outcome of the last write.
    Result flush();

private:
    void run(std::stop_token stop);
    // The sentence of the last report that could not be written, if any.
    std::optional<std::string> writeReports(const std::set<std::filesystem::path>& folders) const;

    Write write_;
    Done done_;
    std::chrono::milliseconds gap_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    // The changed jobs waiting, a batch per change, oldest first: the worker keeps the newest state
    // of each, so a change costs the main thread no lookup however many wait behind a long write.
    std::vector<std::vector<EncodeJob>> waitingJobs_;
    std::optional<std::vector<std::string>> waitingOrder_;
    // Ids added at the end, a batch per change, after order_ or after waitingOrder_ when there is
    // one: kept apart, so a change never moves the ids before it (a long list's order waits behind
    // a long write, and growing it would move every id in one submit).
    std::vector<std::vector<std::string>> waitingAppended_;
    std::vector<std::string> waitingRemoved_; // leave after the order and the ids added
    std::set<std::filesystem::path> waitingReports_;
    bool urgent_ = false;
    int flushing_ = 0;
    std::uint64_t submitted_ = 0;
    Result written_;
    // The worker's own: each job's text or its place in file_, its report line by id, and the ids
    // in list order.
    struct Text {
        std::string text; // empty once the text is in file_
        QueueStore::StoredText place;
    };
    std::unordered_map<std::string, Text> texts_;
    UniqueFd file_; // the queue file as last written or loaded
    std::unordered_map<std::string, QueueReport::Entry> reportLines_;
    std::vector<std::string> order_;
    std::jthread worker_; // last: starts once everything above exists, joins before it goes
};

} // namespace shrinkwell
