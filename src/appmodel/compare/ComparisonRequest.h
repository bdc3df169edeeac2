#pragma once
// The value a Compare window is opened with: one video and the profile to start from.
#include "model/media/MediaSource.h"
#include "model/settings/EncodingOptions.h"

namespace shrinkwell {

struct ComparisonRequest {
    MediaSource source;
    EncodingProfile profile;
    bool operator==(const ComparisonRequest&) const = default;
};

} // namespace shrinkwell
