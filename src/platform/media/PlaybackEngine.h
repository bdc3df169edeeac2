#pragma once
// The thread behind one PlayerCore load: it opens the file, carries out seeks, prerolls and steps
// in the order they were asked for, keeps the media time against the player clock (or the audio
// clock while sound plays), converts the frame that is due and puts it in the mailbox, and feeds
// the sound output. Its callbacks run on its own thread.
#include "platform/media/AudioOutput.h"
#include "platform/media/FrameMailbox.h"
#include "platform/media/Libav.h"
#include "platform/media/PlayerClock.h"
#include "runtime/Dates.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace shrinkwell::media {

class DisplayFrameConverter;
class PlayerDecoder;

struct PlayerFacts {
    Seconds duration{0};
    int displayWidth = 0, displayHeight = 0; // after the display matrix
    double frameRate = 0;                   // 0 when the file does not say
    bool hasSound = false;
};

// Exact lands on the first frame whose presentation time is at or after the target; tolerant on the
// key frame before it, for scrubbing.
enum class SeekMode { exact, tolerant };

class PlaybackEngine {
public:
    // `finished` is false when a newer seek replaced this one, or when the file did not open.
    using Done = std::function<void(bool finished)>;
    using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
    struct Callbacks {
        std::function<void(const PlayerFacts&)> opened;
        std::function<void(const std::string& message)> failed;
        std::function<void(Done, bool finished)> completed; // a seek, step or preroll is over
        std::function<void(double position)> ended;        // the end was reached; playback has paused
    };

    PlaybackEngine(std::filesystem::path file, PlayerClock& clock, AudioOutputFactory audio, FrameMailbox& frames,
                   Callbacks callbacks);
    // Stops the thread between two packets or frames and joins it.
    ~PlaybackEngine();

    void seek(double seconds, SeekMode mode, Done done);
    void preroll(Done done);
    void step(int frames, Done done);
    // Plays from the current time on, the clock moving from `at`.
    void play(PlayerClock::TimePoint at);
    void pause();
    // Forward rates; 0 (or less) holds the picture while the player stays playing.
    void setRate(double rate);
    void setEndTime(std::optional<double> seconds);
    void setMuted(bool muted);
    // The longest side pictures are made at from the next one on; 0 keeps the video's own size.
    void setPictureSide(int longestSide);

    // Seconds of the file at the clock's present time. Any thread.
    double position() const;
    bool playing() const;

private:
    struct Request {
        enum class Kind { seek, preroll, step } kind;
        double seconds = 0;
        SeekMode mode = SeekMode::exact;
        int frames = 0;
        Done done;
    };

    void run(std::stop_token token);
    bool open(std::stop_token token);
    void refuseRequests(std::stop_token token);
    void carryOut(Request request, std::stop_token token);
    bool seekTo(double seconds, SeekMode mode, std::stop_token token);
    bool newerSeekWaiting() const;
    void stepBy(int frames, std::stop_token token);
    void stepBack(std::stop_token token);
    FramePtr frameBefore(double target, std::stop_token token);
    void prepareNext(std::stop_token token);
    PlayerClock::TimePoint keepTime(std::stop_token token);
    void feedSound(PlayerClock::TimePoint now);
    void stopSound();
    void endHere();
    double endAfter(double frameStart, double frameLength) const;
    void show(std::shared_ptr<const PlayerFrame> picture);
    std::shared_ptr<const PlayerFrame> picture(const AVFrame& frame);

    // Locked: the media time of `now`.
    double positionAt(PlayerClock::TimePoint now) const;
    void anchor(double media, PlayerClock::TimePoint at);
    // Locked: where time stops, the end time or the end of the media, whichever comes first.
    std::optional<double> endLimit() const;

    std::filesystem::path file_;
    PlayerClock& clock_;
    AudioOutputFactory audioFactory_;
    FrameMailbox& frames_;
    Callbacks callbacks_;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Request> requests_;
    std::uint64_t changes_ = 0; // raised by every command so the thread looks again
    bool playing_ = false, muted_ = false;
    int pictureSide_ = 0;
    double rate_ = 1;
    double anchorMedia_ = 0;
    PlayerClock::TimePoint anchorClock_{};
    std::optional<double> endTime_;
    std::optional<double> mediaEnd_; // known once the last frame has been read

    // The thread's own.
    std::unique_ptr<PlayerDecoder> decoder_;
    std::unique_ptr<DisplayFrameConverter> pictures_;
    std::shared_ptr<const PlayerFrame> next_; // converted, not yet due
    FramePtr late_; // read after its time had passed while playing; shown only if it is the last
    FramePtr held_; // read past the end time while the late frame before it took its place
    double nextLength_ = 0, shownTime_ = 0;
    PlayerClock::TimePoint shownAt_{}; // when the picture in the mailbox was put there
    double lastStart_ = -1, lastLength_ = 0; // the last frame read, shown or not; -1 before one

    bool atEnd_ = false;
    std::unique_ptr<AudioOutput> audio_;
    bool soundRunning_ = false;
    double soundBase_ = 0, soundWritten_ = 0;

    std::jthread thread_; // last: it starts once everything above exists
};

} // namespace shrinkwell::media
