#include "ui/collection/PictureCuts.h"

#include "ui/collection/MediaCellPainter.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

namespace {

// Sixteen pixels on a grid across the picture, mixed into one number.
quint64 sampleOf(const QImage& image) {
    quint64 sample = 0;
    if (image.isNull()) return sample;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const int x = (2 * i + 1) * image.width() / 8, y = (2 * j + 1) * image.height() / 8;
            sample = sample * 0x100000001b3ULL ^ image.pixel(x, y);
        }
    return sample;
}

} // namespace

PictureCuts::PictureCuts(QObject* parent, int keptKiB) : QObject(parent), pictures_(keptKiB) {
    cutters_.setMaxThreadCount(2);
    cutters_.setObjectName(QStringLiteral("Shrinkwell.pictureCuts"));
}

PictureCuts::~PictureCuts() {
    // Cuts report back to this object: none may still run once it is gone.
    cutters_.clear();
    cutters_.waitForDone();
}

QRectF PictureCuts::pictureRect(const QRectF& frame, const CellContent& content, const QImage& image, bool isRow) {
    const double aspect = content.aspect > 0 ? content.aspect : double(image.width()) / std::max(image.height(), 1);
    return isRow ? MediaCellPainter::rowPictureRect(frame) : MediaCellPainter::imageRect(frame, aspect);
}

QImage PictureCuts::picture(const QImage& image, QSizeF size, double ratio, bool isRow, const std::string& id, Cut work) {
    // The service wraps the provider's pixels in a new QImage on every look-up, so the pixels'
    // address names the picture while it lives. The entry does not hold those pixels (that would
    // keep every thumbnail the caches let go), so a sample tells a later picture at the address apart.
    const QSize pixels = (size * ratio).toSize();
    const CutKey key{id, image.constBits(), image.size(), sampleOf(image), pixels.width(), pixels.height()};
    if (const QImage* cached = pictures_.object(key)) return *cached;
    if (work == Cut::none || pixels.isEmpty()) return {};
    const double radius = MediaCellPainter::cornerRadius(isRow);
    queue(key, work, [image, size, radius, ratio] { return MediaCellPainter::cutPicture(image, size, radius, ratio); });
    return {};
}

QImage PictureCuts::name(const QString& text, double width, const QFont& font, const QColor& colour, double ratio,
                         const std::string& id, Cut work) {
    // Named by the text, its colour and the width rather than by pixels; a view keeps its font.
    const int pixels = int(std::lround(width * ratio));
    const CutKey key{id, nullptr, QSize(), quint64(qHashMulti(0, text, colour.rgba())), pixels, 0};
    if (const QImage* cached = pictures_.object(key)) return *cached;
    if (work == Cut::none || pixels <= 0) return {};
    queue(key, work, [text, width, font, colour, ratio] { return MediaCellPainter::nameCard(text, width, font, colour, ratio); });
    return {};
}

template <typename Make>
void PictureCuts::queue(const CutKey& key, Cut work, Make make) {
    // Cells that scroll past faster than pictures can be cut keep their placeholder rather than
    // queue cuts without end; pictures of cells on screen go first.
    if (cutting_.contains(key)) return;
    // Cuts ahead leave half the queue to cells on screen.
    if (cutting_.size() >= (work == Cut::ahead ? mostQueuedCuts / 2 : mostQueuedCuts)) {
        if (work == Cut::now) refused_ = true;
        return;
    }
    cutting_.insert(key);
    cutters_.start(
        [this, key, make = std::move(make)] {
            const QImage cut = make();
            QMetaObject::invokeMethod(this, [this, key, cut] { done(key, cut); }, Qt::QueuedConnection);
        },
        work == Cut::now ? 1 : 0);
}

void PictureCuts::done(const CutKey& key, const QImage& picture) {
    cutting_.remove(key);
    // Cells turned away while the queue was full ask again once it has room.
    if (refused_ && cutting_.size() < mostQueuedCuts / 2) {
        refused_ = false;
        Q_EMIT roomAgain();
    }
    // Every entry costs at least a share of the budget, so the cache holds a bounded number of
    // them: name cards cost a few KiB each, and tens of thousands would make each growth of the
    // cache's table a stretch of many milliseconds on the main thread.
    const qint64 least = std::max<qint64>(pictures_.maxCost() / mostKeptCuts, 1);
    pictures_.insert(key, new QImage(picture), int(std::max<qint64>(picture.sizeInBytes() / 1024, least)));
    Q_EMIT cut(key.id);
}

} // namespace shrinkwell
