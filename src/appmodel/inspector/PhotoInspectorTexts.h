#pragma once
// What the photo inspector says about one photo or the Photo Quality choice: the facts line, the
// result card's values, the resolution row and the quality explanation.
#include "lists/MediaRowContext.h"
#include "model/media/MediaItem.h"

#include <cstdint>
#include <optional>
#include <string>

namespace shrinkwell::PhotoInspectorTexts {

std::string qualityTitle(PhotoQuality quality);
std::string qualityExplanation(PhotoQuality quality);

// The name, or "…" when empty.
std::string name(const MediaItem& item);
// "12 Mar 2024 · 4032×3024 · HEIC".
std::string factsLine(const PhotoCandidate& photo);

// The values of the result card; none when neither an estimate nor a rough size exists.
struct Result {
    std::string title;
    std::int64_t before = 0;
    std::int64_t after = 0;
    bool isRough = false;
    std::string info;
    bool offersMeasure = false; // the info's "Measure Exactly" action
    std::optional<std::string> missing;
    bool operator==(const Result&) const = default;
};
std::optional<Result> result(const PhotoCandidate& photo, const MediaRowContext::Estimates& estimates);
// A done photo's card: its real copy's size, in place of any estimate.
Result finished(const PhotoCandidate& photo, const EncodeJob& job);

struct ResolutionRow {
    std::string text;
    std::string help;
    bool operator==(const ResolutionRow&) const = default;
};
// "48 MP → 24 MP" while the settings scale this photo down; none otherwise.
std::optional<ResolutionRow> resolution(const PhotoCandidate& photo, PhotoQuality quality, PhotoResolution resolution);

// " Larger photos are scaled down to 24 MP (Resolution in Settings → Photos)." or empty.
std::string resolutionNote(std::optional<std::int64_t> maxPixels);
// The info text of the Photo Quality choice: only the chosen quality is explained.
std::string qualityInfo(PhotoQuality quality, std::optional<std::int64_t> maxPixels);

std::string measureHelp(bool hasCompressible);
// The queue button bound to the viewer: "Added to Queue" once queued, else "Add to Queue · Balanced".
std::string viewerQueueTitle(bool queued, PhotoQuality quality);

} // namespace shrinkwell::PhotoInspectorTexts
