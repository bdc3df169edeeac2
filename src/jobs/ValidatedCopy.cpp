#include "jobs/ValidatedCopy.h"

#include "jobs/JobJournal.h"

namespace shrinkwell::ValidatedCopy {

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
    JobJournal::of(job).append(line);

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
