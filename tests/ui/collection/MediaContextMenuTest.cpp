/*
 * Builds context menus for media items and checks which entries appear, which are enabled and what
 * triggering them does. A fake set of actions answers the menu's questions from fixed data and
 * logs its commands in one list, so a test can compare both the calls and their order. The host
 * side is a set of lambdas that record what they receive. Two further tests leave the menu's
 * entries aside: one reveals files grouped by folder, the other sends right clicks to a collection
 * view and reads its selection.
 */
#include "CollectionTestSupport.h"
#include "ui/collection/MediaContextMenu.h"
#include "ui/support/QtTestMain.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

struct FakeActions : MediaMenuActions {
    // Reported as the queueable count whatever items are passed; 0 stands for a selection with
    // nothing left to add.
    int addable = 1;
    std::vector<std::string> calls;
    // The two figures are independent: with `addable` at 1, a selection of two gives count 1 and
    // selected 2.
    AddToQueueAction addToQueueAction(const std::vector<MediaItem>& items) const override {
        AddToQueueAction a;
        a.count = addable;
        a.selected = int(items.size());
        return a;
    }
    void addToQueue(const std::vector<MediaItem>& items) override { calls.push_back("queue " + std::to_string(items.size())); }
    void selectVideoQuality(QualityLevel, const MediaItem&) override { calls.push_back("quality"); }
    std::vector<MediaItem> compressiblePhotos(const std::vector<MediaItem>& items) const override { return items; }
    void measureExactly(const std::vector<MediaItem>&) override { calls.push_back("measure"); }
    // Keeps the order and drops unreadable items, so a selection of only such items yields an
    // empty list.
    std::vector<MediaItem> estimableVideos(const std::vector<MediaItem>& items) const override {
        std::vector<MediaItem> readable;
        for (const MediaItem& item : items)
            if (!item.cannotBeRead()) readable.push_back(item);
        return readable;
    }
    // Logs the mode alone, so a test cannot tell from `calls` which items were estimated.
    void estimate(const std::vector<MediaItem>&, EstimateMode mode) override {
        calls.push_back(mode == EstimateMode::quick ? "quick" : "accurate");
    }
    std::vector<MediaItem> deletableFromLibrary(const std::vector<MediaItem>& items) const override { return items; }
    std::string deleteTitle(const std::vector<MediaItem>& items) const override {
        return items.size() == 1 ? "Delete Photo" : "Delete Photos";
    }
};

// Separators become a dash, so one list comparison checks the grouping along with the order.
QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions()) out << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return out;
}

// Searches the top level only, by exact text. Null means the entry is absent; a caller that uses
// the result directly relies on the entry being there.
QAction* find(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title) return action;
    return nullptr;
}

MediaItem libraryPhoto(const std::string& id) {
    MediaItem item = photoItem(id, 4'000'000);
    return item;
}

} // namespace

class MediaContextMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itemsFollowTheListAndTheSelection() {
        FakeActions actions;
        MediaMenuHost host;
        // These callbacks can stay empty because this test triggers no entry.
        host.preview = [](const MediaItem&) {};
        host.remove = [](const std::set<std::string>&) {};
        host.showInLibrary = [](const MediaItem&) {};
        const auto videos = CollectionBench::items(2);
        // Taken from the action itself, so the expected lists follow its wording. The photo menu
        // below can reuse it: count and selection size are 1 there too.
        const QString queue = QString::fromStdString(actions.addToQueueAction({videos[0]}).title());

        std::unique_ptr<QMenu> one(MediaContextMenu::build({videos[0]}, actions, host, nullptr));
        QCOMPARE(titles(one.get()), (QStringList{queue, "Queue at Quality", "—", "Quick Estimate", "Accurate Estimate", "—",
                                                 "Preview", "Show in File Manager", "Open with Default Application",
                                                 "Copy Path", "—", "Remove from List"}));
        std::unique_ptr<QMenu> two(MediaContextMenu::build(videos, actions, host, nullptr));
        QVERIFY(!find(two.get(), "Queue at Quality"));
        // A file that cannot be read has no size to estimate.
        MediaItem unreadable = videos[0];
        // This item is alone in its menu, so `estimableVideos` returns nothing; the estimate
        // entries must then stay in the menu, disabled.
        unreadable.metadata = MediaItem::MetadataState::failed("\u201Cclip.mov\u201D could not be read as a video.");
        std::unique_ptr<QMenu> broken(MediaContextMenu::build({unreadable}, actions, host, nullptr));
        for (const char* title : {"Quick Estimate", "Accurate Estimate"}) {
            QVERIFY2(!find(broken.get(), title)->isEnabled(), title);
            QVERIFY2(find(two.get(), title)->isEnabled(), title);
        }
        QVERIFY(!find(two.get(), "Show in Library")); // local files have no library items

        // The same host now describes a photo list, which affects each menu built from here on:
        // measuring replaces the estimates, and deleting replaces removal from the list.
        host.isVideoList = false;
        std::unique_ptr<QMenu> photo(MediaContextMenu::build({libraryPhoto("P1")}, actions, host, nullptr));
        QCOMPARE(titles(photo.get()), (QStringList{queue, "—", "Measure Exactly", "—", "Preview", "—", "Show in Library", "—",
                                                   "Delete Photo"}));
        QCOMPARE(find(photo.get(), "Delete Photo")->shortcut(), QKeySequence(Qt::Key_Backspace));
        std::unique_ptr<QMenu> photos(
            MediaContextMenu::build({libraryPhoto("P1"), libraryPhoto("P2")}, actions, host, nullptr));
        // Showing in the library is offered for one photo, not for two.
        QVERIFY(!find(photos.get(), "Show in Library"));
        QVERIFY(find(photos.get(), "Delete Photos"));

        // With nothing to add, the queue entry keeps its first place but is disabled.
        actions.addable = 0;
        std::unique_ptr<QMenu> nothing(MediaContextMenu::build({videos[0]}, actions, host, nullptr));
        QVERIFY(!nothing->actions().front()->isEnabled());
        QVERIFY(!find(nothing.get(), "Queue at Quality"));
        // An empty selection gives null and not an empty menu, so a caller has to check before
        // showing it.
        QVERIFY(!MediaContextMenu::build({}, actions, host, nullptr));
    }

    void choicesReachTheApplicationAndTheHost() {
        FakeActions actions;
        MediaMenuHost host;
        std::set<std::string> removed;
        host.remove = [&](const std::set<std::string>& ids) { removed = ids; };
        const auto videos = CollectionBench::items(2);
        std::unique_ptr<QMenu> menu(MediaContextMenu::build({videos[0]}, actions, host, nullptr));
        find(menu.get(), "Quick Estimate")->trigger();
        // Picking a quality must set it before queueing, hence "quality" ahead of "queue 1" in the
        // log.
        find(menu.get(), "Queue at Quality")->menu()->actions().at(2)->trigger();
        QCOMPARE(actions.calls, (std::vector<std::string>{"quick", "quality", "queue 1"}));
        std::unique_ptr<QMenu> both(MediaContextMenu::build(videos, actions, host, nullptr));
        find(both.get(), "Remove from List")->trigger();
        QCOMPARE(removed, (std::set<std::string>{"file:/videos/v00.mov", "file:/videos/v01.mov"}));
    }

    void openingManyFilesAsksFirst() {
        FakeActions actions;
        MediaMenuHost host;
        QStringList opened;
        int asked = 0;
        // Captured by reference, so changing it later alters the reply of the menu already built.
        bool answer = false;
        host.openFile = [&](const QString& path) { opened << path; };
        host.confirmOpening = [&](int count) {
            asked = count;
            return answer;
        };
        // One file past the limit asks; declined, nothing opens.
        QCOMPARE(MediaContextMenu::openWithoutAsking, 5);
        const auto many = CollectionBench::items(MediaContextMenu::openWithoutAsking + 1);
        std::unique_ptr<QMenu> menu(MediaContextMenu::build(many, actions, host, nullptr));
        find(menu.get(), "Open with Default Application")->trigger();
        QCOMPARE(asked, MediaContextMenu::openWithoutAsking + 1);
        QVERIFY(opened.isEmpty());
        answer = true;
        find(menu.get(), "Open with Default Application")->trigger();
        QCOMPARE(opened.size(), MediaContextMenu::openWithoutAsking + 1);

        // Both still hold the results of the six files opened above.
        asked = 0;
        opened.clear();
        // The limit is inclusive: five files open without a question, six ask.
        const auto few = CollectionBench::items(MediaContextMenu::openWithoutAsking);
        std::unique_ptr<QMenu> small(MediaContextMenu::build(few, actions, host, nullptr));
        find(small.get(), "Open with Default Application")->trigger();
        QCOMPARE(asked, 0);
        QCOMPARE(opened.size(), MediaContextMenu::openWithoutAsking);
    }

    void revealingShowsEachFolderOnce() {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("a");
        QDir(dir.path()).mkpath("b");
        const QString a1 = dir.filePath("a/1.mov"), a2 = dir.filePath("a/2.mov"), b1 = dir.filePath("b/1.mov");
        // Empty files are enough, since only their existence matters here.
        for (const QString& path : {a1, a2, b1}) QFile(path).open(QIODevice::WriteOnly);
        // Neither file exists, but folder "a" does, while "c" was never created.
        const QString aGone = dir.filePath("a/gone.mov"), cGone = dir.filePath("c/gone.mov");
        QList<QStringList> shownTogether;
        QStringList shownAlone, opened;
        // Each comma expression records the path and then returns true, reporting the item as
        // shown.
        FileActions::RevealRoutes routes{
            .showItem = [&](const QString& path) { return shownAlone << path, true; },
            .openFolder = [&](const QString& folder) { opened << folder; },
            .showItems = [&](const QStringList& paths) { return shownTogether << paths, true; },
        };
        // a1 and a2 share a folder and go out in one call, b1 goes alone, aGone adds nothing, and
        // cGone falls back to opening its folder.
        FileActions::revealAll({a1, aGone, b1, a2, cGone}, routes);
        QCOMPARE(shownTogether, (QList<QStringList>{{a1, a2}}));
        QCOMPARE(shownAlone, QStringList{b1});
        QCOMPARE(opened, QStringList{dir.filePath("c")}); // "a" is shown already
    }

    void rightClickBringsTheSelectionToTheRow() {
        CollectionBench b;
        QVERIFY(b.showSorted(12, 400));
        std::vector<std::set<std::string>> seen;
        // Records the selection at the moment the menu is requested; returning null leaves no menu
        // to pop up and wait for input.
        b.view.setMenuProvider([&](std::optional<std::string>, QWidget*) -> QMenu* {
            seen.push_back(b.view.selection());
            return nullptr;
        });
        b.view.setSelection({b.model.id(0), b.model.id(1)});
        // As a mouse does it: the press first, then the menu.
        auto rightClick = [&](int row) {
            const QPoint at = b.view.visualRect(row).center();
            QTest::mousePress(b.view.viewport(), Qt::RightButton, {}, at);
            QTest::mouseRelease(b.view.viewport(), Qt::RightButton, {}, at);
            // The event carries the point in viewport and in global coordinates. `sendEvent`
            // delivers it before returning, so `seen` is up to date after each click.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, b.view.viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(b.view.viewport(), &event);
        };
        rightClick(1); // selected: the selection stays
        rightClick(5); // not selected: it becomes the selection
        // A failed comparison leaves the test here, before the indexing below could run past the
        // end.
        QCOMPARE(seen.size(), std::size_t(2));
        QCOMPARE(seen[0], (std::set<std::string>{b.model.id(0), b.model.id(1)}));
        QCOMPARE(seen[1], (std::set<std::string>{b.model.id(5)}));
    }
};

SHRINKWELL_QTEST_MAIN(MediaContextMenuTest)
#include "MediaContextMenuTest.moc"
