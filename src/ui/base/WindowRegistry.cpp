#include "ui/base/WindowRegistry.h"

namespace shrinkwell {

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
    }
    raiseWindow(*window_);
    return window_;
}

} // namespace shrinkwell
