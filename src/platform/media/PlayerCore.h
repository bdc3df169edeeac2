#pragma once
// Plays one media file for the UI: opens it off the main thread, publishes its facts, seeks exactly
// or tolerantly, prerolls, starts at a given instant of the player clock, steps frame by frame,
// stops at an end time, and hands upright RGBA frames to a mailbox that a widget paints from.
// Every method is called on the main thread, and every signal fires there through the main queue.
// Each open() starts a new load: whatever an older load still reports is dropped.
#include "platform/media/PlaybackEngine.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace shrinkwell::media {

class PlayerCore {
public:
    enum class State { idle, opening, ready, failed };
    using Done = PlaybackEngine::Done;
    using AudioOutputFactory = PlaybackEngine::AudioOutputFactory;
    struct Options {
        PlayerClock* clock = nullptr;  // the steady clock when null
        AudioOutputFactory audio;      // where sound goes; silent when empty or when it does not open
        MainQueue::Duration tickInterval = std::chrono::milliseconds(100);
    };

    explicit PlayerCore(MainQueue& main);
    PlayerCore(MainQueue& main, Options options);
    // Returns once the decoding thread has stopped: within a frame's decode.
    ~PlayerCore();
    PlayerCore(const PlayerCore&) = delete;
    PlayerCore& operator=(const PlayerCore&) = delete;

    // Opens `file` on a thread of its own; `state` goes to opening, then ready or failed. Commands
    // given before it is ready wait for the file.
    void open(const std::filesystem::path& file);
    // Stops playback and the thread, and goes back to idle; the last picture stays in the mailbox.
    void close();

    State state() const { return state_; }
    // libav's description of why the file did not open; empty unless failed.
    const std::string& failure() const { return failure_; }
    const PlayerFacts& facts() const { return facts_; }
    bool isPlaying() const { return playing_; }
    bool isMuted() const { return muted_; }
    double rate() const { return rate_; }
    // Seconds of the file at this moment of the player clock.
    double currentTime() const;
    FrameMailbox& frames() { return frames_; }

    // `done` runs on the main thread once the picture at the target is in the mailbox; false when a
    // newer seek replaced this one or the file did not open. Playback, if running, goes on from there.
    void seek(double seconds, SeekMode mode, Done done = {});
    // Has the picture of the current time shown and the next one ready, so play() starts at once.
    void preroll(Done done);
    // Plays from the current time; the clock runs from `at` (now when absent) at the current rate.
    void play(std::optional<PlayerClock::TimePoint> at = std::nullopt);
    void pause();
    // Forward rates; 0 holds the picture. Sound plays at rate 1 only.
    void setRate(double rate);
    // Pauses and shows the next (+) or previous (−) frames.
    void stepFrame(int frames, Done done = {});
    // Playback stops and `ended` fires when the time reaches `seconds`; the end of the file otherwise.
    void setEndTime(std::optional<double> seconds);
    void setMuted(bool muted);
    // The longest side the pictures are made at: the view's size in device pixels, so a large video
    // is scaled and tone-mapped once, at the size it is shown. 0 (the default) keeps its own size.
    // It applies to the pictures made from now on; the one already made for the next frame keeps its size.
    void setPictureSide(int longestSide);

    Signal<> stateChanged;        // state, failure and facts
    Signal<bool> playingChanged;
    Signal<double> positionTick;  // every tick interval while playing, and after every seek or step
    Signal<> ended;               // the end time or the end of the file was reached; playback paused

private:
    void tick(std::uint64_t load, std::uint64_t run);
    void setPlaying(bool playing);
    void setState(State state, std::string failure = {});
    PlaybackEngine::Callbacks callbacks();

    MainQueue& main_;
    PlayerClock& clock_;
    Options options_;
    FrameMailbox frames_;
    State state_ = State::idle;
    std::string failure_;
    PlayerFacts facts_;
    bool playing_ = false, muted_ = false;
    int pictureSide_ = 0;
    double rate_ = 1;
    std::optional<double> endTime_;
    // Raised by every open() and close(): a report of an older load is dropped on arrival.
    std::uint64_t load_ = 0;
    // Raised by every play(): one tick chain per run.
    std::uint64_t run_ = 0;
    std::unique_ptr<PlaybackEngine> engine_;
    MainQueueAnchor<PlayerCore> anchor_{main_, *this};
};

} // namespace shrinkwell::media
