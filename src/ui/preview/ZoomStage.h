#pragma once
// The picture area of a zoomed preview: the whole picture in fit; the chosen version at its scale
// and position in actual size, with a waiting panel, a loading pill and a version badge; in the
// loupe the whole picture with a footprint and, beside the pointer, four versions of the same spot
// (one alone while a digit is held). Dragging pans, hovering steers the loupe, a click pins it.
// Paints straight from the decoded pictures: nothing is copied per frame.
#include "appmodel/preview/PreviewZoomModel.h"
#include "runtime/Signal.h"
#include "ui/preview/PictureImage.h"

#include <QWidget>

#include <map>
#include <optional>
#include <vector>

namespace shrinkwell {

class ZoomStage : public QWidget {
    Q_OBJECT
public:
    using Picture = PictureImage::Picture;
    explicit ZoomStage(PreviewZoomModel& zoom, QWidget* parent = nullptr);

    void setContent(Picture fitted, ZoomSize reference, std::vector<LoupeSlot> versions, std::optional<LoupeSlot> shownSlot);
    // The picture is dimmed while the chosen version is not yet on show.
    void setOpacity(double opacity);
    // The sizes of the loupe for a stage: the tile side and the panel's content side.
    static std::pair<double, double> loupeSides(QSizeF stage);
    // The top-left corner of the loupe panel of side `total` for an anchor point.
    static QPointF loupeOrigin(double total, QSizeF stage, QPointF anchor);
    // The loupe panel as last painted (empty outside the loupe); for tests.
    QRectF loupeRect() const { return loupeRect_; }
    // Where the loupe anchors now.
    QPointF loupeAnchor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void syncViewport();
    void paintFitted(QPainter& painter);
    void paintZoomed(QPainter& painter);
    void paintLoupe(QPainter& painter);
    void paintTile(QPainter& painter, const LoupeSlot* slot, const QRectF& tile, const ZoomRect& region);
    enum class BadgeSize : bool { regular, compact };
    void paintBadge(QPainter& painter, const LoupeSlot& slot, QPointF at, BadgeSize size, Qt::Alignment corner);
    void paintPill(QPainter& painter, const QString& text, bool spinner);
    void paintWaiting(QPainter& painter, const QString& text);
    QRectF fittedRect() const;
    void tap();

    PreviewZoomModel& zoom_;
    Picture fitted_;
    ZoomSize reference_;
    std::vector<LoupeSlot> slots_;
    std::optional<LoupeSlot> shownSlot_;
    PictureImage fittedImage_, shownImage_;
    std::map<std::string, PictureImage> slotImages_;
    std::optional<QPointF> hover_, pinned_, pressAt_;
    std::optional<ZoomPoint> dragStart_;
    bool dragging_ = false;
    QRectF loupeRect_;
    double opacity_ = 1;
    Connection watch_;
};

} // namespace shrinkwell
