/*
 * Presents the thumbnail provider to the views as a source of QImages. Each look-up and each
 * answer passes through image(), which wraps the provider's pixels and turns a missing or
 * zero-sized thumbnail into a null QImage. Tickets are the provider's own, so cancel() hands them
 * back unchanged.
 */
#include "ui/collection/ThumbnailService.h"

#include "appmodel/thumbnails/ThumbnailMaker.h"
#include "runtime/AllowedCpus.h"

namespace shrinkwell {

ThumbnailService::ThumbnailService(std::shared_ptr<ThumbnailProvider> provider) : provider_(std::move(provider)) {}

std::unique_ptr<ThumbnailService> ThumbnailService::forFiles(MainQueue& main) {
    auto maker = std::make_shared<ThumbnailMaker>(std::make_shared<ThumbnailDiskCache>(ThumbnailDiskCache::defaultFolder()),
                                                  ThumbnailMaker::localFilesOfSharedLibrary());
    // The function holds the maker by shared pointer, since the local one ends with this call
    // while the provider goes on using it.
    return std::make_unique<ThumbnailService>(std::make_shared<ThumbnailProvider>(
        main, [maker](const MediaSource& source, int side, const std::string& key, std::stop_token stop) {
            return maker->make(source, side, key, stop);
        }, AllowedCpus::ofThisProcess().atMost(8)));
}

QImage ThumbnailService::image(const Thumbnail& thumbnail) {
    if (!thumbnail || thumbnail->width <= 0 || thumbnail->height <= 0) return {};
    // The image keeps the provider's pixels alive for as long as it is shown.
    auto* keep = new Thumbnail(thumbnail);
    // Qt runs the clean-up function once the last image sharing this buffer is gone; deleting the
    // holder then drops its reference to the pixels.
    return QImage(thumbnail->pixels.data(), thumbnail->width, thumbnail->height, int(thumbnail->rowBytes()),
                  QImage::Format_RGBA8888, [](void* held) { delete static_cast<Thumbnail*>(held); }, keep);
}

QImage ThumbnailService::cached(const MediaSource& source, int side) const {
    return image(provider_->cached(source, side));
}

ThumbnailSource::Ticket ThumbnailService::request(const MediaSource& source, int side, std::function<void(QImage)> done) {
    return provider_->request(source, side, [done = std::move(done)](Thumbnail t) { done(image(t)); });
}

void ThumbnailService::cancel(Ticket ticket) { provider_->cancel(ticket); }

QImage ThumbnailService::cachedGray(const MediaSource& source, int side, QColor background) const {
    // rgb() carries alpha in its top byte, so opaque white, 0xffffffff, becomes 0xffffff.
    // requestGray() masks alike, so a look-up and a request name the same background.
    return image(provider_->cachedGray(source, side, background.rgb() & 0xffffff));
}

ThumbnailSource::Ticket ThumbnailService::requestGray(const MediaSource& source, int side, QColor background,
                                                      std::function<void(QImage)> done) {
    return provider_->requestGray(source, side, background.rgb() & 0xffffff,
                                  [done = std::move(done)](Thumbnail t) { done(image(t)); });
}

QImage ThumbnailService::placeholder(const MediaSource& source, int side) const {
    return image(provider_->placeholder(source, side));
}

} // namespace shrinkwell
