#pragma once
// The road of a still photo from the library (no Live Photo, no edit carried over): download it,
// compress it to HEIC, validate the copy, and once it is good save the original, import the copy
// beside it and file the "validated" line.
#include "jobs/MediaJobProcessor.h"
#include "library/AssetResources.h"
#include "model/photos/PhotoCandidate.h"
#include "platform/photos/Asset.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace shrinkwell {

struct StillPhotoCopy {
    const MediaJobProcessor& processor;

    // What the photo job hands over.
    struct Photo {
        const photos::Asset& asset;
        std::string identifier;
        PhotoLibraryService::Resources resources;
        PhotoCandidate candidate;
        std::filesystem::path workFolder;
        std::optional<std::string> bakedReason; // why an edited photo's edits are baked into the copy
    };

    // Returns the outcome or throws; the frame turns a throw into one and removes what `context` names.
    JobOutcome run(const EncodeJob& job, const Photo& photo, MediaJobProcessor::Context& context,
                   const JobProcessing::UpdateFn& update, std::stop_token stop) const;
};

} // namespace shrinkwell
