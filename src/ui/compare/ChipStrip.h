#pragma once
// A row of chips that scrolls sideways when it is wider than its room: arrows at its ends then show
// that more chips lie beyond and scroll to them, and the wheel scrolls too. Given the room, it is as
// wide as its chips.
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace shrinkwell {

class ChipStrip final : public QWidget {
    Q_OBJECT
public:
    explicit ChipStrip(QWidget* parent = nullptr);

    // The chips' parent; chips go in with insertChip.
    QWidget* content() const { return content_; }
    void insertChip(int index, QWidget* chip);
    void removeChip(QWidget* chip);
    // Scrolls the least distance that shows the whole chip.
    void reveal(QWidget* chip);
    // The chips are wider than the strip, so the arrows show.
    bool isScrollable() const;
    QToolButton* backButton() const { return back_; }
    QToolButton* forwardButton() const { return forward_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshArrows();
    void scrollBy(int dx);

    QScrollArea* area_;
    QWidget* content_;
    QHBoxLayout* row_;
    QToolButton* back_;
    QToolButton* forward_;
};

} // namespace shrinkwell
