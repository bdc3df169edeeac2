/*
 * Tells a click from a drag on one widget. A left press arms the tile; moving far enough turns it
 * into a drag of the payload, and a release inside the tile before that runs the action.
 * Accessibility tools reach the same action through trigger().
 */
#include "ui/originals/PaletteTile.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>

namespace shrinkwell {

namespace {

// A tile reads as one button named after its label, and pressing it does what a click does.
class PaletteTileAccessible : public QAccessibleWidget {
public:
    explicit PaletteTileAccessible(PaletteTile* tile) : QAccessibleWidget(tile, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) static_cast<PaletteTile*>(widget())->trigger();
    }
};

// Qt asks each factory by class name; returning null leaves other widgets to their own interfaces.
QAccessibleInterface* paletteTileAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("shrinkwell::PaletteTile") && object && object->isWidgetType())
        return new PaletteTileAccessible(static_cast<PaletteTile*>(object));
    return nullptr;
}

} // namespace

PaletteTile::PaletteTile(QString payload, QString help, std::function<void()> action, QWidget* label, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)), action_(std::move(action)) {
    // The static initializer installs the factory once, when the first tile is built, however many
    // follow.
    static const bool accessible = [] {
        QAccessible::installFactory(paletteTileAccessible);
        return true;
    }();
    (void)accessible;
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
        // Deletion is deferred because the swap can happen while an event or a drag that began on
        // this tile is still running.
        label_->deleteLater();
    }
    label_ = label;
    layout()->addWidget(label_);
    // The tile is one element that reads as its label.
    setAccessibleName(label_->accessibleName());
    // Without this the label would be the target of the mouse, and the tile would depend on it to
    // pass presses on.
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
    // Horizontal and vertical travel are added up: with a start distance of 10, a move of 6 and 3
    // is still a click, 6 and 4 starts a drag.
    if (!pressed_ || (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Disarmed before the drag, whose exec() runs its own event loop, so a later release can't
    // count as a click too.
    pressed_ = false;
    startDrag();
}

void PaletteTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, since the action may change this tile.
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
    // The drag takes over the mime data and the pixmap. The hot spot is the press point, so the
    // picture stays under the pointer where it was grabbed.
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(payload_);
    drag->setMimeData(data);
    drag->setPixmap(grab());
    drag->setHotSpot(pressedAt_);
    // Rows reuse their tiles, so a drop that changes this tile's row never deletes it mid-drag.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

} // namespace shrinkwell
