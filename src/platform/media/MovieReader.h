#pragma once
// The tracks of a movie as FFmpeg's demuxer sees them, and the movie-level metadata.
#include "platform/media/Libav.h"
#include "platform/media/MediaAsset.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell::media {

// Key and value pairs in file order; keys keep libav's names ("creation_time", "com.apple.quicktime.make").
using MetadataItems = std::vector<std::pair<std::string, std::string>>;

struct ReaderTrack {
    int stream = -1;              // libav's stream index
    int trackID = 0;              // the container's own track id
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::uint32_t codecTag = 0;   // the sample entry's four-character code, 0 when unknown
    AVRational timeBase{0, 1};    // the track's time scale as 1/scale
    double nominalFrameRate = 0;  // frames per second; 0 when unknown or not video
    bool attachedPicture = false; // a cover image, not a track of frames
    MetadataItems metadata;
    std::optional<std::array<std::int32_t, 9>> displayMatrix; // the track's transform
    std::shared_ptr<const AVCodecParameters> parameters;
};

class MovieReader {
public:
    // Throws MediaError when the file cannot be opened or its streams cannot be read.
    static MovieReader open(const std::filesystem::path& file);

    const std::vector<ReaderTrack>& tracks() const { return tracks_; }
    const MetadataItems& metadata() const { return metadata_; }

private:
    std::vector<ReaderTrack> tracks_;
    MetadataItems metadata_;
};

MetadataItems metadataItems(const AVDictionary* dictionary);

} // namespace shrinkwell::media
