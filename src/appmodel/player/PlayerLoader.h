#pragma once
// Turns a list item into a playing player: finds the original on this computer (downloading it
// when allowed), opens it, seeks to a start time and starts playback, publishing each step as a
// state the views show. One per preview; main thread only.
#include "appmodel/player/Player.h"
#include "model/media/MediaItem.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace shrinkwell {

class PlayerLoader {
public:
    struct State {
        enum class Kind { idle, loading, failed, needsDownload, ready };
        Kind kind = Kind::idle;
        std::string text; // loading and failed only

        static State idle() { return {}; }
        static State loading(std::string text) { return {Kind::loading, std::move(text)}; }
        static State failed(std::string text) { return {Kind::failed, std::move(text)}; }
        static State needsDownload() { return {Kind::needsDownload, {}}; }
        static State ready() { return {Kind::ready, {}}; }
        bool operator==(const State&) const = default;
    };

    static inline const std::string unplayable =
        "This format cannot be played here. Use Open with Default Application.";

    struct Services {
        // Blocks on a worker thread: the original's file, or none when it is only in remote
        // storage and may not be downloaded; progress (0 to 1) from any thread. Throws for an item
        // the library no longer holds.
        std::function<std::optional<std::filesystem::path>(const MediaItem&, bool allowDownload,
                                                           const std::function<void(double)>& progress)>
            locate;
        std::function<std::unique_ptr<Player>()> makePlayer;

        // The originals through the library or the file system, played by our player core.
        static Services live(MainQueue& main, Player::SoundFactory sound = {});
    };

    PlayerLoader(MainQueue& main, Services services);
    ~PlayerLoader();
    PlayerLoader(const PlayerLoader&) = delete;
    PlayerLoader& operator=(const PlayerLoader&) = delete;

    // Whether an original kept only in remote storage is downloaded to be played.
    enum class Download { never, allowed };
    // Whether playback starts once the file is open.
    enum class Start { paused, playing };

    // Starts a new load in place of any running one; returns at once.
    void load(const MediaItem& item, Download download, Start start, std::optional<double> startAt);
    // Stops the load and the player; `file` keeps its last value.
    void cancel();
    // Stops like cancel() and shows why nothing plays.
    void fail(std::string text);

    const State& state() const { return state_; }
    Player* player() const { return player_.get(); }
    const std::optional<std::filesystem::path>& file() const { return file_; }
    Signal<> changed; // state, player or file
    // The player is about to go: views let go of it now.
    Signal<> playerClosing;

private:
    struct Request {
        std::uint64_t generation;
        bool autoplay;
        std::optional<double> startAt;
    };
    void setState(State state);
    void located(const Request& request, std::optional<std::filesystem::path> file);
    void finish(const Request& request);
    bool isCurrent(const Request& request) const { return request.generation == generation_; }

    MainQueue& main_;
    Services services_;
    State state_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<Player> opening_; // the player of the current load until it is ready
    Connection openingWatch_;
    std::optional<std::filesystem::path> file_;
    std::uint64_t generation_ = 0;
    Task locating_;
    MainQueueAnchor<PlayerLoader> anchor_;
};

} // namespace shrinkwell
