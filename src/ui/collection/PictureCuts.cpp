#include "ui/collection/PictureCuts.h"

#include "ui/collection/MediaCellPainter.h"

#include <algorithm>

namespace shrinkwell {

PictureCuts::PictureCuts(QObject* parent) : QObject(parent) {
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
    return isRow ? MediaCellPainter::pictureRect(true, frame, 1) : MediaCellPainter::imageRect(frame, aspect);
}

QImage PictureCuts::picture(const QImage& image, QSizeF size, double ratio, bool isRow, const std::string& id, Cut work) {
    // The service wraps the provider's pixels in a new QImage on every look-up, so the pixels'
    // address names the picture; the entry holds those pixels, so the address cannot pass to
    // another picture while the entry lives.
    const QSize pixels = (size * ratio).toSize();
    const CutKey key{image.constBits(), pixels.width(), pixels.height()};
    if (const Picture* cached = pictures_.object(key)) return cached->cut;
    if (work == Cut::none) return {};
    // Cells that scroll past faster than pictures can be cut keep their placeholder rather than
    // queue cuts without end; pictures of cells on screen go first.
    if (cutting_.contains(key) || pixels.isEmpty()) return {};
    // Cuts ahead leave half the queue to cells on screen.
    if (cutting_.size() >= (work == Cut::ahead ? mostQueuedCuts / 2 : mostQueuedCuts)) {
        if (work == Cut::now) refused_ = true;
        return {};
    }
    cutting_.insert(key);
    const double radius = MediaCellPainter::cornerRadius(isRow);
    cutters_.start(
        [this, key, image, size, radius, ratio, id] {
            const QImage cut = MediaCellPainter::cutPicture(image, size, radius, ratio);
            QMetaObject::invokeMethod(this, [this, key, image, cut, id] { done(key, image, cut, id); }, Qt::QueuedConnection);
        },
        work == Cut::now ? 1 : 0);
    return {};
}

void PictureCuts::done(const CutKey& key, const QImage& source, const QImage& picture, const std::string& id) {
    cutting_.remove(key);
    // Cells turned away while the queue was full ask again once it has room.
    if (refused_ && cutting_.size() < mostQueuedCuts / 2) {
        refused_ = false;
        Q_EMIT roomAgain();
    }
    pictures_.insert(key, new Picture{source, picture}, int(std::max<qint64>(qint64(picture.width()) * picture.height() * 4 / 1024, 1)));
    Q_EMIT cut(id);
}

} // namespace shrinkwell
