#pragma once
// The large still of a preview: the cached thumbnail at once, then a sharper picture made in the
// background, never from the network, with the thumbnail as the fallback when the library keeps
// no usable picture on this computer. Loading another source stops the work of the one before.
// Main thread only; results are applied only while their source is still the one shown, and
// going away waits for no worker.
#include "appmodel/thumbnails/ThumbnailMaker.h"
#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "model/media/MediaSource.h"
#include "platform/image/Bitmap.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace shrinkwell {

class PhotoPreviewLoader {
public:
    using Picture = std::shared_ptr<const Bitmap>;

    static constexpr int largeSide = 3200;
    static constexpr int thumbnailSide = 420;
    static constexpr int smallThumbnailSide = 256;

    // What the background step found for a source.
    struct Large {
        std::optional<Bitmap> picture;
        bool missing = false; // the library no longer has the asset
        bool inCloud = false; // the full picture is only in the cloud: the local thumbnail does better
    };
    struct Services {
        // The memory cache of thumbnails; null when it holds none at that side.
        std::function<Picture(const MediaSource&, int side)> cached;
        // Runs on a worker: the picture at most `largeSide` on its longest side, never downloaded.
        std::function<Large(const MediaSource&, std::stop_token)> large;
        // Asks for the thumbnail; `done` runs later on the main thread, null for none. Returns what
        // cancels the request.
        std::function<std::function<void()>(const MediaSource&, int side, std::function<void(Picture)> done)> thumbnail;

        // The thumbnails of `provider` (which must outlive the loader); files decoded in place, and
        // a library picture only when its file is on this computer.
        static Services standard(ThumbnailProvider& provider, ThumbnailMaker::LibraryFiles library);
        // The background step of `standard`.
        static Large largePicture(const MediaSource& source, const ThumbnailMaker::LibraryFiles& library,
                                  std::stop_token stop);
    };

    PhotoPreviewLoader(MainQueue& main, Services services);
    ~PhotoPreviewLoader();
    PhotoPreviewLoader(const PhotoPreviewLoader&) = delete;
    PhotoPreviewLoader& operator=(const PhotoPreviewLoader&) = delete;

    // Shows the source; the source already shown changes nothing, also after a failure.
    void load(const MediaSource& source);
    const Picture& image() const { return image_; }
    bool failed() const { return failed_; }
    const std::optional<std::string>& shown() const { return shown_; }
    // Whether background work or a thumbnail request of the shown source is still running.
    bool isWorking() const { return work_.valid() || cancelThumbnail_ != nullptr; }

    Signal<> changed; // image or failed

    // A file's picture fitted into `largeSide`, in display orientation; none when unreadable.
    static std::optional<Bitmap> fileImage(const std::string& path, std::stop_token stop);
    static std::int64_t pixels(const Bitmap& picture) { return std::int64_t(picture.width) * picture.height; }

private:
    void stopWork();
    void finish(const std::string& key, MediaSource source, Large large);
    // Takes the picture when it has at least as many pixels as the one shown.
    void offer(Picture picture);
    void fallBackToThumbnail(const MediaSource& source);
    void giveUpIfEmpty();

    MainQueue& main_;
    Services services_;
    Picture image_;
    bool failed_ = false;
    std::optional<std::string> shown_;
    Task work_;                              // kept only while it works for the shown key
    std::function<void()> cancelThumbnail_;  // likewise
    std::uint64_t thumbnailTicket_ = 0;
    MainQueueAnchor<PhotoPreviewLoader> anchor_{main_, *this};
};

} // namespace shrinkwell
