/*
 * Keeps one frame under a mutex and queues a signal only if none is pending: three puts before a
 * read give one signal and the third frame.
 */
#include "ui/player/VideoFrameMailbox.h"

#include <QMetaObject>

namespace shrinkwell {

void VideoFrameMailbox::put(QImage frame) {
    bool announce = false;
    {
        QMutexLocker lock(&mutex_);
        frame_ = std::move(frame);
        announce = !announced_;
        announced_ = true;
    }
    if (announce)
        QMetaObject::invokeMethod(this, &VideoFrameMailbox::frameReady, Qt::QueuedConnection);
}

QImage VideoFrameMailbox::latest() const {
    QMutexLocker lock(&mutex_);
    // Cleared under the same lock as the read, so a frame put afterwards is announced again.
    announced_ = false;
    return frame_;
}

} // namespace shrinkwell
