#pragma once
// The size of a video's copy guessed at once, without encoding: a bitrate model from the frame size,
// the frame rate, HDR and the encoder setting, plus the audio, times the duration, capped by the
// original's size. Pure; any thread may call it.
#include "model/jobs/EncodeJob.h"
#include "model/media/MediaItem.h"
#include "model/settings/EncodingOptions.h"
#include "model/settings/TranscodeConfig.h"

#include <cstdint>
#include <optional>

namespace shrinkwell::RoughEstimate {

// The guess for an item under a profile: a video the hardware path cannot take is guessed as an
// x265 copy. Nothing when the item's facts allow no guess.
std::optional<std::int64_t> bytes(const MediaItem& item, const EncodingProfile& profile);
// The guess from what the original looked like and the settings of its transcode. Never more than
// the original for the hardware encoder, nor more than 90 percent of it for x265.
std::optional<std::int64_t> bytes(const SourceSnapshot& source, const EncodingProfile& profile,
                                  const TranscodeConfig& config);

} // namespace shrinkwell::RoughEstimate
