#include "ui/kit/InspectorScaffold.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/WheelGuard.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace shrinkwell {

InspectorFooter::InspectorFooter(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(14, 12, 14, 12);
    column_->setSpacing(8);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void InspectorFooter::addWidget(QWidget* widget) {
    column_->addWidget(widget, 0, Qt::AlignHCenter);
}

void InspectorFooter::addFullWidth(QWidget* widget) { column_->addWidget(widget); }

void InspectorFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bar material: the window colour, set off from the scrolled content by a divider.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(labelColor(palette(), LabelTier::quaternary, 2.0));
    painter.drawLine(0, 0, width(), 0);
}

InspectorScaffold::InspectorScaffold(QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea), footer_(new InspectorFooter) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* content = new QWidget;
    content_ = new QVBoxLayout(content);
    content_->setContentsMargins(14, 8, 14, 14);
    content_->setSpacing(14);
    content_->addStretch();
    scroll_->setWidget(content);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WheelGuard::install(scroll_);
    layout->addWidget(scroll_, 1);
    layout->addWidget(footer_);
    // The scroll area keeps its content's changes to itself; the column must hear of a wider need.
    content->installEventFilter(this);
}

QSize InspectorScaffold::minimumSizeHint() const {
    const QSize own = QWidget::minimumSizeHint();
    // Room for the vertical scroll bar too, which a long column shows.
    const int content = scroll_->widget()->minimumSizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width();
    return {std::max({own.width(), content, footer_->minimumSizeHint().width()}), own.height()};
}

bool InspectorScaffold::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void InspectorScaffold::addContent(QWidget* widget) {
    // Before the closing stretch, so items stay at the top.
    content_->insertWidget(content_->count() - 1, widget);
}

} // namespace shrinkwell
