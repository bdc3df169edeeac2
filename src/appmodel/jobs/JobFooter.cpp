/*
 * Derives the inspector's buttons from the selected jobs. The constructor counts what can be
 * retried or cancelled in one pass, collects the fitting actions in order of rank and splits the
 * first off as the large button when its kind allows that. title() reads those counts later, while
 * help() depends on the action alone.
 */
#include "appmodel/jobs/JobFooter.h"

#include "model/media/Format.h"

#include <algorithm>

namespace shrinkwell {

bool JobFooter::needsTitlesAgain(const EncodeJob& job) {
    const auto& imported = job.result.importedAssetIdentifier;
    // Goes on when the copying of fields was recorded as false; a job without an imported copy has
    // nothing to write to.
    if (job.run.status != JobStatus::completed || !imported || job.result.fieldsCopied != false) return false;
    // A library job whose copy carries the source's own identifier is left out; a file source has
    // no such identifier to match.
    return !job.source.isPhotos() || job.source.value != *imported;
}

bool JobFooter::isRetryable(const EncodeJob& job) {
    const JobStatus status = job.run.status;
    if (status == JobStatus::skipped) return !job.run.keptForGood;
    return status == JobStatus::failed || status == JobStatus::cancelled;
}

JobFooter::JobFooter(JobsView list) : count(static_cast<int>(list.size())) {
    bool anyCompleted = false;
    for (const auto& job : list) {
        const JobStatus status = job.run.status;
        if (isRetryable(job)) ++retryCount;
        if (status == JobStatus::pending || status == JobStatus::running) ++cancelCount;
        anyCompleted = anyCompleted || status == JobStatus::completed;
    }
    std::vector<Action> actions;
    if (retryCount > 0) actions.push_back(Action::retry);
    if (list.size() == 1 && list.front().run.status == JobStatus::completed) actions.push_back(Action::preview);
    if (cancelCount > 0) actions.push_back(Action::cancel);
    if (std::any_of(list.begin(), list.end(), needsTitlesAgain)) actions.push_back(Action::copyTitles);
    if (anyCompleted) actions.push_back(Action::compressAgain);

    // The push order above is the ranking. One failed and two pending jobs give retry as primary,
    // captioned "Retry 1 Job", and cancel as secondary, "Cancel 2 Jobs". Two completed jobs give
    // no primary, since compressAgain and copyTitles stay secondary.
    auto first = actions.begin();
    if (first != actions.end() && (*first == Action::retry || *first == Action::preview || *first == Action::cancel)) {
        primary = *first;
        ++first;
    }
    secondary.assign(first, actions.end());
}

std::string JobFooter::jobs(int count) {
    if (count == 1) return "1 Job";
    return Format::localeNumber(count) + " Jobs";
}

std::string JobFooter::title(Action action) const {
    switch (action) {
    case Action::retry: return count == 1 ? "Retry" : "Retry " + jobs(retryCount);
    case Action::compressAgain: return "Compress Again";
    case Action::cancel: return count == 1 ? "Cancel Job" : "Cancel " + jobs(cancelCount);
    case Action::preview: return "Preview Result";
    case Action::copyTitles: return "Copy Titles Again";
    }
    return "";
}

std::string JobFooter::help(Action action) {
    switch (action) {
    case Action::retry: return "Put back into the queue and try again";
    case Action::compressAgain: return "Add a new job with the same quality and settings. Its copy replaces this one in the saved totals; this copy stays on disk as it is.";
    case Action::cancel: return "Stop the job. Waiting jobs are marked as cancelled; the originals are untouched.";
    case Action::preview:
        return "Show this job\u2019s compressed copy. Press 2 in the viewer to compare with the original. Space";
    case Action::copyTitles: return "Copy titles, captions and keywords to the copies again";
    }
    return "";
}

} // namespace shrinkwell
