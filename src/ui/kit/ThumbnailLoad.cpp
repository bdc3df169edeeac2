/*
 * Looks thumbnails up in the provider's cache and loads missing ones one at a time. Starting or
 * cancelling raises a shared generation number, and an answer counts only while the number it was
 * given still matches.
 */
#include "ui/kit/ThumbnailLoad.h"

namespace shrinkwell {

QImage ThumbnailLoad::firstCached(const MediaSource& source, std::initializer_list<int> sides) const {
    if (!provider_)
        return {};
    for (int side : sides) {
        QImage image = provider_->cached(source, side);
        if (!image.isNull())
            return image;
    }
    return {};
}

void ThumbnailLoad::start(const MediaSource& source, int side, QObject* owner, std::function<void(QImage)> shown) {
    cancel();
    if (!provider_)
        return;
    const std::uint64_t mine = *generation_;
    std::weak_ptr<std::uint64_t> generation = generation_;
    QPointer<QObject> alive(owner);
    running_ = true;
    ticket_ = provider_->request(source, side, [this, mine, generation, alive, shown](QImage image) {
        auto current = generation.lock();
        // The weak pointer is tested first: once this object is destroyed it no longer locks, so
        // `this` is not touched after that.
        if (!current || *current != mine || !alive)
            return;
        running_ = false;
        shown(std::move(image));
    });
}

void ThumbnailLoad::cancel() {
    ++*generation_;
    if (running_ && provider_)
        provider_->cancel(ticket_);
    running_ = false;
}

} // namespace shrinkwell
