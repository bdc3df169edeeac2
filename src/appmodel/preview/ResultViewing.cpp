/*
 * Describes a finished job for the preview from its recorded result and from what still exists on
 * disk or in the library. make gathers both sides, and captions words the one that showsOriginal
 * selects. resultSourceOf gives the copy its identity, which jobShowing compares to get from a
 * source back to its job.
 */
#include "appmodel/preview/ResultViewing.h"

#include "model/media/Format.h"
#include "runtime/Numbers.h"

#include <algorithm>

namespace shrinkwell {

namespace {

// The job's id is appended, so jobs without an output still differ from each other.
const std::string placeholderFolder = "/.pressbloom-result/";

} // namespace

MediaSource ResultViewing::resultSourceOf(const EncodeJob& job) {
    if (job.result.outputPath) return MediaSource::file(*job.result.outputPath);
    if (job.result.importedAssetIdentifier) return MediaSource::photos(*job.result.importedAssetIdentifier);
    return MediaSource::file(placeholderFolder + job.id);
}

ResultViewing ResultViewing::make(const EncodeJob& job, JobsView among,
                                  const AssetExists& assetExists) {
    ResultViewing value;
    value.jobID = job.id;
    value.name = job.snapshot.filename;
    value.quality = job.quality();
    value.copy = job.resultCopy(JobResultFiles::isRegularFile, assetExists, job.laterOutputs(among));
    // A library original counts as present unless the job recorded its deletion; a file must still
    // be on disk. Failing both, the recorded original path is tried.
    if (job.source.isPhotos() && !job.result.originalDeletedAt) value.originalSource = job.source;
    else if (!job.source.isPhotos() && JobResultFiles::isRegularFile(job.source.value)) value.originalSource = job.source;
    else if (job.result.originalPath && JobResultFiles::isRegularFile(*job.result.originalPath))
        value.originalSource = MediaSource::file(*job.result.originalPath);
    value.resultSource = resultSourceOf(job);
    value.resultBytes = job.result.outputSize;
    value.originalBytes = job.originalBytes();
    value.savings = job.savingsFraction();
    return value;
}

const EncodeJob* ResultViewing::jobShowing(const MediaSource& source, JobsView jobs) {
    const EncodeJob* found = nullptr;
    for (const EncodeJob& job : jobs) {
        // A job without a finish time ranks as the earliest.
        if (job.run.status != JobStatus::completed || resultSourceOf(job) != source) continue;
        // Later in the queue wins a tie: `>=` lets each later job of the same finish take over.
        if (!found || job.run.finishedAt.value_or(TimePoint::min()) >= found->run.finishedAt.value_or(TimePoint::min()))
            found = &job;
    }
    return found;
}

std::vector<std::string> ResultViewing::captions() const {
    if (showsOriginal) return {Format::bytes(originalBytes)};
    if (std::holds_alternative<JobResultCopy::Unavailable>(copy.value) || !resultBytes) return {quality.title};
    const std::string sized = quality.title + " · " + Format::bytes(*resultBytes);
    std::string saved = sized;
    if (savings) {
        // A copy that grew has negative savings, which are shown as zero.
        saved += " · " + percentText(std::max(0.0, *savings)) + " smaller";
    }
    // Each entry drops the last part of the one before; without savings the first two are equal.
    return {saved, sized, quality.title};
}

} // namespace shrinkwell
