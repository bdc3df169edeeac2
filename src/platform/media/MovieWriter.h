#pragma once
// Writes a QuickTime movie with libavformat's mov muxer: encoded and copied tracks, per-track and
// movie-level metadata, the video's transform and time scale.
#include "platform/media/Libav.h"
#include "platform/media/MovieReader.h"

#include <filesystem>

namespace shrinkwell::media {

struct WriterTrack {
    const AVCodecParameters* parameters = nullptr; // copied at `addTrack`
    AVRational timeBase{1, 600};                   // of the packets handed to `write`
    MetadataItems metadata;
    std::optional<std::array<std::int32_t, 9>> displayMatrix;
};

class MovieWriter {
public:
    // Nothing is written until `start`.
    explicit MovieWriter(const std::filesystem::path& file);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Whether a QuickTime movie can hold samples of this codec unchanged.
    static bool canHold(const AVCodecParameters& parameters);
    // Returns the track's index. Throws MediaError when the muxer refuses the track.
    int addTrack(const WriterTrack& track);
    void setMetadata(const MetadataItems& items);
    // The video tracks' media time scale (ticks per second); 0 leaves the muxer's choice.
    void setVideoTimeScale(int ticksPerSecond);
    // Opens the file and writes the header. Throws MediaError.
    void start();
    // Writes one packet of a track, in that track's time base; takes the packet's data.
    void write(int track, AVPacket& packet);
    // Writes the trailer and closes the file. Throws MediaError.
    void finish();
    // Closes the file without finishing it; what was written stays for the caller to delete.
    void cancel() noexcept;
    bool isWriting() const { return started_ && !closed_; }

private:
    std::filesystem::path file_;
    AVFormatContext* context_ = nullptr;
    std::vector<AVRational> timeBases_;
    int videoTimeScale_ = 0;
    bool started_ = false, closed_ = false;
};

} // namespace shrinkwell::media
