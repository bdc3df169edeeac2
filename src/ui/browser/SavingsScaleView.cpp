/*
 * Paints the savings bar with its ticks, labels and knob, and slides the knob when the chosen
 * savings change. setScale stores the values, then moveKnob either jumps or starts an animation
 * that writes knobLeft_ and asks for a repaint at each step. Painting computes the layout afresh
 * from the scale, the width and the label widths, but takes the knob's place from knobLeft_. A new
 * width must therefore set knobLeft_ again, which resizeEvent does.
 */
#include "ui/browser/SavingsScaleView.h"

#include "appmodel/browser/SavingsScaleLayout.h"
#include "appmodel/browser/SavingsSummaryText.h"
#include "model/media/Format.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Typography.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace shrinkwell {

namespace {

using Layout = SavingsScaleLayout;

// A corner radius of half the height turns both ends into half circles.
void capsule(QPainter& painter, const QRectF& rect, const QBrush& brush) {
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(path, brush);
}

} // namespace

const QFont& SavingsScaleView::nameFont() {
    static const QFont font = Typography::font(TextStyle::subheadline, QFont::DemiBold);
    return font;
}

const QFont& SavingsScaleView::sizeFont() {
    static const QFont font = Figures::font(Typography::font(TextStyle::subheadline));
    return font;
}

SavingsScaleView::SavingsScaleView(bool isPhotos, QWidget* parent) : QWidget(parent), isPhotos_(isPhotos) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    knob_.setDuration(250);
    // OutBack runs past the end value and comes back, so knobLeft_ can lie beyond knobTarget() for
    // a moment.
    knob_.setEasingCurve(QEasingCurve::OutBack);
    connect(&knob_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knobLeft_ = value.toDouble();
        update();
    });
}

QSize SavingsScaleView::sizeHint() const {
    const double lines = QFontMetricsF(nameFont()).height() + QFontMetricsF(sizeFont()).height();
    return {320, int(std::ceil(lines)) - 2 + int(Layout::labelTop)};
}

// A label is as wide as the wider of its name and size, rounded up, plus 2: 41.3 and 38 give 44.
// The layout and the painting both use these widths, so the text rectangles match the places laid
// out for them.
std::array<double, 3> SavingsScaleView::labelWidths() const {
    std::array<double, 3> widths{};
    const QFontMetricsF names(nameFont()), sizes(sizeFont());
    for (SavingsLevel level : allSavingsLevels) {
        const double name = names.horizontalAdvance(qs(SavingsSummaryText::levelName(level, isPhotos_)));
        const double size = sizes.horizontalAdvance(qs(Format::approximateSize(scale_.saved[level])));
        widths[std::size_t(level)] = std::ceil(std::max(name, size)) + 2;
    }
    return widths;
}

double SavingsScaleView::knobTarget() const { return Layout::make(scale_, width(), labelWidths()).knobLeft; }

void SavingsScaleView::setScale(const SavingsScale& scale) {
    if (scale == scale_) return;
    // Compared before scale_ is overwritten; afterwards the two would be equal.
    const bool knobMoves = scale.currentSaved != scale_.currentSaved;
    scale_ = scale;
    setToolTip(qs(SavingsSummaryText::currentHelp(scale_, isPhotos_)));
    setAccessibleName(qs(SavingsSummaryText::accessibilityLabel(scale_, isPhotos_)));
    // With the same currentSaved the other values can still shift the knob's target, so it is
    // placed again, only without animation. A hidden view jumps as well.
    moveKnob(knobMoves && isVisible());
    update();
}

// Stops a running move first, so that it cannot write over the new place. An animated move starts
// at knobLeft_, so an interrupted one goes on from where the knob is drawn. The jump asks for no
// repaint: setScale does so itself, and a resize brings its own.
void SavingsScaleView::moveKnob(bool animated) {
    knob_.stop();
    if (!animated) {
        knobLeft_ = knobTarget();
        return;
    }
    knob_.setStartValue(knobLeft_);
    knob_.setEndValue(knobTarget());
    knob_.start();
}

void SavingsScaleView::resizeEvent(QResizeEvent*) {
    // A running animation would end at a place computed for the old width.
    moveKnob(false);
}

void SavingsScaleView::paintEvent(QPaintEvent*) {
    const Layout layout = Layout::make(scale_, width(), labelWidths());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const double top = Layout::barTop, h = Layout::barHeight;

    const QRectF whole(0, top, width(), h);
    // An empty bar under the capsules; its gradient cap hides under them.
    SavingsBar::paint(painter, whole, 0, pal);
    // Both capsules use a gradient laid over the whole bar, so a given x has the same colour in
    // each, whatever their lengths.
    QLinearGradient reach = Brand::gradient(whole);
    QGradientStops stops = reach.stops();
    for (QGradientStop& stop : stops) stop.second.setAlphaF(0.35);
    // stops() returned a copy, so the faded colours take effect only once set back.
    reach.setStops(stops);
    capsule(painter, QRectF(0, top, layout.lowCapsule, h), reach);
    // Painted opaque over the faded capsule, which shows only where it reaches further.
    capsule(painter, QRectF(0, top, layout.highCapsule, h), Brand::gradient(whole));

    for (double x : layout.levelX) {
        // For x = 100 the bar is cut from 99 to 101 in the window colour, and the tick runs from
        // 99.5 to 100.5.
        painter.fillRect(QRectF(x - 1, top, 2, h), pal.color(QPalette::Window));
        painter.fillRect(QRectF(x - 0.5, Layout::tickTop, 1, 5), labelColor(pal, LabelTier::secondary));
    }

    // When no level equals it, the labels all stay in the secondary colour.
    const auto current = scale_.currentLevel();
    const QFontMetricsF names(nameFont());
    for (SavingsLevel level : allSavingsLevels) {
        const std::size_t i = std::size_t(level);
        const double w = labelWidths()[i];
        const bool isCurrent = current == level;
        const QRectF nameRect(layout.labelLeft[i], Layout::labelTop, w, names.height());
        painter.setFont(nameFont());
        painter.setPen(isCurrent ? Brand::accent(pal) : labelColor(pal, LabelTier::secondary));
        painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop, qs(SavingsSummaryText::levelName(level, isPhotos_)));
        painter.setFont(sizeFont());
        painter.setPen(labelColor(pal, isCurrent ? LabelTier::primary : LabelTier::secondary));
        painter.drawText(QRectF(nameRect.left(), nameRect.bottom() - 1, w, QFontMetricsF(sizeFont()).height()),
                         Qt::AlignHCenter | Qt::AlignTop, qs(Format::approximateSize(scale_.saved[level])));
    }

    const QRectF knob(knobLeft_, 0, Layout::knobSide, Layout::knobSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 64));
    // A soft rim, 0.75 larger on each side and half a pixel lower, that sets the knob off from the
    // bar.
    painter.drawEllipse(knob.translated(0, 0.5).adjusted(-0.75, -0.75, 0.75, 0.75));
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Brand::accent(pal), 2.5));
    // Drawn in by half the pen's width, 1.25 of 2.5, so that the ring's outer edge lies on the
    // knob's rectangle.
    painter.drawEllipse(knob.adjusted(1.25, 1.25, -1.25, -1.25));
}

} // namespace shrinkwell
