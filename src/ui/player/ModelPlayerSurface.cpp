/*
 * Carries pictures from the decoding thread to the mailbox on the GUI thread. The callback only
 * queues a call, which fetches the latest picture when it runs, so late calls show the newest one.
 */
#include "ui/player/ModelPlayerSurface.h"

#include <QMetaObject>

#include <mutex>

namespace shrinkwell {

struct ModelPlayerSurface::Link {
    std::mutex mutex;
    ModelPlayerSurface* surface = nullptr;
};

ModelPlayerSurface::ModelPlayerSurface(Player& player) : player_(player), link_(std::make_shared<Link>()) {
    link_->surface = this;
    player_.setOnPicture([link = link_] { // decoding thread
        std::lock_guard lock(link->mutex);
        if (!link->surface) return;
        // Queued to the mailbox's thread; dropped with the mailbox if the surface is gone by then.
        QMetaObject::invokeMethod(
            &link->surface->mailbox_,
            [surface = link->surface] {
                if (auto picture = surface->player_.latestPicture()) surface->mailbox_.put(wrap(*picture));
            },
            Qt::QueuedConnection);
    });
    if (auto picture = player_.latestPicture()) mailbox_.put(wrap(*picture));
}

ModelPlayerSurface::~ModelPlayerSurface() {
    player_.setOnPicture({});
    // The lock waits for a callback that is still using the surface; later ones find null and
    // return.
    std::lock_guard lock(link_->mutex);
    link_->surface = nullptr;
}

QImage ModelPlayerSurface::wrap(const PlayerPicture& picture) {
    if (!picture.pixels) return {};
    // This heap copy of the owner keeps the pixels alive until the last QImage sharing them runs
    // the cleanup function.
    auto* keep = new std::shared_ptr<const void>(picture.keep);
    return QImage(
        picture.pixels, picture.width, picture.height, qsizetype(picture.rowBytes), QImage::Format_RGBA8888,
        [](void* k) { delete static_cast<std::shared_ptr<const void>*>(k); }, keep);
}

} // namespace shrinkwell
