/*
 * Prepares the columns of a comparison on a worker and then plays them in step. `prepare` ends the
 * earlier run, looks up cached samples and submits a job that locates and probes the original and
 * encodes what is missing. The job never touches the model directly: it posts state changes,
 * `adopt` for each new sample and `finish` at the end, and the run's id decides whether they still
 * count. `finish` opens the players, `setUpPlayers` joins them in one group, and one observed
 * player supplies the position for all.
 */
#include "appmodel/compare/ComparisonModel.h"

#include "model/media/Format.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/media/PlayerCore.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Numbers.h"
#include "tools/MediaProbe.h"
#include "video/estimate/ComparisonExcerpt.h"
#include "video/estimate/CompressionEstimator.h"
#include "video/estimate/EstimateError.h"
#include "video/estimate/store/SourceFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace shrinkwell {

namespace fs = std::filesystem;

// One preparation. A run that was superseded (by stop, reset, a new prepare or the model's end)
// is dead: the files it wrote and the model has not taken are deleted, and what it reports later
// is dropped, so a sample finished just before the cancel never outlives the comparison.
struct ComparisonModel::Run {
    // Compared with the current run's id in each posted callback, so one left over from an earlier
    // run does nothing.
    std::uint64_t id = 0;
    std::stop_source stop;
    // Guards `dead` and `untaken`, which the worker and the model both touch.
    std::mutex mutex;
    bool dead = false;
    // Files the worker has finished and the model has not adopted yet; until then the run owns
    // them.
    std::vector<fs::path> untaken;

    // False when the run is dead: the file was deleted instead.
    bool keep(const fs::path& file) {
        // Testing `dead` and listing the file happen under one lock, so a kill either finds the
        // file in the list or has already made this call delete it.
        std::lock_guard lock(mutex);
        if (dead) {
            std::error_code ignored;
            fs::remove(file, ignored);
            return false;
        }
        untaken.push_back(file);
        return true;
    }
    // Ownership passes to the model's cache; a later kill leaves the file alone.
    void take(const fs::path& file) {
        std::lock_guard lock(mutex);
        std::erase(untaken, file);
    }
    void kill() {
        // Asked for before the lock is taken, so an encode in progress hears of it at once.
        // Nothing here waits for the worker to end.
        stop.request_stop();
        std::lock_guard lock(mutex);
        dead = true;
        for (auto& file : untaken) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
        untaken.clear();
    }
};

// One column, worked out by the worker and opened by `finish`, in the order of the variants.
struct ComparisonModel::Plan {
    fs::path file;
    // Where the compared range begins in this file: its start for the original, 0 for a sample,
    // which holds nothing but the range.
    double offset = 0;
    std::string title, detail;
    std::optional<std::string> note;
    double frameRate = 0;
    bool isSample = false;
    std::optional<EncodingProfile> profile;
    double endTime = 0; // the original stops at the end of the range
};

namespace {

// The bitrate is passed in because the caller derives it from size and duration; the other facts
// come from the probe.
std::string detailText(const ProbeResult& probe, double kbps) {
    auto size = probe.displaySize();
    return std::to_string(size.width) + "×" + std::to_string(size.height) + " · " + Format::frameRate(probe.frameRate) +
           " fps · " + Format::bitrate(kbps);
}

} // namespace

// The functions hold `main` and `defaults` by reference, so both must outlive the services and
// each job still using a copy of them. The sound factory is moved in and owned.
ComparisonModel::Services ComparisonModel::Services::live(MainQueue& main, const UserDefaults& defaults,
                                                          Player::SoundFactory sound) {
    return {
        .discover = [] { return Toolchain::discover(); },
        .locate = [](const MediaItem& item, bool allowDownload,
                     const std::function<void(double)>& progress) { return SourceFiles::file(item, allowDownload, progress); },
        .probe = [](const Toolchain& tools, const fs::path& file,
                    std::stop_token stop) { return MediaProbe{tools}.probe(file, stop); },
        .encode =
            [&defaults](const Toolchain& tools, const MediaItem& item, const fs::path& source, const ProbeResult& info,
                        const EncodingProfile& profile, double start, double length, const fs::path& output,
                        const NoteHandler& onNote, std::stop_token stop) {
                CompressionEstimator estimator{.tools = tools, .workspace = Workspace::current(defaults),
                                               .keeps = item.videoKindToPreserve()};
                ComparisonExcerpt(estimator).make(source, info, profile, Seconds(start), Seconds(length), output, onNote, stop);
            },
        .workspace = [&defaults] { return Workspace::current(defaults); },
        .makePlayer = [&main, sound = std::move(sound)] { return std::make_unique<Player>(main, sound); },
    };
}

namespace {

// The workers every comparison's runs share. A comparison goes without waiting for its run: a run
// told to stop may still be inside a locate or an encode, ends here after its model is gone and
// deletes what it still writes, and a viewer or window showing it closes at once.
TaskPool& runQueue() {
    // Created at the first comparison and then shared by all models, which is why a run can end
    // after its own model.
    static TaskPool pool(2, "Shrinkwell.compare");
    return pool;
}

} // namespace

ComparisonModel::ComparisonModel(MainQueue& main, Services services, media::PlayerClock& clock)
    : main_(main), services_(std::move(services)), clock_(clock), group_(clock), anchor_(main, *this) {}

ComparisonModel::~ComparisonModel() {
    // The anchor goes first, so that callbacks already posted find no model. Then the run is
    // killed, which deletes files not yet adopted, and the players are closed.
    anchor_.release();
    endRun();
    closePlayers();
}

ComparisonModel::SampleKey ComparisonModel::keyFor(const MediaItem& item, const EncodingProfile& profile, double start,
                                                   double length) {
    // The whole profile is part of the key, so a change to a setting it writes out leads to a new
    // sample instead of a stale one.
    Json j = profile;
    char range[64];
    // `%a` writes a double exactly, in hexadecimal, so two ranges that differ only slightly never
    // share a key as they could with rounded decimals.
    std::snprintf(range, sizeof range, "|%a|%a", start, length);
    return std::string(item.source.isFile() ? "file:" : "photos:") + item.source.value + "|" + j.dump() + range;
}

void ComparisonModel::setState(State state) {
    // An equal state is not announced again.
    if (state_ == state) return;
    state_ = std::move(state);
    changed();
}

void ComparisonModel::endRun() {
    if (run_) run_->kill();
    run_.reset();
}

void ComparisonModel::prepare(const MediaItem& item, const EncodingProfile& base,
                              const std::vector<ComparisonVariant>& variants, double start, double length,
                              bool allowDownload) {
    // Done before the tools are looked for, so even a failed discovery leaves no earlier run that
    // could still report.
    endRun();
    Toolchain tools;
    try {
        tools = services_.discover();
    } catch (const std::exception& e) {
        // The discovery names the tool that is missing; saying "ffmpeg" for every one misleads.
        setState(State::failed(e.what()));
        return;
    }
    setState(State::working("Locating the original…"));
    // Shared with the job, which may still need the run after the model has dropped it.
    auto run = std::make_shared<Run>();
    run->id = ++runCount_;
    run_ = run;

    struct Job {
        ComparisonVariant variant;
        SampleKey key;
        std::optional<Sample> cached;
    };
    std::vector<Job> jobs;
    int toEncode = 0;
    // The cache is read here and the hits are copied into the jobs, so the worker never reads
    // `samples_` while the model changes it. Originals need no key and no encode.
    for (auto& variant : variants) {
        Job job{variant, {}, {}};
        if (!variant.isOriginal) {
            job.key = keyFor(item, variant.profile(base), start, length);
            if (auto found = samples_.find(job.key); found != samples_.end()) job.cached = found->second;
            else ++toEncode;
        }
        jobs.push_back(std::move(job));
    }

    auto weak = anchor_.weak();
    auto id = run->id;
    // A run told to stop reports nothing more: its model moved on, or is gone.
    auto report = [weak, id, stopped = run->stop.get_token()](State state) {
        if (stopped.stop_requested()) return;
        weak.later([id, state](ComparisonModel& model) {
            if (model.run_ && model.run_->id == id) model.setState(state);
        });
    };
    // Everything is captured by copy, including what the reference parameters refer to, because
    // the call returns before the job runs. The services are copied by name; using the member
    // inside would capture `this`, which may be gone by then. The pool's own token is ignored in
    // favour of the run's.
    runQueue().submit([=, services = services_](std::stop_token) {
        auto stop = run->stop.get_token();
        // The file being written now. It is empty between encodes, so the early returns leave
        // nothing behind, and the handler at the end deletes it when an encode fails.
        fs::path partial;
        try {
            auto file = services.locate(item, allowDownload, [report](double fraction) {
                report(State::working("Downloading " + percentText(fraction, PercentRounding::towardZero)));
            });
            if (stop.stop_requested()) return;
            if (!file) {
                report(State::needsDownload());
                return;
            }
            auto info = services.probe(tools, *file, stop);
            // The probe's duration is preferred, the item's stands in; for the size below it is
            // the other way round.
            double duration = info.duration.value_or(item.duration).count();
            double bytes = item.sizeBytes >= 1 ? double(item.sizeBytes) : double(info.sizeBytes);
            double kbps = duration > 0 ? bytes * 8 / duration / 1000 : 0;
            // Fits the range into the video, shortening it first and then moving it back. A start
            // of 6 and a length of 5 in a video of 8 seconds give L = 5 and S = 3. Below one
            // second L is still 1 when the length asked for allows it, which also keeps very short
            // videos from dividing by almost nothing.
            double L = std::min(std::max(duration, 1.0), length);
            double S = std::min(std::max(duration - L, 0.0), start);

            std::vector<Plan> plans;
            int k = 0;
            for (auto& job : jobs) {
                if (stop.stop_requested()) return;
                if (job.variant.isOriginal) {
                    plans.push_back({*file, S, job.variant.title(), detailText(info, kbps), {}, info.frameRate, false,
                                     {}, S + L});
                    continue;
                }
                auto profile = job.variant.profile(base);
                // A cached sample counts only while its file still exists; otherwise it is encoded
                // again.
                if (job.cached && fs::exists(job.cached->file)) {
                    auto& c = *job.cached;
                    plans.push_back({c.file, 0, job.variant.title(), c.detail, c.note, c.frameRate, true, profile, 0});
                    continue;
                }
                ++k;
                report(State::working(toEncode < 2 ? "Encoding a " + std::to_string(int(L)) + "-second sample…"
                                                   : "Encoding sample " + std::to_string(k) + " of " +
                                                         std::to_string(toEncode) + ": " + job.variant.title() + "…"));
                partial = services.workspace().temporaryFile("Preview", "mov");
                // Lets the note handler be called from another thread than this one.
                std::mutex notesLock;
                std::vector<std::string> notes;
                services.encode(tools, item, *file, info, profile, S, L, partial,
                                [&](const std::string& note) {
                                    std::lock_guard lock(notesLock);
                                    notes.push_back(note);
                                },
                                stop);
                // Throws where the checks above return, because now there is a partial file and
                // the handler below deletes it.
                if (stop.stop_requested()) throw CancelledError();
                std::error_code sizeError;
                auto size = fs::file_size(partial, sizeError);
                // Bytes to kilobits per second: 5,000,000 bytes over 5 seconds give 8000. An
                // unreadable size counts as 0.
                double sampleKbps = (sizeError ? 0.0 : double(size) * 8) / L / 1000;
                Sample sample{partial, Format::bitrate(sampleKbps), {}, info.frameRate};
                try {
                    auto probe = services.probe(tools, partial, stop);
                    sample.detail = detailText(probe, sampleKbps);
                    sample.frameRate = probe.frameRate;
                } catch (const CancelledError&) {
                    // Must come before the general handler, which would catch it too and let a
                    // cancelled run carry on with its sample.
                    throw;
                } catch (const std::exception&) {
                    // Without its facts the sample still plays; the detail shows the bitrate alone.
                }
                {
                    std::lock_guard lock(notesLock);
                    // Only the first note is kept for the column.
                    if (!notes.empty()) sample.note = notes.front();
                }
                // Empties `partial`, so a later failure does not delete a finished sample that the
                // run now owns.
                auto written = std::exchange(partial, {});
                if (!run->keep(written)) return;
                // Posted for each sample instead of once at the end, so samples already made stay
                // cached when a later variant fails.
                weak.later([id, key = job.key, sample](ComparisonModel& model) { model.adopt(id, key, sample); });
                plans.push_back({sample.file, 0, job.variant.title(), sample.detail, sample.note, sample.frameRate, true,
                                 profile, 0});
            }
            weak.later([id, plans = std::move(plans), S, L](ComparisonModel& model) mutable {
                model.finish(id, std::move(plans), S, L);
            });
        } catch (const std::exception& e) {
            std::error_code ignored;
            if (!partial.empty()) fs::remove(partial, ignored);
            // A stopped run may fail with some other error, such as that of an interrupted tool;
            // it still counts as cancelled and not as a failure to show.
            bool cancelled = dynamic_cast<const CancelledError*>(&e) || stop.stop_requested();
            if (cancelled) return report(State::idle());
            // An item without a filename is named after the last part of its source.
            const auto name = item.filename.empty() ? fs::path(item.source.value).filename().string() : item.filename;
            report(State::failed(EstimateError::sentence(e, name, "compare again").value_or(e.what())));
        }
    });
}

void ComparisonModel::adopt(std::uint64_t run, const SampleKey& key, const Sample& sample) {
    // A dead run deleted its file already; only the current run's samples enter the cache.
    if (!run_ || run_->id != run) return;
    run_->take(sample.file);
    // A sample made again for the same key replaces the old one, whose file is deleted unless it
    // is the same file.
    if (auto old = samples_.find(key); old != samples_.end() && old->second.file != sample.file) {
        std::error_code ignored;
        fs::remove(old->second.file, ignored);
    }
    samples_[key] = sample;
}

void ComparisonModel::finish(std::uint64_t run, std::vector<Plan> plans, double start, double length) {
    if (!run_ || run_->id != run) return;
    // The run is over, so any report of it that arrives from here on finds no current run and is
    // dropped.
    run_.reset();
    closePlayers();
    std::vector<Slot> slots;
    for (auto& plan : plans) {
        std::shared_ptr<Player> player = services_.makePlayer();
        player->open(plan.file);
        // The original's file goes on past the range and has to be stopped there; a sample ends by
        // itself.
        if (!plan.isSample) player->core().setEndTime(plan.endTime);
        slots.push_back({std::move(player), plan.offset, plan.title, plan.detail, plan.note, plan.frameRate,
                         plan.isSample, plan.profile});
    }
    start_ = start;
    length_ = length;
    setUpPlayers(std::move(slots));
    state_ = State::ready();
    changed();
}

// Keeps the cached samples, so preparing the same range and profile again needs no encode. `stop`
// deletes them.
void ComparisonModel::reset() {
    endRun();
    closePlayers();
    setState(State::idle());
}

void ComparisonModel::stop() {
    endRun();
    // The players are closed before the files they have open are deleted.
    closePlayers();
    for (auto& [key, sample] : samples_) {
        std::error_code ignored;
        fs::remove(sample.file, ignored);
    }
    samples_.clear();
}

// Playback

void ComparisonModel::setUpPlayers(std::vector<Slot> slots) {
    slots_ = std::move(slots);
    // 0 stands for no sample with a usable frame rate. Samples of 24 and 60 fps make playback
    // start at 2 / 24, about 0.083 seconds; at 10 fps the 0.2 is capped at 0.1.
    double lowestSample = 0, highest = 0;
    for (auto& slot : slots_) {
        if (slot.isSample && slot.frameRate > 1 && (lowestSample == 0 || slot.frameRate < lowestSample))
            lowestSample = slot.frameRate;
        highest = std::max(highest, slot.frameRate);
    }
    // Two frames of the slowest sample: the first frames of an encode may be missing or held.
    firstFrameTime_ = lowestSample > 0 ? std::min(2 / lowestSample, 0.1) : 0.067;
    // One step is a frame of the fastest column: with 30 and 60 fps it is 1/60 second, so no
    // column skips a frame.
    stepInterval_ = slots_.empty() ? 1.0 / 30 : 1 / std::max(highest, 1.0);
    std::vector<PlayerGroup::Member> members;
    for (auto& slot : slots_) members.push_back({&slot.player->core(), slot.offset});
    // The group gets plain pointers to cores that the slots own, so it must be emptied before the
    // slots are.
    group_.setMembers(members);
    applyMute();

    // The first sample sets the position for all columns; without a sample the first column does.
    auto observed = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.isSample; });
    if (observed == slots_.end()) observed = slots_.begin();
    if (observed != slots_.end()) {
        observed_ = observed->player.get();
        double offset = observed->offset;
        watches_.push_back(observed_->positionTick().connect([this, offset](double time) {
            // Paused, the position is what `seek` stored; a late tick must not overwrite it.
            if (!playing_) return;
            position_ = std::clamp(time - offset, 0.0, length_);
            changed();
        }));
        watches_.push_back(observed_->ended().connect([this] { playbackEnded(); }));
    }
    // A player still opening seeks once it is ready, so the first picture is the range's.
    for (auto& slot : slots_)
        watches_.push_back(slot.player->stateChanged().connect([this, player = slot.player.get()] {
            // While playing this is left out, since a seek would interrupt the other columns. The
            // plain pointer is valid because `closePlayers` drops the watches before the slots.
            if (player->state() == Player::State::ready && !playing_) seek(position_);
        }));
    position_ = 0;
    seek(0);
}

void ComparisonModel::closePlayers() {
    // The order matters: first the watches, so pausing calls no handler here, then the group, and
    // last the players that both refer to.
    watches_.clear();
    group_.setMembers({});
    for (auto& slot : slots_) slot.player->pause();
    slots_.clear();
    observed_ = nullptr;
    bool was = playing_;
    playing_ = false;
    if (was) changed();
}

void ComparisonModel::applyMute() {
    // Only one column is heard: the first original, or the first column when there is none. The
    // others stay muted even with sound on.
    auto audio = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.isSample; });
    if (audio == slots_.end()) audio = slots_.begin();
    for (auto it = slots_.begin(); it != slots_.end(); ++it) it->player->setMuted(it != audio || muted_);
}

void ComparisonModel::setMuted(bool muted) {
    muted_ = muted;
    applyMute();
    changed();
}

void ComparisonModel::setLoops(bool loops) {
    loops_ = loops;
    changed();
}

void ComparisonModel::startPlayback(double at) {
    // With a single column there is nothing to play side by side.
    if (slots_.size() < 2) return;
    playing_ = true;
    // Only the group starts later to pass the opening frames; `position_` itself is not changed
    // here.
    group_.play(std::max(at, firstFrameTime_));
    changed();
}

void ComparisonModel::togglePlay() {
    if (slots_.size() < 2) return;
    if (playing_) {
        group_.pause();
        playing_ = false;
        changed();
        return;
    }
    // Within 0.05 seconds of the end, play starts over: at 4.96 of 5 seconds it goes back to 0.
    if (position_ >= length_ - 0.05) position_ = 0;
    startPlayback(position_);
}

void ComparisonModel::restartIfPlaying() {
    if (!playing_ || slots_.size() < 2) return;
    group_.pause();
    startPlayback(position_);
}

void ComparisonModel::seek(double to, double bias) {
    // The stored position leaves out the bias, which shifts only the picture the players show. The
    // group is held to the range's length but never goes below the first usable frame.
    position_ = std::clamp(to, 0.0, length_);
    // While playing the group pauses, seeks every player and starts them together again, so the
    // columns never drift apart by the time each seek took.
    group_.seek(std::max(firstFrameTime_, std::min(length_, position_ + bias)));
    changed();
}

void ComparisonModel::step(int frames) {
    // Playing, so the toggle pauses.
    if (playing_) togglePlay();
    // Rounding to a whole frame first keeps repeated steps from adding up errors. At 30 fps, one
    // step from 0.5 goes from frame 15 to 16, about 0.533 seconds. The bias of a quarter frame
    // aims inside the frame, because a time right on its edge could show the one before.
    double m = std::round(position_ / stepInterval_);
    double t = std::max(0.0, stepInterval_ * (m + frames));
    seek(t, stepInterval_ * 0.25);
}

void ComparisonModel::playbackEnded() {
    // Ignores an end reported after a pause.
    if (!playing_) return;
    group_.pause();
    // Cleared before looping, because `togglePlay` would otherwise pause instead of starting again
    // from 0.
    playing_ = false;
    position_ = length_;
    if (loops_) {
        position_ = 0;
        togglePlay();
    }
    changed();
}

} // namespace shrinkwell
