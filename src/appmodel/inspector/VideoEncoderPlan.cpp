#include "appmodel/inspector/VideoEncoderPlan.h"

#include "model/settings/TranscodeConfig.h"

namespace shrinkwell::VideoEncoderPlan {

namespace {
const Route hardwareFirst{"Hardware (VAAPI) preferred", "Hardware (VAAPI) is tried first. Software is used if needed."};
} // namespace

Route summary(const std::vector<MediaItem>& items, const std::function<EncodingProfile(const MediaItem&)>& profileOf) {
    if (items.empty()) return hardwareFirst;
    if (profileOf(items.front()).encoder == Encoder::libx265) return {"x265", "Software encoding is selected."};
    std::vector<std::string> reasons;
    for (const auto& item : items) {
        if (!item.probe) continue;
        auto config = profileOf(item).transcodeConfig(Seconds(0.25), std::nullopt);
        config.keeps = item.videoKindToPreserve();
        if (auto reason = config.nativeFallbackReason(*item.probe)) reasons.push_back(*reason);
    }
    if (reasons.empty()) return hardwareFirst;
    return {reasons.size() == items.size() ? "x265 (fallback)" : "Hardware (VAAPI) / x265", reasons.front()};
}

Route summary(const std::vector<MediaItem>& items, const EncodingProfile& profile) {
    return summary(items, [&](const MediaItem&) { return profile; });
}

} // namespace shrinkwell::VideoEncoderPlan
