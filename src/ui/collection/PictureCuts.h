#pragma once
// Thumbnails scaled and rounded to their cells once per picture and size, and the names of tiles
// without a picture laid out, on pool threads, so that a painted frame only copies pixels. Cuts of
// cells on screen go before cuts made ahead of the scroll.
#include "ui/collection/CollectionDataSource.h"

#include <QCache>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>

#include <string>

namespace shrinkwell {

// A row's thumbnail and the pixel size it is cut to. The thumbnail is named by its pixels' address,
// its size and a sample of its pixels, so a kept cut need not keep the thumbnail alive: pixels made
// later at a freed address are told apart by their sample.
struct CutKey {
    std::string id;
    const void* bits = nullptr;
    QSize source;
    quint64 sample = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const CutKey&, const CutKey&) = default;
};
inline size_t qHash(const CutKey& key, size_t seed = 0) {
    return qHashMulti(seed, QByteArrayView(key.id.data(), qsizetype(key.id.size())), quintptr(key.bits), key.sample,
                      key.width, key.height);
}

class PictureCuts final : public QObject {
    Q_OBJECT
public:
    enum class Cut { none, now, ahead }; // look only; cut first; cut when nothing on screen waits

    explicit PictureCuts(QObject* parent = nullptr, int keptKiB = 64 * 1024);
    ~PictureCuts() override;

    // Where a cell of `frame` shows `image`: the row's small square, or the tile's picture in the
    // item's shape (else the picture's own).
    static QRectF pictureRect(const QRectF& frame, const CellContent& content, const QImage& image, bool isRow);
    // The picture cut to `size` points at `ratio` pixels per point, or null while it is being cut
    // (asked for as `work` says). `id` names the row to redraw when the cut is there.
    QImage picture(const QImage& image, QSizeF size, double ratio, bool isRow, const std::string& id, Cut work);
    // The name a tile without a picture shows, wrapped to `width` points in `font` and `colour`, or
    // null while it is being laid out, as a picture's cut is: a painted frame only copies it. A
    // view draws every name in one font.
    QImage name(const QString& text, double width, const QFont& font, const QColor& colour, double ratio,
                const std::string& id, Cut work);
    int underWay() const { return int(cutting_.size()); }
    int keptKiB() const { return int(pictures_.totalCost()); }
    bool hasRoom() const { return cutting_.size() < mostQueuedCuts; }

Q_SIGNALS:
    // A cut for this row is there.
    void cut(const std::string& id);
    // Cells on screen were turned away while the queue was full; it has room again.
    void roomAgain();

private:
    void done(const CutKey& key, const QImage& cut);
    // Makes the cut `key` names with `make` on a pool thread, unless it is under way or the queue is full.
    template <typename Make>
    void queue(const CutKey& key, Cut work, Make make);

    QCache<CutKey, QImage> pictures_; // cost in KiB
    QSet<CutKey> cutting_;
    static constexpr int mostQueuedCuts = 256;
    static constexpr int mostKeptCuts = 4096;
    bool refused_ = false; // a cell on screen found the queue full
    QThreadPool cutters_;
};

} // namespace shrinkwell
