#pragma once
// What the photo job hands to the road that makes a photo's copy: the asset and what was read of it.
#include "library/AssetResources.h"
#include "model/photos/PhotoCandidate.h"
#include "platform/photos/Asset.h"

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
};

} // namespace shrinkwell
