/*
 * Lays out three segments in a button group and uses each grouping's integer value as its button's
 * id. That shared number lets clicks, setGrouping() and grouping() convert directly between button
 * and value, with no table in between.
 */
#include "ui/browser/GroupingPicker.h"

#include "ui/kit/SegmentButton.h"

#include <QButtonGroup>
#include <QHBoxLayout>

namespace shrinkwell {

GroupingPicker::GroupingPicker(bool isPhotos, QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    setAccessibleName(tr("Group"));
    setToolTip(tr("Group tiles by year or by month, or show them all in one run"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // each segment as wide as its name
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const std::pair<BrowserGrouping, QString> segments[] = {
        {BrowserGrouping::years, tr("Years")},
        {BrowserGrouping::months, tr("Months")},
        {BrowserGrouping::all, isPhotos ? tr("All Photos") : tr("All Videos")},
    };
    for (const auto& [grouping, title] : segments) {
        auto* button = new SegmentButton(title, this);
        row->addWidget(button);
        group_->addButton(button, int(grouping));
    }
    // idClicked follows user clicks, not setChecked, so setGrouping() raises no signal.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT picked(BrowserGrouping(id)); });
}

// The value must be one of the three added above; the group has no button for any other id.
void GroupingPicker::setGrouping(BrowserGrouping grouping) { group_->button(int(grouping))->setChecked(true); }

// The group reports -1 while nothing is checked, and the constructor checks nothing, so the owner
// calls setGrouping() first.
BrowserGrouping GroupingPicker::grouping() const { return BrowserGrouping(group_->checkedId()); }

} // namespace shrinkwell
