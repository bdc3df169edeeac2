#pragma once
// The slim progress capsule of list rows: the accent fill over a faint track.
#include <QWidget>

namespace shrinkwell {

class RowProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit RowProgressBar(QWidget* parent = nullptr);

    // Taken between 0 and 1; anything else, NaN included, shows as the nearer end.
    void setFraction(double fraction);
    double fraction() const { return fraction_; }

    QSize sizeHint() const override { return {44, 5}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
};

} // namespace shrinkwell
