#pragma once
// Runs an action each time the window that holds a widget closes (the Preview and Compare windows
// stop their players with it). It follows the widget into another window, and a close that the window
// refuses runs nothing.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace shrinkwell {

class WindowCloseObserver : public QObject {
    Q_OBJECT

public:
    // Watches the window of `anchor`, now and after `anchor` or a parent of it moves; lives as long
    // as `anchor`.
    WindowCloseObserver(QWidget* anchor, std::function<void()> action);

    void setAction(std::function<void()> action) { action_ = std::move(action); }
    QWidget* watchedWindow() const { return window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rewatch();

    QWidget* anchor_;
    std::function<void()> action_;
    QPointer<QWidget> window_;
    QList<QPointer<QWidget>> chain_; // anchor and its parents: any of them may move
    bool closing_ = false;
};

} // namespace shrinkwell
