#include "ui/kit/ColumnScrollArea.h"

#include "ui/kit/WheelGuard.h"

#include <QEvent>
#include <QScrollBar>

namespace shrinkwell {

ColumnScrollArea::ColumnScrollArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WheelGuard::install(this);
}

QSize ColumnScrollArea::minimumSizeHint() const {
    const QSize own = QScrollArea::minimumSizeHint();
    if (!widget()) return own;
    // Room for the vertical scroll bar too, which a long column shows.
    return {std::max(own.width(), widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width()),
            own.height()};
}

bool ColumnScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // The content's changes stay inside a scroll area; the pane must hear of a wider need.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace shrinkwell
