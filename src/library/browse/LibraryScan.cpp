/*
 * Reads the library's videos and photos into candidates and stubs. Both scans fetch a whole media
 * type and pass the assets through walk, which reports progress and calls the scan's own step for
 * each one. Videos are filtered by pixel size, built from the asset and its resources, and sorted
 * at the end; photos are built from the asset alone and keep the fetch order. The single-item
 * builders and the size rule stand apart from the scans so that lookup can use them too.
 */
#include "library/browse/LibraryScan.h"

#include "library/AssetResources.h"
#include "library/PhotoLibraryService.h"
#include "library/TimeZoneAndLive.h"
#include "model/media/MediaKind.h"

#include <algorithm>
#include <limits>

namespace shrinkwell::PhotoLibraryService {

namespace {

// Newest first, hidden assets left out, as both scans fetch.
std::vector<photos::Asset> fetchNewestFirst(photos::AssetMediaType type) {
    auto library = sharedLibrary();
    if (!library) return {};
    return library->fetchAssets({.mediaType = type, .order = photos::AssetQuery::Order::creationDescending});
}

// Walks `assets`, reporting (i, total) before every `step`-th item and (total, total) at the end.
template <class Visit>
void walk(std::vector<photos::Asset>& assets, int step, const ScanProgress& onProgress, Visit&& visit) {
    // Progress is reported in int, so the total is capped at the largest int and the loop stops
    // there.
    const int total = int(std::min<std::size_t>(assets.size(), std::numeric_limits<int>::max()));
    for (int i = 0; i < total; ++i) {
        // With 450 items and a step of 200 the reports are (0, 450), (200, 450), (400, 450) and
        // then (450, 450); an empty list gives just (0, 0).
        if (i % step == 0 && onProgress) onProgress(i, total);
        visit(assets[std::size_t(i)]);
    }
    if (onProgress) onProgress(total, total);
}

// Clamping keeps an oversized value at the int limit, where a plain cast could make it small or
// negative.
int clampedInt(std::int64_t value) {
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

bool passesResolutionRule(const photos::Asset& asset, int minLongestSide) {
    return classifySourceResolution(clampedInt(asset.pixelWidth), clampedInt(asset.pixelHeight), minLongestSide) !=
           SourceResolution::excluded;
}

std::vector<VideoCandidate> fetchVideoCandidates(int minLongestSide, const ScanProgress& onProgress) {
    auto assets = fetchNewestFirst(photos::AssetMediaType::video);
    std::vector<VideoCandidate> candidates;
    walk(assets, videoProgressStep, onProgress, [&](const photos::Asset& asset) {
        if (!passesResolutionRule(asset, minLongestSide)) return;
        if (auto candidate = videoCandidate(asset)) candidates.push_back(std::move(*candidate));
    });
    // Stable: equal sizes keep the scan's newest-first order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });
    return candidates;
}

std::optional<VideoCandidate> videoCandidate(const photos::Asset& asset) { return videoCandidate(asset, resources(asset)); }

std::optional<VideoCandidate> videoCandidate(const photos::Asset& asset, const std::vector<photos::AssetResource>& resources) {
    if (resources.empty()) return std::nullopt;
    // The current (possibly edited) file gives the size; the original keeps its name.
    const photos::AssetResource* sized = firstOfType(resources, ResourceType::fullSizeVideo);
    if (!sized) sized = firstOfType(resources, ResourceType::video);
    // With neither video type present the first resource stands in; the empty check above makes
    // front valid.
    if (!sized) sized = &resources.front();
    const photos::AssetResource* original = firstOfType(resources, ResourceType::video);
    const auto bit = [&](std::uint64_t subtype) { return (asset.mediaSubtypes & subtype) != 0; };

    VideoCandidate c;
    c.id = asset.localIdentifier;
    // An edited video with a 200 MB original and an 80 MB full-size file is listed at 80 MB under
    // the original's filename.
    c.filename = (original ? original : sized)->originalFilename;
    c.pixelWidth = clampedInt(asset.pixelWidth);
    c.pixelHeight = clampedInt(asset.pixelHeight);
    c.duration = asset.duration;
    // An unknown size becomes 0, which puts the video at the end of the largest-first list.
    c.sizeBytes = knownFileSize(*sized).value_or(0);
    // The files a job archives beside the one it compresses count as the asset's too.
    if (const auto companions = videoCompanionResources(resources); !companions.empty()) {
        // Set to 0 before adding, so companions of unknown size give 0 while a video without
        // companions keeps the field absent.
        c.originalCompanionBytes = 0;
        for (const auto& companion : companions) *c.originalCompanionBytes += knownFileSize(companion).value_or(0);
    }
    std::int64_t editBytes = 0;
    for (const auto& other : videoEditResources(resources)) editBytes += knownFileSize(other).value_or(0);
    // Stays absent both without edit files and when none of their sizes is known.
    if (editBytes > 0) c.editBytes = editBytes;
    c.creationDate = asset.creationDate;
    c.modificationDate = asset.modificationDate;
    c.isSlomo = bit(photos::Subtype::highFrameRate);
    c.isTimelapse = bit(photos::Subtype::timelapse);
    c.isCinematic = bit(photos::Subtype::cinematic);
    c.isEdited = asset.hasAdjustments;
    c.isSpatial = bit(photos::Subtype::spatial);
    c.photosHDR = bit(photos::Subtype::hdrVideo);
    return c;
}

std::vector<ScannedPhoto> fetchPhotoStubs(const ScanProgress& onProgress) {
    auto assets = fetchNewestFirst(photos::AssetMediaType::image);
    std::vector<ScannedPhoto> scanned;
    scanned.reserve(assets.size());
    walk(assets, photoProgressStep, onProgress, [&](photos::Asset& asset) {
        // The stub must be built before the asset is moved into the box, since the move may empty
        // the fields it reads.
        PhotoStub stub = photoStub(asset);
        scanned.push_back({std::move(stub), {std::move(asset)}});
    });
    return scanned;
}

PhotoStub photoStub(const photos::Asset& asset) {
    PhotoStub stub;
    stub.id = asset.localIdentifier;
    stub.uniformTypeIdentifier = typeIdentifier(asset).value_or("");
    stub.pixelWidth = asset.pixelWidth;
    stub.pixelHeight = asset.pixelHeight;
    stub.mediaSubtypes = asset.mediaSubtypes;
    // An absent answer, as for an asset that is not an image, leaves the subtypes unchanged.
    if (PhotoAssetExtras::isLiveTurnedOff(asset).value_or(false)) stub.mediaSubtypes |= photos::Subtype::live;
    stub.hasAdjustments = asset.hasAdjustments;
    stub.creationDate = asset.creationDate;
    stub.modificationDate = asset.modificationDate;
    stub.hasGainMap = PhotoAssetExtras::hasGainMap(asset);
    return stub;
}

} // namespace shrinkwell::PhotoLibraryService
