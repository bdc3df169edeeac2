#pragma once
// Turns the pointer over a preview's picture into zoom: a double-click leaves zoom or runs the
// stage's action, a right-click leaves zoom, the wheel and Ctrl+wheel zoom, a touchpad scrolls or
// zooms, a pinch magnifies. Installed on the widgets that draw the picture; in fit mode a plain
// mouse wheel and a right-click are left to them.
#include "appmodel/preview/PreviewZoomModel.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace shrinkwell {

class ZoomEventCatcher : public QObject {
    Q_OBJECT
public:
    ZoomEventCatcher(PreviewZoomModel& zoom, QObject* parent = nullptr);

    void watch(QWidget* picture);
    std::function<void()> onDoubleClick;
    // Asked before a zoom-in leaves fit; false refuses it.
    std::function<bool()> onPinchStart;
    std::function<void()> beep;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshViewport(QWidget* view);
    bool pinch(QWidget* view, double amount, QPointF at);

    PreviewZoomModel& zoom_;
    double scrolled_ = 0;
    bool isPinching_ = false;
    bool pinchRefused_ = false;
};

} // namespace shrinkwell
