/*
 * Compares each job's library folder with the one open now before handing the job to the wrapped
 * processor. setOpenLibrary and refusal may run on different threads, so both take the mutex
 * around openLibrary_. A refusal becomes a failed outcome in process, and the job is not run.
 */
#include "appmodel/library/LibraryJobGate.h"

#include <filesystem>

namespace shrinkwell {

namespace {

// "a/./b/" and "a/b" name the same folder.
std::filesystem::path gateFolder(const std::string& folder) {
    // "a/./b/" normalises to "a/b/", whose last part is empty; parent_path then drops it and
    // leaves "a/b".
    auto path = std::filesystem::path(folder).lexically_normal();
    return path.has_filename() ? path : path.parent_path();
}

} // namespace

void LibraryJobGate::setOpenLibrary(std::string folder) {
    std::lock_guard lock(mutex_);
    openLibrary_ = std::move(folder);
}

std::optional<std::string> LibraryJobGate::refusal(const EncodeJob& job) const {
    // Files belong to no library, and jobs queued before libraries could be changed carry none.
    if (!job.source.isPhotos() || !job.libraryFolder) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (gateFolder(*job.libraryFolder) == gateFolder(openLibrary_)) return std::nullopt;
    return otherLibrary(*job.libraryFolder);
}

std::string LibraryJobGate::otherLibrary(const std::string& folder) {
    return "This item belongs to the library in \u201C" + folder +
           "\u201D, which is not the one open now. Open that library with File \u25B8 Open Library\u2026, then use "
           "Retry.";
}

JobOutcome LibraryJobGate::process(const EncodeJob& job, const UpdateFn& update, std::stop_token stop) {
    // The lock is free again once refusal returns, so a long job does not hold up setOpenLibrary.
    if (auto refused = refusal(job)) return JobOutcome::failed(std::move(*refused));
    return processor_.process(job, update, std::move(stop));
}

} // namespace shrinkwell
