#pragma once
// A media player for the front end: the player core behind a face that needs no header of the
// layers below, so a widget can show it. Main thread only, like the core; signals fire there.
#include "runtime/Dates.h"
#include "runtime/MainQueue.h"
#include "runtime/Signal.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace shrinkwell {

namespace media {
class PlayerCore;
class PlayerClock;
}

// Where the player's sound goes, in the terms the front end's audio device speaks: interleaved
// 32-bit float frames. write() and playedFrames() come from the player's decoding thread.
class PlayerSound {
public:
    virtual ~PlayerSound() = default;
    // False when no device opens: the player then plays silently on the steady clock.
    virtual bool open(int sampleRate, int channels) = 0;
    virtual std::size_t write(const float* samples, std::size_t frames) = 0;
    // Frames played since open() or the last reset(); absent when the output keeps no time.
    virtual std::optional<std::int64_t> playedFrames() const = 0;
    virtual void reset() = 0;
};

// One decoded picture: 8-bit RGBA, sRGB, upright. `keep` holds the pixels alive; a copy of it lets
// a painter use them without copying.
struct PlayerPicture {
    const std::uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t rowBytes = 0;
    double time = 0;
    std::shared_ptr<const void> keep;
};

class Player {
public:
    enum class State { idle, opening, ready, failed };
    struct Facts {
        Seconds duration{0};
        int width = 0, height = 0; // as shown
        double frameRate = 0;
        bool hasSound = false;
    };
    using SoundFactory = std::function<std::unique_ptr<PlayerSound>()>;

    // Without `sound`, or when it does not open, the player is silent. Players that start together
    // share the clock their start instant is read from (the steady clock when none is given).
    explicit Player(MainQueue& main, SoundFactory sound = {}, media::PlayerClock* clock = nullptr);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void open(const std::filesystem::path& file);
    void close();
    // The file last opened; none before the first open.
    const std::optional<std::filesystem::path>& file() const { return file_; }

    State state() const;
    const std::string& failure() const;
    Facts facts() const;
    bool isPlaying() const;
    bool isMuted() const;
    double currentTime() const;

    // `done(true)` once the picture at the target shows; false when overtaken or the file did not open.
    void seek(double seconds, bool exact = true, std::function<void(bool)> done = {});
    void preroll(std::function<void(bool)> done);
    void play();
    void pause();
    void setMuted(bool muted);
    // The longest side pictures are made at (the view's size in device pixels); 0 keeps the video's.
    void setPictureSide(int longestSide);

    // The newest picture; empty before the first. Any thread.
    std::optional<PlayerPicture> latestPicture() const;
    // Called on the decoding thread after each new picture: queue a repaint from there.
    void setOnPicture(std::function<void()> onPicture);

    Signal<>& stateChanged();
    Signal<bool>& playingChanged();
    Signal<double>& positionTick();
    Signal<>& ended();

    // For the parts of the model that drive players together.
    media::PlayerCore& core() { return *core_; }

private:
    std::unique_ptr<media::PlayerCore> core_;
    std::optional<std::filesystem::path> file_;
};

} // namespace shrinkwell
