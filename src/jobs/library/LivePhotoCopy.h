#pragma once
// The road of a Live Photo from the library: only its video is compressed; its still is copied with
// a mark and keeps its picture and pairing. Once the pair is valid the originals are saved, the pair
// goes into the library as one Live Photo beside its original, and the "validated" line is filed.
#include "jobs/MediaJobProcessor.h"
#include "jobs/library/LibraryPhoto.h"

#include <optional>
#include <stop_token>

namespace shrinkwell {

struct LivePhotoCopy {
    const MediaJobProcessor& processor;

    // Which pair the copy is made from: the one the camera took, or the library's edited rendering,
    // whose edits are then baked into the copy.
    enum class Made { fromOriginal, fromEdit };

    // Returns the outcome or throws; the frame turns a throw into one and removes what `context` names.
    JobOutcome run(const EncodeJob& job, const LibraryPhoto& photo, Made made, MediaJobProcessor::Context& context,
                   const JobProcessing::UpdateFn& update, std::stop_token stop) const;

    // The quality of a Live Photo's video for the job's photo quality: a little gentler than a
    // still's at the same setting.
    static double videoQuality(std::optional<double> photoQuality);
};

} // namespace shrinkwell
