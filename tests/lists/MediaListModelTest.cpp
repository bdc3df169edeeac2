/*
 * Checks MediaListModel, which turns media items and a MediaRowContext into sorted, filtered rows
 * with totals. Setters such as setItems, setContext, setSort and setSearch start a refresh whose
 * result is published on the main queue, so tests call settle() before reading rows; updateItems
 * and value events can change shown rows at once instead. Each publication is described by a
 * MediaListChange that names inserted, removed, moved and updated rows, and layoutVersion() tells
 * whether the order was made anew. The last test calls MediaListModel::prepare directly to compare
 * a refresh that reuses rows with one built from nothing.
 */
#include "LibraryTestSupport.h"
#include "ListTestSupport.h"

#include "lists/MediaListModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>

using namespace shrinkwell;
using namespace shrinkwell::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

namespace {

// Pumps until the list's refresh loop is idle.
bool settle(ManualMainQueue& main, MediaListModel& list) {
    bool idle = false;
    list.whenIdle([&] { idle = true; });
    return pumpUntil(main, [&] { return idle; });
}

// True when the loop is idle right now, without pumping: nothing was scheduled.
bool idleNow(MediaListModel& list) {
    // Relies on whenIdle calling back within the call itself when the loop has nothing to do; a
    // refresh under way leaves the flag false.
    bool idle = false;
    list.whenIdle([&] { idle = true; });
    return idle;
}

// Items named v0000.mov … with sizes 1000 × (i + 1), dated one day apart.
std::vector<MediaItem> numberedItems(int count, int from = 0) {
    // The same arguments give equal items, which the tests use to hand over new objects with
    // unchanged content. A different start shifts names, sizes and dates together: from 2000, the
    // first item is v2000.mov with 2,001,000 bytes.
    std::vector<MediaItem> items;
    for (int i = from; i < from + count; ++i) {
        char name[32];
        // Four padded digits make the text order of the names match their numbers, which a later
        // comparison with "v2000" depends on.
        std::snprintf(name, sizeof name, "v%04d.mov", i);
        auto item = videoItem(name, 1000 * (i + 1));
        item.creationDate = *fromUtc(2020, 1, 1) + std::chrono::hours(24 * i);
        items.push_back(item);
    }
    return items;
}

// The connections come after the list and the records their slots write to, so they are destroyed
// before them.
struct ListBench {
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    ManualMainQueue main;
    MediaListModel list{main, std::string("sort.videos"), std::string("sort.photos"), &defaults};
    // Each publication adds an entry, so a test clears this after loading to look at its own
    // changes alone.
    std::vector<MediaListChange> changes;
    int stateChanges = 0;
    Connection rowsConnection = list.rowsChanged.connect([this](const MediaListChange& c) { changes.push_back(c); });
    Connection stateConnection = list.stateChanged.connect([this] { ++stateChanges; });

    // The list builds nothing without a context, so giving the items first and the context second
    // makes the first rows from both.
    void load(std::vector<MediaItem> items, MediaRowContext context = plainContext()) {
        list.setItems(std::move(items));
        list.setContext(std::move(context));
        ASSERT_TRUE(settle(main, list));
    }
};

} // namespace

TEST(MediaListModel, TheSortComesFromItsKeyThenTheInheritedKey) {
    // The last case shows that a stored value which does not parse, here "size" without a
    // direction, leads to the default sort and not to the inherited key.
    struct Case {
        const char* name;
        std::optional<std::string> own;
        std::optional<std::string> inherited;
        MediaSort sort;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, {MediaSortKey::date, false}},
        {"its own", "size.asc", "name.desc", {MediaSortKey::size, true}},
        {"inherited", std::nullopt, "name.desc", {MediaSortKey::name, false}},
        {"its own does not parse", "size", "name.desc", {MediaSortKey::date, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        UserDefaults defaults(dir / "defaults.json");
        // An absent value is not written at all, so "nothing stored" means a missing key and not
        // an empty string.
        if (c.own) defaults.setString("sort.videos", *c.own);
        if (c.inherited) defaults.setString("sort.photos", *c.inherited);
        ManualMainQueue main;
        MediaListModel list(main, std::string("sort.videos"), std::string("sort.photos"), &defaults);
        EXPECT_EQ(list.sort(), c.sort);
    }
}

TEST(MediaListModel, NothingIsBuiltUntilAContextArrives) {
    ListBench b;
    b.list.setItems(numberedItems(3));
    // The loop becomes idle even without a context; the items are kept and used when one arrives.
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_FALSE(b.list.isLoaded());
    EXPECT_THAT(b.list.rows(), IsEmpty());

    b.list.setContext(plainContext());
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_TRUE(b.list.isLoaded());
    EXPECT_THAT(names(b.list.rows()), ElementsAre("v0002.mov", "v0001.mov", "v0000.mov")); // date, descending
    // 1000 + 2000 + 3000 bytes. The plain context's guess comes to half of that, which leaves 3000
    // estimated and 3000 saved.
    EXPECT_EQ(b.list.totalBytes(), 6000);
    EXPECT_EQ(b.list.estimatedTotalBytes(), 3000);
    EXPECT_TRUE(b.list.hasRoughEstimates());
    EXPECT_EQ(b.list.savingsScale().itemCount, 3);
    EXPECT_EQ(b.list.savingsScale().currentSaved, 3000);
    EXPECT_EQ(b.list.layoutVersion(), 1);
    ASSERT_EQ(b.changes.size(), 1u);
    // The first publication is a reset, since there were no earlier rows to describe changes
    // against.
    EXPECT_TRUE(b.changes[0].reset);
}

TEST(MediaListModel, SortAndSearchRefreshOnlyWhenTheyChange) {
    ListBench b;
    b.load(numberedItems(3));
    // Date descending is already the sort in force, so this neither starts a refresh nor writes
    // the key.
    b.list.setSort({MediaSortKey::date, false});
    EXPECT_TRUE(idleNow(b.list));
    EXPECT_FALSE(b.defaults.string("sort.videos"));

    // The choice is stored within the call, before the refresh has run.
    b.list.setSort({MediaSortKey::size, true});
    EXPECT_EQ(b.defaults.string("sort.videos"), "size.asc");
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_THAT(names(b.list.rows()), ElementsAre("v0000.mov", "v0001.mov", "v0002.mov"));
    b.list.setSort({MediaSortKey::duration, false});
    EXPECT_EQ(b.defaults.string("sort.videos"), "duration.desc");

    b.list.setSearch("0001");
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_THAT(names(b.list.rows()), ElementsAre("v0001.mov"));
    b.list.setSearch("0001");
    EXPECT_TRUE(idleNow(b.list));
    // A search of spaces filters nothing: no name contains a space, yet three rows come back.
    b.list.setSearch("   ");
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_EQ(b.list.rows().size(), 3u);
}

TEST(MediaListModel, HidingFinishedRowsSortsAgainAndCountsThem) {
    ListBench b;
    auto items = numberedItems(4);
    auto context = plainContext();
    // Two ways to be finished are covered: a completed job for v0001 and an entry in the processed
    // set for v0002. Both rows stay visible until hidesFinished is set.
    context.jobs.insert_or_assign(items[1].id(), jobFor(items[1], JobStatus::completed));
    context.processed.insert(items[2].id());
    b.load(items, context);
    EXPECT_EQ(b.list.hiddenCount(), 0);

    auto version = b.list.layoutVersion();
    b.list.setContext(context); // equal: nothing happens
    EXPECT_TRUE(idleNow(b.list));
    context.hidesFinished = true;
    b.list.setContext(context);
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_EQ(b.list.hiddenCount(), 2);
    EXPECT_THAT(names(b.list.rows()), ElementsAre("v0003.mov", "v0000.mov"));
    // Hiding rows makes a new order instead of merging into the old one, so the version rises by
    // one.
    EXPECT_EQ(b.list.layoutVersion(), version + 1);
    // The rows left are v0000 with 1000 bytes and v0003 with 4000.
    EXPECT_EQ(b.list.totalBytes(), 5000); // hidden rows are not counted
}

// "Can Be Compressed" lists what can still be compressed: a photo done, made earlier or kept as is
// by its job leaves it and its totals, one that waits in the queue stays, and videos are not its concern.
TEST(MediaListModel, CanBeCompressedLeavesOutPhotosWithNoSavingLeft) {
    ListBench b;
    // The sizes double from item to item, so each possible set of rows has its own total and a
    // wrong one shows in the sum.
    const std::vector<MediaItem> items = {photoItem("done", 1000),   photoItem("kept", 2000),
                                          photoItem("earlier", 4000), photoItem("queued", 8000),
                                          photoItem("fresh", 16000),  videoItem("done.mov", 32000)};
    auto context = plainContext();
    context.jobs.insert_or_assign(items[0].id(), jobFor(items[0], JobStatus::completed));
    context.jobs.insert_or_assign(items[1].id(), jobFor(items[1], JobStatus::skipped));
    context.processed.insert(items[2].source.journalKey());
    context.jobs.insert_or_assign(items[3].id(), jobFor(items[3], JobStatus::pending));
    context.jobs.insert_or_assign(items[5].id(), jobFor(items[5], JobStatus::completed));
    b.load(items, context);
    EXPECT_EQ(b.list.rows().size(), 6u);

    // Before this flag is set, the same jobs and processed entries leave all six rows listed.
    context.showsCompressibleOnly = true;
    b.list.setContext(context);
    ASSERT_TRUE(settle(b.main, b.list));
    std::vector<std::string> listed = names(b.list.rows());
    // Sorted by name because this test is about which rows are listed, not in what order.
    std::sort(listed.begin(), listed.end());
    EXPECT_THAT(listed, ElementsAre("done.mov", items[4].filename, items[3].filename));
    EXPECT_EQ(b.list.totalBytes(), 32000 + 16000 + 8000);
}

TEST(MediaListModel, NewItemsAreMergedIntoThePresentOrder) {
    ListBench b;
    b.load(numberedItems(1000));
    auto version = b.list.layoutVersion();
    auto before = names(b.list.rows());

    auto items = numberedItems(1000);
    // The new items start at 2000, far from the first thousand, so their ids and dates differ from
    // those already listed.
    auto added = numberedItems(10, 2000);
    items.insert(items.end(), added.begin(), added.end());
    b.changes.clear();
    b.list.setItems(items);
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_EQ(b.list.layoutVersion(), version);
    ASSERT_EQ(b.list.rows().size(), 1010u);
    // Drops the ten new rows and compares the rest with the earlier list: merging must not disturb
    // the order of rows already shown.
    std::vector<std::string> kept;
    for (const auto& row : b.list.rows())
        if (row->name() < "v2000") kept.push_back(row->name());
    EXPECT_EQ(kept, before);
    EXPECT_EQ(b.list.rows().front()->name(), "v2009.mov"); // the newest date goes first
    ASSERT_EQ(b.changes.size(), 1u);
    // Only the new ids may be named. Rows pushed down by insertions above them do not count as
    // moved.
    std::vector<std::string> addedIds;
    for (const auto& item : added) addedIds.push_back(item.id());
    EXPECT_THAT(b.changes[0].inserted, UnorderedElementsAreArray(addedIds));
    EXPECT_THAT(b.changes[0].removed, IsEmpty());
    EXPECT_THAT(b.changes[0].moved, IsEmpty());

    // Ten arrivals were merged under the same version; 65 at once make the list sort from scratch,
    // which raises it.
    auto many = numberedItems(65, 3000);
    items.insert(items.end(), many.begin(), many.end());
    b.list.setItems(items);
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_EQ(b.list.layoutVersion(), version + 1);
    EXPECT_EQ(b.list.rows().size(), 1075u);
}

TEST(MediaListModel, ARefreshThatChangesNothingPublishesNothing) {
    ListBench b;
    b.load(numberedItems(5));
    b.changes.clear();
    b.stateChanges = 0;
    // The address of the first element tells whether the published rows were replaced, which
    // comparing their content could not show.
    const auto* rows = &b.list.rows().front();
    // These are new objects with equal values, so the refresh does run and finds nothing to
    // publish.
    b.list.setItems(numberedItems(5));
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_THAT(b.changes, IsEmpty());
    EXPECT_EQ(b.stateChanges, 0);
    EXPECT_EQ(&b.list.rows().front(), rows);
    EXPECT_TRUE(b.list.isLoaded());
}

// A screen that waits for new items learns when the rows show them, also when nothing changed.
TEST(MediaListModel, IsCurrentOnceTheRowsShowTheItemsLastGiven) {
    ListBench b;
    // Nothing has been given yet, and a list without rows built does not count as current.
    EXPECT_FALSE(b.list.isCurrent());
    b.load(numberedItems(5));
    EXPECT_TRUE(b.list.isCurrent());
    int became = 0;
    // Connected after the load, so the signal from the first refresh is not counted.
    auto connection = b.list.becameCurrent.connect([&] { ++became; });
    b.list.setItems(numberedItems(5));
    EXPECT_FALSE(b.list.isCurrent()) << "the rows still show the earlier items";
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_TRUE(b.list.isCurrent());
    // The signal comes although the items were equal and no row changed; a screen waiting for
    // rowsChanged alone would wait forever.
    EXPECT_EQ(became, 1);
}

TEST(MediaListModel, ChangesNameRemovedAndUpdatedRows) {
    ListBench b;
    auto items = numberedItems(4);
    b.load(items);
    b.changes.clear();

    // A job for one item changes only that row's values: the order and the set stay.
    auto context = plainContext();
    // v0002 stands at index 1, since the rows run by date descending: v0003, v0002, v0001, v0000.
    context.jobs.insert_or_assign(items[2].id(), jobFor(items[2], JobStatus::running, 0.5));
    auto version = b.list.layoutVersion();
    b.list.setContext(context);
    ASSERT_TRUE(settle(b.main, b.list));
    ASSERT_EQ(b.changes.size(), 1u);
    EXPECT_THAT(b.changes[0].updated, ElementsAre(items[2].id()));
    EXPECT_THAT(b.changes[0].inserted, IsEmpty());
    EXPECT_EQ(b.list.values().rows()[1]->status, StatusLabelKind::encoding(0.5));
    EXPECT_EQ(b.list.layoutVersion(), version);

    // The running job further along: its row shows how far, though nothing else of the job changed.
    context.jobs.insert_or_assign(items[2].id(), jobFor(items[2], JobStatus::running, 0.75));
    b.list.setContext(context);
    ASSERT_TRUE(settle(b.main, b.list));
    ASSERT_EQ(b.changes.size(), 2u);
    EXPECT_THAT(b.changes[1].updated, ElementsAre(items[2].id()));
    EXPECT_EQ(b.list.values().rows()[1]->status, StatusLabelKind::encoding(0.75));

    // Takes out v0001.mov. The list no longer holds it, so the check below makes an equal item
    // again to get its id.
    items.erase(items.begin() + 1);
    b.list.setItems(items);
    ASSERT_TRUE(settle(b.main, b.list));
    ASSERT_EQ(b.changes.size(), 3u);
    EXPECT_THAT(b.changes[2].removed, ElementsAre(numberedItems(2)[1].id()));
    EXPECT_THAT(b.changes[2].updated, IsEmpty());
}

TEST(MediaListModel, AResortMovesOnlyTheRowsThatLeftTheirPlace) {
    ListBench b;
    // Set before loading so the first order is already by size, and growing one item puts it in
    // the wrong place.
    b.list.setSort({MediaSortKey::size, true});
    auto items = numberedItems(5);
    b.load(items);
    auto grown = items[1];
    grown.sizeBytes = 99'000;
    // A values event changes the row where it stands. The order is then out of date until a resort
    // event asks for a new one.
    b.list.handle({MediaListEvent::Kind::values, {grown}});
    EXPECT_EQ(b.list.values().rows()[1]->size, 99'000); // in place, order kept for now
    EXPECT_EQ(names(b.list.rows())[1], "v0001.mov");
    b.changes.clear();
    b.list.handle({MediaListEvent::Kind::resort, {}});
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_THAT(names(b.list.rows()), ElementsAre("v0000.mov", "v0002.mov", "v0003.mov", "v0004.mov", "v0001.mov"));
    ASSERT_EQ(b.changes.size(), 1u);
    // v0002, v0003 and v0004 each went up one index, but they kept their order among themselves.
    // Naming v0001 alone is enough to get from the old order to the new one.
    EXPECT_THAT(b.changes[0].moved, ElementsAre(grown.id()));
}

TEST(MediaListModel, ValueUpdatesInPlaceKeepTheTotalsRight) {
    ListBench b;
    auto items = numberedItems(3);
    b.load(items);
    b.changes.clear();
    // Kept for two later checks: that the published rows stay as they were, and that an old row
    // can be used to look up its present values.
    auto rowsBefore = b.list.rows();
    auto version = b.list.layoutVersion();

    auto changed = items[0];
    changed.sizeBytes = 5000;
    b.list.updateItems({changed});
    EXPECT_TRUE(idleNow(b.list)); // no refresh: applied at once
    ASSERT_EQ(b.changes.size(), 1u);
    EXPECT_THAT(b.changes[0].updated, ElementsAre(changed.id()));
    // 5000 + 2000 + 3000: the total is adjusted for the one changed item without a refresh, and
    // the estimate follows at half.
    EXPECT_EQ(b.list.totalBytes(), 10'000);
    EXPECT_EQ(b.list.estimatedTotalBytes(), 5000);
    EXPECT_EQ(b.list.savingsScale().totalBytes, 10'000);
    // Index 2 is v0000, the oldest. The row object still has its old size, while latest() finds
    // the values that replaced it.
    EXPECT_EQ(b.list.values().latest(rowsBefore[2])->size, 5000);
    EXPECT_EQ(b.list.rows(), rowsBefore); // the published rows stay until the next refresh
    EXPECT_EQ(b.list.layoutVersion(), version);

    // A full refresh of the same inputs agrees with the running totals.
    auto totals = b.list.savingsScale();
    // Each name contains "v", so this starts a real refresh over the same rows. It adds the totals
    // up again, and they must equal the ones adjusted in place.
    b.list.setSearch("v");
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_EQ(b.list.savingsScale(), totals);
    EXPECT_EQ(b.list.totalBytes(), 10'000);
}

TEST(MediaListModel, ValueUpdatesOfHiddenRowsOrDuringARefreshWait) {
    ListBench b;
    auto items = numberedItems(3);
    b.load(items);
    // Leaves v0000 as the one visible row, with 1000 bytes, while v0001 and v0002 stay in the list
    // but hidden.
    b.list.setSearch("0000");
    ASSERT_TRUE(settle(b.main, b.list));
    b.changes.clear();
    auto hidden = items[1];
    hidden.sizeBytes = 7;
    // The new size is kept for later, but a hidden row has nothing to announce and no part in the
    // totals.
    b.list.updateItems({hidden});
    EXPECT_THAT(b.changes, IsEmpty());
    EXPECT_EQ(b.list.totalBytes(), 1000);

    // During a refresh an update only marks the list; one more refresh picks it up.
    b.list.setSearch("");
    auto shown = items[0];
    shown.sizeBytes = 4;
    b.list.updateItems({shown});
    EXPECT_THAT(b.changes, IsEmpty());
    ASSERT_TRUE(settle(b.main, b.list));
    // v0000 has the size set during the refresh, v0001 the one set while hidden, and v0002 its
    // original 3000, so neither update was lost.
    EXPECT_EQ(b.list.totalBytes(), 4 + 7 + 3000);
}

// A refresh reads the items on its worker while the list takes changes on the main thread: those go
// to a copy, so the refresh publishes the items as they were when it began, and the next one brings
// the change. The refresh is held inside its first row until the change is made.
TEST(MediaListModel, ChangesDuringARefreshWaitForTheNextOne) {
    const auto items = numberedItems(3);
    auto grown = items[2];
    grown.sizeBytes = 7;
    struct Case {
        const char* name;
        std::function<void(MediaListModel&)> change;
        std::set<std::string> after;
    };
    // Each case makes a different kind of change and lists what the second publication must show;
    // the first must show the original three items in every case.
    const Case cases[] = {
        {"updated", [&](MediaListModel& l) { l.updateItems({grown}); }, {"v0000.mov:1000", "v0001.mov:2000", "v0002.mov:7"}},
        {"inserted", [](MediaListModel& l) { l.insertItems(numberedItems(1, 3)); }, {"v0000.mov:1000", "v0001.mov:2000", "v0002.mov:3000", "v0003.mov:4000"}},
        {"removed", [&](MediaListModel& l) { l.removeItems({items[1]}); }, {"v0000.mov:1000", "v0002.mov:3000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Before the list, whose worker may still be in the guess when a check fails.
        std::atomic<bool> held = false, released = false, armed = true;
        // The list is loaded before the holding guess is installed, so this first refresh is not
        // blocked.
        ListBench b;
        b.load(items);
        // What each publication shows, as "name:size".
        std::vector<std::set<std::string>> shown;
        // Reads the values at the moment of each publication, because the list may have moved on
        // by the time the test checks.
        auto published = b.list.rowsChanged.connect([&](const MediaListChange&) {
            std::set<std::string> rows;
            for (const auto& row : b.list.values().rows()) rows.insert(row->name() + ":" + std::to_string(row->size));
            shown.push_back(rows);
        });
        auto context = plainContext();
        // A new guess (a quarter) changes every row, so the held refresh publishes.
        context.roughBytes = std::make_shared<const MediaRowContext::RoughBytes>(
            [&](const SourceSnapshot& snapshot, const EncodingProfile&, const TranscodeConfig&) -> std::optional<std::int64_t> {
                // The exchange lets just one call block; later rows and the second refresh pass
                // straight through.
                if (armed.exchange(false)) {
                    held = true;
                    // The time limit lets the worker go on when a failed check leaves the test
                    // before released is set.
                    waitUntil([&] { return released.load(); }, std::chrono::seconds(10));
                }
                // A quarter instead of the plain context's half: 6000 bytes now come to 1500
                // rather than 3000. Were the guess the same, the first refresh would have nothing
                // to publish and the count of two would not hold.
                return snapshot.sizeBytes / 4;
            });
        b.list.setContext(context);
        // Waits until the worker is inside the refresh. A change made earlier could still become
        // part of that refresh and would prove nothing.
        ASSERT_TRUE(pumpUntil(b.main, [&] { return held.load(); }, std::chrono::seconds(10)));
        c.change(b.list);
        released = true;
        ASSERT_TRUE(settle(b.main, b.list));
        // One publication for the held refresh and one for the change that waited.
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0], (std::set<std::string>{"v0000.mov:1000", "v0001.mov:2000", "v0002.mov:3000"}));
        EXPECT_EQ(shown[1], c.after);
    }
}

TEST(MediaListModel, ItemsOfASelectionComeInListOrder) {
    ListBench b;
    auto items = numberedItems(4);
    b.load(items);
    // The ids are given oldest first and the items come back newest first, as the list shows them.
    // An id that is not listed is skipped.
    auto selected = b.list.items({items[0].id(), items[3].id(), "file:/not/listed.mov"});
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].filename, "v0003.mov");
    EXPECT_EQ(selected[1].filename, "v0000.mov");
}

TEST(MediaListModel, ContextChangesAreThrottled) {
    ListBench b;
    int made = 0;
    // Counts how often the list really asks for a context, since it takes a function to call and
    // not a finished context.
    auto make = [&] {
        ++made;
        auto context = plainContext();
        context.processed.insert("file:" + std::to_string(made)); // a new context each time
        return context;
    };
    // The first report after a quiet time is served within the call.
    b.list.contextSourcesChanged(make);
    EXPECT_EQ(made, 1);
    // Two reports inside the interval share one later call, which comes 250 ms after the first:
    // nothing at 249, one context at 250.
    b.list.contextSourcesChanged(make);
    b.list.contextSourcesChanged(make);
    b.main.advance(std::chrono::milliseconds(249));
    EXPECT_EQ(made, 1);
    b.main.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(made, 2);
    // With no report waiting, time passing makes no more contexts.
    b.main.advance(std::chrono::seconds(1));
    EXPECT_EQ(made, 2);
    // The interval has long passed, so this report is served at once again.
    b.list.contextSourcesChanged(make);
    EXPECT_EQ(made, 3);
}

// A refresh takes over the rows of the previous one; whatever changed in the context, its rows,
// totals and scale must be those of a list built afresh, and rows no change names stay the same
// objects.
TEST(MediaListModel, ARefreshTakesOverOnlyRowsWhoseInputsStayed) {
    std::vector<MediaItemPtr> items;
    auto photos = std::make_shared<MediaItem>(photoItem("P0/L0/001", 4'000'000));
    // Gives the item a photos source explicitly, so the processed-photo case looks up the journal
    // key of such a source.
    photos->source = MediaSource::photos("P0/L0/001");
    for (const auto& item : {videoItem("a.mov", 9'000'000), videoItem("b.mov", 7'000'000, 2),
                             photoItem("P1/L0/001", 3'000'000), *photos})
        items.push_back(std::make_shared<const MediaItem>(item));
    // Short names for the cases below, which use them both to build a change and to name the row
    // it may affect.
    const MediaItem &a = *items[0], &b = *items[1], &p1 = *items[2], &p0 = *items[3];
    auto base = plainContext();
    // Photos need ratios from the start, so that the later case replaces known ratios instead of
    // adding the first ones.
    base.photoRatios[PhotoEstimateGroup::jpegMedium] = *PhotoEstimator::ratio({0.4, 0.45, 0.5});

    struct Case {
        const char* name;
        std::function<void(MediaRowContext&)> change;
        std::vector<const MediaItem*> named; // the rows it may rebuild; empty: any
    };
    // Cases that touch one item name its row. Those that change a setting shared by many rows
    // leave the list empty, and then just the values are compared.
    const Case cases[] = {
        {"estimate arrived", [&](MediaRowContext& c) { c.estimates[b.estimateIdentity() + "#" + c.profileKey] = measuredEstimate(7'000'000, 2'000'000); }, {&b}},
        {"estimate at another level", [&](MediaRowContext& c) { c.estimates[a.estimateIdentity() + "#" + c.profile.withVideoQuality(QualityLevel::low).estimateKey()] = measuredEstimate(9'000'000, 1'000'000); }, {&a}},
        {"job running", [&](MediaRowContext& c) { c.jobs.insert_or_assign(a.id(), jobFor(a, JobStatus::running, 0.5)); }, {&a}},
        {"estimating", [&](MediaRowContext& c) { c.runningEstimates.insert(p1.id()); }, {&p1}},
        {"processed photo", [&](MediaRowContext& c) { c.processed.insert(p0.source.journalKey()); }, {&p0}},
        {"processed file", [&](MediaRowContext& c) { c.processed.insert(b.source.journalKey()); }, {&b}},
        {"quality chosen", [&](MediaRowContext& c) { c.videoQualities[a.source] = QualityLevel::low; }, {&a}},
        {"exact photo estimate", [&](MediaRowContext& c) { c.photoExact[MediaRowContext::photoExactKey(p1, c.photoQuality, c.photoResolution)] = measuredEstimate(3'000'000, 900'000); }, {&p1}},
        {"photo quality", [](MediaRowContext& c) { c.photoQuality = PhotoQuality::smaller; }, {}},
        {"photo ratios", [](MediaRowContext& c) { c.photoRatios[PhotoEstimateGroup::jpegMedium] = *PhotoEstimator::ratio({0.2, 0.25, 0.3}); }, {}},
        {"profile", [](MediaRowContext& c) { c.profile = c.profile.withVideoQuality(QualityLevel::low); c.profileKey = c.profile.estimateKey(); }, {}},
        {"rough guesser", [](MediaRowContext& c) { c.roughBytes = std::make_shared<const MediaRowContext::RoughBytes>([](const SourceSnapshot& s, const EncodingProfile&, const TranscodeConfig&) -> std::optional<std::int64_t> { return s.sizeBytes / 4; }); }, {}},
    };
    const MediaSort sort{MediaSortKey::size, true};
    using Mode = MediaListModel::OrderMode;
    auto before = std::make_shared<const MediaRowContext>(base);
    // Shown once through a search that hides one row, then in full: both refreshes take rows over.
    auto searched = MediaListModel::prepare(items, "b.mov", before, sort, {}, {}, Mode::reorder);
    // Handing over the rows, positions and built data of the previous result is what allows reuse.
    // Each case below starts from this same result.
    auto first = MediaListModel::prepare(items, "", before, sort, searched.result.rows, *searched.positions,
                                         Mode::reorder, searched.built);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy of the base context, so a case sees its own change and none from the cases
        // before it.
        auto changed = base;
        c.change(changed);
        auto after = std::make_shared<const MediaRowContext>(changed);
        // The reference: the same inputs without anything to take over, so a stale row in the
        // refreshed result shows up as a difference.
        auto fresh = MediaListModel::prepare(items, "", after, sort, {}, {}, Mode::reorder);
        auto refreshed = MediaListModel::prepare(items, "", after, sort, first.result.rows, *first.positions,
                                                 Mode::reorder, first.built);
        // Stops here on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(names(refreshed.result.rows), names(fresh.result.rows));
        for (std::size_t i = 0; i < fresh.result.rows.size(); ++i)
            EXPECT_TRUE(sameRow(refreshed.result.rows[i], fresh.result.rows[i])) << fresh.result.rows[i]->name();
        EXPECT_EQ(refreshed.savingsScale, fresh.savingsScale);
        EXPECT_EQ(refreshed.photoSummary, fresh.photoSummary);
        EXPECT_EQ(refreshed.estimatedTotalBytes, fresh.estimatedTotalBytes);
        EXPECT_EQ(refreshed.hasRoughEstimates, fresh.hasRoughEstimates);
        // With no row named, any may be rebuilt, so object identity says nothing here.
        if (c.named.empty()) continue;
        for (std::size_t i = 0; i < items.size(); ++i) {
            bool named = std::find(c.named.begin(), c.named.end(), items[i].get()) != c.named.end();
            if (!named) {
                // The built rows are indexed by item and compared as pointers: an equal but newly
                // made row would fail. Named rows are left unchecked, as they may or may not be
                // new objects.
                EXPECT_EQ(refreshed.built->rows[i], first.built->rows[i]) << items[i]->filename;
            }
        }
    }
    // A refresh lent the buffers of an older one keeps none of its rows: a row it kept would be
    // taken over later though built from another context.
    auto spare = std::make_shared<MediaListModel::Built>(*first.built);
    auto lent = MediaListModel::prepare(items, "b.mov", before, sort, {}, {}, Mode::reorder, nullptr, false, spare);
    // There is one slot per item, hidden ones included. With this search the slot of b.mov is
    // filled and the other three must be null, although the lent buffers held rows there.
    ASSERT_EQ(lent.built->rows.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(lent.built->rows[i] != nullptr, items[i]->filename == "b.mov") << items[i]->filename;
}
