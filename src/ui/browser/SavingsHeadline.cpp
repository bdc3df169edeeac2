/*
 * Turns the savings scale of one list into a title with its amount, a note on partial figures, an
 * explanation button and a drawn scale. Both list signals fetch the current scale and hand it to
 * showScale(), the one place where figures reach the widgets. Without a list nothing is watched
 * and an empty scale is shown.
 */
#include "ui/browser/SavingsHeadline.h"

#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "appmodel/AppModel.h"
#include "appmodel/browser/SavingsSummaryText.h"
#include "lists/MediaListModel.h"
#include "ui/browser/PhotoActivityRow.h"
#include "ui/browser/SavingsScaleView.h"
#include "ui/browser/SavingsTitle.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Figures.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Typography.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace shrinkwell {

// The context is kept by reference and has to outlive this widget. The two row layouts are created
// without a parent and get their owner when they are added below.
SavingsHeadline::SavingsHeadline(const UiContext& context, WindowState& window, SidebarSection section, QWidget* parent)
    : QWidget(parent), context_(context), list_(window.listOf(section)), isPhotos_(section == SidebarSection::photos),
      title_(new SavingsTitle(this)), partial_(new QLabel(this)), row_(new QHBoxLayout),
      trailing_(new QHBoxLayout), scale_(new SavingsScaleView(isPhotos_, this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    row_->setSpacing(6);
    row_->addWidget(title_, 0, Qt::AlignTop);
    // The second line sits on the title's first baseline.
    const QFont callout = Figures::font(Typography::font(TextStyle::callout));
    partial_->setFont(callout);
    // Both labels are aligned to the top, so the difference in ascent moves the smaller text down:
    // 22 for the title and 13 for the callout give a top margin of 9.
    partial_->setContentsMargins(0, QFontMetrics(title_->font()).ascent() - QFontMetrics(callout).ascent(), 0, 0);
    tint();
    row_->addWidget(partial_, 0, Qt::AlignTop);
    // Photo estimates can be measured again on request; video estimates come from the context menu.
    std::function<void()> measureAgain;
    if (isPhotos_ && context_.model)
        measureAgain = [this] { context_.model->photoRatioMeasurer().measureIfNeeded(MeasureAgain::yes); };
    info_ = new InfoButton({}, QStringLiteral("Measure Again"), std::move(measureAgain), this);
    row_->addWidget(info_, 0, Qt::AlignTop);
    row_->addSpacing(8);
    row_->addStretch();
    trailing_->setSpacing(10);
    row_->addLayout(trailing_);
    stack->addLayout(row_);
    // Otherwise activity_ stays null, and so does what activity() returns.
    if (isPhotos_ && context_.model && list_) {
        activity_ = new PhotoActivityRow(*context_.model, *list_, this);
        stack->addWidget(activity_);
    }
    stack->addWidget(scale_);

    if (list_) {
        connections_.push_back(list_->stateChanged.connect([this] { showScale(list_->savingsScale()); }));
        connections_.push_back(
            list_->rowsChanged.connect([this](const MediaListChange&) { showScale(list_->savingsScale()); }));
    }
    showScale(list_ ? list_->savingsScale() : SavingsScale{});
}

// The label has a colour of its own, which would not follow a new theme, so changeEvent() works it
// out again from this widget's palette. Setting the label's palette does not change this widget's,
// so no loop arises.
void SavingsHeadline::tint() {
    QPalette secondary = partial_->palette();
    secondary.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
    partial_->setPalette(secondary);
}

void SavingsHeadline::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) tint();
}

// Without savings the button and the scale are hidden, and the button keeps its previous
// explanation until there are savings again. A scale passed in from outside lasts until the list's
// next change.
void SavingsHeadline::showScale(const SavingsScale& scale) {
    const auto title = SavingsSummaryText::title(scale, isPhotos_);
    title_->set(title ? std::optional<QString>(qs(*title)) : std::nullopt, qs(SavingsSummaryText::amount(scale)));
    const auto partial = SavingsSummaryText::partial(scale);
    partial_->setText(partial ? qs(*partial) : QString());
    partial_->setVisible(partial.has_value());
    info_->setVisible(scale.hasSavings());
    if (scale.hasSavings()) info_->setText(qs(SavingsSummaryText::detail(scale, isPhotos_)));
    scale_->setScale(scale);
    scale_->setVisible(scale.hasSavings());
}

} // namespace shrinkwell
