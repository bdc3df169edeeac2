#pragma once
// What the thumbnail pieces need of the thumbnail provider: its memory cache, and a request that
// answers later on the main thread. The provider implements this; tests use a scripted one.
#include "model/media/MediaSource.h"

#include <QImage>

#include <cstdint>
#include <functional>

namespace shrinkwell {

class ThumbnailSource {
public:
    using Ticket = std::uint64_t;

    virtual ~ThumbnailSource() = default;

    // The image the memory cache holds for this source at this side, or a null image.
    virtual QImage cached(const MediaSource& source, int side) const = 0;
    // Starts making the thumbnail. `done` runs once on the main thread with the image, or with a null
    // image when none can be made or the request was cancelled first.
    virtual Ticket request(const MediaSource& source, int side, std::function<void(QImage)> done) = 0;
    // Gives up a request; its answer may still arrive and callers drop it.
    virtual void cancel(Ticket ticket) = 0;
};

} // namespace shrinkwell
