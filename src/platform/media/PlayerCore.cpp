/*
 * Keeps the main thread's view of one player and passes commands to the engine of the current
 * load. Settings are stored as well as passed on, so they outlive an engine and reach the next
 * one. Reports travel back from the engine's thread through the main queue, each carrying the
 * number of the load it belongs to.
 */
#include "platform/media/PlayerCore.h"

namespace shrinkwell::media {

PlayerCore::PlayerCore(MainQueue& main) : PlayerCore(main, Options{}) {}

// `clock_` is declared before `options_`, so the clock is read before the options are moved from.
// Only a reference is kept: the clock must outlive the player.
PlayerCore::PlayerCore(MainQueue& main, Options options)
    : main_(main), clock_(options.clock ? *options.clock : PlayerClock::steady()), options_(std::move(options)) {}

PlayerCore::~PlayerCore() {
    anchor_.release();
    engine_.reset();
}

// Must be called after `load_` has been raised for the new load, since the number is captured here
// and compared when a report arrives. After a first open() it is 1; a close() makes it 2, and a
// report still queued with 1 is dropped, its `done` uncalled.
PlaybackEngine::Callbacks PlayerCore::callbacks() {
    auto weak = anchor_.weak();
    const std::uint64_t load = load_;
    auto current = [load](PlayerCore& core) { return core.load_ == load; };
    return {
        .opened = [=](const PlayerFacts& facts) {
            weak.later([=](PlayerCore& core) {
                if (!current(core)) return;
                // Facts go in before the state changes, so a listener that sees ready can read
                // them.
                core.facts_ = facts;
                core.setState(State::ready);
            });
        },
        .failed = [=](const std::string& message) {
            weak.later([=](PlayerCore& core) {
                if (current(core)) core.setState(State::failed, message);
            });
        },
        .completed = [=](Done done, bool finished) {
            weak.later([=, done = std::move(done)](PlayerCore& core) {
                if (!current(core)) return;
                if (core.engine_) core.positionTick(core.engine_->position());
                if (done) done(finished);
            });
        },
        .ended = [=](double at) {
            weak.later([=](PlayerCore& core) {
                if (!current(core)) return;
                core.setPlaying(false);
                core.positionTick(at);
                core.ended();
            });
        },
    };
}

// close() comes first: it raises `load_` and joins the old thread, so no late picture can land in
// the mailbox after it is cleared.
void PlayerCore::open(const std::filesystem::path& file) {
    close();
    frames_.clear();
    facts_ = {};
    setState(State::opening);
    engine_ = std::make_unique<PlaybackEngine>(file, clock_, options_.audio, frames_, callbacks());
    engine_->setRate(rate_);
    engine_->setMuted(muted_);
    engine_->setEndTime(endTime_);
    engine_->setPictureSide(pictureSide_);
}

void PlayerCore::close() {
    ++load_;
    engine_.reset();
    setPlaying(false);
    if (state_ != State::idle) setState(State::idle);
}

double PlayerCore::currentTime() const { return engine_ ? engine_->position() : 0; }

void PlayerCore::seek(double seconds, SeekMode mode, Done done) {
    if (engine_) return engine_->seek(seconds, mode, std::move(done));
    // Without an engine the answer still goes through the queue, not straight back into the
    // caller.
    if (done) main_.post([done = std::move(done)] { done(false); });
}

void PlayerCore::preroll(Done done) {
    if (engine_) return engine_->preroll(std::move(done));
    if (done) main_.post([done = std::move(done)] { done(false); });
}

void PlayerCore::play(std::optional<PlayerClock::TimePoint> at) {
    if (!engine_) return;
    engine_->play(at.value_or(clock_.now()));
    setPlaying(true);
    // A tick still pending from an earlier play() carries the older number and ends itself, so
    // pausing and playing quickly does not double the ticks.
    ++run_;
    anchor_.laterAfter(options_.tickInterval, [load = load_, run = run_](PlayerCore& core) { core.tick(load, run); });
}

void PlayerCore::pause() {
    if (engine_) engine_->pause();
    setPlaying(false);
}

void PlayerCore::setRate(double rate) {
    rate_ = rate;
    if (engine_) engine_->setRate(rate);
}

void PlayerCore::stepFrame(int frames, Done done) {
    setPlaying(false);
    if (engine_) return engine_->step(frames, std::move(done));
    if (done) main_.post([done = std::move(done)] { done(false); });
}

void PlayerCore::setEndTime(std::optional<double> seconds) {
    endTime_ = seconds;
    if (engine_) engine_->setEndTime(seconds);
}

void PlayerCore::setMuted(bool muted) {
    muted_ = muted;
    if (engine_) engine_->setMuted(muted);
}

void PlayerCore::setPictureSide(int longestSide) {
    pictureSide_ = longestSide;
    if (engine_) engine_->setPictureSide(longestSide);
}

void PlayerCore::tick(std::uint64_t load, std::uint64_t run) {
    if (load != load_ || run != run_ || !playing_ || !engine_) return;
    positionTick(engine_->position());
    anchor_.laterAfter(options_.tickInterval, [load, run](PlayerCore& core) { core.tick(load, run); });
}

void PlayerCore::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    playingChanged(playing);
}

// Leaving out `failure` clears the previous message.
void PlayerCore::setState(State state, std::string failure) {
    state_ = state;
    failure_ = std::move(failure);
    stateChanged();
}

} // namespace shrinkwell::media
