/*
 * Builds, places and raises secondary windows. A single window is made by its factory on first
 * opening, then titled, sized and fitted to the screen; later openings only raise it, wherever the
 * user has moved it. If the widget has been deleted, the next opening builds a new one.
 */
#include "ui/base/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QScreen>

namespace shrinkwell {

void placeWithinScreen(QWidget& window) {
    QWidget* active = QApplication::activeWindow();
    // A window cannot serve as its own reference; it is then centred on the primary screen.
    if (active == &window) active = nullptr;
    QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The new window's frame is not known before it shows: take the active window's as its measure.
    const QSize frame = active ? active->frameGeometry().size() - active->size() : QSize(0, 0);
    const QSize wanted = window.size().isEmpty() ? window.sizeHint() : window.size();
    // Leaves room for the frame: an area of 1280x800 and a frame of 0x28 allow at most 1280x772.
    const QSize size = wanted.boundedTo(area.size() - frame);
    window.resize(size);
    // Centred on the window the user works in, then pushed back inside the area.
    QRect placed(QPoint(0, 0), size + frame);
    placed.moveCenter(active ? active->frameGeometry().center() : area.center());
    // QRect::right() is left plus width minus one, hence the + 1: an area from 0 to 1919 and a
    // width of 1100 allow a left edge up to 820. The size limit above keeps the upper bound from
    // falling below the lower one, which std::clamp requires.
    placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() + 1 - placed.height()));
    window.move(placed.topLeft());
}

void closeWithKeys(QWidget& window) {
    auto* close = new QAction(&window);
    close->setShortcut(QKeySequence::Close);
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, &window, &QWidget::close);
    window.addAction(close);
}

void raiseWindow(QWidget& window) {
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

QWidget* SingleWindow::open() {
    if (!window_) {
        if (!factory_) return nullptr;
        window_ = factory_();
        window_->setWindowTitle(scene_.title);
        if (!scene_.defaultSize.isEmpty()) window_->resize(scene_.defaultSize);
        placeWithinScreen(*window_);
    }
    raiseWindow(*window_);
    return window_;
}

} // namespace shrinkwell
