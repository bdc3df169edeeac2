#pragma once
// The road of a still photo from the library (no Live Photo, no edit carried over): download it,
// compress it to HEIC, validate the copy, and once it is good save the original, import the copy
// beside it and file the "validated" line.
#include "jobs/MediaJobProcessor.h"
#include "jobs/library/LibraryPhoto.h"

#include <stop_token>

namespace shrinkwell {

struct StillPhotoCopy {
    const MediaJobProcessor& processor;

    using Photo = LibraryPhoto;

    // Returns the outcome or throws; the frame turns a throw into one and removes what `context` names.
    JobOutcome run(const EncodeJob& job, const Photo& photo, MediaJobProcessor::Context& context,
                   const JobProcessing::UpdateFn& update, std::stop_token stop) const;
};

} // namespace shrinkwell
