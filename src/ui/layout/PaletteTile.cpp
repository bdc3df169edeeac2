/*
 * A tile that runs its action on a click and carries its payload as text when dragged. A left
 * press arms it; moving far enough turns the press into a drag, while a release inside the tile
 * triggers the action.
 */
#include "ui/layout/PaletteTile.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>

namespace shrinkwell {

PaletteTile::PaletteTile(QString payload, QString help, std::function<void()> action, QWidget* label, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)), action_(std::move(action)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setToolTip(help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::OpenHandCursor);
    setLabel(label);
}

void PaletteTile::setLabel(QWidget* label) {
    if (label_) {
        label_->hide();
        layout()->removeWidget(label_);
        // Deletion waits for the event loop, so a label can be replaced while one of its events is
        // still being handled; hiding it keeps it out of sight until then.
        label_->deleteLater();
    }
    label_ = label;
    layout()->addWidget(label_);
    // The tile is one element that reads as its label.
    setAccessibleName(label_->accessibleName());
    // Mouse events pass through the label to the tile, which does all the click and drag handling.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateGeometry();
}

void PaletteTile::trigger() {
    if (action_) action_();
}

void PaletteTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    pressedAt_ = event->position().toPoint();
}

void PaletteTile::mouseMoveEvent(QMouseEvent* event) {
    // With a start distance of 10, moving 4 across and 6 down gives 10 and starts the drag; 9 in
    // total does not.
    if (!pressed_ || (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag, which blocks until the drop, so that no later release counts as a
    // click.
    pressed_ = false;
    startDrag();
}

void PaletteTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) trigger();
}

void PaletteTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    Q_EMIT entered();
}

void PaletteTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    Q_EMIT left();
}

void PaletteTile::startDrag() {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(payload_);
    drag->setMimeData(data);
    drag->setPixmap(grab());
    // The pixmap is the whole tile, so the press position in tile coordinates keeps the grabbed
    // point under the cursor.
    drag->setHotSpot(pressedAt_);
    // Rows reuse their tiles, so a drop that changes this tile's row never deletes it mid-drag.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

} // namespace shrinkwell
