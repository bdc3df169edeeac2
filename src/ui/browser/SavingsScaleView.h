#pragma once
// The savings scale under the headline: one bar with the savings of the three quality levels, their
// names and amounts, and a knob at what the qualities chosen for each item would free.
#include "model/photos/SavingsScale.h"
#include "ui/kit/SavingsBar.h"

#include <QVariantAnimation>
#include <QWidget>

#include <array>

namespace shrinkwell {

class SavingsScaleView : public QWidget {
    Q_OBJECT
public:
    explicit SavingsScaleView(bool isPhotos, QWidget* parent = nullptr);

    void setScale(const SavingsScale& scale);
    const SavingsScale& scale() const { return scale_; }
    // The knob's place (its left edge), where its animation ends.
    double knobTarget() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

    static const QFont& nameFont();
    static const QFont& sizeFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<double, 3> labelWidths() const;
    void moveKnob(bool animated);

    bool isPhotos_;
    SavingsScale scale_;
    QVariantAnimation knob_;
    double knobLeft_ = 0;
};

} // namespace shrinkwell
