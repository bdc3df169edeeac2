#pragma once
// The engine of a comparison: encodes a short sample of one video for every variant, keeps the
// samples until stop(), and plays the original and the samples in step. Main thread only; the
// encodes run on a worker of their own.
#include "appmodel/compare/ComparisonVariant.h"
#include "appmodel/player/Player.h"
#include "appmodel/player/PlayerGroup.h"
#include "model/media/MediaItem.h"
#include "model/media/ProbeResult.h"
#include "model/settings/Workspace.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"
#include "tools/Toolchain.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

class UserDefaults;

class ComparisonModel {
public:
    struct State {
        enum class Kind { idle, working, failed, needsDownload, ready };
        Kind kind = Kind::idle;
        std::string text; // working and failed only

        static State idle() { return {}; }
        static State working(std::string text) { return {Kind::working, std::move(text)}; }
        static State failed(std::string text) { return {Kind::failed, std::move(text)}; }
        static State needsDownload() { return {Kind::needsDownload, {}}; }
        static State ready() { return {Kind::ready, {}}; }
        bool operator==(const State&) const = default;
    };

    struct Slot {
        std::shared_ptr<Player> player;
        double offset = 0; // file time at shared position 0
        std::string title, detail;
        std::optional<std::string> note;
        double frameRate = 0;
        bool isSample = false;
        std::optional<EncodingProfile> profile; // what the whole video is queued with
    };

    using NoteHandler = std::function<void(const std::string&)>;
    struct Services {
        std::function<Toolchain()> discover; // throws with the sentence naming the missing tool
        // Blocks on the worker: the original's file, or none when it may not be downloaded.
        std::function<std::optional<std::filesystem::path>(const MediaItem&, bool allowDownload,
                                                           const std::function<void(double)>& progress)>
            locate;
        std::function<ProbeResult(const Toolchain&, const std::filesystem::path&, std::stop_token)> probe;
        std::function<void(const Toolchain&, const MediaItem&, const std::filesystem::path& source, const ProbeResult& info,
                           const EncodingProfile& profile, double start, double length,
                           const std::filesystem::path& output, const NoteHandler& onNote, std::stop_token)>
            encode;
        std::function<Workspace()> workspace;
        std::function<std::unique_ptr<Player>()> makePlayer;

        // The real tools, the library or file system, and the output root of `defaults`.
        static Services live(MainQueue& main, const UserDefaults& defaults, Player::SoundFactory sound = {});
    };

    ComparisonModel(MainQueue& main, Services services, media::PlayerClock& clock = media::PlayerClock::steady());
    ~ComparisonModel();
    ComparisonModel(const ComparisonModel&) = delete;
    ComparisonModel& operator=(const ComparisonModel&) = delete;

    // Starts a new preparation in place of any running one; returns at once.
    void prepare(const MediaItem& item, const EncodingProfile& base, const std::vector<ComparisonVariant>& variants,
                 double start, double length, bool allowDownload);
    // Ends playback and the preparation; the samples stay for the next preparation.
    void reset();
    // Ends the comparison for good and deletes every sample.
    void stop();

    const State& state() const { return state_; }
    // Whether a preparation with these values would reuse a sample instead of encoding one.
    bool hasSample(const MediaItem& item, const EncodingProfile& profile, double start, double length) const {
        return samples_.contains(keyFor(item, profile, start, length));
    }
    // The playing columns (the slots), in variant order; not named slots(), which Qt's keyword macro
    // would swallow in every file of the front end.
    const std::vector<Slot>& columns() const { return slots_; }
    double start() const { return start_; }
    double length() const { return length_; }
    double position() const { return position_; }
    bool isPlaying() const { return playing_; }
    bool loops() const { return loops_; }
    bool isMuted() const { return muted_; }
    double stepInterval() const { return stepInterval_; }
    double firstFrameTime() const { return firstFrameTime_; }

    void togglePlay();
    void restartIfPlaying();
    void step(int frames);
    void seek(double to, double bias = 0);
    void setMuted(bool muted);
    void setLoops(bool loops);

    Signal<> changed; // state, slots, position, playing, mute or loop

private:
    struct Sample {
        std::filesystem::path file;
        std::string detail;
        std::optional<std::string> note;
        double frameRate = 0;
    };
    // Source, variant profile, and the requested (not effective) start and length: a sample is
    // reused only when all four are equal.
    using SampleKey = std::string;
    struct Run;
    struct Plan;
    void setState(State state);
    void endRun();
    void adopt(std::uint64_t run, const SampleKey& key, const Sample& sample);
    void finish(std::uint64_t run, std::vector<Plan> plans, double start, double length);
    void closePlayers();
    void setUpPlayers(std::vector<Slot> slots);
    void startPlayback(double at);
    void playbackEnded();
    void applyMute();
    static SampleKey keyFor(const MediaItem& item, const EncodingProfile& profile, double start, double length);

    MainQueue& main_;
    Services services_;
    media::PlayerClock& clock_;
    std::map<SampleKey, Sample> samples_;
    State state_;
    std::vector<Slot> slots_;
    double start_ = 0, length_ = 0, position_ = 0;
    bool playing_ = false, loops_ = true, muted_ = false;
    double firstFrameTime_ = 0.067, stepInterval_ = 1.0 / 30;
    std::shared_ptr<Run> run_;
    std::uint64_t runCount_ = 0;
    PlayerGroup group_;
    Player* observed_ = nullptr;
    std::vector<Connection> watches_;
    MainQueueAnchor<ComparisonModel> anchor_;
};

} // namespace shrinkwell
