#pragma once
// The model's player sound through the system's audio device.
#include "appmodel/player/Player.h"
#include "ui/player/SinkAudioOutput.h"

namespace shrinkwell {

class SinkPlayerSound final : public PlayerSound {
public:
    bool open(int sampleRate, int channels) override { return sink_.open(sampleRate, channels); }
    std::size_t write(const float* samples, std::size_t frames) override { return sink_.write(samples, frames); }
    std::optional<std::int64_t> playedFrames() const override { return sink_.playedFrames(); }
    void reset() override { sink_.reset(); }

    // What a Player is made with to play through the device (silent where none opens).
    static Player::SoundFactory factory() {
        return [] { return std::make_unique<SinkPlayerSound>(); };
    }

private:
    SinkAudioOutput sink_;
};

} // namespace shrinkwell
