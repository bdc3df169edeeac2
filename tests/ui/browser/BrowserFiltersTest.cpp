/*
 * Drives the browser's filter menu and its scope bar through Qt Test and checks what a choice does
 * to the settings, to the window's selection and to the widget's own state. Each case builds its
 * own harness, so no setting or selection carries over between cases. Choices are made by
 * triggering menu actions or clicking segments, or the setting is written directly and the widget
 * has to show it. The last case checks nothing and only saves pictures.
 */
#include "BrowserTestSupport.h"
#include "model/settings/AppSettings.h"
#include "ui/browser/BrowserFilters.h"
#include "ui/browser/PhotoScopeBar.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"

#include <QMenu>

#include <algorithm>
#include <QToolButton>
#include <QVBoxLayout>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// Matches by prefix because an entry's text can carry a tab and a count after its title. The first
// match in menu order wins and submenus are not searched, so year entries need the submenu passed
// in. Returns null without a match, and callers that trigger the result at once rely on there
// being one.
QAction* item(QMenu* menu, const QString& startsWith) {
    for (QAction* action : menu->actions())
        if (action->text().startsWith(startsWith)) return action;
    return nullptr;
}

// Cuts each ticked title at the tab, so "Can Be Compressed\t0 photos" is returned as "Can Be
// Compressed".
QStringList checked(QMenu* menu) {
    QStringList titles;
    for (QAction* action : menu->actions())
        if (action->isChecked()) titles << action->text().section('\t', 0, 0);
    return titles;
}

// Finds the year submenu by being the first entry with a submenu, since its title changes with the
// chosen year. Null means there is none, as in the video menu.
QMenu* yearMenu(QMenu* menu) {
    for (QAction* action : menu->actions())
        if (action->menu()) return action->menu();
    return nullptr;
}

} // namespace

class BrowserFiltersTest : public QObject {
    Q_OBJECT
private slots:
    void photoMenuTicksTheFilterAndListsEachWithItsCount() {
        test::BrowserHarness h;
        BrowserFilters filters(h.context, h.window, SidebarSection::photos);
        QMenu* menu = filters.menu();
        QCOMPARE(checked(menu), QStringList{QStringLiteral("Can Be Compressed")});
        QCOMPARE(item(menu, "Can Be Compressed")->text(), QStringLiteral("Can Be Compressed\t0 photos"));
        QVERIFY(item(menu, "RAW + JPEG") && item(menu, "Kept as Is") && item(menu, "All Photos"));
        const auto actions = menu->actions();
        QCOMPARE(std::count_if(actions.begin(), actions.end(), [](QAction* a) { return a->isSeparator(); }), 6);
        QCOMPARE(yearMenu(menu)->title(), QStringLiteral("Year: All"));
        // The default photo filter counts as no filter, although an entry other than "All Photos"
        // is ticked.
        QCOMPARE(filters.accessibleDescription(), QStringLiteral("Off"));
    }

    void choosingAnotherFilterEmptiesTheSelectionFirst() {
        test::BrowserHarness h;
        BrowserFilters filters(h.context, h.window, SidebarSection::photos);
        h.window.setSelection(SidebarSection::photos, {"photos:A", "photos:B"});
        item(filters.menu(), "Can Be Compressed")->trigger(); // the ticked one: nothing changes
        QCOMPARE(h.window.selection(SidebarSection::photos).size(), std::size_t(2));

        item(filters.menu(), "All Photos")->trigger();
        QCOMPARE(h.settings.photoShow(), PhotoShowFilter::all);
        QVERIFY(h.window.selection(SidebarSection::photos).empty());
        // "All Photos" hides less than the default, yet it counts as filtered because it differs
        // from the default.
        QVERIFY(filters.isFiltered());
        QCOMPARE(filters.accessibleDescription(), QStringLiteral("On"));
    }

    void yearsAreTitledAndAllYearsClearsAYearNotListed() {
        test::BrowserHarness h;
        // Year 0 stands for photos without a date. Every year is a missing value instead, as the
        // std::nullopt check below shows.
        h.settings.setPhotoYear(0);
        BrowserFilters filters(h.context, h.window, SidebarSection::photos);
        QVERIFY(filters.isFiltered());
        QCOMPARE(yearMenu(filters.menu())->title(), QStringLiteral("Year: No Date"));
        h.settings.setPhotoYear(1999);
        filters.rebuild();
        // The submenu is looked up again after rebuild() instead of keeping a pointer from before
        // it.
        QMenu* years = yearMenu(filters.menu());
        QCOMPARE(years->title(), QStringLiteral("Year: 1999"));
        QVERIFY(checked(years).isEmpty()); // a year not among the listed ones ticks nothing
        item(years, "All Years")->trigger();
        QCOMPARE(h.settings.photoYear(), std::nullopt);
        QVERIFY(!filters.isFiltered());
    }

    void videoMenuChoosesASourceResolutionAndHidesFinished() {
        test::BrowserHarness h;
        BrowserFilters filters(h.context, h.window, SidebarSection::videos);
        QMenu* menu = filters.menu();
        QVERIFY(!yearMenu(menu));
        QCOMPARE(checked(menu), QStringList{QStringLiteral("All Videos")});
        QVERIFY(!filters.isFiltered());
        h.window.setSelection(SidebarSection::videos, {"photos:V1"});
        item(menu, "4K and higher")->trigger();
        QCOMPARE(h.settings.resolutionFilter(), ResolutionFilter::aboveFullHD);
        QVERIFY(h.window.selection(SidebarSection::videos).empty());
        QVERIFY(filters.isFiltered());

        // Back to the unfiltered state, so that "On" at the end can only come from hiding finished
        // videos.
        item(menu, "All Videos")->trigger();
        h.window.setSelection(SidebarSection::videos, {"photos:V1"});
        filters.rebuild();
        item(filters.menu(), "Hide Finished")->trigger();
        QVERIFY(h.settings.hideFinishedClips());
        QVERIFY(h.window.selection(SidebarSection::videos).empty()); // finished rows it hides were selected
        QCOMPARE(filters.accessibleDescription(), QStringLiteral("On"));
    }

    void scopeBarShowsOnlyUnderARawFilterAndSwitchesScopes() {
        test::BrowserHarness h;
        PhotoScopeBar bar(h.context, h.window, SidebarSection::photos);
        QVERIFY(bar.isHidden());
        // Nothing is rebuilt here: the bar has to follow the setting by itself.
        h.settings.setPhotoShow(PhotoShowFilter::rawPairs);
        QVERIFY(!bar.isHidden());
        QVERIFY(bar.segment(1)->isChecked());
        QCOMPARE(bar.segment(0)->text(), QStringLiteral("All")); // no statistics yet: no counts
        QCOMPARE(bar.segment(2)->text(), QStringLiteral("RAW Only"));

        h.window.setSelection(SidebarSection::photos, {"photos:A"});
        bar.segment(0)->click();
        QCOMPARE(h.settings.photoShow(), PhotoShowFilter::raw);
        QVERIFY(h.window.selection(SidebarSection::photos).empty());
        QVERIFY(bar.segment(0)->isChecked());
        h.settings.setPhotoShow(PhotoShowFilter::heic);
        QVERIFY(bar.isHidden());
    }

    void screenshots() {
        test::BrowserHarness h;
        // A RAW filter is needed, or the scope bar would be hidden in the picture.
        h.settings.setPhotoShow(PhotoShowFilter::rawSingles);
        QWidget screen;
        auto* layout = new QVBoxLayout(&screen);
        auto* filters = new BrowserFilters(h.context, h.window, SidebarSection::photos);
        layout->addWidget(filters, 0, Qt::AlignLeft);
        layout->addWidget(new PhotoScopeBar(h.context, h.window, SidebarSection::photos));
        screen.resize(520, screen.sizeHint().height());
        saveScreenshots(screen, "browser-filters");

        // The open menu, as the user sees it.
        QMenu* menu = filters->menu();
        menu->ensurePolished();
        filters->rebuild();
        // The menu is never popped up, so it gets its size by hand, after polishing and rebuilding
        // have settled what the size hint depends on.
        menu->resize(menu->sizeHint());
        saveScreenshots(*menu, "browser-filter-menu");
    }
};

SHRINKWELL_QTEST_MAIN(BrowserFiltersTest)
#include "BrowserFiltersTest.moc"
