/*
 * Predicts the encoder for a selection and words the reason. The checks run from the broadest to
 * the narrowest: the chosen encoder, then the device, then each probed video's own needs. The
 * first answer that applies is returned, so their order decides which reason the user reads.
 */
#include "appmodel/inspector/VideoEncoderPlan.h"

#include "model/settings/TranscodeConfig.h"

namespace shrinkwell::VideoEncoderPlan {

namespace {
const Route hardwareFirst{"Hardware (VAAPI) preferred", "Hardware (VAAPI) is tried first. Software is used if needed."};
const Route noHardware{"x265 (no VAAPI device)",
                       "This computer has no hardware HEVC encoder (no VAAPI device), so x265 makes every copy."};
} // namespace

Route summary(const std::vector<MediaItem>& items, const std::function<EncodingProfile(const MediaItem&)>& profileOf) {
    // The first item's profile speaks for the whole selection. An empty one counts as hardware,
    // and testing that first keeps front() from being called on an empty vector.
    const bool hardwareChosen = items.empty() || profileOf(items.front()).encoder != Encoder::libx265;
    if (!hardwareChosen) return {"x265", "Software encoding is selected."};
    // Without a hardware encoder the plan says so for any selection, probed or not, so that it never
    // promises what the hardware choice above it cannot do here.
    if (!HardwareEncoder::isAvailable()) return noHardware;
    if (items.empty()) return hardwareFirst;
    std::vector<std::string> reasons;
    for (const auto& item : items) {
        if (!item.probe) continue;
        auto config = profileOf(item).transcodeConfig(Seconds(0.25), std::nullopt);
        config.keeps = item.videoKindToPreserve();
        if (auto reason = config.nativeFallbackReason(*item.probe)) reasons.push_back(*reason);
    }
    if (reasons.empty()) return hardwareFirst;
    // Unprobed items give no reason but still count in items.size(). With three items, two of them
    // probed and both needing software, the title is the mixed one. Only the first reason is
    // shown.
    return {reasons.size() == items.size() ? "x265 (fallback)" : "Hardware (VAAPI) / x265", reasons.front()};
}

Route summary(const std::vector<MediaItem>& items, const EncodingProfile& profile) {
    return summary(items, [&](const MediaItem&) { return profile; });
}

std::string hardwareTitle() { return HardwareEncoder::isAvailable() ? "Hardware (VAAPI)" : "x265 (no VAAPI device)"; }

} // namespace shrinkwell::VideoEncoderPlan
