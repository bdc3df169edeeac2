#pragma once
// A rounded box on a fill taken from the palette when it is painted, so it follows light and dark
// (a style sheet would keep the colours of the palette it was made with).
#include <QFrame>

#include <functional>

class QVBoxLayout;
class QHBoxLayout;

namespace shrinkwell {

class TintedBox final : public QFrame {
    Q_OBJECT
public:
    using Fill = std::function<QColor(const QPalette&)>;
    TintedBox(Fill fill, qreal radius, QWidget* parent = nullptr);
    // The palette's `colour` at `alpha`.
    static Fill tint(Fill colour, double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fill fill_;
    qreal radius_;
};

} // namespace shrinkwell
