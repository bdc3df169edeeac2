/*
 * Offers the sort choices as checkable menu entries, hands the chosen one to the list and then
 * shows the list's sort as text and tick; a sort changed elsewhere appears only once refresh() is
 * called.
 */
#include "ui/browser/SortMenu.h"

#include "appmodel/browser/BrowserFacts.h"
#include "lists/MediaListModel.h"

#include <QMenu>

namespace shrinkwell {

SortMenu::SortMenu(MediaListModel& list, QWidget* parent) : QToolButton(parent), list_(list) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setToolTip(tr("Sort order. Sorted by date, tiles are grouped by month."));
    setAccessibleName(tr("Sort"));
    auto* menu = new QMenu(this);
    for (const auto& choice : BrowserFacts::sortChoices) {
        QAction* action = menu->addAction(QString::fromUtf8(choice.title));
        action->setCheckable(true);
        // Choosing the ticked order again keeps it.
        connect(action, &QAction::triggered, this, [this, sort = choice.sort] {
            list_.setSort(sort);
            // The click has already toggled this entry's tick, so the ticks are set from the list
            // again.
            refresh();
        });
    }
    setMenu(menu);
    refresh();
}

void SortMenu::refresh() {
    const MediaSort& sort = list_.sort();
    setText(QString::fromStdString(BrowserFacts::sortTitle(sort)));
    const auto actions = menu()->actions();
    // Entries are matched to choices by index, so the menu must keep the order of sortChoices.
    for (std::size_t i = 0; i < BrowserFacts::sortChoices.size(); ++i)
        actions[int(i)]->setChecked(BrowserFacts::sortChoices[i].sort == sort);
}

} // namespace shrinkwell
