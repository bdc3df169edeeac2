/*
 * Shows two totals, the bytes before and after compression, as a sentence, a bar and a line of
 * detail. setTotals stores the pair and paint derives all three children from it, so they cannot
 * disagree. A palette change runs paint again because the colours are written into the text and
 * the label's palette.
 */
#include "ui/overview/OverviewHeadline.h"

#include "model/media/Format.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SavingsBar.h"
#include "ui/kit/Typography.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace shrinkwell {

OverviewHeadline::OverviewHeadline(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    headline_ = new QLabel(this);
    QFont big = Figures::font(Typography::font(TextStyle::title));
    big.setPixelSize(30);
    big.setBold(true);
    headline_->setFont(big);
    headline_->setWordWrap(true);
    headline_->setTextFormat(Qt::RichText);
    bar_ = new SavingsBar(this);
    bar_->setBarHeight(12);
    detail_ = new QLabel(this);
    detail_->setFont(Figures::font(Typography::font(TextStyle::title3)));
    detail_->setWordWrap(true);
    column->addWidget(headline_);
    column->addWidget(bar_);
    column->addWidget(detail_);
    // Both totals are still 0 here, so the widget starts with "Nothing left to compress" and no
    // bar.
    paint();
}

void OverviewHeadline::setTotals(std::int64_t before, std::int64_t after) {
    before_ = before;
    after_ = after;
    paint();
}

QString OverviewHeadline::headlineText() const {
    if (after_ >= before_) return "Nothing left to compress";
    return "Your library can be about " + unbroken(Format::roundSize(before_ - after_)) + " smaller";
}

QString OverviewHeadline::detailText() const {
    if (after_ >= before_) return "Everything worth compressing is already done.";
    // Each figure keeps its unit on its line however the text wraps.
    return unbroken(Format::roundSize(before_)) + " worth compressing now, about " + unbroken(Format::roundSize(after_)) +
           " after";
}

void OverviewHeadline::paint() {
    const bool saves = after_ < before_;
    if (saves) {
        // The saving itself carries the brand's colour; a label cannot fill text with a gradient, so
        // the run takes the gradient's middle colour.
        const QColor mid = Brand::gradientColors()[1];
        // This repeats the wording of headlineText with a coloured run, so a change to one
        // sentence has to be made in the other too.
        headline_->setText("Your library can be <span style=\"color:" + mid.name() + "\">about " +
                           unbroken(Format::roundSize(before_ - after_)).toHtmlEscaped() +
                           "</span> smaller");
    } else {
        // The label is set to rich text, so plain words are escaped before they go in.
        headline_->setText(headlineText().toHtmlEscaped());
    }
    bar_->setVisible(saves);
    // The bar gets the share that remains: 8 GB before and 2 GB after give 0.25. The test keeps a
    // zero total from being a divisor.
    bar_->setFraction(before_ > 0 ? double(after_) / double(before_) : 0);
    detail_->setText(detailText());
    QPalette palette = detail_->palette();
    palette.setColor(QPalette::WindowText, labelColor(this->palette(), LabelTier::secondary));
    detail_->setPalette(palette);
}

void OverviewHeadline::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) paint();
    QWidget::changeEvent(event);
}

} // namespace shrinkwell
