/*
 * Stacks the savings headline over an optional activity widget and puts the sort menu and layout
 * picker at the headline's trailing end. A pick is written to the view settings under layoutKey_,
 * and the settings' change signal brings it back to refresh(), which sets the picker and the sort
 * menu. The stored setting thus decides the layout shown, even when it was changed elsewhere.
 */
#include "ui/browser/BrowserSummaryBar.h"

#include "appmodel/browser/BrowserViewSettings.h"
#include "appmodel/AppModel.h"
#include "lists/MediaListModel.h"
#include "ui/browser/BrowserLayoutPicker.h"
#include "ui/browser/SavingsHeadline.h"
#include "ui/browser/SortMenu.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace shrinkwell {

BrowserSummaryBar::BrowserSummaryBar(const UiContext& context, WindowState& window, SidebarSection section,
                                     MediaListModel& list, std::string layoutKey, QWidget* parent)
    : QWidget(parent), context_(context), list_(list),
      settings_(BrowserViewSettings::of(context.model ? &context.model->settings().store() : nullptr)),
      layoutKey_(std::move(layoutKey)) {
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(14, 10, 14, 10);
    rows_->setSpacing(8);
    // The headline carries the photo activity row and the savings scale under its first row.
    headline_ = new SavingsHeadline(context_, window, section, this);
    // The headline was given the member context_, because the constructor's parameter may be gone
    // once construction ends.
    rows_->addWidget(headline_);
    sort_ = new SortMenu(list_, this);
    picker_ = new BrowserLayoutPicker(this);
    headline_->trailing()->addWidget(sort_);
    headline_->trailing()->addWidget(picker_);

    connect(picker_, &BrowserLayoutPicker::picked, this,
            [this](BrowserLayout layout) { settings_.setLayout(layoutKey_, layout); });
    // The settings hold layouts under several keys, so a change for another key is passed over.
    watches_.push_back(settings_.layoutChanged.connect([this](const std::string& key) {
        if (key == layoutKey_) refresh();
    }));
    watches_.push_back(list_.stateChanged.connect([this] { sort_->refresh(); }));
    refresh();
}

BrowserSummaryBar::~BrowserSummaryBar() = default;

// Takes ownership of the new widget and deletes the one before it. Pointers to the old activity or
// to its children must not be used afterwards.
void BrowserSummaryBar::setActivity(QWidget* activity) {
    // Without this check, passing the current widget again would delete it and then go on using
    // it.
    if (activity == activity_) return;
    delete activity_;
    activity_ = activity;
    if (!activity_) return;
    activity_->setParent(this);
    activity_->setFont(Typography::font(TextStyle::callout));
    // Read after setParent, so the palette already includes what the widget inherits from the bar.
    QPalette colours = activity_->palette();
    colours.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
    activity_->setPalette(colours);
    rows_->addWidget(activity_);
}

void BrowserSummaryBar::refresh() {
    const BrowserLayout layout = settings_.layout(layoutKey_);
    // Does not emit `picked`, so showing the stored layout does not write it back to the settings.
    picker_->setLayout(layout);
    sort_->setVisible(layout == BrowserLayout::grid);
    sort_->refresh();
}

void BrowserSummaryBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(labelColor(palette(), LabelTier::quaternary));
    // Rows count from 0, so the last one is height() - 1: a bar 60 high draws its line at 59.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace shrinkwell
