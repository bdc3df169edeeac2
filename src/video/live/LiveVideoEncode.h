#pragma once
// Re-encodes a Live Photo's video to HEVC so that it can take the old one's place beside the
// still: the movie metadata (with the pairing identifier when asked), the sound, the timed
// metadata with its link to the video, and the ambient viewing environment are kept.
#include "platform/media/MovieReader.h"
#include "runtime/Dates.h"
#include "tools/Toolchain.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace shrinkwell::LivePhotoPipeline {

struct VideoResult {
    std::int64_t sourceBytes = 0; // 0 when unreadable
    std::int64_t outputBytes = 0;
    Seconds duration{0}; // of the source

    bool operator==(const VideoResult&) const = default;
};

// The encoder quality (the scale of NativeVideoExporter, 0-1) for a Live Photo video quality of 0-1,
// calibrated on phone Live Photo videos (see the table beside it). Monotone; 0 and 1 map to themselves.
double encoderQuality(double liveQuality);

// Writes the HEVC copy of `source` to `to` (a file there is replaced) at the Live Photo video
// quality `quality` (0-1, through encoderQuality). The timed-metadata tracks need the movie assembler of `tools`. Throws
// LivePhotoError: noVideoTrack and dolbyVision before `to` is touched; cannotWrite when the
// copy cannot be set up; failed when the source cannot be read or the copy not written. After a
// failure nothing is left at `to`. CancelledError passes through.
VideoResult compressVideo(const Toolchain& tools, const std::filesystem::path& source, const std::filesystem::path& to,
                          double quality, const std::optional<std::string>& contentIdentifier, std::stop_token token);

// The movie items with the pairing identifier set: every item under its key takes the value in its
// place, or a new item is appended when there is none. Without an identifier, unchanged.
media::MetadataItems withContentIdentifier(media::MetadataItems items, const std::optional<std::string>& identifier);

} // namespace shrinkwell::LivePhotoPipeline
