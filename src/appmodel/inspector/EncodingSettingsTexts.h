#pragma once
// What the "Encoding Settings" section says about a selection before anything is queued: its
// header summary, the size and rate a single copy gets, and the Dolby Vision warnings.
#include "model/media/MediaItem.h"
#include "model/settings/EncodingOptions.h"
#include "model/settings/OutputFormat.h"

#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::EncodingSettingsTexts {

// "1080p · source fps", "Mixed · ≤30 fps": the resolutions of the item profiles, and the frame-rate
// limit of the settings' output format.
std::string summary(const std::vector<EncodingProfile>& profiles, const OutputFormat& settingsFormat);

struct Tools {
    bool hasMP4Box = false;
    bool shipsTools = false; // the application's tool folder ships its tools
    bool includeDolbyVision = false;
};
// At most two notes: MP4Box missing for a keepable Dolby Vision 8.4 clip, and a Dolby Vision
// profile that cannot be kept.
std::vector<std::string> compatibilityNotes(const std::vector<MediaItem>& items, const Tools& tools);

struct Result {
    std::string from; // "3840×2160 · 29.97 fps"
    std::string to;   // "1920×1080 · 29.97 fps"
    bool operator==(const Result&) const = default;
};
// The size and rate before and after for one video under its profile; none without a size.
std::optional<Result> resultSummary(const MediaItem& item, const EncodingProfile& profile);

// Help texts of the pickers whose help follows the choice.
std::string speedHelp(SpeedMode mode);
std::string scalerHelp(ScalingAlgorithm scaler);

} // namespace shrinkwell::EncodingSettingsTexts
