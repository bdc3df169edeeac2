/*
 * Lays chips out in a scroll area between two arrow buttons. The area's horizontal bar is hidden
 * but still holds the position: arrows and wheel move it through scrollBy(), and its signals bring
 * the arrows up to date. Changes in the chips' layout come in through the event filter and changes
 * in width through resizeEvent(), and both lead to refreshArrows().
 */
#include "ui/compare/ChipStrip.h"

#include "ui/kit/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace shrinkwell {

ChipStrip::ChipStrip(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    back_ = new QToolButton(this);
    forward_ = new QToolButton(this);
    back_->setAccessibleName(tr("Earlier columns"));
    forward_->setAccessibleName(tr("Later columns"));
    back_->setToolTip(back_->accessibleName());
    forward_->setToolTip(forward_->accessibleName());
    area_ = new QScrollArea(this);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setWidgetResizable(true);
    area_->viewport()->setAutoFillBackground(false);
    area_->viewport()->installEventFilter(this);
    content_ = new QWidget(area_);
    content_->setAutoFillBackground(false);
    content_->installEventFilter(this);
    row_ = new QHBoxLayout(content_);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(6);
    // The stretch takes up spare width, so the chips stay packed at the start. It must remain
    // last: an index of -1 would put a chip behind it.
    row_->addStretch(1);
    area_->setWidget(content_);
    layout->addWidget(back_);
    layout->addWidget(area_, 1);
    layout->addWidget(forward_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (QToolButton* arrow : {back_, forward_}) {
        arrow->setAutoRaise(true);
        arrow->setIconSize({12, 12});
        arrow->hide();
    }
    // A step of two thirds keeps some chips in sight for orientation: a viewport 300 wide moves by
    // 200.
    connect(back_, &QToolButton::clicked, this, [this] { scrollBy(-area_->viewport()->width() * 2 / 3); });
    connect(forward_, &QToolButton::clicked, this, [this] { scrollBy(area_->viewport()->width() * 2 / 3); });
    connect(area_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ChipStrip::refreshArrows);
    connect(area_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ChipStrip::refreshArrows);
    changeEvent(nullptr);
}

void ChipStrip::insertChip(int index, QWidget* chip) {
    row_->insertWidget(index, chip);
    updateGeometry();
}

void ChipStrip::removeChip(QWidget* chip) {
    // This only takes the chip out of the layout. It remains a child of the content widget, so
    // hiding or deleting it is up to the caller.
    row_->removeWidget(chip);
    updateGeometry();
}

void ChipStrip::reveal(QWidget* chip) {
    if (chip && chip->parentWidget() == content_) area_->ensureWidgetVisible(chip, 0, 0);
}

// Measured against the whole strip, not the viewport: the arrows narrow the viewport when they
// show, so a test against that could flip back and forth.
bool ChipStrip::isScrollable() const { return content_->sizeHint().width() > width(); }

QSize ChipStrip::sizeHint() const {
    const QSize chips = content_->sizeHint();
    return {chips.width(), std::max(chips.height(), back_->sizeHint().height())};
}

// Room for the arrows and a chip or two: narrower, the chips scroll.
QSize ChipStrip::minimumSizeHint() const {
    // With arrows 20 wide the limit is 130; chips that need only 80 in all ask for 80.
    return {std::min(sizeHint().width(), back_->sizeHint().width() * 2 + 90), sizeHint().height()};
}

void ChipStrip::scrollBy(int dx) {
    QScrollBar* bar = area_->horizontalScrollBar();
    // The bar clamps the value to its range, so a step past either end stops there.
    bar->setValue(bar->value() + dx);
}

void ChipStrip::refreshArrows() {
    const bool scrollable = isScrollable();
    back_->setVisible(scrollable);
    forward_->setVisible(scrollable);
    const QScrollBar* bar = area_->horizontalScrollBar();
    back_->setEnabled(bar->value() > bar->minimum());
    forward_->setEnabled(bar->value() < bar->maximum());
}

void ChipStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshArrows();
}

bool ChipStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // The filter runs before the content handles the request, so the arrows wait for the next
        // turn of the event loop, when the new layout can be measured.
        QTimer::singleShot(0, this, &ChipStrip::refreshArrows);
    }
    if (watched == area_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // The axis with the larger movement wins, so a plain vertical wheel scrolls sideways: a
        // delta of -120 moves 30 pixels forward. Returning true keeps the scroll area from
        // handling the event as well.
        scrollBy(-(std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y()) / 4);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChipStrip::changeEvent(QEvent* event) {
    if (event) QWidget::changeEvent(event);
    // The icons are drawn from the palette and must be made anew when it changes. The constructor
    // passes null to make the first ones.
    if (!event || event->type() == QEvent::PaletteChange) {
        back_->setIcon(Symbols::icon(QStringLiteral("chevron.left"), palette(), LabelTier::primary));
        forward_->setIcon(Symbols::icon(QStringLiteral("chevron.right"), palette(), LabelTier::primary));
    }
}

} // namespace shrinkwell
