#pragma once
// The overview's first sentence: by how much the library can shrink, with the savings bar under it.
#include <QWidget>

#include <cstdint>

class QLabel;

namespace shrinkwell {

class SavingsBar;

class OverviewHeadline : public QWidget {
    Q_OBJECT

public:
    explicit OverviewHeadline(QWidget* parent = nullptr);
    void setTotals(std::int64_t before, std::int64_t after);

    QString headlineText() const;
    QString detailText() const;
    SavingsBar* bar() const { return bar_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paint();

    std::int64_t before_ = 0;
    std::int64_t after_ = 0;
    QLabel* headline_;
    SavingsBar* bar_;
    QLabel* detail_;
};

} // namespace shrinkwell
