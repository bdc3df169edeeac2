// The bars around a browser list: counts and sizes, selection, hidden finished items, the sort
// menu and picker, the status bar's Add to Queue with the inspector closed, and the zoom buttons.
#include "ScreenTestSupport.h"

#include "lists/MediaListModel.h"
#include "ui/browser/AddToQueueButton.h"
#include "ui/browser/BrowserLayoutPicker.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/browser/BrowserSummaryBar.h"
#include "appmodel/browser/BrowserViewSettings.h"
#include "ui/browser/SortMenu.h"
#include "ui/browser/TileZoomButtons.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/support/QtTestMain.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// The base is built first, so `window` exists when `list` binds to it. The constructor only fills
// the library: the list stays empty until a test calls read() and waits with settled().
struct VideoListScreen : ScreenHarness {
    MediaListModel& list = *window.listOf(SidebarSection::videos);

    explicit VideoListScreen(std::vector<VideoCandidate> videos) { library.state->videos = std::move(videos); }
};

// Size 0 stands for unknown: the video is counted, but adds nothing to a sum and shows a dash when
// it is alone.
VideoCandidate unsized(std::string id) {
    auto video = videoCandidate(std::move(id));
    video.sizeBytes = 0;
    return video;
}

} // namespace

// Qt Test runs each private slot as a separate test, and each slot builds its own screen, so a
// selection or sort order set in one does not reach the next.
class BrowserBarsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusBarCountsTheListAndTheSelection() {
        VideoListScreen h({videoCandidate("V1"), videoCandidate("V2"), unsized("V3")});
        BrowserStatusBar bar(h.context(), h.window, SidebarSection::videos, h.list);
        QCOMPARE(bar.listText(), QStringLiteral("0 videos · —")); // before anything is listed
        QCOMPARE(bar.selectionText(), QString());
        QVERIFY(h.read());
        QVERIFY(h.settled(h.list, 3));
        // V1 and V2 bring 50 MB each; V3 raises the count to 3 but not the sum.
        QCOMPARE(bar.listText(), QStringLiteral("3 videos · 100 MB"));

        h.window.setSelection(SidebarSection::videos, {"photos:V3"});
        QCOMPARE(bar.selectionText(), QStringLiteral("1 selected · —")); // size unknown
        // Three ids, two of them listed: V1 gives 50 MB, V3 has no known size, and the third drops
        // out of both numbers.
        h.window.setSelection(SidebarSection::videos, {"photos:V1", "photos:V3", "photos:gone"});
        QCOMPARE(bar.selectionText(), QStringLiteral("2 selected · 50 MB")); // unlisted ids count for nothing
        QCOMPARE(bar.hiddenText(), QString());
        QVERIFY(bar.showHiddenButton()->isHidden());
    }

    // The bar keeps a palette of its own (secondary text): it must follow light and dark all the same.
    void statusBarFollowsTheSchemeItIsShownIn() {
        VideoListScreen h({videoCandidate("V1")});
        BrowserStatusBar bar(h.context(), h.window, SidebarSection::videos, h.list);
        // The bar exists before the first switch, so it has to react to a change and not just pick
        // up colours when built. Dark and then light covers both directions.
        for (Scheme scheme : {Scheme::dark, Scheme::light}) {
            applyScheme(scheme);
            const QPalette app = scheme == Scheme::dark ? darkPalette() : lightPalette();
            QCOMPARE(bar.palette().color(QPalette::Window), app.color(QPalette::Window));
            // The secondary tier is derived from the scheme's own palette, so a text colour kept
            // from the previous scheme fails here.
            QCOMPARE(bar.palette().color(QPalette::WindowText), labelColor(app, LabelTier::secondary));
        }
    }

    void addToQueueSitsInTheStatusBarOnlyWhileTheInspectorIsClosed() {
        VideoListScreen h({videoCandidate("V1")});
        QVERIFY(h.read());
        QVERIFY(h.settled(h.list, 1));
        BrowserStatusBar bar(h.context(), h.window, SidebarSection::videos, h.list);
        QCOMPARE(bar.height(), BrowserStatusBar::heightWithInspector);
        // The bar itself is never shown in this test, so isVisible() would be false in any case;
        // isHidden() tells whether the button was hidden explicitly.
        QVERIFY(bar.addToQueue()->isHidden());

        // The same bar must change its height and reveal the button while it lives; it is not
        // built again.
        h.window.setInspectorShown(false);
        QCOMPARE(bar.height(), BrowserStatusBar::heightWithButton);
        QVERIFY(!bar.addToQueue()->isHidden());
        QVERIFY(!bar.addToQueue()->isEnabled()); // nothing selected
        h.window.setSelection(SidebarSection::videos, {"photos:V1"});
        QVERIFY(bar.addToQueue()->isEnabled());
        QCOMPARE(bar.addToQueue()->action().count, 1);
    }

    // Add to Queue keeps a full palette of its own (the accent fill, or the plain button while it
    // cannot be pressed): a switch between light and dark paints it in the new scheme's colours.
    void theStatusBarsAddToQueueFollowsTheScheme() {
        VideoListScreen h({videoCandidate("V1")});
        QVERIFY(h.read());
        QVERIFY(h.settled(h.list, 1));
        BrowserStatusBar bar(h.context(), h.window, SidebarSection::videos, h.list);
        h.window.setInspectorShown(false);
        AddToQueueButton* button = bar.addToQueue();
        // Picks the title among the button's labels by its text, which equals the accessible name.
        // It searches anew on each call and gives null when nothing matches, hence the check
        // before its palette is read.
        const auto title = [button] {
            for (auto* label : button->findChildren<QLabel*>())
                if (label->text() == button->accessibleName()) return label;
            // The cast gives both returns the same type, which the lambda's deduced return type
            // requires.
            return static_cast<QLabel*>(nullptr);
        };
        // The enabled and the disabled button take their colours from different palette roles, so
        // each state is tried in both schemes: accent fill with highlighted text, or plain button
        // with disabled text.
        for (const bool selected : {true, false}) {
            h.window.setSelection(SidebarSection::videos, selected ? WindowState::Selection{"photos:V1"} : WindowState::Selection{});
            QCOMPARE(button->isEnabled(), selected);
            for (Scheme scheme : {Scheme::dark, Scheme::light}) {
                applyScheme(scheme);
                const QPalette app = scheme == Scheme::dark ? darkPalette() : lightPalette();
                const QString where = QStringLiteral("%1, %2").arg(selected ? "selected" : "nothing selected", scheme == Scheme::dark ? "dark" : "light");
                const QColor fill = selected ? Brand::prominentFill(app) : app.color(QPalette::Button);
                // QVERIFY2 carries a message, so a failure names the state and scheme of the loop.
                QVERIFY2(button->palette().color(QPalette::Button) == fill, qPrintable(where));
                QVERIFY(title());
                const QColor text = selected ? app.color(QPalette::HighlightedText) : app.color(QPalette::Disabled, QPalette::ButtonText);
                QVERIFY2(title()->palette().color(QPalette::WindowText) == text, qPrintable(where));
            }
        }
    }

    void sortMenuTicksTheListsOrderAndHidesInTheListLayout() {
        // No videos are needed: the order belongs to the list, even an empty one.
        VideoListScreen h({});
        BrowserSummaryBar bar(h.context(), h.window, SidebarSection::videos, h.list, BrowserViewSettings::videosLayoutKey);
        SortMenu* menu = bar.sortMenu();
        QCOMPARE(menu->text(), QStringLiteral("Newest First"));
        // Chosen by position, so a new entry ahead of it in the menu breaks this line.
        menu->menu()->actions()[2]->trigger(); // Largest First
        // The false means descending, which for sizes puts the largest first.
        QCOMPARE(h.list.sort(), (MediaSort{MediaSortKey::size, false}));
        QCOMPARE(menu->text(), QStringLiteral("Largest First"));
        // No menu entry stands for this order, so the title falls back to a plain word and no tick
        // may remain from the earlier choice.
        h.list.setSort({MediaSortKey::codec, true}); // from a column header
        QCOMPARE(menu->text(), QStringLiteral("Sort"));
        for (QAction* action : menu->menu()->actions()) QVERIFY(!action->isChecked());

        QVERIFY(!menu->isHidden());
        bar.layoutPicker()->findChildren<QToolButton*>()[1]->click(); // List
        QCOMPARE(BrowserViewSettings::of(&h.defaults).layout(BrowserViewSettings::videosLayoutKey), BrowserLayout::list);
        QVERIFY(menu->isHidden());
        // The layout is changed in the settings, not through the picker, so the bar must follow
        // the setting and not its own buttons.
        BrowserViewSettings::of(&h.defaults).setLayout(BrowserViewSettings::videosLayoutKey, BrowserLayout::grid);
        QVERIFY(!menu->isHidden());
    }

    void zoomButtonsStepTheSharedTileSizeAndStopAtTheEnds() {
        VideoListScreen h({});
        // The same settings object serves the buttons and the test, so a change on either side is
        // seen by the other.
        BrowserViewSettings& settings = BrowserViewSettings::of(&h.defaults);
        TileZoomButtons zoom(settings);
        QCOMPARE(settings.tileSize(), 132.0);
        zoom.zoomInButton()->click();
        QCOMPARE(settings.tileSize(), 164.0);
        // The step is also written to the defaults at once, without a separate save.
        QCOMPARE(h.defaults.real(BrowserViewSettings::tileSizeKey), 164.0);
        settings.setTileSize(256);
        QVERIFY(!zoom.zoomInButton()->isEnabled());
        // 91 is kept as it is although the smallest step is 92. Zooming out is therefore off, and
        // zooming in goes to 92; a value first raised to 92 would have gone on to 112.
        settings.setTileSize(91);
        QVERIFY(!zoom.zoomOutButton()->isEnabled());
        zoom.zoomInButton()->click();
        QCOMPARE(settings.tileSize(), 92.0);
    }
};

// The class carries Q_OBJECT inside a .cpp file, so its moc output has to be included after the
// class, as the last line does.
SHRINKWELL_QTEST_MAIN(BrowserBarsTest)
#include "BrowserBarsTest.moc"
