/*
 * Two stacked rows share the trailing widget: each resize compares the width with the summed size
 * hints and moves the widget to the other row when the answer changes.
 */
#include "ui/jobs/TitleRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace shrinkwell {

TitleRow::TitleRow(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout), below_(new QHBoxLayout) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);
    row_->setSpacing(8);
    row_->addStretch();
    column->addLayout(row_);
    below_->addStretch();
    column->addLayout(below_);
}

void TitleRow::addLeading(QWidget* widget) {
    // The index counts leading widgets only, so a new one lands after them and before the stretch,
    // even when the trailing widget is already in the row.
    row_->insertWidget(int(leading_.size()), widget);
    leading_.push_back(widget);
}

void TitleRow::setTrailing(QWidget* widget) {
    trailing_ = widget;
    trailing_->setMinimumWidth(trailing_->sizeHint().width());
    row_->addWidget(trailing_);
}

bool TitleRow::trailingWrapped() const { return trailing_ && below_->indexOf(trailing_) >= 0; }

void TitleRow::resizeEvent(QResizeEvent* event) {
    if (trailing_) {
        const QMargins margins = layout()->contentsMargins();
        // With margins of 28, a trailing hint of 200, leading hints of 100 and 60 and two gaps of
        // 8, the row needs 404, so a width of 403 wraps.
        int needed = margins.left() + margins.right() + trailing_->sizeHint().width() + int(leading_.size()) * row_->spacing();
        for (const QWidget* widget : leading_) needed += widget->sizeHint().width();
        const bool wrap = width() < needed;
        if (wrap != trailingWrapped()) {
            (wrap ? row_ : below_)->removeWidget(trailing_);
            (wrap ? below_ : row_)->addWidget(trailing_);
        }
    }
    QWidget::resizeEvent(event);
}

} // namespace shrinkwell
