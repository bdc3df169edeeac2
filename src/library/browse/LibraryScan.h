#pragma once
// The library scans: every video worth compressing as a VideoCandidate, largest first, and every
// photo as a light PhotoStub read from the asset alone (its resources are read later, in chunks, by
// resolvePhotos). Both run on the caller's thread and report progress there; nothing is sorted but
// the videos, and nothing throws for a missing fact.
#include "model/media/VideoCandidate.h"
#include "model/photos/PhotoCandidate.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetResource.h"

#include <functional>
#include <optional>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// Done and total; called with (0, total) before the first item, every `step` items, and (total, total) at the end.
using ScanProgress = std::function<void(int, int)>;
inline constexpr int videoProgressStep = 200;
inline constexpr int photoProgressStep = 2000;

// The scanned asset travels beside its stub so that resolving the photo later needs no second fetch.
struct AssetBox {
    photos::Asset asset;
};
struct ScannedPhoto {
    PhotoStub stub;
    AssetBox asset;
};

std::vector<VideoCandidate> fetchVideoCandidates(int minLongestSide, const ScanProgress& onProgress);
// Absent when the asset has no resources.
std::optional<VideoCandidate> videoCandidate(const photos::Asset& asset);
std::optional<VideoCandidate> videoCandidate(const photos::Asset& asset, const std::vector<photos::AssetResource>& resources);
// Every photo (hidden ones aside), newest first.
std::vector<ScannedPhoto> fetchPhotoStubs(const ScanProgress& onProgress);
// From the asset alone. A Live Photo whose Live was turned off keeps its Live bit.
PhotoStub photoStub(const photos::Asset& asset);
// The size rule of the video scan: SourceResolution's, on the asset's pixel size.
bool passesResolutionRule(const photos::Asset& asset, int minLongestSide);

} // namespace shrinkwell::PhotoLibraryService
