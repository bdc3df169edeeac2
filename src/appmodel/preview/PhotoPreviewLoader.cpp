/*
 * Picks the best still for a source in steps: load() shows what the thumbnail cache has, a worker
 * runs the large step, and finish() applies its result on the main thread or asks for a thumbnail
 * instead. The shown key guards results of the large step, and a ticket number guards thumbnail
 * answers, so work that was overtaken changes nothing. Failure is announced only when a step ends
 * with no picture at all.
 */
#include "appmodel/preview/PhotoPreviewLoader.h"

#include "platform/image/ImagePreview.h"

namespace shrinkwell {

namespace {

// The workers every preview's stills share. A preview closes without waiting for them: a decode
// that cannot stop midway (libheif's) ends here after its preview is gone, and its result with it.
TaskPool& stillQueue() {
    // Two workers, so at most two of these decodes run at once across all previews; further ones
    // wait their turn.
    static TaskPool pool(2, "Pressbloom.preview-still");
    return pool;
}

} // namespace

PhotoPreviewLoader::PhotoPreviewLoader(MainQueue& main, Services services)
    : main_(main), services_(std::move(services)) {}

PhotoPreviewLoader::~PhotoPreviewLoader() {
    // Released before the work is stopped, so that results still on their way no longer reach this
    // object.
    anchor_.release();
    stopWork();
}

std::optional<Bitmap> PhotoPreviewLoader::fileImage(const std::string& path, std::stop_token stop) {
    try {
        return ImagePreview::decode(path, largeSide, ImagePreview::Quality::final, stop);
    } catch (const std::exception&) {
        return std::nullopt; // cancelled, or a file the decoders reject
    }
}

PhotoPreviewLoader::Large PhotoPreviewLoader::Services::largePicture(const MediaSource& source,
                                                                     const ThumbnailMaker::LibraryFiles& library,
                                                                     std::stop_token stop) {
    // A file that cannot be decoded gives an empty Large with no flag set; finish() tells it from
    // a library item by the source's kind.
    if (source.kind == MediaSource::Kind::file) return {fileImage(source.value, stop)};
    const auto local = library ? library(source.value) : std::nullopt;
    if (!local) return {.missing = true};
    // A video's poster and a picture kept elsewhere come from the thumbnails.
    if (!local->file || local->isVideo) return {.inCloud = true};
    // If the local file cannot be decoded, the picture stays empty with both flags false, and
    // finish() then turns to the thumbnail.
    Large large{fileImage(local->file->string(), stop)};
    return large;
}

PhotoPreviewLoader::Services PhotoPreviewLoader::Services::standard(ThumbnailProvider& provider,
                                                                    ThumbnailMaker::LibraryFiles library) {
    Services services;
    services.cached = [&provider](const MediaSource& source, int side) { return provider.cached(source, side); };
    services.large = [library = std::move(library)](const MediaSource& source, std::stop_token stop) {
        return largePicture(source, library, stop);
    };
    services.thumbnail = [&provider](const MediaSource& source, int side, std::function<void(Picture)> done) {
        const auto ticket = provider.request(source, side, std::move(done));
        // The ticket identifies this one request, so the returned function cancels it without
        // touching others at the provider.
        return std::function<void()>([&provider, ticket] { provider.cancel(ticket); });
    };
    return services;
}

void PhotoPreviewLoader::stopWork() {
    if (work_.valid()) work_.cancel();
    work_ = {};
    // The member is emptied before the call, so the request is cancelled once and isWorking() no
    // longer counts it.
    if (auto cancel = std::exchange(cancelThumbnail_, nullptr)) cancel();
    // An answer already queued can no longer be cancelled; the raised ticket makes it fail its
    // check on arrival.
    ++thumbnailTicket_;
}

void PhotoPreviewLoader::load(const MediaSource& source) {
    const std::string key = source.itemKey();
    if (shown_ == key) return;
    // Quick stepping through big files must not leave their decodes running side by side.
    stopWork();
    shown_ = key;
    failed_ = false;
    image_ = nullptr;
    if (services_.cached) {
        image_ = services_.cached(source, thumbnailSide);
        // A smaller cached thumbnail is better than an empty view until the large step answers.
        if (!image_) image_ = services_.cached(source, smallThumbnailSide);
    }
    // Sent even when the cache had nothing, because the previous source's picture has just been
    // cleared.
    changed();
    if (!services_.large) {
        fallBackToThumbnail(source);
        return;
    }
    auto weak = anchor_.weak();
    // The worker gets copies of the function, source and key, and reaches the loader only through
    // the weak anchor, since the loader may be gone before the decode ends.
    work_ = stillQueue().submit([weak, large = services_.large, source, key](std::stop_token stop) {
        Large found = large(source, stop);
        if (stop.stop_requested()) return;
        weak.later([key, source, found = std::move(found)](PhotoPreviewLoader& self) mutable {
            self.finish(key, std::move(source), std::move(found));
        });
    });
}

void PhotoPreviewLoader::finish(const std::string& key, MediaSource source, Large large) {
    if (shown_ != key) return;
    // Cleared before any changed signal below, so a listener that asks isWorking() does not count
    // the finished decode.
    work_ = {};
    if (source.kind == MediaSource::Kind::file) {
        // A file's own picture is the best there is; without one a cached thumbnail stays.
        if (large.picture) {
            // Replaces the thumbnail without comparing sizes: a small original of 200 by 100 still
            // wins over a larger cached picture.
            image_ = std::make_shared<const Bitmap>(std::move(*large.picture));
            changed();
        } else {
            giveUpIfEmpty();
        }
        return;
    }
    if (large.missing) {
        giveUpIfEmpty();
        return;
    }
    const bool hasPicture = large.picture.has_value();
    if (hasPicture) offer(std::make_shared<const Bitmap>(std::move(*large.picture)));
    // A result with both a picture and inCloud set is shown at once, and the thumbnail then
    // competes with it in offer().
    if (!hasPicture || large.inCloud) fallBackToThumbnail(source);
}

void PhotoPreviewLoader::offer(Picture picture) {
    if (!picture) return;
    // With 420 by 280 shown (117,600 pixels), a picture of 256 by 170 (43,520) is dropped; one of
    // equal size replaces it.
    if (image_ && pixels(*picture) < pixels(*image_)) return;
    image_ = std::move(picture);
    changed();
}

void PhotoPreviewLoader::giveUpIfEmpty() {
    // A cached thumbnail still on show counts as success, and a second failure for the same source
    // sends no further signal.
    if (image_ || failed_) return;
    failed_ = true;
    changed();
}

void PhotoPreviewLoader::fallBackToThumbnail(const MediaSource& source) {
    if (!services_.thumbnail) {
        giveUpIfEmpty();
        return;
    }
    // Taken before the request is made, so the answer can be checked against any later stopWork()
    // or newer request.
    const std::uint64_t ticket = ++thumbnailTicket_;
    auto weak = anchor_.weak();
    cancelThumbnail_ = services_.thumbnail(source, thumbnailSide, [weak, ticket](Picture picture) {
        weak.later([ticket, picture = std::move(picture)](PhotoPreviewLoader& self) {
            if (self.thumbnailTicket_ != ticket) return; // another source took over
            // The request has been answered, so there is nothing left to cancel; cleared before
            // the signals that offer() or giveUpIfEmpty() may send.
            self.cancelThumbnail_ = nullptr;
            if (picture) self.offer(picture);
            else self.giveUpIfEmpty();
        });
    });
}

} // namespace shrinkwell
