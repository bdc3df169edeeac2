#pragma once
// The checks a Dolby Vision copy passes on top of every copy's: its configuration, rotation,
// timed metadata and track references, seekability, audio timing and, frame by frame, that every
// RPU of the original reached the copy unchanged at the same time.
#include "model/media/ProbeResult.h"
#include "video/transcode/Transcoder.h"

#include <filesystem>
#include <optional>
#include <stop_token>

namespace shrinkwell::DolbyVisionValidation {

// Appends its findings to `report` in the order found. The frames are read from the containers,
// or with ffprobe when either container reading fails. Throws when the copy's tracks or either
// file's stream timings cannot be read, when ffprobe fails and when cancelled; what was appended
// before stays.
void validate(const Transcoder& transcoder, const std::filesystem::path& source,
              const std::filesystem::path& destination, const ProbeResult& sourceInfo,
              const ProbeResult& destinationInfo, const DolbyVisionExpectation& expectation,
              ValidationReport& report, const TranscodeProgressHandler& onProgress, std::stop_token token);

// The frame rate the settings lower the copy to, in frames per second; none when they keep it.
std::optional<double> retimedTo(const TranscodeConfig& config, const ProbeResult& sourceInfo);

} // namespace shrinkwell::DolbyVisionValidation
