/*
 * Shows the totals of the completed jobs as one row of figures above a savings bar and a line for
 * held space. setStatistics turns the counts into texts and hands them to the child widgets.
 * Widgets given to addTrailing share one container, which resizeEvent moves as a whole between the
 * figure's row and a line below it.
 */
#include "ui/jobs/SavedSummary.h"

#include "ui/jobs/SavedAmount.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/HeldSpaceLine.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/SavingsBar.h"
#include "ui/kit/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace shrinkwell {

SavedSummary::SavedSummary(QWidget* parent)
    : QWidget(parent), amount_(new SavedAmount(Typography::font(TextStyle::title, QFont::Bold), this)), smaller_(new QLabel(this)), info_(new InfoButton({}, {}, {}, this)),
      bar_(new SavingsBar(this)), held_(new HeldSpaceLine(Typography::font(TextStyle::callout), this)), row_(new QHBoxLayout), trailing_(new QWidget(this)),
      trailingRow_(new QHBoxLayout) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    row_->setSpacing(8);
    smaller_->setFont(Figures::font(Typography::font(TextStyle::title3)));
    row_->addWidget(amount_, 0, Qt::AlignBottom);
    row_->addWidget(smaller_, 0, Qt::AlignBottom);
    row_->addWidget(info_, 0, Qt::AlignVCenter);
    row_->addStretch();
    auto* trailing = new QHBoxLayout(trailing_);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    row_->addWidget(trailing_, 0, Qt::AlignVCenter);
    column->addLayout(row_);
    // Keeps the container at the trailing edge once it has moved to this line.
    trailingRow_->addStretch();
    column->addLayout(trailingRow_);
    bar_->setBarHeight(10);
    column->addWidget(bar_);
    column->addWidget(held_);
    restyle();
}

// The size hint is read once, here, so a button needs its text before it is added.
void SavedSummary::addTrailing(QWidget* widget) {
    // A button squeezed below its text would cut it.
    widget->setMinimumWidth(widget->sizeHint().width());
    trailing_->layout()->addWidget(widget);
}

// The layout that holds the container is the state itself, so there is no flag to keep in step;
// indexOf gives -1 while it sits in the figure's row.
bool SavedSummary::trailingWrapped() const { return trailingRow_->indexOf(trailing_) >= 0; }

void SavedSummary::resizeEvent(QResizeEvent* event) {
    const QMargins margins = layout()->contentsMargins();
    // Five items, the stretch among them, make four gaps. With side margins of 28 in total, hints
    // of 150, 120, 20 and 260 and gaps of 8, the sum is 610: a width of 609 wraps, 610 does not.
    const int needed = margins.left() + margins.right() + amount_->sizeHint().width() + smaller_->sizeHint().width() +
                       info_->sizeHint().width() + trailing_->sizeHint().width() + 4 * row_->spacing();
    const bool wrap = width() < needed;
    // The container moves only when the answer changes; otherwise each resize would disturb both
    // layouts.
    if (wrap != trailingWrapped()) {
        (wrap ? row_ : trailingRow_)->removeWidget(trailing_);
        (wrap ? trailingRow_ : row_)->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
    QWidget::resizeEvent(event);
}

void SavedSummary::setStatistics(const QueueManager::Statistics& stats) {
    summary_ = CompletedTexts::summary(stats);
    amount_->setAmount(QString::fromStdString(summary_.saved));
    smaller_->setText(QString::fromStdString(summary_.smaller));
    info_->setText(QString::fromStdString(summary_.info));
    bar_->setFraction(summary_.remainingFraction);
}

void SavedSummary::setHeld(const HeldSpace& held) { held_->setHeld(held); }

QString SavedSummary::heldText() const { return held_->text(); }

void SavedSummary::restyle() {
    QPalette secondary = smaller_->palette();
    secondary.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
    smaller_->setPalette(secondary);
}

void SavedSummary::changeEvent(QEvent* event) {
    // The label's text colour was set explicitly from the old palette, so it has to be worked out
    // again for the new one.
    if (event->type() == QEvent::PaletteChange) restyle();
    QWidget::changeEvent(event);
}

} // namespace shrinkwell
