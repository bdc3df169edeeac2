#pragma once
// The headline's first item: a plain title, or "Could free " followed by the amount in the brand
// gradient. At most two lines; the amount itself never breaks.
#include <QWidget>

#include <optional>

namespace shrinkwell {

class SavingsTitle : public QWidget {
    Q_OBJECT
public:
    explicit SavingsTitle(QWidget* parent = nullptr);

    // A title shows as it stands; none shows "Could free " and `amount`.
    void set(std::optional<QString> title, QString amount);
    // What is shown, as one text.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr auto prefix = "Could free ";
    bool fitsOneLine(int width) const;
    int lineHeight() const;

    std::optional<QString> title_;
    QString amount_;
};

} // namespace shrinkwell
