// The Photos, Videos and Local Files screens: which state they show, their names, the Select menu,
// the grouping picker, drops and removal.
#include "ScreenTestSupport.h"

#include "lists/MediaListModel.h"
#include "appmodel/browser/BrowserViewSettings.h"
#include "ui/browser/GroupingPicker.h"
#include "ui/browser/LocalFilesView.h"
#include "ui/browser/MediaListView.h"
#include "ui/browser/TileZoomButtons.h"
#include "ui/inspector/InspectorTestSupport.h"
#include "ui/inspector/SelectionInspector.h"
#include "ui/kit/InspectorPreview.h"
#include "ui/main/ImportPhotosDialog.h"
#include "ui/main/LibraryStateView.h"
#include "ui/main/ToolchainBanner.h"
#include "ui/browser/PhotosBrowserView.h"
#include "ui/kit/Brand.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <fstream>

using namespace shrinkwell;
using namespace shrinkwell::test;
using State = LibraryState;
using Status = PhotoLibraryService::AuthorizationStatus;

namespace {

// The id given here has no prefix; selections and item keys name the same video with "photos:" in
// front, so "V1" is selected as "photos:V1".
VideoCandidate named(std::string id) { return videoCandidate(std::move(id)); }

} // namespace

// Cases that need rows from the library keep one order: fill library.state, call read() to scan
// it, wait with settled() until the list holds the expected number of rows, and only then act on
// the screen. The lists fill after read() has returned, so acting earlier would meet an empty
// list. The screens are mostly never shown, which is why visibility is asked with isVisibleTo():
// it tells whether a widget would appear if the given ancestor were shown, while isVisible() would
// be false throughout.
class BrowserScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bothScreensFollowAccessAndTheScan() {
        ScreenHarness h;
        h.library.state->videos = {named("V1")};
        PhotosBrowserView photos(h.context(), h.window, MediaKind::photo);
        PhotosBrowserView videos(h.context(), h.window, MediaKind::video);
        // Both screens exist before the first status is set, so each step checks that they follow
        // a change and not just that they start out right. Limited access is enough to be offered
        // a scan; only a denied one leads to the no-access state.
        h.model->setAuthorization(Status::notDetermined);
        QCOMPARE(photos.states()->state(), State::welcome);
        QCOMPARE(videos.states()->state(), State::welcome);
        h.model->setAuthorization(Status::denied);
        QCOMPARE(videos.states()->state(), State::noAccess);
        h.model->setAuthorization(Status::limited);
        QCOMPARE(videos.states()->state(), State::scanPrompt);
        QVERIFY(photos.subtitle().isEmpty()); // nothing loaded yet
        QVERIFY(h.read());
        QCOMPARE(videos.states()->state(), State::list);
        QVERIFY(videos.listView()->isVisibleTo(&videos));
        // The state switches to the list as soon as the scan is read, but the count in the
        // subtitle depends on the rows, which arrive later, so it is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(videos.subtitle(), QStringLiteral("1 video · All Videos"), test::workLimitMs);
        QCOMPARE(videos.title(), QStringLiteral("Videos"));
        QCOMPARE(photos.title(), QStringLiteral("Photos"));
    }

    // The Photos screen's "Rescan Library" of a saved scan without photos is the accent-filled
    // button, and it starts a scan in the foreground.
    void rescanLibraryIsTheProminentButton() {
        ScreenHarness h;
        // Nothing was put into the library, so this leaves a finished scan that holds no photos,
        // the state in which the panel offers the rescan.
        QVERIFY(h.read());
        PhotosBrowserView photos(h.context(), h.window, MediaKind::photo);
        QPushButton* rescan = nullptr;
        for (auto* button : photos.notScannedPanel()->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Rescan Library")) rescan = button;
        QVERIFY(rescan);
        QCOMPARE(rescan->palette().color(QPalette::Button), Brand::prominentFill(rescan->palette()));
        rescan->click();
        QVERIFY(h.model->scan().isScanning());
        // Waits for the scan the click started, so that it does not outlive the harness it works
        // on.
        QTRY_VERIFY_WITH_TIMEOUT(!h.model->scan().isScanning(), test::workLimitMs);
    }

    // Until the list took the library's photos the screen says it loads, never that there are none;
    // a library without photos offers the import File > Import Photos… runs.
    void thePhotosScreenLoadsThenOffersAnImportWithoutPhotos() {
        ScreenHarness h;
        h.library.state->videos = {named("V1")};
        PhotosBrowserView photos(h.context(), h.window, MediaKind::photo);
        QVERIFY(h.read()); // the lists are bound after the scan: they hold nothing yet
        // These checks come straight after read(), with no turn of the event loop in between, so
        // the list has not taken its items yet. The QTRY check further down runs the event loop
        // and lets the loading panel give way to the one for no photos.
        QCOMPARE(photos.states()->state(), State::list);
        QVERIFY(photos.loadingPanel()->isVisibleTo(&photos));
        QVERIFY(!photos.noPhotosPanel()->isVisibleTo(&photos));
        QTRY_VERIFY_WITH_TIMEOUT(photos.noPhotosPanel()->isVisibleTo(&photos), test::workLimitMs);
        QVERIFY(!photos.loadingPanel()->isVisibleTo(&photos));
        QVERIFY(!photos.listView()->isVisibleTo(&photos));
        QCOMPARE(photos.importButton()->text(), QStringLiteral("Import Photos…"));
        photos.resize(900, 560);
        photos.show();
        test::saveScreenshots(photos, "photos-no-photos");

        int asked = 0;
        // The chooser is set for the whole class and not for one dialog, and this lambda holds a
        // reference to the local counter.
        ImportPhotosDialog::setChooser([&](QWidget*) {
            ++asked;
            return QStringList(); // chose nothing: no import starts
        });
        photos.importButton()->click();
        // Put back before the check, because a failing QCOMPARE returns from the function at once
        // and would leave a chooser that refers to a dead variable.
        ImportPhotosDialog::setChooser({});
        QCOMPARE(asked, 1);
    }

    void theToolsBannerShowsOnTheVideoListOnly() {
        ScreenHarness h({}, ScreenHarness::Tools::missing);
        h.model->checkToolchain();
        QVERIFY(h.model->toolchainError().has_value());
        QVERIFY(h.read());
        PhotosBrowserView photos(h.context(), h.window, MediaKind::photo);
        PhotosBrowserView videos(h.context(), h.window, MediaKind::video);
        // The banner is judged against the parent of the list, so the result does not depend on
        // the screen itself being shown. On the photo screen there is no banner object at all, not
        // merely a hidden one.
        QVERIFY(videos.toolchainBanner() && videos.toolchainBanner()->isVisibleTo(videos.listView()->parentWidget()));
        QVERIFY(!photos.toolchainBanner());
    }

    void selectMenuReplacesTheSelection() {
        ScreenHarness h;
        h.library.state->videos = {named("V1"), named("V2")};
        QVERIFY(h.read());
        MediaListModel& list = *h.window.listOf(SidebarSection::videos);
        QVERIFY(h.settled(list, 2));
        PhotosBrowserView videos(h.context(), h.window, MediaKind::video);
        videos.selectAll();
        QCOMPARE(h.window.selection(SidebarSection::videos), (WindowState::Selection{"photos:V1", "photos:V2"}));
        videos.selectNone();
        QVERIFY(h.window.selection(SidebarSection::videos).empty());
        // Starts from the empty selection left by selectNone(), so both ids must come from this
        // call. Both videos can be queued, which makes the result equal to that of selectAll().
        videos.selectQueueable();
        QCOMPARE(h.window.selection(SidebarSection::videos), (WindowState::Selection{"photos:V1", "photos:V2"}));
        // Only listed rows: a search narrows "Select All".
        list.setSearch("V2");
        QVERIFY(h.settled(list, 1));
        videos.selectAll();
        // V1 was still selected from the step before. Its absence shows that selectAll() replaces
        // the selection and does not add to it, and that rows hidden by the search are left out.
        QCOMPARE(h.window.selection(SidebarSection::videos), (WindowState::Selection{"photos:V2"}));
    }

    void openInViewerOpensTheFirstSelectedItemOfTheListOnScreen() {
        ScreenHarness h;
        h.library.state->videos = {named("V1"), named("V2"), named("V3")};
        QVERIFY(h.read());
        QVERIFY(h.settled(*h.window.listOf(SidebarSection::videos), 3));
        PhotosBrowserView videos(h.context(), h.window, MediaKind::video);
        ViewerModel& viewer = h.window.viewer();
        viewer.setModel(h.model.get());
        viewer.setSection(SidebarSection::videos);
        // V3 is named first, but the viewer must open V2, the first of the two in the list. The
        // order in which ids are given does not count.
        h.window.setSelection(SidebarSection::videos, {"photos:V3", "photos:V2"});
        viewer.openSelection();
        QVERIFY2(!viewer.isOpen(), "a screen that is not on screen opens nothing");
        // Showing the screen is the only thing that changes between the two openSelection() calls,
        // so visibility alone decides whether the viewer opens.
        videos.show();
        viewer.openSelection();
        QVERIFY(viewer.isOpen());
        QCOMPARE(viewer.controller()->current(), MediaSource::photos("V2"));
    }

    // Pressing the inspector's picture opens the viewer on the item selected, a photo's as a video's.
    void pressingTheInspectorsPictureOpensTheViewer() {
        ScreenHarness h;
        struct Case {
            SidebarSection section;
            MediaItem item;
        };
        const Case cases[] = {{SidebarSection::photos, MediaItem(stillPhoto("P1", "IMG_0001.JPG", "public.jpeg", 4'000'000))},
                              {SidebarSection::videos, MediaItem(named("V1"))}};
        ViewerModel& viewer = h.window.viewer();
        viewer.setModel(h.model.get());
        for (const auto& c : cases) {
            // Only labels failures. It is a named variable because QVERIFY2 takes a const char*,
            // which has to stay valid while the macro uses it.
            const QByteArray name = QByteArray::fromStdString(rawValue(c.section));
            MediaListModel& list = *h.window.listOf(c.section);
            // The list is filled directly, with no scan: first the context its rows are made with,
            // then a single item. That lets one loop serve a photo and a video alike.
            list.setContext(h.model->rowContext());
            list.setItems(std::vector<MediaItem>{c.item});
            QVERIFY(h.settled(list, 1));
            QWidget window;
            auto* row = new QHBoxLayout(&window);
            const bool isPhotos = c.section == SidebarSection::photos;
            row->addWidget(new MediaListView(h.context(), h.window, list,
                                             {.section = c.section, .kind = isPhotos ? MediaKind::photo : MediaKind::video,
                                              .layoutKey = isPhotos ? "browser.layout.photos" : "browser.layout.videos"}));
            row->addWidget(new SelectionInspector(c.section, h.context(), h.window));
            window.resize(1100, 700);
            window.show();
            viewer.setSection(c.section);
            h.window.setSelection(c.section, {c.item.source.itemKey()});
            InspectorPreview* picture = nullptr;
            // The preview may not exist when the wait begins, so it is looked up again on each
            // attempt. The assignment inside the condition leaves the pointer that passed the
            // check for the click below.
            QTRY_VERIFY2_WITH_TIMEOUT((picture = window.findChild<InspectorPreview*>()) && picture->isVisible(), name,
                                      test::workLimitMs);
            QTest::mouseClick(picture, Qt::LeftButton);
            QVERIFY2(viewer.isOpen(), name);
            QCOMPARE(viewer.controller()->current(), c.item.source);
            // The viewer is shared by both rounds. Left open, it would let the next round's
            // isOpen() check pass without its click having done anything.
            viewer.close(ViewerModel::Reveal::no);
        }
    }

    // Closing the viewer hands the keys back to the list that opened it, on the item it showed last:
    // an arrow key right after Esc moves in the list, not in whatever held the focus before.
    void closingTheViewerGivesTheListTheFocusOnTheItemShown() {
        ScreenHarness h;
        h.library.state->videos = {named("V1"), named("V2"), named("V3")};
        QVERIFY(h.read());
        QVERIFY(h.settled(*h.window.listOf(SidebarSection::videos), 3));
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* elsewhere = new QLineEdit; // the sidebar, say
        auto* videos = new PhotosBrowserView(h.context(), h.window, MediaKind::video);
        column->addWidget(elsewhere);
        column->addWidget(videos);
        window.resize(900, 600);
        window.show();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus check at the end needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ViewerModel& viewer = h.window.viewer();
        viewer.setModel(h.model.get());
        viewer.setSection(SidebarSection::videos);
        h.window.setSelection(SidebarSection::videos, {"photos:V1"});
        viewer.openSelection();
        QVERIFY(viewer.isOpen());
        // The selection still names V1 while the viewer moves to V3, so finding V3 selected
        // afterwards proves that closing carried the item over.
        viewer.controller()->show(MediaSource::photos("V3"), std::nullopt); // stepped on to the last one
        // Takes the focus away on purpose; otherwise the list might simply have kept it and the
        // check would prove nothing.
        elsewhere->setFocus();
        viewer.back();
        QVERIFY(!viewer.isOpen());
        // The focus belongs on the collection inside the list view, the widget that takes the
        // arrow keys, and not on the view around it.
        QCOMPARE(QApplication::focusWidget(), &videos->listView()->collection());
        QCOMPARE(h.window.selection(SidebarSection::videos), (WindowState::Selection{"photos:V3"}));
    }

    void groupingPickerShowsAllOutsideDateOrderAndAGroupedChoiceSortsByDate() {
        ScreenHarness h;
        QVERIFY(h.read());
        MediaListModel& list = *h.window.listOf(SidebarSection::videos);
        PhotosBrowserView videos(h.context(), h.window, MediaKind::video);
        // Sorted by name there are no years or months to group by, so the picker has to show "all"
        // whatever grouping is stored.
        list.setSort({MediaSortKey::name, true});
        QCOMPARE(videos.groupingPicker()->grouping(), BrowserGrouping::all);
        videos.pickGrouping(BrowserGrouping::all);
        QCOMPARE(list.sort(), (MediaSort{MediaSortKey::name, true})); // the third segment never sorts
        // One pick has three effects, checked in turn: the grouping is stored in the view
        // settings, the list is switched to date order, and the picker then shows the new grouping
        // because the order allows it.
        videos.pickGrouping(BrowserGrouping::years);
        QCOMPARE(BrowserViewSettings::of(&h.defaults).grouping(), BrowserGrouping::years);
        QCOMPARE(list.sort(), (MediaSort{MediaSortKey::date, false}));
        QCOMPARE(videos.groupingPicker()->grouping(), BrowserGrouping::years);

        BrowserViewSettings::of(&h.defaults).setLayout(BrowserViewSettings::videosLayoutKey, BrowserLayout::list);
        QVERIFY(!videos.groupingPicker()->isEnabled());
        // Back to the grid, so that the disabled controls below can only be due to the open viewer
        // and not to the list layout.
        BrowserViewSettings::of(&h.defaults).setLayout(BrowserViewSettings::videosLayoutKey, BrowserLayout::grid);
        h.window.viewer().setModel(h.model.get());
        // The library of this case is empty. The viewer opens on the source it is given, without
        // needing a row for it.
        h.window.viewer().showPreview(MediaSource::photos("V1"));
        QVERIFY(h.window.viewer().isOpen());
        QVERIFY(!videos.groupingPicker()->isEnabled());
        QVERIFY(!videos.selectMenu()->isEnabled());
    }

    // At a 1.25× font the toolbar holds every control whole in the part of a 1280×800 window left
    // beside the sidebar and the inspector: 740 px with the panes at their usual widths, 564 px when
    // the screen is scaled down to 1024 px and both panes stand at their narrowest. At either width
    // the screen lets the window narrow its pane to 564 px.
    void toolbarFitsBesideSidebarAndInspectorAtLargeFont() {
        constexpr int narrowest = 1024 - 180 - 280;
        ScreenHarness h;
        h.library.state->videos = {named("V1")};
        QVERIFY(h.read());
        for (const MediaKind kind : {MediaKind::video, MediaKind::photo})
            for (const int width : {1280 - 200 - 340, narrowest}) {
                const QString name = QString("browser-toolbar-%1-%2").arg(kind == MediaKind::video ? "videos" : "photos").arg(width);
                // Both values are filled in inside the lambda and checked after it. QVERIFY2
                // leaves a function with a plain return, which a lambda that returns a widget
                // cannot contain.
                bool controlsShown = false; // they show over a library only
                int minimumWidth = 0;
                const QStringList faults = checkAtLargeFont(
                    [&] {
                        // A window alone would grow to the screen's minimum; the pane of a full-width
                        // window cannot, so the screen gets the width the pane has.
                        auto* pane = new QWidget;
                        // The screen is a child of the pane and is in no layout, so setGeometry()
                        // can hold it at the tested width even if its minimum is larger. Its
                        // minimum is then checked separately against the narrowest pane.
                        auto* screen = new PhotosBrowserView(h.context(), h.window, kind, pane);
                        pane->resize(width, 800);
                        screen->setGeometry(0, 0, width, 800);
                        pane->show();
                        (void)QTest::qWaitForWindowExposed(pane);
                        controlsShown = screen->groupingPicker()->isVisible() && screen->searchField()->isVisible();
                        minimumWidth = screen->minimumSizeHint().width();
                        return pane;
                    },
                    name, QSize(width, 800));
                // Checked first because hidden controls cannot be cut off: without this, a toolbar
                // that shows nothing would pass the fault check.
                QVERIFY2(controlsShown, qPrintable(name));
                QVERIFY2(minimumWidth <= narrowest, qPrintable(QString("%1: the screen needs %2 px.").arg(name).arg(minimumWidth)));
                QVERIFY2(faults.isEmpty(), qPrintable(name + ": " + faults.join(" ")));
            }
    }

    void localFilesTakesDropsAndSwitchesToTheList() {
        ScreenHarness h;
        h.window.bind(*h.model);
        LocalFilesView screen(h.context(), h.window);
        QVERIFY(screen.isEmptyStateShown());
        QVERIFY(!screen.addFilesButton()->isVisibleTo(&screen));
        QVERIFY(!screen.zoomButtons()->isVisibleTo(&screen));

        const auto folder = h.folder() / "clips";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "one.mov") << "x";
        QVERIFY(!screen.addPaths({})); // a drop without files is refused
        // A folder is accepted as a drop and searched for videos. The answer comes before the
        // files are listed, hence the wait for the empty state to go.
        QVERIFY(screen.addPaths({QString::fromStdString(folder.string())}));
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isEmptyStateShown(), test::workLimitMs);
        QVERIFY(screen.addFilesButton()->isVisibleTo(&screen));
        // The list layout first: no zooming until tiles are chosen.
        QVERIFY(!screen.zoomButtons()->isEnabled());
        BrowserViewSettings::of(&h.defaults).setLayout(BrowserViewSettings::localLayoutKey, BrowserLayout::grid);
        QVERIFY(screen.zoomButtons()->isEnabled());

        int chosen = 0;
        screen.setChooser([&](QWidget*) {
            ++chosen;
            return QStringList{};
        });
        screen.addFiles(); // cancelled: nothing added
        QCOMPARE(chosen, 1);
        // Still just one.mov, found through the folder; the cancelled chooser added nothing.
        QCOMPARE(h.model->localLibrary().files().size(), std::size_t(1));

        screen.searchField()->setText("one");
        // QLineEdit emits textEdited only when the user types, not on setText(), so the signal is
        // sent by hand to stand for typing.
        Q_EMIT screen.searchField()->textEdited("one");
        QCOMPARE(h.window.listOf(SidebarSection::localFiles)->search(), std::string("one"));
    }

    void localFilesSaysWhyPhotosAndOtherFilesAreNotAdded() {
        ScreenHarness h;
        LocalFilesView screen(h.context(), h.window);
        QStringList said;
        // Replaces the message shown to the user with a recorder, so each alert becomes one entry
        // in the list and no dialog blocks the test.
        screen.alert = [&](const QString& text) { said << text; };
        std::ofstream(h.folder() / "IMG_1064.jpeg") << "\xFF\xD8\xFF\xE0";
        std::ofstream(h.folder() / "notes.txt") << "x";
        std::ofstream(h.folder() / "clip.mov") << "x";
        // One drop with a photo, a text file and a video is accepted as a whole. The two refusals
        // arrive later, joined into a single alert with one line each, and only clip.mov ends up
        // in the library.
        QVERIFY(screen.addPaths({QString::fromStdString((h.folder() / "IMG_1064.jpeg").string()),
                                 QString::fromStdString((h.folder() / "notes.txt").string()),
                                 QString::fromStdString((h.folder() / "clip.mov").string())}));
        QTRY_COMPARE_WITH_TIMEOUT(said.size(), 1, test::workLimitMs);
        QCOMPARE(said.front(), QString::fromUtf8("\u201cIMG_1064.jpeg\u201d is a photo. Photos are compressed from the photo "
                                                 "library.\n\u201cnotes.txt\u201d is not a video. Add video files, or "
                                                 "folders that hold them."));
        QCOMPARE(h.model->localLibrary().files().size(), std::size_t(1));

        // Many at once: the first five, then how many more.
        QStringList photos;
        // Seven refused files give six lines: five that each name a file, then one for the
        // remaining 7 - 5 = 2.
        for (int i = 0; i < 7; ++i) {
            const auto photo = h.folder() / ("IMG_" + std::to_string(i) + ".heic");
            std::ofstream(photo) << "x";
            photos << QString::fromStdString(photo.string());
        }
        said.clear();
        // True although all seven are refused: the result says that the drop held paths to look
        // at, not that anything was added.
        QVERIFY(screen.addPaths(photos));
        QTRY_COMPARE_WITH_TIMEOUT(said.size(), 1, test::workLimitMs);
        const QStringList lines = said.front().split('\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.back(), QString("2 more files were not added."));
    }

    void removingLeavesTheSelectionOfEveryGivenId() {
        ScreenHarness h;
        LocalFilesView screen(h.context(), h.window);
        const auto file = h.folder() / "a.mov";
        std::ofstream(file) << "x";
        h.model->localLibrary().add({file});
        QTRY_COMPARE_WITH_TIMEOUT(h.model->localLibrary().files().size(), std::size_t(1), test::workLimitMs);
        const std::string id = "file:" + file.string();
        // Three kinds of id: the added file, a photo that is not in this library, and a file that
        // was never added. remove() is given the first two, and both must leave the selection
        // although only one has a file to remove. The third was not given and has to stay
        // selected.
        h.window.setSelection(SidebarSection::localFiles, {id, "photos:X", "file:/elsewhere.mov"});
        screen.remove({id, "photos:X"});
        QVERIFY(h.model->localLibrary().files().empty());
        QCOMPARE(h.window.selection(SidebarSection::localFiles), (WindowState::Selection{"file:/elsewhere.mov"}));
    }
};

SHRINKWELL_QTEST_MAIN(BrowserScreensTest)
#include "BrowserScreensTest.moc"
