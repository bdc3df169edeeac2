#pragma once
// One segment of a segmented picker: a checkable tool button whose chosen state is tinted with the
// accent, so it reads in light and dark palettes alike.
#include <QToolButton>

namespace shrinkwell {

class SegmentButton : public QToolButton {
    Q_OBJECT

public:
    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace shrinkwell
