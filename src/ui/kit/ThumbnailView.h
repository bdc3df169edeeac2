#pragma once
// The rounded thumbnail of a video or photo: the cached image at once when there is one, else the
// symbol of its kind (film unless told) until the provider answers. A new source cancels the running load; a new size alone
// keeps the image and does not reload.
#include "model/media/MediaSource.h"
#include "ui/kit/ThumbnailLoad.h"

#include <QImage>
#include <QPalette>
#include <QWidget>

#include <optional>

class QPainter;

namespace shrinkwell {

class ThumbnailView : public QWidget {
    Q_OBJECT

public:
    // Without a provider the view shows the symbol only.
    explicit ThumbnailView(ThumbnailSource* provider, QWidget* parent = nullptr);

    void setSource(const MediaSource& source);
    // The frame, in pixels; also the side asked for (the larger of the two).
    void setFrameSize(int width, int height);
    void setCornerRadius(qreal radius);
    // The symbol shown while there is no picture: "photo" for a photo, say.
    void setSymbol(const QString& symbol);
    // The side another view of the same item asks for (a list row's): its picture shows while this
    // view's own is on its way, and is asked for when the own side cannot be made (a library item
    // whose full-size file is gone still has its small picture), so this view never shows less than
    // that one does. 0: none.
    void setStandInSide(int side) { standInSide_ = side; }

    const std::optional<MediaSource>& source() const { return source_; }
    const QImage& image() const { return image_; }
    const QString& symbol() const { return symbol_; }

    QSize sizeHint() const override { return frame_; }

    // Draws a thumbnail filling `frame` (cut to fit) with round corners and a hairline edge; a null
    // image draws the quiet placeholder with `symbol`.
    static void paint(QPainter& painter, const QRectF& frame, qreal radius, const QImage& image, const QPalette& palette,
                      const QString& symbol = QStringLiteral("film"));

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int side() const { return qMax(frame_.width(), frame_.height()); }

    ThumbnailLoad load_;
    std::optional<MediaSource> source_;
    QSize frame_{64, 64};
    qreal cornerRadius_ = 6;
    QString symbol_ = QStringLiteral("film");
    int standInSide_ = 0;
    QImage image_;
};

} // namespace shrinkwell
