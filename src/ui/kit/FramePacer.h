#pragma once
// Paints a window at most once per frame of its screen. Changes that arrive faster than that, such as
// thousands of jobs failing one after another when the library goes offline, are painted together at
// the next frame instead of each on its own; a change after a quiet frame is painted at once.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace shrinkwell {

class FramePacer final : public QObject {
    Q_OBJECT

public:
    // Paces `window` (a top-level widget); lives as long as it.
    static void install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FramePacer(QWidget* window);
    qint64 frameMs() const;

    QWidget* window_;
    QElapsedTimer sincePaint_;
    QTimer next_;       // the held paint's frame
    bool due_ = false;  // the next paint request is the held one
};

} // namespace shrinkwell
