#pragma once
// The copy of an edited Live Photo whose edit stays editable: its still and video compressed with their
// edits, imported as one edited Live Photo; or the reason to fall back to a copy with the edit baked in.
#include "jobs/MediaJobProcessor.h"
#include "jobs/library/EditAttempt.h"
#include "jobs/library/LibraryPhoto.h"

#include <stop_token>

namespace shrinkwell {

struct EditedLivePhoto {
    const MediaJobProcessor& processor;

    // Returns the attempt or throws; the frame turns a throw into an outcome and removes what `context` names.
    EditAttempt run(const EncodeJob& job, const LibraryPhoto& photo, MediaJobProcessor::Context& context,
                    const JobProcessing::UpdateFn& update, std::stop_token stop) const;
};

} // namespace shrinkwell
