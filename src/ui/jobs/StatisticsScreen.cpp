/*
 * Shows the totals over the completed jobs: a headline with its bar, a line for held space and a
 * row of cards, or an empty state while there are no figures. Both the jobs model's and the
 * recently deleted items' signals end in refresh, which takes a new snapshot into stats_, fills
 * the lasting widgets and builds the cards anew. The jobs handler compares new figures with that
 * snapshot to skip needless rebuilding. The app model may be null; the jobs model may not.
 */
#include "ui/jobs/StatisticsScreen.h"

#include "appmodel/AppModel.h"
#include "appmodel/jobs/JobsModel.h"
#include "ui/jobs/EmptyState.h"
#include "ui/jobs/SavedAmount.h"
#include "ui/jobs/TintedBox.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/HeldSpaceLine.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SavingsBar.h"
#include "ui/kit/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// The source palette is passed in because a new card's labels have no parent yet to inherit the
// screen's colours from.
void setSecondary(QLabel* label, const QPalette& palette) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, labelColor(palette, LabelTier::secondary));
    label->setPalette(colours);
}

// One figure on a rounded card: title, value, detail.
QWidget* card(const JobStatistics::Card& figure, const QPalette& palette) {
    auto* frame = new TintedBox([](const QPalette& colours) { return labelColor(colours, LabelTier::quaternary, 0.5); }, 12);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(4);
    auto* title = new QLabel(qs(figure.title));
    auto* value = new QLabel(qs(figure.value));
    value->setFont(Figures::font(Typography::font(TextStyle::title, QFont::DemiBold)));
    auto* detail = new QLabel(qs(figure.detail));
    detail->setFont(Figures::font(detail->font()));
    setSecondary(title, palette);
    setSecondary(detail, palette);
    column->addWidget(title);
    column->addWidget(value);
    column->addWidget(detail);
    // As tall as its three lines: the page's own stretch takes the rest of the height.
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Returned without a parent: the layout that refresh adds it to gives it one, and refresh
    // deletes it at the next rebuild.
    return frame;
}

} // namespace

namespace {

QFont headlineFont() {
    QFont font = Typography::font(TextStyle::title, QFont::Bold);
    font.setPixelSize(40);
    return font;
}

} // namespace

StatisticsScreen::StatisticsScreen(const UiContext& context, QWidget* parent)
    : QWidget(parent), context_(context), stack_(new QStackedLayout(this)), headline_(new SavedAmount(headlineFont())),
      bar_(new SavingsBar), beforeNow_(new QLabel), held_(new HeldSpaceLine(Typography::font(TextStyle::callout))),
      cards_(new QHBoxLayout) {
    // Must be added first: refresh and showsEmptyState take index 0 for the empty state and index
    // 1 for the figures.
    stack_->addWidget(new EmptyState(tr("No Statistics Yet"), "chart.bar.xaxis", tr("Numbers appear after the first completed job.")));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(22);
    auto* group = new QVBoxLayout;
    group->setSpacing(10);
    group->addWidget(headline_);
    bar_->setBarHeight(12);
    group->addWidget(bar_);
    beforeNow_->setFont(Figures::font(Typography::font(TextStyle::title3)));
    group->addWidget(beforeNow_);
    group->addWidget(held_);
    column->addLayout(group);
    cards_->setSpacing(14);
    column->addLayout(cards_);
    column->addStretch();
    // 760 for the content plus the side margins of 28 + 28 = 56, so 816 in all.
    page->setMaximumWidth(760 + 56);
    // A resizable scroll area stretches its widget to the full width. The holder takes that
    // stretching, and the page stays at the leading side within its maximum width.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(page);
    row->addStretch();
    scroll->setWidget(holder);
    stack_->addWidget(scroll);
    connection_ = context_.jobs->jobsChanged.connect([this](const JobListChange& change) {
        if (!JobsModel::altersFigures(change)) return;
        // Jobs that start or fail change no figure: the cards are made again only when one changed.
        const JobStatistics figures = context_.jobs->figures();
        if (figures.totals == stats_.totals && figures.photos == stats_.photos && figures.videos == stats_.videos) return;
        refresh();
    });
    // The held-space line also depends on the recently deleted items, which the comparison of
    // figures above does not cover, so this signal refreshes unconditionally.
    if (context_.model) recentlyDeletedConnection_ = context_.model->recentlyDeleted().changed.connect([this] { refresh(); });
    refresh();
}

QString StatisticsScreen::heldText() const { return held_->text(); }

bool StatisticsScreen::showsEmptyState() const { return stack_->currentIndex() == 0; }

void StatisticsScreen::refresh() {
    // Stored before anything is shown, since the jobs handler measures the next change against it.
    stats_ = context_.jobs->figures();
    stack_->setCurrentIndex(stats_.isEmpty() ? 0 : 1);
    headline_->setAmount(qs(stats_.savedText()));
    bar_->setFraction(stats_.remainingFraction());
    beforeNow_->setText(qs(stats_.beforeAndNow()));
    setSecondary(beforeNow_, palette());
    // Without an app model there are no recently deleted entries to pass, so heldSpace gets an
    // empty map.
    static const std::map<std::string, TimePoint> none;
    held_->setHeld(context_.jobs->heldSpace(context_.model ? context_.model->recentlyDeleted().contents().since : none,
                                            std::chrono::system_clock::now()));
    // takeAt gives up the layout item but does not delete its widget, so both are deleted, the
    // widget first because it is reached through the item. The rest move up, so index 0 serves
    // until it returns null.
    while (QLayoutItem* item = cards_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The equal stretch of 1 lets the cards share the row's width evenly.
    for (const auto& figure : stats_.cards()) cards_->addWidget(card(figure, palette()), 1);
}

void StatisticsScreen::changeEvent(QEvent* event) {
    // The cards' labels are not kept anywhere and hold colours from the old palette, so the cards
    // are built again rather than recoloured.
    if (event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

} // namespace shrinkwell
