#pragma once
// Keeps the mouse wheel from changing settings it passes over in a scrolling column: a picker, spin
// box or slider there takes the wheel only while it has the keyboard focus, and the column scrolls
// otherwise. It follows content added to the column later.
#include <QObject>

class QAbstractScrollArea;
class QWidget;

namespace shrinkwell {

class WheelGuard final : public QObject {
    Q_OBJECT

public:
    // Guards everything inside `column`, now and later; lives as long as `column`.
    static void install(QAbstractScrollArea* column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelGuard(QAbstractScrollArea* column);
    // Watches `widget` and everything inside it.
    void watch(QWidget* widget);
};

} // namespace shrinkwell
