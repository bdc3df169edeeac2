#pragma once
// Bringing a job's validated copy into the photo library beside its original: the import with the
// original's properties, the read-back checks, the copy of title, caption and keywords, and the
// journal line of each step. Never fails: every problem ends in the job's SuccessExtras, and the
// caller decides what it means for the job. The copy's file stays where it is.
#include "jobs/MediaJobProcessor.h"
#include "library/PhotoEditTransfer.h"
#include "library/PollClock.h"
#include "model/jobs/EncodeJob.h"
#include "model/media/VideoKind.h"
#include "platform/photos/Asset.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::CopyImport {

// The edit sent with an imported copy.
struct EditImport {
    std::vector<PhotoEditTransfer::Part> parts; // every resource sent, the main ones included
    PhotoEditTransfer::Adjustment adjustment;   // the original's

    // The parts added beside the main file and the paired video (neither type 1, 2 nor 9), in order.
    std::vector<PhotoEditTransfer::Part> extraParts() const;
};

// Pauses of the bounded waits, and the job's stop: a cancelled job's import still runs to its end,
// but it no longer waits for the library to show the copy's kind.
struct Waits {
    std::stop_token stop;
    PollClock* clock = &PollClock::system();
};

// Imports `copy` (a HEIC still or a movie) as a new asset beside `original` (local identifier
// `identifier`). `pairedVideo` is the compressed video of a Live pair; `kind` a Slo-mo or Cinematic
// kind the copy must keep. The caller holds the processor's library lock around the call.
void importCopy(const std::filesystem::path& copy, const photos::Asset& original, const std::string& identifier,
                const EncodeJob& job, MediaJobProcessor::SuccessExtras& extras, const JobProcessing::UpdateFn& update,
                const std::optional<std::filesystem::path>& pairedVideo = std::nullopt,
                const std::optional<EditImport>& edit = std::nullopt, std::optional<VideoKind> kind = std::nullopt,
                const Waits& waits = {});

} // namespace shrinkwell::CopyImport
