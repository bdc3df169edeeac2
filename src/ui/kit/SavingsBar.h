#pragma once
// The savings bar: the gradient shows the share that remains, the hatched track the share saved.
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace shrinkwell {

class SavingsBar : public QWidget {
    Q_OBJECT

public:
    explicit SavingsBar(QWidget* parent = nullptr);

    // Taken between 0 and 1; below 0 or NaN counts as 0.
    void setFraction(double fraction);
    void setBarHeight(int height) { setFixedHeight(height); }
    double fraction() const { return fraction_; }

    // The gradient's width in a bar `width` wide and `height` high: never less than a round cap.
    static qreal gradientWidth(double fraction, qreal width, qreal height);
    // Diagonals at 45 degrees rising to the right, 6 apart, covering the rectangle.
    static QPainterPath hatch(qreal width, qreal height);
    // Draws a bar into `bar`, for pieces that draw one among other things.
    static void paint(QPainter& painter, const QRectF& bar, double fraction, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
};

} // namespace shrinkwell
