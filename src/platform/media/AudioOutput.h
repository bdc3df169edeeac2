#pragma once
// Where a player's sound goes. The front end implements it on the system's audio device; a player
// whose device does not open plays through SilentAudioOutput, on the steady clock.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace shrinkwell::media {

class AudioOutput {
public:
    // Interleaved 32-bit float samples.
    struct Format {
        int sampleRate = 48000;
        int channels = 2;
    };

    virtual ~AudioOutput() = default;
    // Opens the device for `format`; false when no device opens. Called once, before anything else.
    virtual bool open(const Format& format) = 0;
    // Queues up to `frames` frames of `samples` and returns how many it took: fewer when its buffer
    // is full, and the player offers the rest again later. Called on the player's decoding thread.
    virtual std::size_t write(const float* samples, std::size_t frames) = 0;
    // Frames the device has played since open() or the last reset(): the audio clock. Absent when the
    // output keeps no time, and the steady clock then drives the player. Any thread.
    virtual std::optional<std::int64_t> playedFrames() const = 0;
    // Drops what is queued and not yet played and restarts the played count: after a pause or a seek.
    virtual void reset() = 0;
};

// Takes every sample and plays none.
class SilentAudioOutput final : public AudioOutput {
public:
    bool open(const Format&) override { return true; }
    std::size_t write(const float*, std::size_t frames) override { return frames; }
    std::optional<std::int64_t> playedFrames() const override { return std::nullopt; }
    void reset() override {}
};

} // namespace shrinkwell::media
