#pragma once
// The kinds of video whose movie structure a copy must keep.
#include "model/settings/SettingsEnums.h"

namespace shrinkwell {

// The movie structure a copy must keep: a Slo-mo range, or Cinematic depth and focus tracks.
enum class VideoKind { slomo, cinematic };
SHRINKWELL_RAW_ENUM(VideoKind, {VideoKind::slomo, "slomo"}, {VideoKind::cinematic, "cinematic"})

} // namespace shrinkwell
