#include "jobs/library/CopySteps.h"

#include "jobs/JobJournal.h"
#include "runtime/Error.h"
#include "runtime/Text.h"

#include <system_error>

namespace shrinkwell::CopySteps {

namespace fs = std::filesystem;

void send(const JobProcessing::UpdateFn& update, JobUpdate message) {
    if (update) update(message);
}

void throwIfStopped(std::stop_token stop) {
    if (stop.stop_requested()) throw CancelledError();
}

fs::path withExtension(const fs::path& path, const std::string& extension) {
    auto changed = path;
    return changed.replace_extension(extension);
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

JobOutcome keptAsIs(const EncodeJob& job, const MediaJobProcessor::Context& context, const std::string& reason) {
    JobJournal::of(job).append(JobJournal::record(job, Journal::skipped, reason));
    MediaJobProcessor::cleanUp(context, false);
    return JobOutcome::skipped(reason);
}

JobOutcome rejected(const EncodeJob& job, MediaJobProcessor::Context& context, const Rejection& rejection) {
    std::error_code ignored;
    fs::remove(rejection.rejected, ignored);
    fs::rename(rejection.partial, rejection.rejected, ignored);
    context.partial.reset();
    MediaJobProcessor::cleanUp(context, false);
    auto line = JobJournal::record(job, Journal::validationFailed);
    line.sourceSize = rejection.sourceBytes;
    line.destinationSize = rejection.outputBytes;
    line.elapsedSeconds = rejection.elapsed;
    line.errors = rejection.problems;
    JobJournal::of(job).append(line);
    return JobOutcome::failed("Validation failed: " + joined(rejection.problems, "; ") + ". The original is untouched; the rejected " +
                              rejection.noun + " is kept as " + rejection.rejected.filename().string() + " for inspection.");
}

void recordSavedOriginals(Extras& extras, const std::vector<fs::path>& saved) {
    if (!saved.empty()) extras.originalPath = saved.front().string();
    extras.originalPaths.emplace();
    for (const auto& path : saved) extras.originalPaths->push_back(path.string());
}

bool copyStays(const JobOptions& options, Extras& extras, const fs::path& output) {
    if (options.keepCompressedCopies.value_or(true) || !extras.importedAssetIdentifier) return true;
    if (extras.importVerified != true) {
        extras.warnings.push_back("The copy stays in the Compressed folder because the imported copy could not be verified.");
        return true;
    }
    std::error_code error;
    fs::remove(output, error);
    if (!error) return false;
    extras.warnings.push_back("could not remove the copy from the Compressed folder: " + error.message());
    return true;
}

} // namespace shrinkwell::CopySteps
