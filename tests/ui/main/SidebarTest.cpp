/*
 * Checks the sidebar's list of sections, media types and albums against real app models built over
 * fakes. Small harnesses feed it either a scanned fake library or a job queue whose processor the
 * test releases, and the tests then read rows, badges, footer texts and column widths, or pick
 * rows and look at the settings and model behind them. Results of background work are awaited up
 * to test::workLimitMs, while effects that must come at once are compared directly. A harness is
 * declared before the sidebar that uses it, so the sidebar is destroyed first.
 */
#include "shell/ShellTestSupport.h"
#include "appmodel/FakePhotoLibrary.h"
#include "appmodel/ScanController.h"
#include "lists/LocalLibrary.h"
#include "model/media/Format.h"
#include "ui/kit/Brand.h"
#include "ui/main/Sidebar.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

using namespace shrinkwell;

namespace {

// Takes its arguments by value and moves them on, so literals and nested lists can be written
// inline. A folder is an entry of kind folder with its albums as children, as in album("family",
// "Family", PhotoAlbum::Kind::folder, {album("kids", "Kids")}).
PhotoAlbum album(std::string id, std::string title, PhotoAlbum::Kind kind = PhotoAlbum::Kind::album,
                 std::vector<PhotoAlbum> children = {}) {
    return PhotoAlbum{std::move(id), std::move(title), kind, std::move(children)};
}

// An application model over a fake library that has been read: 3 videos, a favourites album and a
// folder holding one album.
struct LibraryHarness : test::ModelHarness {
    test::FakePhotoLibrary library;

    // The base is built before the member, so the model already holds the fake's access when the
    // body fills in videos and albums. That works because both go through the same state, and it
    // is also why a test may still change library.state after construction, as long as it does so
    // before read().
    explicit LibraryHarness(test::FakePhotoLibrary fake = {}) : ModelHarness(fake.access()), library(fake) {
        library.state->videos = {test::videoCandidate("V1"), test::videoCandidate("V2"), test::videoCandidate("V3")};
        library.state->albums = {album("fav", "Favorites", PhotoAlbum::Kind::favorites),
                                 album("family", "Family", PhotoAlbum::Kind::folder, {album("kids", "Kids")}),
                                 album("trips", "Trips")};
    }
    UiContext context() { return {.model = model.get(), .settings = &settings, .jobs = &model->jobs()}; }
    // Returns a bool because QVERIFY can only leave a void function; callers wrap the call in
    // QVERIFY so a timeout ends the test there. The scan comes first and the albums after it. The
    // last wait needs at least one album, so a library with none would time out here and has to be
    // scanned by the test itself.
    bool read() {
        model->scan().startAudit(ScanMode::shown);
        if (!QTest::qWaitFor([&] { return model->scan().hasLibrary() && !model->scan().isScanning(); }, test::workLimitMs))
            return false;
        model->albums().refreshAlbums();
        return QTest::qWaitFor([&] { return !model->albums().albums().empty(); }, test::workLimitMs);
    }
};

// Column 2 holds the badge. A missing row gives "<absent>" rather than an empty string, so a
// comparison with QString() proves both that the row exists and that it has no badge.
QString badge(const Sidebar& sidebar, const SidebarItem& item) {
    auto* row = sidebar.row(item);
    return row ? row->text(2) : QStringLiteral("<absent>");
}

// The titles of the sections, media types and the given albums shown that their cells cut short.
QStringList titlesCutShort(const Sidebar& sidebar, const std::vector<AlbumID>& albums = {}) {
    // Measures instead of looking at painted text: the delegate says how wide the title and icon
    // want to be, and that is compared with the width the cell really has in the laid-out list.
    // The sidebar has to be shown at its final size first. A row inside a collapsed group has an
    // empty rectangle and so counts as cut.
    QTreeWidget* list = sidebar.list();
    std::vector<SidebarItem> items;
    for (SidebarSection section : allCases<SidebarSection>()) items.push_back(section);
    for (MediaType type : allCases<MediaType>()) items.push_back(type);
    for (const AlbumID& album : albums) items.push_back(album);
    QStringList cut;
    for (const SidebarItem& item : items) {
        QTreeWidgetItem* row = sidebar.row(item);
        // Rows that do not exist are passed over without a word, so an empty result says nothing
        // about them. Tests that need the media types present check that separately.
        if (!row) continue;
        const QModelIndex index = list->indexFromItem(row, 0);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.widget = list;
        // The row's own font is used because it may differ from the list's, and a bolder or larger
        // title needs more width.
        option.font = row->font(0);
        option.decorationSize = list->iconSize();
        // Without the decoration flag the icon's width would be missing from the hint, and a title
        // cut by just that much would go unnoticed.
        option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        const int needed = list->itemDelegateForIndex(index)->sizeHint(option, index).width();
        if (list->visualRect(index).width() < needed) cut << row->text(0);
    }
    return cut;
}

} // namespace

// Qt Test runs each private slot as a test on one shared object. The class keeps no fields; each
// test builds its own harness and sidebar as locals, so nothing carries over from one test to the
// next.
class SidebarTest : public QObject {
    Q_OBJECT
private slots:
    void mediaTypesAndAlbumsShowOnlyOnceALibraryWasRead() {
        LibraryHarness h;
        // The sidebar is made before the library is read, so the rows checked after read() must
        // have been added to a living sidebar and not just found at construction.
        Sidebar sidebar(h.context());
        QVERIFY(!sidebar.row(MediaType::raw));
        QVERIFY(!sidebar.row(AlbumID{"trips"}));
        QCOMPARE(badge(sidebar, SidebarSection::videos), QString());

        QVERIFY(h.read());
        for (MediaType type : allCases<MediaType>()) QVERIFY(sidebar.row(type));
        QCOMPARE(badge(sidebar, SidebarSection::videos), QStringLiteral("3"));
        QCOMPARE(badge(sidebar, SidebarSection::photos), QString()); // no photos: no badge
        // Albums in the library's order, the folder holding its album and selectable itself by nobody.
        QVERIFY(sidebar.row(AlbumID{"fav"}) && sidebar.row(AlbumID{"kids"}) && sidebar.row(AlbumID{"trips"}));
        // The folder has no row of its own under its album id, so it is reached as the parent of
        // the album inside it.
        QTreeWidgetItem* folder = sidebar.row(AlbumID{"kids"})->parent();
        QCOMPARE(folder->text(0), QStringLiteral("Family"));
        QVERIFY(!(folder->flags() & Qt::ItemIsSelectable));
        QVERIFY(!sidebar.row(AlbumID{"family"}));
    }

    void everyTitleFitsTheNarrowestSidebar() {
        LibraryHarness h;
        QVERIFY(h.read());
        // Here the library is read before the sidebar exists, the other order from the first test:
        // the rows must come from what the model already holds.
        Sidebar sidebar(h.context());
        sidebar.resize(sidebar.minimumWidth(), 760); // the main window's smallest sidebar
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        // Needed because titlesCutShort skips missing rows: without this check the comparison
        // below would also pass if no media type were listed.
        for (MediaType type : allCases<MediaType>()) QVERIFY(sidebar.row(type));
        QCOMPARE(titlesCutShort(sidebar), QStringList());
    }

    // An album's name a little longer than the program's own "To be deleted" is not cut beside the
    // badges and the queue's spinner; one longer than the widest sidebar is shortened instead.
    void albumNamesFitUpToTheWidestSidebar() {
        LibraryHarness h;
        h.library.state->albums.push_back(album("bin", "To be deleted soon"));
        // Eighty of a wide letter need more room than the sidebar's maximum width in a usual font,
        // which forces the shortened case. Both albums are added before read(), since the album
        // tree is taken from the fake then.
        h.library.state->albums.push_back(album("long", std::string(80, 'W')));
        QVERIFY(h.read());
        Sidebar sidebar(h.context());
        sidebar.resize(sidebar.minimumWidth(), 760);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QCOMPARE(titlesCutShort(sidebar, {AlbumID{"bin"}}), QStringList());
        // Exactly one cut title means the long album alone is shortened; the sections and media
        // types, measured in the same call, still fit beside it.
        QCOMPARE(titlesCutShort(sidebar, {AlbumID{"long"}}).size(), 1);
        // The long name has pushed the minimum width up until it meets the maximum, which shows
        // that the growth stops there.
        QCOMPARE(sidebar.minimumWidth(), sidebar.maximumWidth());
    }

    void aReadLibraryWithoutAlbumsHasNoAlbumsGroup() {
        LibraryHarness h;
        h.library.state->albums.clear();
        // Does the scan half of read() by hand, because read() waits for a non-empty album list
        // and would fail here.
        h.model->scan().startAudit(ScanMode::shown);
        QTRY_VERIFY_WITH_TIMEOUT(h.model->scan().hasLibrary() && !h.model->scan().isScanning(), test::workLimitMs);
        Sidebar sidebar(h.context());
        // Shows that the sidebar does know the library as read, so the missing Albums group comes
        // from the empty album list and not from a library that was never scanned.
        QVERIFY(sidebar.row(MediaType::slomo));
        for (int i = 0; i < sidebar.list()->topLevelItemCount(); ++i)
            QVERIFY(sidebar.list()->topLevelItem(i)->text(0) != QStringLiteral("Albums"));
    }

    void jobBadgesFollowTheQueueAndTheFooterItsSavings() {
        test::QueueHarness h;
        // Only the jobs are set in this context; there is no photo library behind the sidebar. Its
        // job badges and footer have to work from the queue alone.
        Sidebar sidebar(UiContext{.jobs = h.jobs.get()});
        QCOMPARE(badge(sidebar, SidebarSection::queue), QString());
        QCOMPARE(sidebar.footerText(), QString());

        std::vector<std::string> ids;
        for (int i = 0; i < 5; ++i) ids.push_back(h.enqueue("clip" + std::to_string(i) + ".mov"));
        // Five jobs less the two cancelled ones leave clip0, clip1 and clip2, so the badge goes to
        // 3. The later counts in this test all start from these three.
        h.queue->cancel({ids[3], ids[4]});
        QCOMPARE(badge(sidebar, SidebarSection::queue), QStringLiteral("3")); // cancelled ones are not queued
        QVERIFY(!sidebar.isQueueSpinnerShown());

        h.queue->start();
        // The processor holds the job until release(), so the running state lasts long enough to
        // be looked at. One running and two pending jobs keep the badge at 3.
        QTRY_VERIFY_WITH_TIMEOUT(h.queue->currentJobID().has_value(), test::workLimitMs);
        QVERIFY(sidebar.isQueueSpinnerShown());
        QCOMPARE(badge(sidebar, SidebarSection::queue), QStringLiteral("3")); // pending and running
        h.processor.release();
        // One finished job moves from the queue's badge to the completed one: 3 becomes 2 and
        // nothing becomes 1. The footer's 60 bytes are the saving of that single job.
        QTRY_COMPARE_WITH_TIMEOUT(badge(sidebar, SidebarSection::completed), QStringLiteral("1"), test::workLimitMs);
        QCOMPARE(badge(sidebar, SidebarSection::queue), QStringLiteral("2"));
        QCOMPARE(sidebar.footerText(), QString::fromStdString(Format::byteCount(60) + " saved"));
        QCOMPARE(sidebar.heldText(), QString()); // nothing of it is held on disk
        // Only the library says what its Recently Deleted holds: a job's record of the move does not,
        // since the library may have been emptied since. Without a library nothing is held there.
        h.queue->markOriginalsDeleted({ids[0]}, std::chrono::system_clock::now());
        // The mark reaches the job only after a while. Waiting for it first matters, as the held
        // text would be empty anyway before the mark is there and the next check would prove
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(h.queue->jobs().front().result.originalDeletedAt.has_value(), test::workLimitMs);
        QCOMPARE(sidebar.heldText(), QString());
        // Pausing comes before cancelling because a job is still pending: a queue that went on
        // would start it, and the wait for no current job might never see one.
        h.queue->pause();
        h.queue->cancelCurrent();
        QTRY_VERIFY_WITH_TIMEOUT(!h.queue->currentJobID().has_value(), test::workLimitMs);
        QVERIFY(!sidebar.isQueueSpinnerShown());
        QCOMPARE(badge(sidebar, SidebarSection::keptAsIs), QString());
        // Looks at the badge cell's colour and not its text, and takes the expected red from the
        // sidebar's own palette so that the check holds in light and dark schemes.
        QCOMPARE(sidebar.row(SidebarSection::failed)->foreground(2).color(),
                 Brand::color(SystemColor::red, sidebar.palette()));
    }

    // The badges' column takes the width of its widest badge as counts grow and shrink.
    void theBadgeColumnFollowsItsWidestBadge() {
        test::QueueHarness h;
        Sidebar sidebar(UiContext{.jobs = h.jobs.get()});
        sidebar.resize(260, 760);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QTreeWidget* list = sidebar.list();
        // Gives the width the delegate wants for one section's badge, to compare with the real
        // column. It asks for the text alone, as badges carry no icon here, and reads the row's
        // font for column 2.
        const auto badgeNeeds = [&](SidebarSection section) {
            QTreeWidgetItem* row = sidebar.row(section);
            const QModelIndex index = list->indexFromItem(row, 2);
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.widget = list;
            option.font = row->font(2);
            option.features = QStyleOptionViewItem::HasDisplay;
            return list->itemDelegateForIndex(index)->sizeHint(option, index).width();
        };
        const auto column = [&] { return list->header()->sectionSize(2); };
        // The width with no badge at all, kept so the test can later show that an empty column
        // does not reserve more room than a single digit needs.
        const int none = column();

        std::vector<EncodeJob> jobs;
        for (int i = 0; i < 9; ++i) jobs.push_back(h.job("clip" + std::to_string(i) + ".mov"));
        h.queue->enqueue(jobs);
        QTRY_COMPARE_WITH_TIMEOUT(badge(sidebar, SidebarSection::queue), QStringLiteral("9"), test::workLimitMs);
        QCOMPARE(column(), badgeNeeds(SidebarSection::queue)); // the only badge
        const int narrow = column();
        QVERIFY(none <= narrow); // no badge takes no more room than one digit

        jobs.clear();
        // Starts at 9 so the names go on from the first batch: 9 jobs plus 11,991 make 12,000. The
        // badge then goes from one digit to a grouped number, and the column must grow with it.
        for (int i = 9; i < 12'000; ++i) jobs.push_back(h.job("clip" + std::to_string(i) + ".mov"));
        h.queue->enqueue(jobs);
        // The expected text comes from the same formatter, since the thousands separator depends
        // on the locale.
        QTRY_COMPARE_WITH_TIMEOUT(badge(sidebar, SidebarSection::queue), QString::fromStdString(Format::localeNumber(12'000)),
                                  test::workLimitMs);
        QCOMPARE(column(), badgeNeeds(SidebarSection::queue));
        QVERIFY(column() > narrow);
        // A wide badge takes its room from every row's title: the narrowest sidebar widens instead.
        sidebar.resize(sidebar.minimumWidth(), 760);
        // The size asked for and the minimum may still change while the layout settles, so the
        // test waits until both agree before it measures titles.
        QTRY_COMPARE_WITH_TIMEOUT(sidebar.width(), sidebar.minimumWidth(), test::workLimitMs);
        QCOMPARE(titlesCutShort(sidebar), QStringList());

        std::set<std::string> ids;
        // Collects all ids and takes the first one out again, so a single remove() leaves one job.
        // The badge goes from 12,000 to 1, and the column must return to the one-digit width
        // measured earlier.
        for (const auto& job : h.queue->jobs()) ids.insert(job.id);
        ids.erase(h.queue->jobs().front().id);
        h.queue->remove(ids);
        QTRY_COMPARE_WITH_TIMEOUT(badge(sidebar, SidebarSection::queue), QStringLiteral("1"), test::workLimitMs);
        QCOMPARE(column(), narrow);
    }

    void pickingRowsWritesFiltersAndSection() {
        LibraryHarness h;
        QVERIFY(h.read());
        Sidebar sidebar(h.context());
        // Watches the signal over the whole run of picks; only its last emission is checked, at
        // the end. The steps build on each other, so their order matters: filters, section and
        // album left by one pick are the starting point of the next.
        QSignalSpy picked(&sidebar, &Sidebar::sectionPicked);
        auto& settings = h.settings;

        // A media-type filter is lifted by the Photos row, a format filter stays.
        settings.setPhotoShow(PhotoShowFilter::rawSingles);
        sidebar.pick(SidebarSection::photos);
        QCOMPARE(settings.photoShow(), PhotoShowFilter::compressible);
        settings.setPhotoShow(PhotoShowFilter::heic);
        sidebar.pick(SidebarSection::photos);
        QCOMPARE(settings.photoShow(), PhotoShowFilter::heic);
        QCOMPARE(settings.libraryKind(), MediaKind::photo);

        // Screenshots sets the PNG filter; the PNG filter set elsewhere, and RAW pairs, keep their rows lit.
        sidebar.pick(MediaType::screenshots);
        QCOMPARE(settings.photoShow(), PhotoShowFilter::png);
        QCOMPARE(sidebar.highlighted(), SidebarItem(MediaType::screenshots));
        QCOMPARE(sidebar.list()->currentItem(), sidebar.row(MediaType::screenshots));
        sidebar.pick(MediaType::raw);
        // Changes the filter behind the sidebar's back, with no pick. The RAW row must stay
        // current although the filter is no longer the one the pick had set.
        settings.setPhotoShow(PhotoShowFilter::rawPairs);
        QCOMPARE(sidebar.list()->currentItem(), sidebar.row(MediaType::raw));

        // Cinematic resets the resolution filter and opens Videos; the Videos row clears the type only.
        settings.setResolutionFilter(ResolutionFilter::fullHD);
        sidebar.pick(MediaType::cinematic);
        QCOMPARE(settings.resolutionFilter(), ResolutionFilter::all);
        QCOMPARE(h.model->videoList().videoType(), std::optional(VideoTypeFilter::cinematic));
        QCOMPARE(sidebar.section(), SidebarSection::videos);
        // Set through the model this time, after Cinematic had put it back to all. That gives the
        // next pick a value it could wrongly clear: the Videos row must drop the type and leave
        // fullHD alone.
        h.model->setResolutionFilter(ResolutionFilter::fullHD);
        sidebar.pick(SidebarSection::videos);
        QCOMPARE(h.model->videoList().videoType(), std::nullopt);
        QCOMPARE(settings.resolutionFilter(), ResolutionFilter::fullHD);

        // An album picked from the Queue opens the browser of the library kind; Overview keeps the album.
        sidebar.pick(SidebarSection::queue);
        // Fixes the kind right before the album is picked, so the expected section follows from
        // this value and not from whatever the earlier picks left behind.
        settings.setLibraryKind(MediaKind::video);
        sidebar.pick(AlbumID{"kids"});
        QCOMPARE(sidebar.section(), SidebarSection::videos);
        QCOMPARE(h.model->albums().selectedAlbum()->id, std::string("kids"));
        QCOMPARE(sidebar.list()->currentItem(), sidebar.row(AlbumID{"kids"}));
        sidebar.pick(SidebarSection::overview);
        QVERIFY(h.model->albums().selectedAlbum().has_value());
        QCOMPARE(sidebar.list()->currentItem(), sidebar.row(SidebarSection::overview));
        sidebar.pick(AlbumID{"gone"}); // no longer in the tree: nothing happens
        QCOMPARE(sidebar.section(), SidebarSection::overview);
        // Picking Photos lifts the album that Overview had kept, so the two rows treat the chosen
        // album differently.
        sidebar.pick(SidebarSection::photos);
        QVERIFY(!h.model->albums().selectedAlbum().has_value());

        QCOMPARE(picked.last().at(0).value<SidebarSection>(), SidebarSection::photos);
    }

    void clickingARowPicksIt() {
        LibraryHarness h;
        QVERIFY(h.read());
        Sidebar sidebar(h.context());
        QSignalSpy picked(&sidebar, &Sidebar::sectionPicked);
        // Goes through the list widget and not through pick(), so it covers the link from a change
        // of the current row to the filters and the signal.
        sidebar.list()->setCurrentItem(sidebar.row(MediaType::slomo));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).value<SidebarSection>(), SidebarSection::videos);
        QCOMPARE(h.model->videoList().videoType(), std::optional(VideoTypeFilter::slomo));
        // The window's section written back highlights without picking again.
        sidebar.setSection(SidebarSection::failed);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(sidebar.list()->currentItem(), sidebar.row(SidebarSection::failed));
    }

    void filesDroppedOnLocalFilesAreAddedAndShown() {
        LibraryHarness h;
        Sidebar sidebar(h.context());
        sidebar.resize(240, 500);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        // The drops below are aimed at the middle of a row, so the row must have a real rectangle
        // first; an empty one would give a point that hits nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!sidebar.list()->visualItemRect(sidebar.row(SidebarSection::localFiles)).isEmpty(), test::workLimitMs);
        QSignalSpy picked(&sidebar, &Sidebar::sectionPicked);
        const QString file = QString::fromStdString((h.folder() / "clip.mov").string());
        // Creates an empty file on disk, so the dropped URL names a file that exists. The
        // temporary QFile closes it again at the end of the statement.
        QFile(file).open(QIODevice::WriteOnly);

        QWidget* list = sidebar.list()->viewport();
        // Plays a drag by hand: enter, move, then drop, sent to the viewport because
        // visualItemRect gives viewport coordinates. A refused move ends it early, as Qt delivers
        // no drop to a place that did not accept the move. sendEvent returns after delivery, so
        // the mime data may live on the stack.
        auto drop = [&](SidebarItem item, QList<QUrl> urls) {
            QMimeData data;
            data.setUrls(urls);
            const QPoint at = sidebar.list()->visualItemRect(sidebar.row(item)).center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list, &enter);
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list, &move);
            if (!move.isAccepted()) return false;
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list, &dropped);
            return dropped.isAccepted();
        };
        QVERIFY(!drop(SidebarSection::queue, {QUrl::fromLocalFile(file)})); // only the Local Files row takes files
        // Right row, wrong data: a web address is no local file and must be refused. Both refused
        // drops must also leave the section signal silent.
        QVERIFY(!drop(SidebarSection::localFiles, {QUrl("https://example.org/a.mov")}));
        QCOMPARE(picked.size(), 0);
        QVERIFY(drop(SidebarSection::localFiles, {QUrl::fromLocalFile(file)}));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(sidebar.section(), SidebarSection::localFiles);
        // The section changes at once, while the file is added in the background, so the badge is
        // awaited.
        QTRY_COMPARE_WITH_TIMEOUT(badge(sidebar, SidebarSection::localFiles), QStringLiteral("1"), test::workLimitMs);
    }

    void collapsingMediaTypesIsRemembered() {
        LibraryHarness h;
        QVERIFY(h.read());
        {
            // The first sidebar lives in its own block and is gone before the second is made. What
            // the second one knows about the collapsed group can then only come from the stored
            // defaults.
            Sidebar sidebar(h.context());
            sidebar.row(MediaType::raw)->parent()->setExpanded(false);
            sidebar.row(SidebarSection::queue)->parent()->setExpanded(false); // Activity cannot close
            QVERIFY(sidebar.row(SidebarSection::queue)->parent()->isExpanded());
        }
        QCOMPARE(h.defaults.boolean(Sidebar::mediaTypesExpandedKey), false);
        Sidebar again(h.context());
        QVERIFY(!again.row(MediaType::raw)->parent()->isExpanded());
        // The Albums group was never closed and must open as usual, which shows that only the
        // closed group was remembered.
        QVERIFY(again.row(AlbumID{"trips"})->parent()->isExpanded());
    }

    void rendersInLightAndDark() {
        LibraryHarness h;
        h.library.state->videos.clear();
        // 1,248 videos give a badge of four digits, so the pictures show a wide count beside the
        // titles.
        for (int i = 0; i < 1248; ++i) h.library.state->videos.push_back(test::videoCandidate("V" + std::to_string(i)));
        QVERIFY(h.read());
        test::QueueHarness jobs;
        for (int i = 0; i < 4; ++i) jobs.enqueue("clip" + std::to_string(i) + ".mov");
        jobs.queue->start();
        QTRY_VERIFY_WITH_TIMEOUT(jobs.queue->currentJobID().has_value(), test::workLimitMs);
        // Lets one of the four jobs finish, so that the pictures show a completed count together
        // with jobs still in the queue.
        jobs.processor.release();
        QTRY_VERIFY_WITH_TIMEOUT(jobs.queue->count(JobStatus::completed) == 1, test::workLimitMs);
        QApplication::setWindowIcon(QIcon(QStringLiteral(PRESSBLOOM_ICON)));
        auto context = h.context();
        // Puts the library of one harness and the queue of another into one context, so library
        // rows and job badges appear in the same picture.
        context.jobs = jobs.jobs.get();
        Sidebar sidebar(context);
        sidebar.setSection(SidebarSection::photos);
        sidebar.resize(240, 640);
        const auto paths = test::saveScreenshots(sidebar, "sidebar");
        QVERIFY(QFile::exists(paths.first()));
        // Jobs are still left at this point. The queue is paused and its current job cancelled so
        // that no held job is running when the harness is taken down.
        jobs.queue->pause();
        jobs.queue->cancelCurrent();
    }
};

// Supplies the program's main function for this class. As the Q_OBJECT class stands in a source
// file, moc's output has to be included below, after the class; without it the program would not
// link.
SHRINKWELL_QTEST_MAIN(SidebarTest)
#include "SidebarTest.moc"
