#pragma once
// The copy of an edited Live Photo whose edit stays editable: its unedited video (and, when that pays,
// the rendered one) compressed, its still marked as a copy, imported with its edit as one edited Live
// Photo; or the reason to fall back to a copy with the edit baked in.
#include "jobs/MediaJobProcessor.h"
#include "jobs/library/EditAttempt.h"
#include "jobs/library/LibraryPhoto.h"
#include "tools/Toolchain.h"

#include <stop_token>

namespace shrinkwell {

struct EditedLivePhoto {
    const MediaJobProcessor& processor;
    Toolchain tools; // ExifTool for the stills' identifiers and mark, the movie assembler for the video

    // Returns the attempt or throws; the frame turns a throw into an outcome and removes what `context` names.
    EditAttempt run(const EncodeJob& job, const LibraryPhoto& photo, MediaJobProcessor::Context& context,
                    const JobProcessing::UpdateFn& update, std::stop_token stop) const;
};

} // namespace shrinkwell
