#pragma once
// Places items left to right in their order and starts a new line below whenever the next one would
// cross the right edge, like words in a paragraph. Items keep their preferred size: one wider than
// the line gets a line of its own and sticks out. Lines are left-aligned, items hang from the top.
#include <QLayout>
#include <QList>

#include <optional>
#include <vector>

namespace shrinkwell {

class FlowLayout : public QLayout {
public:
    FlowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // The size the items need within `width` (one line without a width).
    static QSize sizeThatFits(const std::vector<QSize>& sizes, std::optional<int> width, int spacing, int lineSpacing);
    // Each item's frame inside `bounds`; breaks the lines before the same items as sizeThatFits.
    static std::vector<QRect> place(const std::vector<QSize>& sizes, const QRect& bounds, int spacing, int lineSpacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    // Hidden widgets take no place.
    std::vector<QLayoutItem*> shown() const;
    static std::vector<QSize> sizesOf(const std::vector<QLayoutItem*>& items);

    int spacing_;
    int lineSpacing_;
    QList<QLayoutItem*> items_;
};

} // namespace shrinkwell
