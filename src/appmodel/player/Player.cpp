/*
 * Wraps media::PlayerCore so that callers of Player deal only in its own types: calls go straight
 * through, while state, facts and pictures are translated on the way out. Sound goes the other
 * way: a factory for PlayerSound is turned into one for media::AudioOutput and handed to the core
 * at construction. Besides the core, the one thing kept here is the path last passed to open().
 */
#include "appmodel/player/Player.h"

#include "platform/media/PlayerCore.h"

namespace shrinkwell {

namespace {

class SoundOutput final : public media::AudioOutput {
public:
    // A factory may return null: open() then reports false. The other calls use sound_ unchecked,
    // so they need an open() that returned true.
    explicit SoundOutput(std::unique_ptr<PlayerSound> sound) : sound_(std::move(sound)) {}
    bool open(const Format& format) override { return sound_ && sound_->open(format.sampleRate, format.channels); }
    std::size_t write(const float* samples, std::size_t frames) override { return sound_->write(samples, frames); }
    std::optional<std::int64_t> playedFrames() const override { return sound_->playedFrames(); }
    void reset() override { sound_->reset(); }

private:
    std::unique_ptr<PlayerSound> sound_;
};

// Fields left untouched keep the core's own defaults, so a null clock or an empty factory
// overrides nothing.
media::PlayerCore::Options options(Player::SoundFactory sound, media::PlayerClock* clock) {
    media::PlayerCore::Options o;
    if (clock) o.clock = clock;
    if (sound)
        o.audio = [sound = std::move(sound)]() -> std::unique_ptr<media::AudioOutput> {
            return std::make_unique<SoundOutput>(sound());
        };
    return o;
}

} // namespace

Player::Player(MainQueue& main, SoundFactory sound, media::PlayerClock* clock)
    : core_(std::make_unique<media::PlayerCore>(main, options(std::move(sound), clock))) {}

// Defined here because the header only forward-declares PlayerCore, and unique_ptr needs the
// complete type to delete it.
Player::~Player() = default;

void Player::open(const std::filesystem::path& file) {
    file_ = file;
    core_->open(file);
}
void Player::close() { core_->close(); }

Player::State Player::state() const {
    switch (core_->state()) {
    case media::PlayerCore::State::idle: return State::idle;
    case media::PlayerCore::State::opening: return State::opening;
    case media::PlayerCore::State::ready: return State::ready;
    case media::PlayerCore::State::failed: break;
    }
    return State::failed;
}

const std::string& Player::failure() const { return core_->failure(); }

Player::Facts Player::facts() const {
    const auto& f = core_->facts();
    // Filled by position, so the order must match Player::Facts; swapped width and height would
    // still compile.
    return {f.duration, f.displayWidth, f.displayHeight, f.frameRate, f.hasSound};
}

bool Player::isPlaying() const { return core_->isPlaying(); }
bool Player::isMuted() const { return core_->isMuted(); }
double Player::currentTime() const { return core_->currentTime(); }

void Player::seek(double seconds, bool exact, std::function<void(bool)> done) {
    core_->seek(seconds, exact ? media::SeekMode::exact : media::SeekMode::tolerant, std::move(done));
}
void Player::preroll(std::function<void(bool)> done) { core_->preroll(std::move(done)); }
void Player::play() { core_->play(); }
void Player::pause() { core_->pause(); }
void Player::setMuted(bool muted) { core_->setMuted(muted); }
void Player::setPictureSide(int longestSide) { core_->setPictureSide(longestSide); }

std::optional<PlayerPicture> Player::latestPicture() const {
    auto frame = core_->frames().latest();
    if (!frame) return std::nullopt;
    // 7680 bytes a row and 1080 rows, for instance, need at least 8,294,400 bytes of pixels.
    const auto& b = frame->bitmap;
    // The core makes 8-bit RGBA; anything else would be read with the wrong stride by a painter.
    if (b.channels != 4 || b.bitsPerComponent != 8 || b.pixels.size() < b.rowBytes() * std::size_t(b.height))
        return std::nullopt;
    // The last field shares ownership of the frame, so the pixel pointer stays valid while keep or
    // a copy of it lives.
    return PlayerPicture{b.pixels.data(), b.width, b.height, b.rowBytes(), frame->time, frame};
}

void Player::setOnPicture(std::function<void()> onPicture) { core_->frames().setOnFrame(std::move(onPicture)); }

Signal<>& Player::stateChanged() { return core_->stateChanged; }
Signal<bool>& Player::playingChanged() { return core_->playingChanged; }
Signal<double>& Player::positionTick() { return core_->positionTick; }
Signal<>& Player::ended() { return core_->ended; }

} // namespace shrinkwell
