#pragma once
// Thumbnails scaled and rounded to their cells once per picture and size, on pool threads, so that
// a painted frame only copies pixels. Cuts of cells on screen go before cuts made ahead of the scroll.
#include "ui/collection/CollectionDataSource.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <string>

namespace shrinkwell {

// A thumbnail's pixels and the pixel size they are cut to.
struct CutKey {
    const void* bits = nullptr;
    int width = 0;
    int height = 0;
    friend bool operator==(const CutKey&, const CutKey&) = default;
};
inline size_t qHash(const CutKey& key, size_t seed = 0) { return qHashMulti(seed, quintptr(key.bits), key.width, key.height); }

class PictureCuts final : public QObject {
    Q_OBJECT
public:
    enum class Cut { none, now, ahead }; // look only; cut first; cut when nothing on screen waits

    explicit PictureCuts(QObject* parent = nullptr);
    ~PictureCuts() override;

    // Where a cell of `frame` shows `image`: the row's small square, or the tile's picture in the
    // item's shape (else the picture's own).
    static QRectF pictureRect(const QRectF& frame, const CellContent& content, const QImage& image, bool isRow);
    // The picture cut to `size` points at `ratio` pixels per point, or null while it is being cut
    // (asked for as `work` says). `id` names the row to redraw when the cut is there.
    QImage picture(const QImage& image, QSizeF size, double ratio, bool isRow, const std::string& id, Cut work);
    int underWay() const { return int(cutting_.size()); }
    bool hasRoom() const { return cutting_.size() < mostQueuedCuts; }

Q_SIGNALS:
    // A cut for this row is there.
    void cut(const std::string& id);
    // Cells on screen were turned away while the queue was full; it has room again.
    void roomAgain();

private:
    void done(const CutKey& key, const QImage& source, const QImage& cut, const std::string& id);

    struct Picture {
        QImage source; // keeps the pixels the key names
        QImage cut;
    };
    QCache<CutKey, Picture> pictures_{256 * 1024}; // cost in KiB
    QSet<CutKey> cutting_;
    static constexpr int mostQueuedCuts = 256;
    bool refused_ = false; // a cell on screen found the queue full
    QThreadPool cutters_;
};

} // namespace shrinkwell
