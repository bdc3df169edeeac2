#include "platform/media/PlaybackEngine.h"

#include "platform/media/DisplayFrameConverter.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/PlayerDecoder.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace shrinkwell::media {

namespace {

using namespace std::chrono_literals;

// Frame times are read back from stream time bases; a target given in seconds may sit a rounding
// step beside the frame it names.
constexpr double timeSlack = 1e-6;
// While playing lags behind, a late frame is shown anyway once the picture has stood this long.
constexpr auto longestStill = 100ms;
// How often the sound output is fed while it plays.
constexpr auto soundInterval = 10ms;

PlayerClock::TimePoint later(PlayerClock::TimePoint from, double seconds) {
    return from + std::chrono::duration_cast<PlayerClock::TimePoint::duration>(Seconds(seconds));
}

} // namespace

PlaybackEngine::PlaybackEngine(std::filesystem::path file, PlayerClock& clock, AudioOutputFactory audio, FrameMailbox& frames,
                               Callbacks callbacks)
    : file_(std::move(file)), clock_(clock), audioFactory_(std::move(audio)), frames_(frames), callbacks_(std::move(callbacks)),
      thread_([this](std::stop_token token) { run(token); }) {}

PlaybackEngine::~PlaybackEngine() {
    thread_.request_stop();
    wake_.notify_all();
    thread_.join();
}

void PlaybackEngine::seek(double seconds, SeekMode mode, Done done) {
    std::lock_guard lock(mutex_);
    requests_.push_back({.kind = Request::Kind::seek, .seconds = seconds, .mode = mode, .done = std::move(done)});
    ++changes_;
    wake_.notify_all();
}

void PlaybackEngine::preroll(Done done) {
    std::lock_guard lock(mutex_);
    requests_.push_back({.kind = Request::Kind::preroll, .done = std::move(done)});
    ++changes_;
    wake_.notify_all();
}

void PlaybackEngine::step(int frames, Done done) {
    std::lock_guard lock(mutex_);
    requests_.push_back({.kind = Request::Kind::step, .frames = frames, .done = std::move(done)});
    ++changes_;
    wake_.notify_all();
}

void PlaybackEngine::play(PlayerClock::TimePoint at) {
    std::lock_guard lock(mutex_);
    if (playing_) anchorMedia_ = positionAt(clock_.now());
    anchorClock_ = at;
    playing_ = true;
    ++changes_;
    wake_.notify_all();
}

void PlaybackEngine::pause() {
    std::lock_guard lock(mutex_);
    if (playing_) anchorMedia_ = positionAt(clock_.now());
    playing_ = false;
    ++changes_;
    wake_.notify_all();
}

void PlaybackEngine::setRate(double rate) {
    std::lock_guard lock(mutex_);
    auto now = clock_.now();
    if (playing_ && now > anchorClock_) anchor(positionAt(now), now);
    rate_ = std::max(rate, 0.0);
    ++changes_;
    wake_.notify_all();
}

void PlaybackEngine::setEndTime(std::optional<double> seconds) {
    std::lock_guard lock(mutex_);
    endTime_ = seconds;
    ++changes_;
    wake_.notify_all();
}

void PlaybackEngine::setMuted(bool muted) {
    std::lock_guard lock(mutex_);
    muted_ = muted;
    ++changes_;
    wake_.notify_all();
}

void PlaybackEngine::setPictureSide(int longestSide) {
    std::lock_guard lock(mutex_);
    pictureSide_ = std::max(longestSide, 0);
}

double PlaybackEngine::position() const {
    std::lock_guard lock(mutex_);
    return positionAt(clock_.now());
}

bool PlaybackEngine::playing() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

double PlaybackEngine::positionAt(PlayerClock::TimePoint now) const {
    double media = anchorMedia_;
    if (playing_ && now > anchorClock_) media += Seconds(now - anchorClock_).count() * rate_;
    std::optional<double> limit = endLimit();
    // Time stops at the end; a position already past it (a seek there) stays where it is.
    if (limit && media > *limit && anchorMedia_ <= *limit) media = *limit;
    return media;
}

std::optional<double> PlaybackEngine::endLimit() const {
    if (endTime_ && mediaEnd_) return std::min(*endTime_, *mediaEnd_);
    return endTime_ ? endTime_ : mediaEnd_;
}

void PlaybackEngine::anchor(double media, PlayerClock::TimePoint at) {
    anchorMedia_ = media;
    anchorClock_ = at;
}

void PlaybackEngine::run(std::stop_token token) {
    pthread_setname_np(pthread_self(), "player");
    if (!open(token)) return refuseRequests(token);
    while (!token.stop_requested()) {
        try {
            std::optional<Request> request;
            std::uint64_t seen;
            {
                std::lock_guard lock(mutex_);
                seen = changes_;
                if (!requests_.empty()) {
                    request = std::move(requests_.front());
                    requests_.pop_front();
                }
            }
            if (request) {
                carryOut(std::move(*request), token);
                continue;
            }
            if (!next_ && !atEnd_) {
                prepareNext(token);
                continue;
            }
            auto wakeAt = keepTime(token);
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, token, clock_.wakeBy(wakeAt), [&] { return changes_ != seen; });
        } catch (const MediaError&) {
            endHere();
        }
    }
    stopSound();
}

// Data that stops decoding midway ends the video where it stopped, as the end of the file would.
void PlaybackEngine::endHere() {
    atEnd_ = true;
    next_.reset();
    late_.reset();
    held_.reset();
    std::lock_guard lock(mutex_);
    mediaEnd_ = endAfter(shownTime_, nextLength_);
}

// The end of a frame, or the file's end where that comes first: an edit can cut the last frame short.
double PlaybackEngine::endAfter(double frameStart, double frameLength) const {
    double end = frameStart + frameLength, duration = decoder_->duration();
    return duration > frameStart && duration < end ? duration : end;
}

bool PlaybackEngine::open(std::stop_token token) {
    AudioOutput::Format format;
    try {
        decoder_ = std::make_unique<PlayerDecoder>(file_, format, token);
    } catch (const MediaError& error) {
        if (!token.stop_requested()) callbacks_.failed(error.what());
        return false;
    }
    pictures_ = std::make_unique<DisplayFrameConverter>(DisplayParameters::forStream(decoder_->videoStream(), 0));
    if (decoder_->hasSound()) {
        if (audioFactory_) audio_ = audioFactory_();
        if (!audio_ || !audio_->open(format)) audio_ = std::make_unique<SilentAudioOutput>();
    }
    nextLength_ = decoder_->frameDuration();
    // The size the pictures will have, from the stream's own description of its frames.
    const AVCodecParameters& codec = *decoder_->videoStream().codecpar;
    FramePtr described = newFrame();
    described->width = codec.width;
    described->height = codec.height;
    described->sample_aspect_ratio = codec.sample_aspect_ratio;
    ShownSize shown = pictures_->shownSize(*described);
    callbacks_.opened({.duration = Seconds(decoder_->duration()),
                       .displayWidth = shown.width,
                       .displayHeight = shown.height,
                       .frameRate = decoder_->frameRate(),
                       .hasSound = decoder_->hasSound()});
    bool waiting;
    {
        std::lock_guard lock(mutex_);
        waiting = !requests_.empty();
    }
    // Show the first picture at once unless a seek is already asked for.
    if (!waiting) {
        try {
            prepareNext(token);
            if (next_) show(std::exchange(next_, nullptr));
        } catch (const MediaError&) {
            endHere();
        }
    }
    return true;
}

// A file that did not open answers every request as not done, so nothing waits for it forever.
void PlaybackEngine::refuseRequests(std::stop_token token) {
    std::unique_lock lock(mutex_);
    while (!token.stop_requested()) {
        while (!requests_.empty()) {
            Request request = std::move(requests_.front());
            requests_.pop_front();
            lock.unlock();
            callbacks_.completed(std::move(request.done), false);
            lock.lock();
        }
        wake_.wait(lock, token, [&] { return !requests_.empty(); });
    }
}

void PlaybackEngine::carryOut(Request request, std::stop_token token) {
    bool finished = true;
    try {
        if (request.kind == Request::Kind::seek) finished = !newerSeekWaiting() && seekTo(request.seconds, request.mode, token);
        else if (request.kind == Request::Kind::step) stepBy(request.frames, token);
        else if (!next_ && !atEnd_) prepareNext(token);
    } catch (const MediaError&) {
        endHere();
        finished = false;
    }
    if (!token.stop_requested()) callbacks_.completed(std::move(request.done), finished);
}

// Goes to the key frame before `target` and returns its first frame. Demuxers index by decoding
// time, which runs ahead of presentation time where frames are reordered, so a landing past the
// target is tried again from further back.
FramePtr PlaybackEngine::frameBefore(double target, std::stop_token token) {
    next_.reset();
    late_.reset();
    held_.reset();
    atEnd_ = false;
    lastStart_ = -1;
    {
        std::lock_guard lock(mutex_);
        mediaEnd_.reset();
    }
    for (double back = 0;;) {
        double from = std::max(target - back, 0.0);
        decoder_->seek(from);
        FramePtr first = decoder_->nextFrame();
        if (!first || token.stop_requested() || from <= 0 || decoder_->seconds(*first) <= target + timeSlack) return first;
        back = back > 0 ? back * 2 : 1;
    }
}

// A seek asked for while another is under way replaces it, so scrubbing follows the pointer.
bool PlaybackEngine::newerSeekWaiting() const {
    std::lock_guard lock(mutex_);
    return !requests_.empty() && requests_.front().kind == Request::Kind::seek;
}

bool PlaybackEngine::seekTo(double seconds, SeekMode mode, std::stop_token token) {
    stopSound();
    double target = std::max(seconds, 0.0);
    // Decode from the key frame and drop what lies before the target.
    FramePtr chosen, last;
    for (FramePtr frame = frameBefore(target, token); !token.stop_requested(); frame = decoder_->nextFrame()) {
        if (newerSeekWaiting()) return false;
        if (!frame) {
            atEnd_ = !token.stop_requested();
            break;
        }
        if (mode == SeekMode::tolerant || decoder_->seconds(*frame) >= target - timeSlack) {
            chosen = std::move(frame);
            break;
        }
        last = std::move(frame);
    }
    if (token.stop_requested()) return false;
    const FramePtr& shown = chosen ? chosen : last;
    if (shown) show(picture(*shown));
    double landed = mode == SeekMode::exact || !chosen ? target : decoder_->seconds(*chosen);
    std::lock_guard lock(mutex_);
    if (atEnd_) {
        mediaEnd_ = shown ? endAfter(decoder_->seconds(*shown), decoder_->frameLength(*shown)) : target;
        landed = std::min(landed, *mediaEnd_);
    }
    // A start planned for later keeps its instant; a player already running goes on from here now.
    anchor(landed, std::max(anchorClock_, clock_.now()));
    return true;
}

void PlaybackEngine::stepBy(int frames, std::stop_token token) {
    {
        std::lock_guard lock(mutex_);
        if (playing_) anchorMedia_ = positionAt(clock_.now());
        playing_ = false;
    }
    stopSound();
    for (; frames < 0 && !token.stop_requested(); ++frames) stepBack(token);
    for (; frames > 0 && !token.stop_requested(); --frames) {
        if (!next_ && !atEnd_) prepareNext(token);
        if (!next_) break;
        show(std::exchange(next_, nullptr));
        std::lock_guard lock(mutex_);
        anchorMedia_ = shownTime_;
    }
}

// The frame before the one shown: decode again from the key frame before it.
void PlaybackEngine::stepBack(std::stop_token token) {
    double current = shownTime_;
    if (current <= timeSlack) return;
    FramePtr before, after;
    for (FramePtr frame = frameBefore(current - 2 * timeSlack, token); frame && !token.stop_requested();
         frame = decoder_->nextFrame()) {
        if (decoder_->seconds(*frame) >= current - timeSlack) {
            after = std::move(frame);
            break;
        }
        before = std::move(frame);
    }
    // With nothing before it the frame shown stays, and the reader goes on after it.
    if (!before || token.stop_requested()) return;
    show(picture(*before));
    next_ = after ? picture(*after) : nullptr;
    if (after) nextLength_ = decoder_->frameLength(*after);
    atEnd_ = !after;
    std::lock_guard lock(mutex_);
    if (atEnd_) mediaEnd_ = endAfter(current, nextLength_);
    anchorMedia_ = shownTime_;
}

void PlaybackEngine::prepareNext(std::stop_token token) {
    {
        std::lock_guard lock(mutex_);
        decoder_->setSoundWanted(!muted_ && rate_ == 1);
    }
    FramePtr frame = held_ ? std::exchange(held_, nullptr) : decoder_->nextFrame();
    if (!frame) {
        if (token.stop_requested()) return;
        atEnd_ = true;
        {
            std::lock_guard lock(mutex_);
            mediaEnd_ = lastStart_ >= 0 ? endAfter(lastStart_, lastLength_) : endAfter(shownTime_, nextLength_);
        }
        // The end shows the frame that precedes it, however late its decode came.
        if (late_) {
            nextLength_ = decoder_->frameLength(*late_);
            next_ = picture(*std::exchange(late_, nullptr));
        }
        return;
    }
    double time = decoder_->seconds(*frame), length = decoder_->frameLength(*frame);
    lastStart_ = time;
    lastLength_ = length;
    {
        std::lock_guard lock(mutex_);
        std::optional<double> limit = endLimit();
        if (late_ && limit && time >= *limit - timeSlack) {
            // The frame kept aside was the last before the end time: it shows; this one waits.
            held_ = std::move(frame);
            frame = std::exchange(late_, nullptr);
            length = decoder_->frameLength(*frame);
        } else if (auto now = clock_.now(); playing_ && time + length <= positionAt(now) && now - shownAt_ < longestStill) {
            // A frame whose time has passed while playing is not converted: catching up beats showing
            // it. It is kept aside until the next frame shows that it was not the last before the end.
            // A machine too busy to catch up still shows a late frame now and then, never a still picture.
            late_ = std::move(frame);
            return;
        }
    }
    late_.reset();
    next_ = picture(*frame);
    nextLength_ = length;
}

PlayerClock::TimePoint PlaybackEngine::keepTime(std::stop_token) {
    auto now = clock_.now();
    auto idle = now + std::chrono::hours(1);
    std::unique_lock lock(mutex_);
    if (!playing_) {
        lock.unlock();
        stopSound();
        return idle;
    }
    double position = positionAt(now);
    std::optional<double> limit = endLimit();
    if (next_ && next_->time <= position + timeSlack && (!limit || next_->time < *limit)) {
        lock.unlock();
        show(std::exchange(next_, nullptr));
        return now;
    }
    if (limit && position >= *limit) {
        playing_ = false;
        anchorMedia_ = *limit;
        double at = *limit;
        lock.unlock();
        stopSound();
        callbacks_.ended(at);
        return idle;
    }
    double due = next_ ? next_->time : std::numeric_limits<double>::infinity();
    if (limit) due = std::min(due, *limit);
    auto wakeAt = std::isinf(due) || rate_ <= 0 ? idle : later(anchorClock_, (due - anchorMedia_) / rate_);
    lock.unlock();
    feedSound(now);
    return soundRunning_ ? std::min(wakeAt, now + soundInterval) : wakeAt;
}

void PlaybackEngine::feedSound(PlayerClock::TimePoint now) {
    bool wanted;
    {
        std::lock_guard lock(mutex_);
        wanted = audio_ && playing_ && !muted_ && rate_ == 1 && now >= anchorClock_;
        if (decoder_) decoder_->setSoundWanted(!muted_ && rate_ == 1);
    }
    if (!wanted) return stopSound();
    const AudioOutput::Format format;
    const double hertz = format.sampleRate;
    const auto channels = static_cast<size_t>(format.channels);
    if (!soundRunning_) {
        audio_->reset();
        soundBase_ = soundWritten_ = position();
        soundRunning_ = true;
    }
    auto& chunks = decoder_->sound();
    while (!chunks.empty()) {
        SoundChunk& chunk = chunks.front();
        size_t frames = chunk.samples.size() / channels;
        if (chunk.time + static_cast<double>(frames) / hertz <= soundWritten_) {
            chunks.pop_front();
            continue;
        }
        if (chunk.time > soundWritten_ + 1 / hertz) {
            // A gap in the sound (or sound that starts late) is filled with silence, a second at most.
            auto gap = static_cast<size_t>(std::min(chunk.time - soundWritten_, 1.0) * hertz);
            std::vector<float> silence(gap * channels, 0.0f);
            size_t taken = audio_->write(silence.data(), gap);
            soundWritten_ += static_cast<double>(taken) / hertz;
            if (taken < gap) break;
            continue;
        }
        auto skip = static_cast<size_t>(std::max(0.0, soundWritten_ - chunk.time) * hertz);
        if (skip >= frames) {
            chunks.pop_front();
            continue;
        }
        size_t taken = audio_->write(chunk.samples.data() + skip * channels, frames - skip);
        soundWritten_ = chunk.time + static_cast<double>(skip + taken) / hertz;
        if (taken < frames - skip) break;
        chunks.pop_front();
    }
    // The device's count of played frames is the clock while it plays.
    if (auto played = audio_->playedFrames(); played && *played > 0) {
        std::lock_guard lock(mutex_);
        anchor(soundBase_ + static_cast<double>(*played) / hertz, now);
    }
}

void PlaybackEngine::stopSound() {
    if (!soundRunning_) return;
    audio_->reset();
    soundRunning_ = false;
}

void PlaybackEngine::show(std::shared_ptr<const PlayerFrame> picture) {
    shownTime_ = picture->time;
    shownAt_ = clock_.now();
    frames_.put(std::move(picture));
}

std::shared_ptr<const PlayerFrame> PlaybackEngine::picture(const AVFrame& frame) {
    int side;
    {
        std::lock_guard lock(mutex_);
        side = pictureSide_;
    }
    if (pictures_->parameters().maxSide != side) pictures_->setMaxSide(side);
    return std::make_shared<const PlayerFrame>(PlayerFrame{pictures_->convert(frame), decoder_->seconds(frame)});
}

} // namespace shrinkwell::media
