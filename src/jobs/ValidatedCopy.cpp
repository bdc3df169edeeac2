#include "jobs/ValidatedCopy.h"

#include "jobs/JobJournal.h"

#include "runtime/AtomicFile.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <system_error>

namespace shrinkwell::ValidatedCopy {

bool copyStays(const JobOptions& options, MediaJobProcessor::SuccessExtras& extras, const std::filesystem::path& output) {
    if (options.keepCompressedCopies.value_or(true) || !extras.importedAssetIdentifier) return true;
    if (extras.importVerified != true) {
        extras.warnings.push_back("The copy stays in the Compressed folder because the imported copy could not be verified.");
        return true;
    }
    std::error_code error;
    std::filesystem::remove(output, error);
    if (!error) return false;
    extras.warnings.push_back("could not remove the copy from the Compressed folder: " + error.message());
    return true;
}

namespace {

void record(const EncodeJob& job, const JobOutcome::Result& result, Seconds elapsed) {
    Journal::Record line = JobJournal::record(job, Journal::validated, std::nullopt);
    line.sourceSize = result.sourceSize;
    line.destinationSize = result.outputSize;
    line.savingBytes = result.sourceSize - result.outputSize;
    line.elapsedSeconds = elapsed;
    line.warnings = result.warnings;
    if (result.outputKept) line.compressedPath = result.outputPath;
    line.originalPath = result.originalPath;
    line.originalPaths = result.originalPaths;
    line.importedAssetIdentifier = result.importedAssetIdentifier;
    line.importVerified = result.importVerified;
    line.fieldsCopied = result.fieldsCopied;
    // This line is what says the item was done: a job that cannot write it has not succeeded, but
    // its copy is good and is kept for a retry to take over.
    try {
        JobJournal::of(job).appendOrThrow(line);
    } catch (const FileError& e) {
        throw NotRecorded(JobProblems::resultNotRecorded(job.options.journalPath, MediaJobProcessor::shownName(job),
                                                         e.error()),
                          result);
    }
}

} // namespace

JobOutcome::Result finish(const EncodeJob& job, const Copy& copy, const MediaJobProcessor::SuccessExtras& extras) {
    JobOutcome::Result result;
    result.outputPath = copy.output.string();
    result.originalPath = extras.originalPath;
    result.originalPaths = extras.originalPaths;
    result.sourceSize = copy.sourceBytes;
    result.outputSize = copy.outputBytes;
    result.warnings = copy.warnings;
    result.importedAssetIdentifier = extras.importedAssetIdentifier;
    result.importVerified = extras.importVerified;
    result.fieldsCopied = extras.fieldsCopied;
    result.outputKept = copy.outputKept;
    record(job, result, copy.elapsed);
    return result;
}

std::optional<JobOutcome> adopt(const EncodeJob& job) {
    if (!job.unrecordedResult) return std::nullopt;
    const auto& kept = *job.unrecordedResult;
    std::vector<std::string> originals = kept.originalPaths.value_or(std::vector<std::string>{});
    if (kept.originalPath) originals.push_back(*kept.originalPath);
    const bool ours = Paths::isInside(kept.outputPath, job.options.compressedDirectory) &&
                      std::all_of(originals.begin(), originals.end(), [&](const std::string& original) {
                          return Paths::isInside(original, job.options.originalsDirectory);
                      });
    std::error_code ec;
    if (!ours || (kept.outputKept && !std::filesystem::is_regular_file(std::filesystem::symlink_status(kept.outputPath, ec))))
        return std::nullopt;
    record(job, kept, job.run.elapsed.value_or(Seconds{0}));
    return JobOutcome::completed(kept);
}

} // namespace shrinkwell::ValidatedCopy
