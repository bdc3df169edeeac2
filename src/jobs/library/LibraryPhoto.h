#pragma once
// What the photo job hands to the road that makes a photo's copy: the asset and what was read of it.
#include "library/AssetResources.h"
#include "model/photos/PhotoCandidate.h"
#include "platform/photos/Asset.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell {

struct LibraryPhoto {
    const photos::Asset& asset;
    std::string identifier;
    PhotoLibraryService::Resources resources;
    PhotoCandidate candidate;
    std::filesystem::path workFolder; // the job's own export folder (CopySteps::exportFolder)
    std::optional<std::string> bakedReason; // why the photo's edits are baked into the copy

    // The bytes of every original file of the asset: `measuredSource`, what the copy was made from as
    // the run read it (a still, or a Live Photo's still and video), and as the library counts them the
    // files that leave the library with it although no copy is made of them (a RAW pair's second file,
    // the unedited files of an edit).
    std::int64_t originalBytes(std::int64_t measuredSource) const {
        const std::int64_t countedSource =
            candidate.isLive() ? candidate.sizeBytes : candidate.sizeBytes - candidate.pairedVideoBytes.value_or(0);
        return measuredSource + std::max<std::int64_t>(0, candidate.originalBytes() - countedSource);
    }
};

} // namespace shrinkwell
