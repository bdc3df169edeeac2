#pragma once
// "1.2 GB saved": the amount painted in the brand gradient, the word in the text colour, with
// figures of equal width so the amount does not jiggle as it grows.
#include <QWidget>

namespace shrinkwell {

class SavedAmount final : public QWidget {
    Q_OBJECT
public:
    explicit SavedAmount(const QFont& font, QWidget* parent = nullptr);
    void setAmount(const QString& amount);
    const QString& amount() const { return amount_; }
    QSize sizeHint() const override;
    // The figure is never cut: the row's other widgets move below it first.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString amount_;
};

} // namespace shrinkwell
