/*
 * Paints a picture in the way the zoom model's mode asks for: fitted, enlarged, or fitted with a
 * loupe panel that compares versions of one spot. Pictures arrive through setContent, and the zoom
 * geometry is based on the reference size given with them, so versions with different pixel counts
 * line up. The model owns mode, scale, centre and the pinned flag, while this widget adds the
 * pointer and drag positions. Mouse moves set the model's centre, and its changed signal brings
 * the repaint. The model must know this widget's size, so syncViewport runs on new content and on
 * each resize.
 */
#include "ui/preview/ZoomStage.h"

#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/Typography.h"
#include "ui/kit/QtText.h"
#include "ui/preview/StageChip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace shrinkwell {

namespace {

QRectF qrect(const ZoomRect& r) { return {r.x, r.y, r.width, r.height}; }

} // namespace

ZoomStage::ZoomStage(PreviewZoomModel& zoom, QWidget* parent) : QWidget(parent), zoom_(zoom) {
    // Without tracking, moves would arrive only while a button is held, and the loupe could not
    // follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    watch_ = zoom_.changed.connect([this] {
        // A mode change unpins the loupe: its panel follows the pointer again.
        if (!zoom_.isPinned()) pinned_.reset();
        update();
    });
}

// The versions fill the loupe's tiles in their order. shownSlot is the single version that actual
// size draws and names in its badge; without it the fitted picture stands in.
void ZoomStage::setContent(Picture fitted, ZoomSize reference, std::vector<LoupeSlot> versions,
                           std::optional<LoupeSlot> shownSlot) {
    fitted_ = std::move(fitted);
    reference_ = reference;
    slots_ = std::move(versions);
    shownSlot_ = std::move(shownSlot);
    syncViewport();
    update();
}

void ZoomStage::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

// Writes to the model only when something differs. The container is in logical pixels, and the
// pixel ratio is passed on separately.
void ZoomStage::syncViewport() {
    const ZoomViewport now{reference_, {double(width()), double(height())}, devicePixelRatioF()};
    const ZoomViewport held = zoom_.viewport();
    if (now == held) return;
    zoom_.setReference(now.reference);
    zoom_.setContainer(now.container);
    zoom_.setDisplayScale(now.displayScale);
}

void ZoomStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncViewport();
}

QRectF ZoomStage::fittedRect() const {
    return qrect(LoupeGeometry::fitted(reference_, {double(width()), double(height())}));
}

void ZoomStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Emptied on each paint and set again only by paintLoupe, so no old panel position remains
    // once the loupe is closed.
    loupeRect_ = {};
    switch (zoom_.mode()) {
    case PreviewZoomModel::Mode::actualSize: paintZoomed(painter); break;
    case PreviewZoomModel::Mode::loupe:
        paintFitted(painter);
        paintLoupe(painter);
        break;
    case PreviewZoomModel::Mode::fit: paintFitted(painter); break;
    }
}

void ZoomStage::paintFitted(QPainter& painter) {
    const QImage& image = fittedImage_.of(fitted_);
    if (image.isNull()) return;
    // The proportions come from the fitted image itself here, not from reference_.
    const QRectF target = qrect(LoupeGeometry::fitted({double(image.width()), double(image.height())},
                                                      {double(width()), double(height())}));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity_);
    painter.drawImage(target, image);
    // In loupe mode the panel is drawn next with the same painter and must not inherit the
    // picture's opacity.
    painter.setOpacity(1);
}

void ZoomStage::paintZoomed(QPainter& painter) {
    const QRectF rect = qrect(zoom_.displayedRect());
    // There are three stages of readiness: the full image; else the fitted picture stretched over
    // the same rect with a status pill; else just a waiting panel. Because the rect is the same,
    // the picture does not jump when the full image arrives.
    const bool full = shownSlot_ && shownSlot_->image;
    if (full) {
        const QImage& image = shownImage_.of(shownSlot_->image);
        // At 100% and above pixels are hard squares; below, smoothed.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_.scale() < 1);
        painter.drawImage(rect, image);
    } else if (fitted_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, fittedImage_.of(fitted_));
        // A slot that has not been given yet counts as working. The bare loading status is
        // replaced by the fuller translated text, and any other status is shown as it is.
        const bool working = !shownSlot_ || shownSlot_->isWorking;
        const QString text = shownSlot_ && shownSlot_->status && *shownSlot_->status != "Loading…"
                                 ? qs(*shownSlot_->status)
                                 : tr("Loading full resolution…");
        paintPill(painter, text, working);
    } else {
        paintWaiting(painter, shownSlot_ && shownSlot_->status ? qs(*shownSlot_->status) : tr("Preparing actual size…"));
    }
    if (shownSlot_) paintBadge(painter, *shownSlot_, {12, 12}, BadgeSize::regular, Qt::AlignTop | Qt::AlignLeft);
}

void ZoomStage::paintPill(QPainter& painter, const QString& text, bool spinner) {
    painter.save();
    painter.setFont(Typography::font(TextStyle::callout));
    const QFontMetricsF metrics(painter.font());
    // The arc takes 16 and a gap of 8. Text 100 wide then makes a pill of 100 + 24 + 24 = 148,
    // with 12 of padding at each end.
    const double spin = spinner ? 16 + 8 : 0;
    const QSizeF size(metrics.horizontalAdvance(text) + spin + 24, metrics.height() + 14);
    const QRectF pill(QPointF((width() - size.width()) / 2, height() - 16 - size.height()), size);
    StageChip::paint(painter, pill, size.height() / 2);
    if (spinner) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: this one
        // starts at the top and covers three quarters of the circle.
        painter.drawArc(QRectF(pill.left() + 12, pill.center().y() - 7, 14, 14), 90 * 16, 270 * 16);
    }
    painter.setPen(QColor(255, 255, 255, 230));
    painter.drawText(pill.adjusted(12 + spin, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
}

void ZoomStage::paintWaiting(QPainter& painter, const QString& text) {
    painter.save();
    painter.setFont(Typography::font(TextStyle::body));
    const QFontMetricsF metrics(painter.font());
    // From the top the height is 16 of padding, 24 for the arc, 8 of gap, the text line and 16 of
    // padding. The arc and text below are placed by the same numbers.
    const QSizeF size(std::max(metrics.horizontalAdvance(text), 24.0) + 32, metrics.height() + 24 + 8 + 32);
    const QRectF panel(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    StageChip::paint(painter, panel, 10);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
    painter.drawArc(QRectF(panel.center().x() - 10, panel.top() + 16, 20, 20), 90 * 16, 270 * 16);
    painter.setPen(QColor(255, 255, 255, 204));
    painter.drawText(QRectF(panel.left(), panel.top() + 16 + 24 + 8, panel.width(), metrics.height()), Qt::AlignCenter, text);
    painter.restore();
}

// The point is the badge's top left corner, or its bottom left one when the corner contains
// AlignBottom. The width is measured in full first because the plate has to be painted before its
// contents.
void ZoomStage::paintBadge(QPainter& painter, const LoupeSlot& slot, QPointF at, BadgeSize size, Qt::Alignment corner) {
    painter.save();
    const bool compact = size == BadgeSize::compact;
    const QFont title = Typography::font(compact ? TextStyle::caption : TextStyle::callout, QFont::DemiBold);
    const QFont detail = Figures::font(Typography::font(compact ? TextStyle::caption : TextStyle::callout));
    const QFont cap = Figures::font(Typography::font(TextStyle::caption, QFont::Medium));
    const double gap = 5;
    // Starts with 7 of padding on each side. Chosen, with a title of 40, a detail of 30 and a key
    // cap of 16, the sum is 14 + 17 + 40 + 35 + 21 = 127. The drawing below advances x by the same
    // steps, so a change to one needs the other.
    double width = 14;
    const double check = slot.isChosen ? 12 : 0;
    if (check > 0) width += check + gap;
    width += QFontMetricsF(title).horizontalAdvance(qs(slot.title));
    if (slot.detail) width += gap + QFontMetricsF(detail).horizontalAdvance(qs(*slot.detail));
    const QString key = slot.number ? QString::number(*slot.number) : QString();
    if (slot.number) width += gap + StageChip::keyCapWidth(cap, key);
    const double height = std::max(QFontMetricsF(title).height(), 16.0) + 8;
    QRectF badge(at, QSizeF(width, height));
    if (corner & Qt::AlignBottom) badge.moveBottom(at.y());
    StageChip::paint(painter, badge, 6);
    double x = badge.left() + 7;
    painter.setRenderHint(QPainter::Antialiasing);
    if (check > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent(palette()));
        painter.drawEllipse(QRectF(x, badge.center().y() - check / 2, check, check));
        painter.setPen(QPen(Qt::white, 1.5));
        const QPointF c(x + check / 2, badge.center().y());
        painter.drawPolyline(QPolygonF({c + QPointF(-3, 0), c + QPointF(-1, 2.5), c + QPointF(3, -2.5)}));
        x += check + gap;
    }
    painter.setPen(Qt::white);
    painter.setFont(title);
    const double titleWidth = QFontMetricsF(title).horizontalAdvance(qs(slot.title));
    painter.drawText(QRectF(x, badge.top(), titleWidth + 1, badge.height()), Qt::AlignVCenter, qs(slot.title));
    x += titleWidth;
    if (slot.detail) {
        painter.setFont(detail);
        painter.setPen(QColor(255, 255, 255, 217));
        const double w = QFontMetricsF(detail).horizontalAdvance(qs(*slot.detail));
        painter.drawText(QRectF(x + gap, badge.top(), w + 1, badge.height()), Qt::AlignVCenter, qs(*slot.detail));
        x += gap + w;
    }
    if (slot.number) {
        painter.setFont(cap);
        const double w = StageChip::keyCapWidth(cap, key);
        StageChip::paintKeyCap(painter, QRectF(x + gap, badge.center().y() - 8, w, 16), key);
    }
    painter.restore();
}

// Returns the side of one tile and of the whole grid, which is two tiles with a gap of 3. A tile
// is half the shorter stage edge less 24, kept between 110 and 260. A stage of 800 by 500 gives
// 226 and 455; a shorter edge of 200 would give 76 and is raised to 110.
std::pair<double, double> ZoomStage::loupeSides(QSizeF stage) {
    const double side = std::max(std::min(std::min(stage.width(), stage.height()) / 2 - 24, 260.0), 110.0);
    return {side, 2 * side + 3};
}

QPointF ZoomStage::loupeOrigin(double total, QSizeF stage, QPointF anchor) {
    double x = anchor.x() + 24;
    // The panel stands 24 to the right of the anchor, or to its left when the right side lacks
    // room. On a stage 800 wide with a total of 455 and the anchor at 400, 879 exceeds 792, so x
    // becomes -79 and is then raised to 8.
    if (stage.width() - 8 < total + anchor.x() + 24) x = anchor.x() - 24 - total;
    x = std::min(std::max(x, 8.0), stage.width() - total - 8);
    double y = std::max(anchor.y() - total / 2, 52.0);
    // The bottom limit is applied last and wins over the 52 kept free at the top. With a height of
    // 500, a total of 455 and the anchor at 250, y goes from 22.5 to 52 and ends at 37.
    y = std::min(y, stage.height() - total - 8);
    return {x, y};
}

// A pinned place wins over the pointer. With neither, as after the pointer has left, the model's
// centre is mapped onto the fitted picture, so the loupe stays near the spot it shows.
QPointF ZoomStage::loupeAnchor() const {
    if (pinned_) return *pinned_;
    if (hover_) return *hover_;
    const QRectF f = fittedRect();
    return {f.left() + zoom_.center().x * f.width(), f.top() + zoom_.center().y * f.height()};
}

void ZoomStage::paintLoupe(QPainter& painter) {
    const QSizeF stage = size();
    const auto [side, total] = loupeSides(stage);
    const auto solo = zoom_.soloIndex();
    // A solo index beyond the present slots is ignored and the four tiles are shown, since the
    // slots can be fewer than the keys allow.
    const LoupeSlot* soloSlot = solo && *solo >= 0 && *solo < int(slots_.size()) ? &slots_[std::size_t(*solo)] : nullptr;
    const double tile = soloSlot ? total : side;
    // The number of picture pixels one tile spans. A tile of 226 on a display with ratio 2 at
    // scale 4 covers 226 * 2 / 4 = 113. Scales below 1 count as 1, here and in paintTile, and the
    // two must agree for the crop to fill the tile.
    const double pixels = tile * devicePixelRatioF() / std::max(zoom_.scale(), 1.0);
    // The region is in fractions of the picture, and each tile gets the same one; that is what
    // makes the versions show the same spot.
    const ZoomRect region = LoupeGeometry::region(zoom_.center(), {pixels, pixels}, reference_);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF f = fittedRect();
    if (!f.isEmpty()) {
        // Marks on the fitted picture what the loupe shows. At least 4 pixels each way keep the
        // mark visible when the region is a tiny part of a large picture.
        const QRectF footprint(f.left() + region.x * f.width(), f.top() + region.y * f.height(),
                               std::max(region.width * f.width(), 4.0), std::max(region.height * f.height(), 4.0));
        painter.setPen(QPen(QColor(0, 0, 0, 150), 1));
        painter.setBrush(Qt::NoBrush);
        // A dark outline one pixel lower goes first, so the light one stands out on bright parts
        // too.
        painter.drawRect(footprint.translated(0, 1));
        painter.setPen(QPen(QColor(255, 255, 255, 230), 1));
        painter.setBrush(QColor(255, 255, 255, 20));
        painter.drawRect(footprint.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    const QPointF origin = loupeOrigin(total, stage, loupeAnchor());
    // The extra 6 is a frame of 3 on each side, which the content rect takes off again.
    const QRectF panel(origin, QSizeF(total + 6, total + 6));
    loupeRect_ = panel;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawRoundedRect(panel.translated(0, 6).adjusted(-4, -4, 4, 4), 14, 14);
    painter.setBrush(QColor(0, 0, 0, 217));
    painter.drawRoundedRect(panel, 10, 10);
    const QRectF content = panel.adjusted(3, 3, -3, -3);
    if (soloSlot) {
        paintTile(painter, soloSlot, content, region);
    } else {
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column) {
                // Slots go row by row: 0 and 1 on top, 2 and 3 below. A missing slot is passed as
                // null and leaves a black tile.
                const std::size_t index = std::size_t(row * 2 + column);
                const QRectF rect(content.left() + column * (side + 3), content.top() + row * (side + 3), side, side);
                paintTile(painter, index < slots_.size() ? &slots_[index] : nullptr, rect, region);
            }
    }
    if (zoom_.isPinned()) painter.setPen(QPen(Brand::accent(palette()), 2));
    else painter.setPen(QPen(QColor(255, 255, 255, 64), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(panel.adjusted(1, 1, -1, -1), 9, 9);
    painter.restore();
}

void ZoomStage::paintTile(QPainter& painter, const LoupeSlot* slot, const QRectF& tile, const ZoomRect& region) {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(tile, 7, 7);
    painter.setClipPath(clip);
    painter.fillRect(tile, Qt::black);
    if (!slot) {
        painter.restore();
        return;
    }
    const QImage* image = nullptr;
    if (slot->image) image = &slotImages_[slot->id].of(slot->image);
    if (image && !image->isNull()) {
        // The crop is in this version's own pixels: a region of 0.05 is 200 pixels of an image
        // 4000 wide, but 50 of one 1000 wide. At least one pixel is kept, so rounding never makes
        // the crop empty.
        const QRect crop(int(std::lround(region.x * image->width())), int(std::lround(region.y * image->height())),
                         std::max(int(std::lround(region.width * image->width())), 1),
                         std::max(int(std::lround(region.height * image->height())), 1));
        const double factor = std::max(zoom_.scale(), 1.0) / devicePixelRatioF();
        // The size on screen comes from reference_, not from the image, so smaller versions are
        // enlarged to match. With factor 1, a region of 0.05 and a reference width of 4000, each
        // version is drawn 200 wide. A region smaller than the tile is centred on black.
        const QSizeF shown(factor * region.width * reference_.width, factor * region.height * reference_.height);
        const QRectF target(tile.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
        // A smaller version covers the same part of the picture, enlarged with hard pixels.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, *image, crop);
    } else {
        painter.setPen(QColor(255, 255, 255, 191));
        painter.setFont(Typography::font(TextStyle::callout));
        double y = tile.center().y();
        if (slot->isWorking) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.save();
            painter.setPen(QPen(QColor(255, 255, 255, 180), 2));
            painter.drawArc(QRectF(tile.center().x() - 7, y - 22, 14, 14), 90 * 16, 270 * 16);
            painter.restore();
        }
        if (slot->status)
            painter.drawText(tile.adjusted(10, 0, -10, 0), Qt::AlignCenter | Qt::TextWordWrap, qs(*slot->status));
    }
    // The rounded clip was for the picture and status text; the accent border and the badge are
    // drawn without it.
    painter.setClipping(false);
    if (slot->isChosen) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::accent(palette()), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 6, 6);
    }
    paintBadge(painter, *slot, {tile.left() + 6, tile.bottom() - 6}, BadgeSize::compact,
               Qt::AlignBottom | Qt::AlignLeft);
    painter.restore();
}

void ZoomStage::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    hover_ = at;
    if (pressAt_ && (event->buttons() & Qt::LeftButton)) {
        const QPointF moved = at - *pressAt_;
        // Until the pointer is 2 pixels from the press it still counts as a tap, so a slightly
        // unsteady click can pin the loupe.
        if (!dragging_ && std::hypot(moved.x(), moved.y()) >= 2) dragging_ = true;
        if (dragging_ && zoom_.mode() == PreviewZoomModel::Mode::actualSize && reference_.width > 0) {
            // The centre is noted once, and the whole distance from the press is applied to it on
            // each move, so small errors do not add up during a drag.
            if (!dragStart_) dragStart_ = zoom_.center();
            zoom_.setCenter(zoom_.viewport().center(*dragStart_, {moved.x(), moved.y()}, zoom_.scale()));
        }
    }
    if (zoom_.mode() == PreviewZoomModel::Mode::loupe) {
        // A pinned loupe keeps its spot. When the pointer gives no point in the picture, the
        // centre stays where it was.
        if (!zoom_.isPinned())
            if (auto p = LoupeGeometry::normalizedPoint({at.x(), at.y()}, reference_, {double(width()), double(height())}))
                zoom_.setCenter(*p);
        // The panel follows hover_ as well, so it needs a repaint even when the centre did not
        // change.
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void ZoomStage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressAt_ = event->position();
        dragging_ = false;
    }
    QWidget::mousePressEvent(event);
}

void ZoomStage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The press must have been seen here too, so a release alone is no tap. The drag state is
        // cleared only afterwards, because this test depends on it.
        if (!dragging_ && pressAt_) tap();
        pressAt_.reset();
        dragStart_.reset();
        dragging_ = false;
    }
    QWidget::mouseReleaseEvent(event);
}

void ZoomStage::leaveEvent(QEvent* event) {
    hover_.reset();
    update();
    QWidget::leaveEvent(event);
}

// Holds the loupe in place or lets it go; in the other modes a click does nothing here.
void ZoomStage::tap() {
    if (zoom_.mode() != PreviewZoomModel::Mode::loupe) return;
    if (zoom_.isPinned()) {
        pinned_.reset();
        zoom_.setPinned(false);
        // Moves the loupe's spot to the pointer at once, instead of waiting for the next mouse
        // move.
        if (hover_)
            if (auto p = LoupeGeometry::normalizedPoint({hover_->x(), hover_->y()}, reference_,
                                                        {double(width()), double(height())}))
                zoom_.setCenter(*p);
    } else {
        // pinned_ holds the panel's place, and the model's centre holds the spot it shows. While
        // pinned, mouse moves in loupe mode change neither. If the pointer's position is unknown,
        // pinned_ stays empty and loupeAnchor falls back to the later choices.
        pinned_ = hover_;
        zoom_.setPinned(true);
    }
    update();
}

} // namespace shrinkwell
