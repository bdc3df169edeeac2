#pragma once
// The reading half of a player: one file's first video track and first sound track read together,
// video decoded into frames in presentation order, sound decoded and resampled to the output's
// format as its packets come by. Used on one thread at a time.
#include "platform/media/AudioOutput.h"
#include "platform/media/Libav.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <deque>
#include <filesystem>
#include <stop_token>
#include <vector>

namespace shrinkwell::media {

// Resampled sound that starts at `time` (seconds of the file), interleaved.
struct SoundChunk {
    double time = 0;
    std::vector<float> samples;
};

class PlayerDecoder {
public:
    // Throws MediaError with libav's text when the file cannot be opened or has no video it can
    // decode. `token` also ends a read that blocks.
    PlayerDecoder(const std::filesystem::path& file, AudioOutput::Format soundFormat, std::stop_token token);
    ~PlayerDecoder();
    PlayerDecoder(const PlayerDecoder&) = delete;
    PlayerDecoder& operator=(const PlayerDecoder&) = delete;

    double duration() const;      // seconds; 0 when the file does not say
    double frameRate() const;     // 0 when the file does not say
    double frameDuration() const; // seconds of one frame; a 30 fps frame when the rate is unknown
    const AVStream& videoStream() const { return *video_; }
    bool hasSound() const { return sound_ != nullptr; }

    // Goes to the key frame at or before `seconds`: frames and sound come from there on.
    void seek(double seconds);
    // The next video frame, or null at the end of the track. Throws MediaError on a read failure.
    FramePtr nextFrame();
    // Seconds from the start of the file.
    double seconds(const AVFrame& frame) const;
    double frameLength(const AVFrame& frame) const;

    // Whether sound packets are decoded; while not, they are passed over.
    void setSoundWanted(bool wanted) { soundWanted_ = wanted && sound_; }
    // Sound decoded so far, oldest first; the caller takes from the front.
    std::deque<SoundChunk>& sound() { return chunks_; }

private:
    struct Sound;
    bool readPacket();
    void decodeSound(const AVPacket& packet);

    std::stop_token token_;
    InputPtr input_;
    AVStream* video_ = nullptr;
    CodecPtr decoder_;
    std::unique_ptr<Sound> sound_;
    double origin_ = 0; // seconds of the file's first time stamp, when it starts late
    bool soundWanted_ = false, demuxed_ = false, drained_ = false;
    std::deque<SoundChunk> chunks_;
};

} // namespace shrinkwell::media
