/*
 * Hands a video on disk to VideoEncode along with a callback for the moment its copy is good. That
 * callback first saves the original, then lets the processor move the copy to the name it wanted,
 * if that name is free by now. What saving yields, a path or a warning, travels back to the encode
 * as the extras of a success.
 */
#include "jobs/LocalVideoJob.h"

#include "archive/OriginalFactsReader.h"
#include "archive/OriginalsStore.h"
#include "jobs/OriginalSaving.h"
#include "model/jobs/OriginalArchiving.h"
#include "runtime/Cancellation.h"
#include "runtime/Utf8.h"
#include "video/transcode/VideoKindRules.h"

namespace shrinkwell {
namespace fs = std::filesystem;

JobOutcome LocalVideoJob::processFile(const EncodeJob& job, const fs::path& file, MediaJobProcessor::Context& context,
                                      const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    const auto afterSuccess = [&](const ValidationReport&, VideoEncode::PlacedCopy& copy, std::stop_token stop) {
        // Room is read through the processor, so a reader set in its options is used; the default
        // roomOn would bypass it.
        auto extras = afterGoodCopy(job, file, stop, [this](const fs::path& p) { return processor.freeSpace(p); });
        // The copy may move here, so its path is written back through the reference. With the
        // wanted name still taken, the old path returns unchanged.
        copy.output = processor.takeFreedName(job, copy.output, copy.wanted);
        return extras;
    };
    return VideoEncode{processor, tools}.encode(job, file, context, update, videoKindOf(file), afterSuccess, stop);
}

MediaJobProcessor::SuccessExtras LocalVideoJob::afterGoodCopy(const EncodeJob& job, const fs::path& file,
                                                               std::stop_token stop,
                                                               const MediaJobProcessor::FreeSpace& freeSpace) {
    // A stop here ends the job before the archive: the copy in place goes with it.
    checkCancelled(stop);
    return saveOriginal(job, file, freeSpace);
}

MediaJobProcessor::SuccessExtras LocalVideoJob::saveOriginal(const EncodeJob& job, const fs::path& file,
                                                              const MediaJobProcessor::FreeSpace& freeSpace) {
    MediaJobProcessor::SuccessExtras extras;
    if (!archivesOriginal(job)) return extras;
    OriginalFacts facts;
    if (job.options.originalsLayout) {
        facts = OriginalFactsReader::facts(file, job.snapshot);
    } else {
        // Without a layout the archive reads only the name.
        facts.originalName = file.filename().string();
    }
    try {
        // Transfer::copy leaves the user's file where it is, which the warning below relies on.
        const auto stored = OriginalsStore::store({file}, facts, job.options.originalsLayout,
                                                  job.options.originalsDirectory, OriginalsStore::Transfer::copy,
                                                  OriginalSaving::previousOriginals(job), {},
                                                  OriginalSaving::archivingRecorder(job));
        // One file goes in, so the front entry is its archived path.
        if (!stored.empty()) extras.originalPath = stored.front().string();
    } catch (const std::exception& e) {
        // Only a FileError carries the errno by which withRoom recognises a full disk; other
        // exceptions give their own text.
        const auto* failed = dynamic_cast<const FileError*>(&e);
        extras.warnings.push_back("The original " + quotedName(file) + " was not copied to Originals, so it stays only where it is. " +
                                  (failed ? JobProblems::withRoom(*failed, freeSpace) : std::string(e.what())));
    }
    return extras;
}

} // namespace shrinkwell
