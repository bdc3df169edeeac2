#pragma once
// The newest decoded picture of a player, handed from its decoding thread to the view that paints
// it. Only the latest frame is kept: a slow painter skips frames instead of queueing them.
#include <QImage>
#include <QMutex>
#include <QObject>

namespace shrinkwell {

class VideoFrameMailbox : public QObject {
    Q_OBJECT

public:
    // Any thread. Replaces an unread frame; announces a frame once until it is read.
    void put(QImage frame);
    // Main thread: the newest frame (null before the first).
    QImage latest() const;

signals:
    // Queued to the mailbox's thread; at most one outstanding.
    void frameReady();

private:
    mutable QMutex mutex_;
    QImage frame_;
    mutable bool announced_ = false;
};

// What a view needs of a player: its frames and its transport. The player core implements it.
class PlayerSurface {
public:
    virtual ~PlayerSurface() = default;
    virtual VideoFrameMailbox& frames() = 0;
    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // The view's longest side in device pixels, so pictures are made at the size they are shown.
    virtual void setViewSide(int) {}
};

} // namespace shrinkwell
