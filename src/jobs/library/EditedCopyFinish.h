#pragma once
// The end of every road that carries a library edit over to its copy: the edit files kept beside the
// copy, the original saved, the copy imported with its edit under the library lock, and the job's
// outcome by what the library kept of the edit (and of a Slo-mo or Cinematic kind).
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

namespace shrinkwell {

struct EditedCopyFinish {
    const MediaJobProcessor& processor;
    PollClock* clock = &PollClock::system(); // the pauses of the import's read-back waits

    // A copy that passed its checks, with everything that goes to the library for it.
    struct Copy {
        std::filesystem::path main;   // the new asset's main file (the output itself for clips and photos)
        std::filesystem::path output; // the compressed copy in the Compressed folder; names the edit files
        std::filesystem::path wanted; // the output's name as planned first
        std::optional<std::filesystem::path> pairedVideo; // a Live Photo copy's video
        std::vector<PhotoEditTransfer::Part> parts;       // every file sent for the new asset
        PhotoEditTransfer::Adjustment adjustment;         // the original's edit
        std::vector<std::filesystem::path> originals;     // to save; the first names the original in a failure
        std::vector<std::filesystem::path> companions;    // further files of the copy that leave with it
        Seconds elapsed{};
        std::optional<VideoKind> kind; // a Slo-mo or Cinematic kind the copy must keep
        std::vector<std::string> encodingWarnings;
    };

    // Completed, or failed when the library did not keep the edit (or the kind); throws when an
    // edit file cannot be kept beside the copy or the original cannot be saved (OriginalNotSaved).
    // Edit files go only to names planned free beside the output (see editFileNames): a file
    // already there is replaced under the overwrite policy and otherwise fails the job untouched.
    JobOutcome finishEdited(const EncodeJob& job, const std::string& identifier, const photos::Asset& asset,
                            Copy copy, MediaJobProcessor::Context& context, const JobProcessing::UpdateFn& update,
                            std::stop_token stop) const;

    // Removes the job's edit work folder with everything in it and forgets it; never fails.
    static void removeEditDirectory(MediaJobProcessor::Context& context);

    // The edit file kept beside `output` for a part of `type` whose file is `file`: the rendered
    // versions as "<stem>.edited.<extension>", the edit data as "<stem>.AAE"; none for other parts.
    static std::optional<std::filesystem::path> editFileName(const std::filesystem::path& output, int type,
                                                             const std::filesystem::path& file);
    // The edit files of these parts beside `output`, in the parts' order.
    static std::vector<std::filesystem::path> editFileNames(const std::filesystem::path& output,
                                                            const std::vector<PhotoEditTransfer::Part>& parts);
};

} // namespace shrinkwell
