/*
 * An event filter that turns mouse, wheel and native gesture events on the watched widgets into
 * calls on one PreviewZoomModel. The mode at the start of each event decides its meaning: in fit
 * it may start a zoom or be left to the widget, while zoomed it scales, pans or leaves. The
 * widget's size and pixel ratio are handed to the model before each pinch or pan. A refused pinch
 * stays refused until its gesture ends.
 */
#include "ui/preview/ZoomEventCatcher.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace shrinkwell {

ZoomEventCatcher::ZoomEventCatcher(PreviewZoomModel& zoom, QObject* parent) : QObject(parent), zoom_(zoom) {}

void ZoomEventCatcher::watch(QWidget* picture) { picture->installEventFilter(this); }

void ZoomEventCatcher::refreshViewport(QWidget* view) {
    zoom_.setContainer({double(view->width()), double(view->height())});
    zoom_.setDisplayScale(view->devicePixelRatioF());
}

// Permission is asked once per gesture, at its first step, and only when that step would leave
// fit. The refusal is remembered, so later steps neither zoom nor beep again.
bool ZoomEventCatcher::pinch(QWidget* view, double amount, QPointF at) {
    if (!isPinching_) {
        isPinching_ = true;
        pinchRefused_ = false;
        if (zoom_.mode() == PreviewZoomModel::Mode::fit && onPinchStart && !onPinchStart()) {
            pinchRefused_ = true;
            if (beep) beep();
        }
    }
    if (!pinchRefused_) {
        refreshViewport(view);
        zoom_.pinch(amount, {at.x(), at.y()});
    }
    return true;
}

bool ZoomEventCatcher::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<QWidget*>(watched);
    if (!view || !view->isVisible()) return false;
    using Mode = PreviewZoomModel::Mode;
    const bool fit = zoom_.mode() == Mode::fit;
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        if (!fit) zoom_.toggle(zoom_.mode());
        else if (onDoubleClick) onDoubleClick();
        return true;
    }
    case QEvent::MouseButtonPress: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton || fit) return false;
        zoom_.toggle(zoom_.mode());
        return true;
    }
    case QEvent::ContextMenu:
        return !fit; // zoomed, the right-click only leaves zoom
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        // Clears a pinch whose end never arrived, so the next zoom step counts as a first one and
        // asks again.
        case Qt::BeginNativeGesture: isPinching_ = false; return true;
        case Qt::ZoomNativeGesture: return pinch(view, gesture->value(), gesture->position());
        case Qt::EndNativeGesture:
            if (isPinching_) {
                isPinching_ = false;
                if (!pinchRefused_) zoom_.endPinch(PreviewZoomModel::Settle::yes);
            }
            return true;
        default: return false;
        }
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const bool precise = !wheel->pixelDelta().isNull();
        // Pixel deltas stay in pixels, while a wheel notch of 120 becomes 1. The factors below
        // therefore mean different things for the two kinds of device.
        double d = precise ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120.0;
        if (wheel->inverted()) d = -d;
        const QPointF at = wheel->position();
        const bool ctrl = wheel->modifiers() & Qt::ControlModifier;
        if (fit) {
            // A touchpad's upward scroll or Ctrl with any wheel zooms into actual size.
            if (!(precise || ctrl) || d <= 0) return false;
            if (onPinchStart && !onPinchStart()) return true;
            refreshViewport(view);
            // One notch up with Ctrl gives 0.1. A touchpad step of 30 pixels would give 3 and is
            // held at 1.
            zoom_.pinch(std::min(0.1 * d, 1.0), {at.x(), at.y()});
            zoom_.endPinch(PreviewZoomModel::Settle::no);
            return true;
        }
        if (zoom_.mode() == Mode::loupe) {
            // The loupe zooms in whole steps, so small movements are collected. Three touchpad
            // events of 10 pixels add up to 1.25, which makes one step and drops the rest.
            scrolled_ += precise ? d / 24 : d;
            if (scrolled_ >= 1) {
                zoom_.zoomIn();
                scrolled_ = 0;
            } else if (scrolled_ <= -1) {
                zoom_.zoomOut();
                scrolled_ = 0;
            }
            if (wheel->phase() == Qt::ScrollEnd) scrolled_ = 0;
            return true;
        }
        refreshViewport(view);
        if (precise && !ctrl) {
            // Uses the raw deltas rather than d, so panning keeps the system's scroll direction.
            zoom_.pan({double(wheel->pixelDelta().x()), double(wheel->pixelDelta().y())});
        } else {
            // A fast turn of eight notches down would be -0.8 and is held at -0.5.
            zoom_.pinch(std::clamp(0.1 * d, -0.5, 1.0), {at.x(), at.y()});
            zoom_.endPinch(PreviewZoomModel::Settle::no);
        }
        return true;
    }
    default: return false;
    }
}

} // namespace shrinkwell
