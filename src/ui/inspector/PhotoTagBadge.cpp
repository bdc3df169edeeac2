/*
 * Draws a photo tag as a tinted capsule and explains it in a popover on click. The constructor
 * settles the label and help text once, falling back to the wording for an empty PhotoCandidate.
 * Painting takes its colour from ink() and the current palette each time, and toggle() opens or
 * closes the popover, tracked through a guarded pointer.
 */
#include "ui/inspector/PhotoTagBadge.h"

#include "model/settings/OriginalsHandling.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/SettingsTabButton.h"
#include "ui/kit/Typography.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace shrinkwell {

// The order decides for a tag that is both: kept wins over caveat, so it is grey and not orange.
Ink PhotoTagBadge::ink(PhotoTag tag) {
    if (isKept(tag)) return LabelTier::secondary;
    if (isCaveat(tag)) return SystemColor::orange;
    return SystemColor::purple;
}

QString PhotoTagBadge::defaultLabel(PhotoTag tag) {
    // A photo without facts gives each tag its plain label ("RAW + JPEG" for a pair).
    return QString::fromStdString(badge(tag, PhotoCandidate{}));
}

// The help function is qualified with its namespace because the parameter of the same name hides
// it here.
PhotoTagBadge::PhotoTagBadge(PhotoTag tag, std::optional<QString> text, std::optional<QString> help, QWidget* parent)
    : QAbstractButton(parent), tag_(tag), text_(text.value_or(defaultLabel(tag))),
      help_(help.value_or(QString::fromStdString(shrinkwell::help(tag, PhotoCandidate{}, OriginalsHandling{})))) {
    setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    setToolTip(help_);
    setAccessibleName(text_);
    setAccessibleDescription(tr("Shows what happens to it in the copy"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &PhotoTagBadge::toggle);
}

QSize PhotoTagBadge::sizeHint() const {
    QFontMetrics m(font());
    // Leaves 9 pixels on either side of the text and 3 above and below it.
    return {m.horizontalAdvance(text_) + 18, m.height() + 6};
}

void PhotoTagBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = inkColor(ink(tag_), palette());
    QColor fill = colour;
    fill.setAlphaF(0.15);
    QPainterPath capsule;
    // Half the height as radius turns the short ends into half circles.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, fill);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

void PhotoTagBadge::toggle() {
    if (isShown()) {
        popover_->close();
        return;
    }
    auto* frame = new QFrame(this, Qt::Popup);
    // Closing deletes the frame, which resets the QPointer popover_ to null, so isShown() never
    // follows a dangling pointer.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 14, 14, 14);
    auto* text = new ExplainedText(help_);
    text->setFont(Typography::font(TextStyle::callout));
    column->addWidget(text);
    frame->setFixedWidth(300);
    // The position below depends on the frame's final height, so it has to be sized before it is
    // moved.
    frame->adjustSize();
    // Above the badge, its arrow side on the bottom edge.
    QPoint at = mapToGlobal(QPoint(width() / 2 - frame->width() / 2, -frame->height() - 4));
    frame->move(at);
    frame->show();
    popover_ = frame;
}

} // namespace shrinkwell
