#pragma once
// The overview's card background: a faint fill with round corners that follows light and dark.
#include <QFrame>

namespace shrinkwell {

class OverviewCardFrame : public QFrame {
    Q_OBJECT

public:
    explicit OverviewCardFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace shrinkwell
