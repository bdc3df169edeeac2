#include "appmodel/player/PlayerLoader.h"

#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "video/estimate/store/SourceFiles.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

PlayerLoader::Services PlayerLoader::Services::live(MainQueue& main, Player::SoundFactory sound) {
    return {
        .locate = [](const MediaItem& item, bool allowDownload,
                     const std::function<void(double)>& progress) { return SourceFiles::file(item, allowDownload, progress); },
        .makePlayer = [&main, sound = std::move(sound)] { return std::make_unique<Player>(main, sound); },
    };
}

namespace {

// The workers every loader's locates share. A loader goes without waiting for them: a locate does
// not stop midway (a copy out of the library, a download), so one ends here after its loader is
// gone, with nothing of it shown, and the viewer closes at the first Esc.
TaskPool& locateQueue() {
    static TaskPool pool(4, "Shrinkwell.load");
    return pool;
}

} // namespace

PlayerLoader::PlayerLoader(MainQueue& main, Services services)
    : main_(main), services_(std::move(services)), anchor_(main, *this) {}

PlayerLoader::~PlayerLoader() {
    anchor_.release();
    locating_.cancel();
}

void PlayerLoader::setState(State state) {
    state_ = std::move(state);
    changed.emit();
}

void PlayerLoader::load(const MediaItem& item, Download download, Start start, std::optional<double> startAt) {
    // A file already found unreadable says why, as its row and inspector do, instead of being tried
    // and called a format that cannot be played.
    if (item.cannotBeRead()) return fail(item.metadata.message);
    locating_.cancel();
    openingWatch_ = {};
    opening_.reset();
    const bool allowDownload = download == Download::allowed;
    Request request{++generation_, start == Start::playing, startAt};
    setState(State::loading(allowDownload ? "Downloading\u2026" : "Opening\u2026"));
    auto weak = anchor_.weak();
    locating_ = locateQueue().submit([weak, request, item, allowDownload, locate = services_.locate](std::stop_token stop) {
        // Each report names its load, so a late one of an older load, or one after the file is
        // known, never overwrites a newer state.
        auto progress = [weak, request](double fraction) {
            weak.later([request, fraction](PlayerLoader& loader) {
                if (!loader.isCurrent(request) || loader.opening_ || loader.state_.kind != State::Kind::loading) return;
                const std::string percent = percentText(std::clamp(fraction, 0.0, 1.0), PercentRounding::towardZero);
                loader.setState(State::loading("Downloading " + percent));
            });
        };
        try {
            auto file = locate(item, allowDownload, progress);
            if (stop.stop_requested()) return;
            weak.later([request, file](PlayerLoader& loader) { loader.located(request, file); });
        } catch (const CancelledError&) {
        } catch (const std::exception& error) {
            if (stop.stop_requested()) return; // another load, or the loader went
            std::string message = error.what();
            weak.later([request, message](PlayerLoader& loader) {
                if (loader.isCurrent(request)) loader.setState(State::failed(message));
            });
        }
    });
}

void PlayerLoader::located(const Request& request, std::optional<std::filesystem::path> file) {
    if (!isCurrent(request)) return;
    if (!file) return setState(State::needsDownload());
    auto candidate = services_.makePlayer();
    Player* raw = candidate.get();
    opening_ = std::move(candidate);
    openingWatch_ = raw->stateChanged().connect([this, request, raw, file = *file] {
        if (!isCurrent(request) || opening_.get() != raw) return;
        if (raw->state() == Player::State::failed) {
            openingWatch_ = {};
            // The player is still announcing its state: let it finish before it goes.
            main_.post([doomed = std::shared_ptr<Player>(std::move(opening_))] {});
            return setState(State::failed(unplayable));
        }
        if (raw->state() == Player::State::ready) {
            openingWatch_ = {};
            file_ = file;
            if (request.startAt && *request.startAt > 0) {
                raw->seek(*request.startAt, true, [this, request, raw](bool) {
                    if (isCurrent(request) && opening_.get() == raw) finish(request);
                });
            } else {
                finish(request);
            }
        }
    });
    raw->open(*file);
}

void PlayerLoader::finish(const Request& request) {
    if (player_) {
        player_->pause();
        playerClosing();
    }
    player_ = std::move(opening_);
    setState(State::ready());
    if (request.autoplay) player_->play();
}

void PlayerLoader::cancel() {
    ++generation_;
    locating_.cancel();
    locating_ = {};
    openingWatch_ = {};
    opening_.reset();
    if (player_) {
        player_->pause();
        player_->close();
        playerClosing();
    }
    player_.reset();
    setState(State::idle());
}

void PlayerLoader::fail(std::string text) {
    cancel();
    setState(State::failed(std::move(text)));
}

} // namespace shrinkwell
