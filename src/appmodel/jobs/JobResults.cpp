/*
 * Checks finished jobs against the disk and the photo library that is open at the moment. The
 * functions ask anew and keep no state, so an answer holds for the time of asking. assetExists is
 * the library probe copyOf hands to the job, while withoutCopy looks up many identifiers in one
 * call.
 */
#include "appmodel/jobs/JobResults.h"

#include "appmodel/AppModel.h"
#include "library/PhotoLibraryService.h"

namespace shrinkwell {

namespace JobResults {

bool assetExists(const std::string& identifier) { return !PhotoLibraryService::existingAssets({identifier}).empty(); }

JobResultCopy copyOf(const EncodeJob& job, JobsView among) {
    return job.resultCopy(JobResultFiles::isRegularFile, assetExists, among.empty() ? std::set<std::string>{} : job.laterOutputs(among));
}

std::optional<JobDetails::OriginalPlace> originalPlace(const EncodeJob& job) {
    using Kind = JobDetails::OriginalPlace::Kind;
    const std::string* identifier = job.source.identifier();
    auto library = PhotoLibraryService::sharedLibrary();
    if (!identifier || !library) return std::nullopt;
    // A job that names no folder is still looked up in the open library; with a different folder,
    // a missing asset would wrongly read as removed.
    if (job.libraryFolder && std::filesystem::path(*job.libraryFolder) != library->folder()) return std::nullopt;
    const auto asset = library->asset(*identifier);
    if (!asset) return JobDetails::OriginalPlace{Kind::removed};
    if (asset->isTrashed()) return JobDetails::OriginalPlace{Kind::inRecentlyDeleted, asset->trashedDate};
    return JobDetails::OriginalPlace{Kind::inLibrary};
}

std::vector<EncodeJob> withoutCopy(const AppModel& model, JobsView jobs) {
    if (!model.isAuthorized()) return {};
    std::set<std::string> copies;
    for (const auto& job : jobs)
        if (job.result.importedAssetIdentifier) copies.insert(*job.result.importedAssetIdentifier);
    const auto existing = PhotoLibraryService::existingAssets(copies);
    std::vector<EncodeJob> missing;
    // A job with no imported identifier counts as missing too.
    for (const auto& job : jobs)
        if (!job.result.importedAssetIdentifier || !existing.count(*job.result.importedAssetIdentifier)) missing.push_back(job);
    return missing;
}

} // namespace JobResults

} // namespace shrinkwell
