#pragma once
// A media file opened with FFmpeg's libraries: its tracks, their formats and their samples.
#include "runtime/Dates.h"
#include "runtime/Error.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::media {

// A media file that FFmpeg's libraries could not open or decode; what() is libav's description.
class MediaError : public Error {
public:
    using Error::Error;
};

// libav's text for one of its error codes.
std::string errorText(int code);

enum class TrackKind { audio, video };

struct TimeRange {
    Seconds start{0};
    Seconds duration{0};
};

// A media file opened with the system's own demuxers: its tracks and duration.
class MediaAsset {
public:
    // Reads the container and its stream facts; throws MediaError when the file cannot be opened, also
    // at once when it is a pipe, a device or a socket (which would otherwise keep the caller waiting).
    static MediaAsset open(const std::filesystem::path& file);

    const std::filesystem::path& path() const { return path_; }
    // Whether at least one audio or video track has a decoder here.
    bool isPlayable() const { return playable_; }
    // Absent when neither the container nor a stream says.
    std::optional<Seconds> duration() const { return duration_; }
    // The stream indexes of the audio or video tracks, in file order (cover pictures left out).
    const std::vector<int>& tracks(TrackKind kind) const { return kind == TrackKind::audio ? audio_ : video_; }
    // How long one of those tracks shows, counted from its own start as `decodeTrack`'s ranges are
    // (a track that starts late is shorter than the movie); absent when its stream does not say.
    std::optional<Seconds> trackDuration(int track) const;

private:
    std::filesystem::path path_;
    bool playable_ = false;
    std::optional<Seconds> duration_;
    std::vector<int> audio_, video_;
    std::map<int, Seconds> trackDurations_;
};

// Decodes one track of the asset, over `range` or whole, with a reader of its own. Each frame is
// converted to the reader's output format (video: 10-bit 4:2:0 two-plane video range; audio:
// interleaved linear PCM) and dropped at once. Returns the number of frames that fell in the
// range. Throws MediaError when the track cannot be read or decoded, CancelledError when stopped.
std::int64_t decodeTrack(const MediaAsset& asset, int track, std::optional<TimeRange> range,
                         std::stop_token token);

} // namespace shrinkwell::media
