#pragma once
// The title row of the Failed and Kept As Is screens: the title and its details at the start, the
// screen's buttons at the end. When the row cannot hold both, the buttons move to a line of their
// own below the title, so neither the title nor a button is cut.
#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace shrinkwell {

class TitleRow final : public QWidget {
    Q_OBJECT
public:
    explicit TitleRow(QWidget* parent = nullptr);
    void addLeading(QWidget* widget);
    // The buttons' holder: it keeps the width its buttons' titles need.
    void setTrailing(QWidget* widget);
    bool trailingWrapped() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* row_;
    QHBoxLayout* below_;
    std::vector<QWidget*> leading_;
    QWidget* trailing_ = nullptr;
};

} // namespace shrinkwell
