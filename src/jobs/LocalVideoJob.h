#pragma once
// The road of a video file on disk: find its kind, encode it, and once the copy is good copy the
// original into the Originals folder when the job asks for it.
#include "jobs/MediaJobProcessor.h"
#include "jobs/VideoEncode.h"
#include "tools/Toolchain.h"

#include <filesystem>
#include <stop_token>

namespace shrinkwell {

struct LocalVideoJob {
    const MediaJobProcessor& processor;
    Toolchain tools;

    // Runs after the checks of the entry; returns the outcome or throws.
    JobOutcome processFile(const EncodeJob& job, const std::filesystem::path& file, MediaJobProcessor::Context& context,
                           const JobProcessing::UpdateFn& update, std::stop_token stop) const;

    // Copies the original into the archive when the job keeps local originals. A failure to copy
    // is a warning, never a failed job: the copy is good and the original is untouched. A full disk
    // is told with what ran out on it, as `freeSpace` tells the room.
    static MediaJobProcessor::SuccessExtras saveOriginal(const EncodeJob& job, const std::filesystem::path& file,
                                                         const MediaJobProcessor::FreeSpace& freeSpace = roomOn);
    // What follows a good copy: saveOriginal(), unless the job was stopped meanwhile (CancelledError).
    static MediaJobProcessor::SuccessExtras afterGoodCopy(const EncodeJob& job, const std::filesystem::path& file,
                                                          std::stop_token stop,
                                                          const MediaJobProcessor::FreeSpace& freeSpace = roomOn);
};

} // namespace shrinkwell
