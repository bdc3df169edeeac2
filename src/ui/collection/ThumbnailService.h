#pragma once
// The thumbnail provider as the views see it: its pictures as QImages that share the provider's
// pixels (no copy), answers on the main thread.
#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "ui/kit/ThumbnailSource.h"

#include <memory>
#include <vector>

namespace shrinkwell {

class ThumbnailService final : public ThumbnailSource {
public:
    explicit ThumbnailService(std::shared_ptr<ThumbnailProvider> provider);
    // The program's service: the disk cache in the user's cache folder and the shared photo
    // library. The program makes one and hands it out through the UI context; it answers on `main`,
    // which must outlive it.
    static std::unique_ptr<ThumbnailService> forFiles(MainQueue& main);

    QImage cached(const MediaSource& source, int side) const override;
    Ticket request(const MediaSource& source, int side, std::function<void(QImage)> done) override;
    void cancel(Ticket ticket) override;

    // The greyscale variant on `background`, for finished items.
    QImage cachedGray(const MediaSource& source, int side, QColor background) const;
    Ticket requestGray(const MediaSource& source, int side, QColor background, std::function<void(QImage)> done);
    QImage placeholder(const MediaSource& source, int side) const;
    // Makes the library items of the area around the visible one ahead of need.
    void prepare(const std::vector<MediaSource>& sources, int side) { provider_->prepare(sources, side); }

    ThumbnailProvider& provider() { return *provider_; }

    static QImage image(const Thumbnail& thumbnail);

private:
    std::shared_ptr<ThumbnailProvider> provider_;
};

} // namespace shrinkwell
