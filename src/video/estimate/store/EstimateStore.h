#pragma once
// The program's one memory of video size estimates, kept in estimates.json, and the live state of
// every video whose estimate is under way or has failed.
//
// Main thread only: every member is called on the main thread, and every change of the published
// values happens there.
#include "model/jobs/CompressionEstimate.h"
#include "model/media/MediaItem.h"
#include "model/settings/EncodingOptions.h"
#include "runtime/Signal.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace shrinkwell {

class EstimateStore {
public:
    // What the views show for an item; an item without a state is idle.
    struct State {
        enum class Kind { running, failed, needsDownload };
        Kind kind = Kind::running;
        EstimateMode mode = EstimateMode::quick; // running only
        double fraction = 0;                     // running only, 0 to 1
        std::string message;                     // running: the stage; failed: the error

        static State running(EstimateMode mode, double fraction, std::string message) {
            return {Kind::running, mode, fraction, std::move(message)};
        }
        static State failed(std::string message) { return {Kind::failed, EstimateMode::quick, 0, std::move(message)}; }
        static State needsDownload() { return {Kind::needsDownload, EstimateMode::quick, 0, {}}; }

        bool isRunning() const { return kind == Kind::running; }
        bool operator==(const State& other) const;
    };

    using Estimates = std::unordered_map<std::string, CompressionEstimate>; // by estimate key
    using States = std::unordered_map<std::string, State>;                  // by item key

    // The document in estimates.json.
    struct Contents {
        int version = 1;
        Estimates estimates;
    };

    static constexpr int fileVersion = 1;
    static constexpr std::size_t maxEstimates = 2000;

    // "<estimateIdentity>#<profile's estimate key>": a changed file or profile finds nothing.
    static std::string estimateKey(const MediaItem& item, const EncodingProfile& profile);

    // Loads `url`; a missing, unreadable or malformed file, or one of another version, gives an
    // empty store. Writes nothing.
    explicit EstimateStore(std::filesystem::path url);
    EstimateStore(const EstimateStore&) = delete;
    EstimateStore& operator=(const EstimateStore&) = delete;

    const Estimates& estimates() const { return estimates_; }
    const States& states() const { return states_; }
    const std::filesystem::path& url() const { return url_; }
    // Why the last save failed, as a sentence for the user; nothing after a good save.
    const std::optional<std::string>& saveError() const { return saveError_; }

    Signal<> estimatesChanged;
    Signal<> statesChanged;
    Signal<> saveErrorChanged;

    std::optional<CompressionEstimate> estimate(const MediaItem& item, const EncodingProfile& profile) const;
    // The same state whatever profile the item is shown with.
    std::optional<State> state(const MediaItem& item) const;

    // Forgets every estimate and saves; live states, runs and the batch go on.
    void clearAll();

private:
    // Keeps the newest `maxEstimates` by creation date, then writes the whole file atomically. A
    // failed write keeps everything in memory and is tried again at the next save.
    void save();
    void putEstimate(const std::string& key, CompressionEstimate estimate);
    void setState(const std::string& itemKey, State state);
    void removeState(const std::string& itemKey);
    void setSaveError(std::optional<std::string> error);

    std::filesystem::path url_;
    Estimates estimates_;
    States states_;
    std::optional<std::string> saveError_;
};

// {"version": 1, "estimates": {key: estimate, ...}}, compact; both members required.
void to_json(Json& j, const EstimateStore::Contents& contents);
void from_json(const Json& j, EstimateStore::Contents& contents);

} // namespace shrinkwell
