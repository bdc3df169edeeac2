#pragma once
// A thumbnail provider whose cache the test fills and whose requests wait until the test answers them.
#include "ui/kit/ThumbnailSource.h"

#include <QColor>
#include <QImage>

#include <map>
#include <vector>

namespace shrinkwell::test {

class ScriptedThumbnails : public ThumbnailSource {
public:
    struct Request {
        MediaSource source;
        int side;
        std::function<void(QImage)> done;
        bool cancelled = false;
    };

    std::map<std::pair<std::string, int>, QImage> cache;
    std::vector<Request> requests;

    static QImage picture(QColor color, QSize size = {40, 30}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    void putInCache(const MediaSource& source, int side, QImage image) {
        cache[{source.itemKey(), side}] = std::move(image);
    }

    QImage cached(const MediaSource& source, int side) const override {
        auto it = cache.find({source.itemKey(), side});
        return it == cache.end() ? QImage() : it->second;
    }

    Ticket request(const MediaSource& source, int side, std::function<void(QImage)> done) override {
        requests.push_back({source, side, std::move(done)});
        return requests.size();
    }

    void cancel(Ticket ticket) override { requests.at(ticket - 1).cancelled = true; }

    // Answers request `index` the way a provider does: a cancelled one gets nothing.
    void answer(size_t index, QImage image) {
        Request& request = requests.at(index);
        request.done(request.cancelled ? QImage() : std::move(image));
    }
};

} // namespace shrinkwell::test
