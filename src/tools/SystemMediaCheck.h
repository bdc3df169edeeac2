#pragma once
#include "platform/media/MediaAsset.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::SystemMediaCheck {

// Opens an output with the system's own media libraries (not the tools that made it) and
// decodes the whole audio track, when asked for, and up to three half-second stretches of
// video. Returns the problems found, audio first; empty when the file passed. Throws only
// CancelledError.
std::vector<std::string> problems(const std::filesystem::path& file, bool expectAudio, std::stop_token token);

// Decodes one track over a range (or whole). Returns a problem text, or nothing when it decoded.
std::optional<std::string> decodeProblem(const media::MediaAsset& asset, int track,
                                         std::optional<media::TimeRange> range, const std::string& kind,
                                         std::stop_token token);

// Where the video is sampled, as fractions of the duration.
std::vector<double> samplePoints(double duration);
// "video at 50%" for 0.5.
std::string videoKind(double fraction);

} // namespace shrinkwell::SystemMediaCheck
