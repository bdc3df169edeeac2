// Add to Queue follows what a press would do; Delete Original asks first, sends one request at a
// time and shows the model's refusal; the list's Delete key removes only what is shown, once.
#include "ScreenTestSupport.h"

#include "ui/base/AppSignals.h"
#include "appmodel/preview/PreviewNavigator.h"
#include "appmodel/preview/PreviewSession.h"
#include "lists/MediaListModel.h"
#include "runtime/Uuid.h"
#include "ui/browser/AddToQueueButton.h"
#include "ui/browser/DeleteOriginalButton.h"
#include "ui/browser/DeletionConfirmation.h"
#include "ui/browser/LocalFilesView.h"
#include "ui/browser/MediaListView.h"
#include "ui/browser/PhotosBrowserView.h"
#include "ui/inspector/InspectorTestSupport.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include <fstream>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// A finished library job whose checked copy is in the library: its original may go.
EncodeJob finishedJob(const std::string& original) {
    EncodeJob job;
    job.id = makeUuid();
    job.source = MediaSource::photos(original);
    job.snapshot.filename = original + ".MOV";
    job.snapshot.sizeBytes = 40'000'000;
    job.kind = MediaKind::video;
    job.addedAt = std::chrono::system_clock::now() - std::chrono::minutes(5);
    job.run.status = JobStatus::completed;
    job.result.importedAssetIdentifier = original + "-copy";
    job.result.importVerified = true;
    return job;
}

MediaItem libraryItem(const std::string& id) {
    MediaItem item;
    item.source = MediaSource::photos(id);
    item.filename = id + ".MOV";
    item.kind = MediaKind::video;
    item.sizeBytes = 40'000'000;
    return item;
}

struct ConfirmationSpy {
    std::vector<DeletionSummary> asked;
    bool answer = false;
    ConfirmationSpy() {
        DeletionConfirmation::setAsker([this](const DeletionSummary& summary) {
            asked.push_back(summary);
            return answer;
        });
    }
    ~ConfirmationSpy() { DeletionConfirmation::setAsker({}); }
};

} // namespace

class QueueAndDeleteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addToQueueSaysWhatAPressWouldDo() {
        ScreenHarness h;
        AddToQueueButton button(h.context(), SelectionList::videos);
        QVERIFY(!button.isEnabled());
        QCOMPARE(button.toolTip(), QStringLiteral("Select videos in the list to add them to the queue"));
        AddToQueueButton photos(h.context(), SelectionList::photos);
        QCOMPARE(photos.toolTip(), QStringLiteral("Select photos in the list to add them to the queue"));

        button.setItems({libraryItem("A"), libraryItem("B")});
        QVERIFY(button.isEnabled());
        QCOMPARE(button.accessibleName(), QStringLiteral("Add 2 Videos to Queue"));
        QVERIFY(button.toolTip().endsWith(QStringLiteral("Ctrl+Return")));
        QCOMPARE(button.objectName(), QStringLiteral("addToQueue"));

        // A selected item's job changing status changes what a press would add.
        QueueManager& queue = h.model->queue();
        QVERIFY(!queue.isActive());
        EncodeJob waiting;
        waiting.id = makeUuid();
        waiting.source = MediaSource::photos("A");
        waiting.snapshot.filename = "A.MOV";
        waiting.kind = MediaKind::video;
        waiting.addedAt = std::chrono::system_clock::now();
        queue.enqueue({waiting});
        QTRY_COMPARE_WITH_TIMEOUT(button.accessibleName(), QStringLiteral("Add to Queue"), test::workLimitMs); // one of the two
        queue.cancel({waiting.id});
        QCOMPARE(queue.jobs()[0].run.status, JobStatus::cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(button.accessibleName(), QStringLiteral("Add 2 Videos to Queue"), test::workLimitMs);
    }

    void deleteOriginalAsksBeforeAnythingMovesAndSendsOneRequest() {
        const EncodeJob done = finishedJob("A");
        ScreenHarness h({done});
        DeleteOriginalButton button(h.context());
        QVERIFY(button.isHidden()); // nothing selected
        button.setItems({libraryItem("A"), libraryItem("B")});
        QVERIFY(!button.isHidden());
        QCOMPARE(button.text(), QStringLiteral("Delete Original from the Library"));
        QStringList alerts;
        button.setAlert([&](const QString& title, const QString& message, QWidget*) { alerts << title << message; });

        ConfirmationSpy confirm;
        button.click();
        QCOMPARE(int(confirm.asked.size()), 1);
        QCOMPARE(confirm.asked[0].kind, DeletionSummary::Kind::originals);
        QCOMPARE(confirm.asked[0].count(), 1);
        QCOMPARE(confirm.asked[0].bytes, std::int64_t(40'000'000));
        QVERIFY(!button.isRequestInFlight()); // cancelled: nothing was asked of the model
        QVERIFY(button.isEnabled());

        confirm.answer = true;
        button.click();
        QVERIFY(button.isRequestInFlight());
        QVERIFY(!button.isEnabled());
        button.click(); // a second press while the first runs
        QCOMPARE(int(confirm.asked.size()), 2);

        // The fake library holds no copy: the model refuses, and says why.
        QTRY_VERIFY_WITH_TIMEOUT(!button.isRequestInFlight(), test::workLimitMs);
        QVERIFY(button.isEnabled());
        QCOMPARE(alerts.value(0), QStringLiteral("Could Not Delete the Original"));
        QVERIFY(!alerts.value(1).isEmpty());
    }

    void deleteKeyRemovesOnlyShownRowsAndIgnoresRepeats() {
        ScreenHarness h;
        MediaListModel& list = *h.window.listOf(SidebarSection::localFiles);
        h.window.bind(*h.model);
        std::vector<std::filesystem::path> files;
        for (const char* name : {"a.mov", "b.mov", "c.mov"}) {
            files.push_back(h.folder() / name);
            std::ofstream(files.back()) << "x";
        }
        h.model->localLibrary().add(files);
        QVERIFY(h.settled(list, 3));
        LocalFilesView screen(h.context(), h.window);
        QVERIFY(!screen.isEmptyStateShown());

        const std::string a = "file:" + files[0].string(), b = "file:" + files[1].string();
        h.window.setSelection(SidebarSection::localFiles, {a, b});
        list.setSearch("b.mov"); // a stays selected but is not shown
        QVERIFY(h.settled(list, 1));
        MediaCollectionView& view = screen.listView()->collection();

        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&view, &repeat);
        QCOMPARE(h.model->localLibrary().files().size(), std::size_t(3));

        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
        QCOMPARE(h.model->localLibrary().files().size(), std::size_t(2));
        QCOMPARE(h.window.selection(SidebarSection::localFiles), (WindowState::Selection{a}));
        for (const LocalFile& file : h.model->localLibrary().files()) QVERIFY(file.path != files[1].string());
    }

    void deleteKeyInALibraryListAsksBeforeDeleting() {
        ScreenHarness h;
        h.library.state->videos = {videoCandidate("V1")};
        QVERIFY(h.read());
        MediaListModel& list = *h.window.listOf(SidebarSection::videos);
        QVERIFY(h.settled(list, 1));
        MediaListView view(h.context(), h.window, list,
                           {.section = SidebarSection::videos, .kind = MediaKind::video, .layoutKey = "browser.layout.videos"});
        h.window.setSelection(SidebarSection::videos, {"photos:V1"});
        ConfirmationSpy confirm;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&view.collection(), &press);
        QCOMPARE(int(confirm.asked.size()), 1);
        QCOMPARE(confirm.asked[0].kind, DeletionSummary::Kind::libraryItems);
        QCOMPARE(confirm.asked[0].videos, 1);
        // Declined: the item stays listed and selected.
        QCOMPARE(h.window.selection(SidebarSection::videos), (WindowState::Selection{"photos:V1"}));

        // An accepted request after it reaches the library through the same one worker, so once its
        // answer is shown every earlier request has been seen: only the accepted one went out.
        QStringList alerts;
        view.setAlert([&](const QString& title, const QString&, QWidget*) { alerts << title; });
        confirm.answer = true;
        QCoreApplication::sendEvent(&view.collection(), &press);
        QCOMPARE(int(confirm.asked.size()), 2);
        QTRY_COMPARE_WITH_TIMEOUT(alerts, QStringList{QStringLiteral("Could Not Delete from the Library")}, test::workLimitMs);
        QCOMPARE(h.library.state->deleteRequests.load(), 1);
        QCOMPARE(list.rows().size(), std::size_t(1));
    }

    // A preview opened from a list steps through that list, keeps its selection on what it shows and
    // deletes through it; a list that only removes its own rows deletes nothing from the library.
    void aPreviewStepsAndDeletesThroughTheListThatOpenedIt() {
        ScreenHarness h;
        h.library.state->videos = {videoCandidate("V1"), videoCandidate("V2"), videoCandidate("V3")};
        QVERIFY(h.read());
        MediaListModel& list = *h.window.listOf(SidebarSection::videos);
        QVERIFY(h.settled(list, 3));
        MediaListView view(h.context(), h.window, list,
                           {.section = SidebarSection::videos, .kind = MediaKind::video, .layoutKey = "browser.layout.videos"});
        const MediaItem second = list.rows()[1]->item;
        view.preview(second);
        PreviewNavigator& navigator = h.model->previewNavigator();
        const std::string key = second.source.itemKey();
        QCOMPARE(navigator.position(key), (PreviewNavigator::Position{1, 3}));
        QCOMPARE(navigator.listItem(key)->source, second.source);
        const auto next = navigator.neighbour(key, +1);
        QVERIFY(next && next->source == list.rows()[2]->item.source);
        navigator.show(next->source.itemKey());
        QCOMPARE(h.window.selection(SidebarSection::videos), (WindowState::Selection{next->source.itemKey()}));

        // The viewer asked before it deletes through the list, so the list asks nothing more.
        ConfirmationSpy confirm;
        QStringList alerts;
        view.setAlert([&](const QString& title, const QString&, QWidget*) { alerts << title; });
        bool deleted = false;
        QVERIFY(navigator.requestDelete("photos:elsewhere", [&] { deleted = true; }));
        QVERIFY(navigator.requestDelete(key, [&] { deleted = true; }));
        // The fake library cannot delete: the model's refusal reaches the user, and the viewer is not
        // told that the item went.
        QTRY_COMPARE_WITH_TIMEOUT(alerts, QStringList{QStringLiteral("Could Not Delete from the Library")}, test::workLimitMs);
        QVERIFY(confirm.asked.empty());
        QVERIFY(!deleted);

        MediaListView files(h.context(), h.window, *h.window.listOf(SidebarSection::localFiles),
                            {.section = SidebarSection::localFiles, .kind = MediaKind::video,
                             .layoutKey = "browser.layout.local", .onRemove = [](const std::set<std::string>&) {}});
        files.preview(second);
        QVERIFY(!navigator.canDelete());
    }

    // Previous and Next step through the list that opened the preview as it shows: in its order, and
    // past nothing its search hides.
    void previousAndNextFollowTheListsOrderAndSearch() {
        ScreenHarness h;
        MediaListModel& list = *h.window.listOf(SidebarSection::photos);
        list.setContext(h.model->rowContext());
        std::vector<MediaItem> items;
        for (const std::string id : {"IMG_B", "IMG_D", "SCAN_C", "IMG_A", "IMG_C"})
            items.push_back(MediaItem(stillPhoto(id, id + ".JPG", "public.jpeg", 3'000'000)));
        list.setItems(items);
        list.setSort({MediaSortKey::name, false});
        list.setSearch("IMG");
        QVERIFY(h.settled(list, 4));
        MediaListView view(h.context(), h.window, list,
                           {.section = SidebarSection::photos, .kind = MediaKind::photo, .layoutKey = "browser.layout.photos"});
        const MediaItem first = list.rows()[0]->item;
        QCOMPARE(first.source, MediaSource::photos("IMG_D"));
        view.preview(first);
        PreviewSession session(h.main, first.source);
        session.configure(h.model.get(), {});
        auto walk = [&](int delta) {
            std::vector<std::string> shown;
            for (int i = 0; i < 4; ++i) {
                session.step(delta);
                shown.push_back(session.current().value);
            }
            return shown;
        };
        QCOMPARE(walk(+1), (std::vector<std::string>{"IMG_C", "IMG_B", "IMG_A", "IMG_A"}));
        QCOMPARE(walk(-1), (std::vector<std::string>{"IMG_B", "IMG_C", "IMG_D", "IMG_D"}));
    }

    // The menu's Show in Library, asked inside an album, switches to the item's library section,
    // leaves the album, selects the item in the whole list and brings it into view there.
    void showInLibrarySelectsTheItemInItsSectionAndScrollsToIt() {
        ScreenHarness h;
        for (int i = 0; i < 60; ++i) h.library.state->videos.push_back(videoCandidate("V" + std::to_string(i)));
        QVERIFY(h.read());
        MediaListModel& list = *h.window.listOf(SidebarSection::videos);
        QVERIFY(h.settled(list, 60));
        // The album holds the whole list's last item alone.
        const std::string id = list.rows().back()->id;
        const PhotoAlbum album{"trips", "Trips", PhotoAlbum::Kind::album, {}};
        h.library.state->contents[album.id].assetIDs = {list.rows().back()->item.source.value};
        AppSignals bus;
        std::vector<SidebarSection> shown;
        // As the window does: a section chosen from elsewhere shows the whole library.
        QObject::connect(&bus, &AppSignals::sectionRequested, [&](SidebarSection section) {
            shown.push_back(section);
            h.model->albums().selectAlbum(std::nullopt);
        });
        UiContext context = h.context();
        context.bus = &bus;
        PhotosBrowserView videos(context, h.window, MediaKind::video);
        videos.resize(800, 400);
        videos.show();
        QVERIFY(QTest::qWaitForWindowExposed(&videos));
        h.model->albums().selectAlbum(album);
        QVERIFY(h.settled(list, 1));

        MediaCollectionView& collection = videos.listView()->collection();
        const QPoint at = collection.visualRect(0).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, collection.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(collection.viewport(), &click);
        auto* menu = collection.findChild<QMenu*>();
        QVERIFY(menu);
        QAction* show = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == "Show in Library") show = action;
        QVERIFY(show);
        h.window.setSelection(SidebarSection::videos, {});
        show->trigger();
        menu->close();
        QCOMPARE(shown, std::vector<SidebarSection>{SidebarSection::videos});
        QVERIFY(h.settled(list, 60));
        QCOMPARE(h.window.selection(SidebarSection::videos), (WindowState::Selection{id}));
        const int row = int(list.rows().size()) - 1;
        QCOMPARE(list.rows()[std::size_t(row)]->id, id);
        // The view takes the settled rows on a later turn of the event loop, then scrolls.
        QTRY_VERIFY_WITH_TIMEOUT(collection.verticalScrollBar()->maximum() > 0, 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(collection.viewport()->rect().contains(collection.visualRect(row)), "the item is not in view", 10000);
    }
};

SHRINKWELL_QTEST_MAIN(QueueAndDeleteTest)
#include "QueueAndDeleteTest.moc"
