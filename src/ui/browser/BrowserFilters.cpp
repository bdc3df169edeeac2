/*
 * Offers the filters of the photos or videos section in a menu behind a toolbar button. The menu
 * is filled anew from the settings and the model each time it is about to show, so its marks and
 * details match that moment. A choice goes to a filter command together with a callback that
 * clears the section's selection. The button's icon is not touched by the choice itself; it
 * follows the change signal of the settings.
 */
#include "ui/browser/BrowserFilters.h"

#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "appmodel/AppModel.h"
#include "appmodel/browser/BrowserFilterCommands.h"
#include "appmodel/browser/BrowserFilterText.h"
#include "model/media/Format.h"
#include "model/settings/AppSettings.h"
#include "ui/kit/Brand.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Symbols.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>

namespace shrinkwell {

namespace {

// A menu item's title with its detail after a tab, which the menu sets apart at the trailing edge.
QString twoPart(const std::string& title, const std::string& detail) { return qs(title) + '\t' + qs(detail); }

// A disabled item serves as a heading that cannot be chosen. QMenu::addSection() would leave it to
// the style whether the text shows.
QAction* heading(QMenu* menu, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setEnabled(false);
    return action;
}

} // namespace

BrowserFilters::BrowserFilters(const UiContext& context, WindowState& window, SidebarSection section, QWidget* parent)
    : QToolButton(parent), context_(context), window_(window), section_(section), menu_(new QMenu(this)) {
    setText(QStringLiteral("Filter"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The button has no action of its own, so a press opens the menu at once.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMenu(menu_);
    menu_->setToolTipsVisible(true);
    setToolTip(isPhotos() ? QStringLiteral("Filter: which photos to show — what can be compressed, one format, one year")
                          : QStringLiteral("Filter: which videos to show, by their source resolution"));
    connect(menu_, &QMenu::aboutToShow, this, &BrowserFilters::rebuild);
    // These four keys are the settings that isFiltered() reads, so other changes need no new icon.
    // The menu is left alone here, because it is rebuilt before it shows.
    connections_.push_back(context_.settings->changed.connect([this](std::string_view key) {
        if (key == "photoShow" || key == "photoYear" || key == "resolutionFilter" || key == "hideFinishedClips")
            refreshLabel();
    }));
    refreshLabel();
    // Gives the menu its items before the first opening; aboutToShow then replaces them.
    rebuild();
}

bool BrowserFilters::isFiltered() const {
    const AppSettings& settings = *context_.settings;
    return BrowserFilterText::isFiltered(isPhotos(), settings.photoShow(), settings.photoYear(),
                                         settings.resolutionFilter(), settings.hideFinishedClips());
}

void BrowserFilters::refreshLabel() {
    // An active filter shows the filled symbol in the accent colour, so it stands out in the toolbar.
    const bool filtered = isFiltered();
    // The symbol is drawn in colours taken from the palette at this moment and does not follow
    // later palette changes by itself.
    setIcon(filtered ? Symbols::icon("line.3.horizontal.decrease.circle.fill", Brand::accent(palette()))
                     : Symbols::icon("line.3.horizontal.decrease.circle", palette(), LabelTier::primary));
    setAccessibleName(QStringLiteral("Filter"));
    setAccessibleDescription(filtered ? QStringLiteral("On") : QStringLiteral("Off"));
}

void BrowserFilters::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // A switch between light and dark would otherwise leave the icon in its old colours. Setting
    // an icon does not change the palette, so this cannot loop.
    if (event->type() == QEvent::PaletteChange) refreshLabel();
}

// Passed to the filter commands, since items selected under the old filter may no longer be
// listed. With nothing selected, the window state emits no signal.
void BrowserFilters::clearSelection() { window_.setSelection(section_, {}); }

void BrowserFilters::rebuild() {
    // Without this, each opening would append another set of items below the last one.
    menu_->clear();
    if (isPhotos()) {
        addPhotoItems();
        menu_->addSeparator();
        addYearMenu();
    } else {
        addResolutionItems();
    }
    menu_->addSeparator();
    QAction* hide = menu_->addAction(QStringLiteral("Hide Finished"));
    hide->setCheckable(true);
    hide->setChecked(context_.settings->hideFinishedClips());
    hide->setToolTip(QStringLiteral(
        "Leave out items that are already compressed. Same as Settings → General → Hide finished clips."));
    // Connected to triggered rather than toggled, so setting the check mark from code does not run
    // the command. The argument is the state after the click.
    connect(hide, &QAction::triggered, this, [this](bool on) {
        BrowserFilterCommands::hideFinished(*context_.model, on, [this] { clearSelection(); });
    });
}

void BrowserFilters::addPhotoItems() {
    const PhotoShowFilter current = context_.settings->photoShow();
    const auto& groups = context_.model->photoList().photoDerived().groups;
    // An action group is exclusive by default, so choosing one filter takes the mark off the one
    // before.
    auto* choices = new QActionGroup(menu_);
    for (PhotoShowFilter filter : allCases<PhotoShowFilter>()) {
        const auto found = groups.find(filter);
        // A filter without a group in the model passes nullopt, which keeps it apart from a group
        // that is there but empty.
        QAction* item = menu_->addAction(twoPart(
            title(filter), BrowserFilterText::groupDetail(found == groups.end() ? std::nullopt
                                                                                : std::optional(found->second))));
        item->setCheckable(true);
        item->setChecked(filter == current);
        item->setActionGroup(choices);
        // Identifies the item by the filter's raw value, as its text also carries the detail part.
        item->setData(qs(rawValue(filter)));
        // The filter is captured by value because the loop variable is gone by the time the item
        // is triggered.
        connect(item, &QAction::triggered, this, [this, filter] {
            BrowserFilterCommands::showPhotos(*context_.model, filter, [this] { clearSelection(); });
        });
        if (endsMenuGroup(filter)) menu_->addSeparator();
    }
}

void BrowserFilters::addYearMenu() {
    const AppSettings& settings = *context_.settings;
    const std::optional<std::int64_t> year = settings.photoYear();
    QMenu* years = menu_->addMenu(qs(BrowserFilterText::yearMenuTitle(year)));
    years->setToolTipsVisible(true);
    // The connections below hold copies of this lambda, since the local itself ends with this
    // function. An empty value stands for no limit on the year.
    auto choose = [this](std::optional<std::int64_t> chosen) {
        BrowserFilterCommands::showYear(*context_.model, chosen, [this] { clearSelection(); });
    };
    // The year items belong to no action group; their marks are set from the setting again on the
    // next rebuild.
    QAction* all = years->addAction(QStringLiteral("All Years"));
    all->setCheckable(true);
    all->setChecked(!year);
    connect(all, &QAction::triggered, this, [choose] { choose(std::nullopt); });
    years->addSeparator();
    heading(years, qs(BrowserFilterText::yearsHeader(settings.photoShow())));
    for (const PhotoYearStat& stat : context_.model->photoList().photoDerived().years) {
        QAction* item = years->addAction(twoPart(BrowserFilterText::yearLabel(stat.year),
                                                 Format::yearDetail(stat.shown.count, stat.shown.bytes, stat.total)));
        item->setCheckable(true);
        // The cast matches the type in the optional. With the year set to 2021 only the 2021 item
        // is marked; with no year set the comparison is false for each item and "All Years" has
        // the mark.
        item->setChecked(year == std::int64_t(stat.year));
        item->setEnabled(BrowserFilterText::isYearEnabled(stat, year));
        // The year is copied into the lambda as a number, so the connection does not depend on the
        // model's list, which may change while the menu is open.
        connect(item, &QAction::triggered, this, [choose, y = std::int64_t(stat.year)] { choose(y); });
    }
}

void BrowserFilters::addResolutionItems() {
    heading(menu_, QStringLiteral("Source Resolution"));
    const ResolutionFilter current = context_.settings->resolutionFilter();
    // Exclusive as in the photo menu, but the labels carry no detail part, so this menu reads
    // nothing from the model while it is built.
    auto* choices = new QActionGroup(menu_);
    for (ResolutionFilter resolution : BrowserFilterText::resolutions) {
        QAction* item = menu_->addAction(qs(BrowserFilterText::resolutionLabel(resolution)));
        item->setCheckable(true);
        item->setChecked(resolution == current);
        item->setActionGroup(choices);
        connect(item, &QAction::triggered, this, [this, resolution] {
            BrowserFilterCommands::showResolution(*context_.model, resolution, [this] { clearSelection(); });
        });
    }
}

} // namespace shrinkwell
