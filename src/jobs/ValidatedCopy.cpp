#include "jobs/ValidatedCopy.h"

#include "jobs/JobJournal.h"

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

JobOutcome::Result finish(const EncodeJob& job, const Copy& copy, const MediaJobProcessor::SuccessExtras& extras) {
    Journal::Record line = JobJournal::record(job, Journal::validated, std::nullopt);
    line.sourceSize = copy.sourceBytes;
    line.destinationSize = copy.outputBytes;
    line.savingBytes = copy.sourceBytes - copy.outputBytes;
    line.elapsedSeconds = copy.elapsed;
    line.warnings = copy.warnings;
    if (copy.outputKept) line.compressedPath = copy.output.string();
    line.originalPath = extras.originalPath;
    line.originalPaths = extras.originalPaths;
    line.importedAssetIdentifier = extras.importedAssetIdentifier;
    line.importVerified = extras.importVerified;
    line.fieldsCopied = extras.fieldsCopied;
    // This line is what says the item was done: a job that cannot write it has not succeeded.
    JobJournal::of(job).appendOrThrow(line);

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
    return result;
}

} // namespace shrinkwell::ValidatedCopy
