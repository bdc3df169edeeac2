/*
 * Shows one media risk as a small tinted badge. setRisk stores the risk and refreshes what depends
 * on it, while title and color turn its kind into words and a colour without needing a widget.
 * Measuring and painting both go through title, so the reserved width fits the drawn text.
 */
#include "ui/kit/RiskBadge.h"

#include "ui/kit/Typography.h"

#include <QPainter>

namespace shrinkwell {

namespace {
constexpr qreal horizontalPadding = 4, verticalPadding = 1.5, radius = 4;
}

RiskBadge::RiskBadge(QWidget* parent) : QWidget(parent) {
    setFont(Typography::font(TextStyle::caption2, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString RiskBadge::title(const MediaRisk& risk) {
    using Kind = MediaRisk::Kind;
    switch (risk.kind) {
    case Kind::dolbyVision:
    case Kind::dolbyVisionKept: return "Dolby Vision " + QString::fromStdString(MediaRisk::profileText(risk.profile));
    case Kind::slomo: return "Slo-mo";
    case Kind::cinematic: return "Cinematic";
    case Kind::hdr: return "HDR";
    case Kind::timelapse: return "Time-lapse";
    }
    // Reached only by a value outside the listed kinds. Without a default label, a compiler that
    // checks enum switches can point out a newly added kind here.
    return {};
}

SystemColor RiskBadge::color(const MediaRisk& risk) {
    using Kind = MediaRisk::Kind;
    switch (risk.kind) {
    case Kind::dolbyVision: return SystemColor::orange;
    case Kind::dolbyVisionKept:
    case Kind::hdr: return SystemColor::purple;
    case Kind::slomo:
    case Kind::cinematic:
    case Kind::timelapse: break;
    }
    return SystemColor::blue;
}

void RiskBadge::setRisk(const MediaRisk& risk, MediaRisk::ShippedTools tools) {
    risk_ = risk;
    setAccessibleName(title(risk));
    setToolTip(title(risk) + ": " + QString::fromStdString(risk.consequence(tools)));
    // The new title may be wider or narrower, so the layout must ask for sizeHint again; update
    // alone would repaint in the old space.
    updateGeometry();
    update();
}

QSize RiskBadge::sizeHint() const {
    QSize text = fontMetrics().size(Qt::TextSingleLine, title(risk_));
    // Text of 40 by 13 gives 48 by 16: 4 on the left and right, 1.5 above and below. Rounding up
    // keeps a fraction from cutting the text.
    return {int(std::ceil(text.width() + 2 * horizontalPadding)), int(std::ceil(text.height() + 2 * verticalPadding))};
}

void RiskBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = Brand::color(color(risk_), palette());
    QColor fill = ink;
    // Only the copy is made faint; the text keeps the full ink.
    fill.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, title(risk_));
}

} // namespace shrinkwell
