/*
 * Builds one scrolling page per settings tab and keeps the selected tab in step with the shared
 * router in both directions. A tab set on the router reaches showTab(); a tab picked by the user
 * is written back to the router.
 */
#include "ui/settings/SettingsWindow.h"

#include "ui/kit/SettingsRouter.h"
#include "ui/kit/Symbols.h"
#include "ui/settings/AdvancedSettings.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/settings/PhotosSettings.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/StorageSettings.h"

#include <QFontInfo>
#include <QTabWidget>
#include <algorithm>
#include <iterator>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// Gives both the order on screen and the meaning of an index: the constructor adds one tab per
// entry, so tab i is order[i].
constexpr SettingsTab order[] = {SettingsTab::general, SettingsTab::photos, SettingsTab::storage,
                                 SettingsTab::advanced};

const char* symbol(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return "gearshape";
    case SettingsTab::photos: return "photo.on.rectangle";
    case SettingsTab::storage: return "folder";
    case SettingsTab::advanced: return "wrench.and.screwdriver";
    }
    return "gearshape";
}

} // namespace

SettingsWindow::SettingsWindow(const UiContext& context, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Preferences"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    for (SettingsTab tab : order) {
        QWidget* content = nullptr;
        switch (tab) {
        case SettingsTab::general: content = new GeneralSettings(context); break;
        case SettingsTab::photos: content = new PhotosSettings(context); break;
        case SettingsTab::storage: content = new StorageSettings(context); break;
        case SettingsTab::advanced: content = new AdvancedSettings(context); break;
        }
        tabs_->addTab(settingsPage(content), Symbols::icon(symbol(tab), palette(), LabelTier::primary), tr(title(tab)));
    }
    // In units of the present font; the placement bounds it by the screen.
    const int letter = QFontInfo(font()).pixelSize();
    // With a 13 pixel font the window opens at no less than 598 by 637 pixels, or larger if the
    // pages ask for more.
    resize(sizeHint().expandedTo(QSize(46 * letter, 49 * letter)));

    SettingsRouter& router = SettingsRouter::shared();
    showTab(router.tab());
    connect(&router, &SettingsRouter::tabChanged, this, &SettingsWindow::showTab);
    // Connected only after the tabs are added and the router's tab is shown: adding the first tab
    // already emits currentChanged(0), which would replace the router's tab with general.
    connect(tabs_, &QTabWidget::currentChanged, this, [](int index) {
        if (index >= 0 && index < int(std::size(order))) SettingsRouter::shared().setTab(order[index]);
    });
}

void SettingsWindow::showTab(SettingsTab tab) {
    // Selecting the tab that is already current emits nothing, so an echo from the router ends
    // here.
    for (int i = 0; i < int(std::size(order)); ++i)
        if (order[i] == tab) tabs_->setCurrentIndex(i);
}

// The index is -1 when no tab is current; that counts as the first, general.
SettingsTab SettingsWindow::currentTab() const { return order[std::max(0, tabs_->currentIndex())]; }

} // namespace shrinkwell
