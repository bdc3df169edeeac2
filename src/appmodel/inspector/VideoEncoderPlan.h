#pragma once
// Which encoder will most likely make the copies of a selection, and why: the hardware encoder
// first unless the settings choose x265 or a video needs software.
#include "model/media/MediaItem.h"
#include "model/settings/EncodingOptions.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::VideoEncoderPlan {

struct Route {
    std::string title;
    std::optional<std::string> reason;
    bool operator==(const Route&) const = default;
};

Route summary(const std::vector<MediaItem>& items, const std::function<EncodingProfile(const MediaItem&)>& profileOf);
Route summary(const std::vector<MediaItem>& items, const EncodingProfile& profile);

// How the settings name the hardware encoder's choice: where this computer has none, the x265 it
// falls back to and why, in the plan's words.
std::string hardwareTitle();

} // namespace shrinkwell::VideoEncoderPlan
