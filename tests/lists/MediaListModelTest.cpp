#include "LibraryTestSupport.h"
#include "ListTestSupport.h"

#include "lists/MediaListModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    bool idle = false;
    list.whenIdle([&] { idle = true; });
    return idle;
}

// Items named v0000.mov … with sizes 1000 × (i + 1), dated one day apart.
std::vector<MediaItem> numberedItems(int count, int from = 0) {
    std::vector<MediaItem> items;
    for (int i = from; i < from + count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "v%04d.mov", i);
        auto item = videoItem(name, 1000 * (i + 1));
        item.creationDate = *fromUtc(2020, 1, 1) + std::chrono::hours(24 * i);
        items.push_back(item);
    }
    return items;
}

struct ListBench {
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    ManualMainQueue main;
    MediaListModel list{main, std::string("sort.videos"), std::string("sort.photos"), &defaults};
    std::vector<MediaListChange> changes;
    int stateChanges = 0;
    Connection rowsConnection = list.rowsChanged.connect([this](const MediaListChange& c) { changes.push_back(c); });
    Connection stateConnection = list.stateChanged.connect([this] { ++stateChanges; });

    void load(std::vector<MediaItem> items, MediaRowContext context = plainContext()) {
        list.setItems(std::move(items));
        list.setContext(std::move(context));
        ASSERT_TRUE(settle(main, list));
    }
};

} // namespace

TEST(MediaListModel, TheSortComesFromItsKeyThenTheInheritedKey) {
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
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_FALSE(b.list.isLoaded());
    EXPECT_THAT(b.list.rows(), IsEmpty());

    b.list.setContext(plainContext());
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_TRUE(b.list.isLoaded());
    EXPECT_THAT(names(b.list.rows()), ElementsAre("v0002.mov", "v0001.mov", "v0000.mov")); // date, descending
    EXPECT_EQ(b.list.totalBytes(), 6000);
    EXPECT_EQ(b.list.estimatedTotalBytes(), 3000);
    EXPECT_TRUE(b.list.hasRoughEstimates());
    EXPECT_EQ(b.list.savingsScale().itemCount, 3);
    EXPECT_EQ(b.list.savingsScale().currentSaved, 3000);
    EXPECT_EQ(b.list.layoutVersion(), 1);
    ASSERT_EQ(b.changes.size(), 1u);
    EXPECT_TRUE(b.changes[0].reset);
}

TEST(MediaListModel, SortAndSearchRefreshOnlyWhenTheyChange) {
    ListBench b;
    b.load(numberedItems(3));
    b.list.setSort({MediaSortKey::date, false});
    EXPECT_TRUE(idleNow(b.list));
    EXPECT_FALSE(b.defaults.string("sort.videos"));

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
    b.list.setSearch("   ");
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_EQ(b.list.rows().size(), 3u);
}

TEST(MediaListModel, HidingFinishedRowsSortsAgainAndCountsThem) {
    ListBench b;
    auto items = numberedItems(4);
    auto context = plainContext();
    context.jobs[items[1].id()] = jobFor(items[1], JobStatus::completed);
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
    EXPECT_EQ(b.list.layoutVersion(), version + 1);
    EXPECT_EQ(b.list.totalBytes(), 5000); // hidden rows are not counted
}

TEST(MediaListModel, NewItemsAreMergedIntoThePresentOrder) {
    ListBench b;
    b.load(numberedItems(1000));
    auto version = b.list.layoutVersion();
    auto before = names(b.list.rows());

    auto items = numberedItems(1000);
    auto added = numberedItems(10, 2000);
    items.insert(items.end(), added.begin(), added.end());
    b.changes.clear();
    b.list.setItems(items);
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_EQ(b.list.layoutVersion(), version);
    ASSERT_EQ(b.list.rows().size(), 1010u);
    std::vector<std::string> kept;
    for (const auto& row : b.list.rows())
        if (row->name() < "v2000") kept.push_back(row->name());
    EXPECT_EQ(kept, before);
    EXPECT_EQ(b.list.rows().front()->name(), "v2009.mov"); // the newest date goes first
    ASSERT_EQ(b.changes.size(), 1u);
    std::vector<std::string> addedIds;
    for (const auto& item : added) addedIds.push_back(item.id());
    EXPECT_THAT(b.changes[0].inserted, UnorderedElementsAreArray(addedIds));
    EXPECT_THAT(b.changes[0].removed, IsEmpty());
    EXPECT_THAT(b.changes[0].moved, IsEmpty());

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
    const auto* rows = &b.list.rows().front();
    b.list.setItems(numberedItems(5));
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_THAT(b.changes, IsEmpty());
    EXPECT_EQ(b.stateChanges, 0);
    EXPECT_EQ(&b.list.rows().front(), rows);
    EXPECT_TRUE(b.list.isLoaded());
}

TEST(MediaListModel, ChangesNameRemovedAndUpdatedRows) {
    ListBench b;
    auto items = numberedItems(4);
    b.load(items);
    b.changes.clear();

    // A job for one item changes only that row's values: the order and the set stay.
    auto context = plainContext();
    context.jobs[items[2].id()] = jobFor(items[2], JobStatus::running, 0.5);
    auto version = b.list.layoutVersion();
    b.list.setContext(context);
    ASSERT_TRUE(settle(b.main, b.list));
    ASSERT_EQ(b.changes.size(), 1u);
    EXPECT_THAT(b.changes[0].updated, ElementsAre(items[2].id()));
    EXPECT_THAT(b.changes[0].inserted, IsEmpty());
    EXPECT_EQ(b.list.values().rows()[1]->status, StatusLabelKind::encoding(0.5));
    EXPECT_EQ(b.list.layoutVersion(), version);

    items.erase(items.begin() + 1);
    b.list.setItems(items);
    ASSERT_TRUE(settle(b.main, b.list));
    ASSERT_EQ(b.changes.size(), 2u);
    EXPECT_THAT(b.changes[1].removed, ElementsAre(numberedItems(2)[1].id()));
    EXPECT_THAT(b.changes[1].updated, IsEmpty());
}

TEST(MediaListModel, AResortMovesOnlyTheRowsThatLeftTheirPlace) {
    ListBench b;
    b.list.setSort({MediaSortKey::size, true});
    auto items = numberedItems(5);
    b.load(items);
    auto grown = items[1];
    grown.sizeBytes = 99'000;
    b.list.handle({MediaListEvent::Kind::values, {grown}});
    EXPECT_EQ(b.list.values().rows()[1]->size, 99'000); // in place, order kept for now
    EXPECT_EQ(names(b.list.rows())[1], "v0001.mov");
    b.changes.clear();
    b.list.handle({MediaListEvent::Kind::resort, {}});
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_THAT(names(b.list.rows()), ElementsAre("v0000.mov", "v0002.mov", "v0003.mov", "v0004.mov", "v0001.mov"));
    ASSERT_EQ(b.changes.size(), 1u);
    EXPECT_THAT(b.changes[0].moved, ElementsAre(grown.id()));
}

TEST(MediaListModel, ValueUpdatesInPlaceKeepTheTotalsRight) {
    ListBench b;
    auto items = numberedItems(3);
    b.load(items);
    b.changes.clear();
    auto rowsBefore = b.list.rows();
    auto version = b.list.layoutVersion();

    auto changed = items[0];
    changed.sizeBytes = 5000;
    b.list.updateItems({changed});
    EXPECT_TRUE(idleNow(b.list)); // no refresh: applied at once
    ASSERT_EQ(b.changes.size(), 1u);
    EXPECT_THAT(b.changes[0].updated, ElementsAre(changed.id()));
    EXPECT_EQ(b.list.totalBytes(), 10'000);
    EXPECT_EQ(b.list.estimatedTotalBytes(), 5000);
    EXPECT_EQ(b.list.savingsScale().totalBytes, 10'000);
    EXPECT_EQ(b.list.values().latest(rowsBefore[2])->size, 5000);
    EXPECT_EQ(b.list.rows(), rowsBefore); // the published rows stay until the next refresh
    EXPECT_EQ(b.list.layoutVersion(), version);

    // A full refresh of the same inputs agrees with the running totals.
    auto totals = b.list.savingsScale();
    b.list.setSearch("v");
    ASSERT_TRUE(settle(b.main, b.list));
    EXPECT_EQ(b.list.savingsScale(), totals);
    EXPECT_EQ(b.list.totalBytes(), 10'000);
}

TEST(MediaListModel, ValueUpdatesOfHiddenRowsOrDuringARefreshWait) {
    ListBench b;
    auto items = numberedItems(3);
    b.load(items);
    b.list.setSearch("0000");
    ASSERT_TRUE(settle(b.main, b.list));
    b.changes.clear();
    auto hidden = items[1];
    hidden.sizeBytes = 7;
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
    EXPECT_EQ(b.list.totalBytes(), 4 + 7 + 3000);
}

TEST(MediaListModel, ItemsOfASelectionComeInListOrder) {
    ListBench b;
    auto items = numberedItems(4);
    b.load(items);
    auto selected = b.list.items({items[0].id(), items[3].id(), "file:/not/listed.mov"});
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].filename, "v0003.mov");
    EXPECT_EQ(selected[1].filename, "v0000.mov");
}

TEST(MediaListModel, ContextChangesAreThrottled) {
    ListBench b;
    int made = 0;
    auto make = [&] {
        ++made;
        auto context = plainContext();
        context.processed.insert("file:" + std::to_string(made)); // a new context each time
        return context;
    };
    b.list.contextSourcesChanged(make);
    EXPECT_EQ(made, 1);
    b.list.contextSourcesChanged(make);
    b.list.contextSourcesChanged(make);
    b.main.advance(std::chrono::milliseconds(249));
    EXPECT_EQ(made, 1);
    b.main.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(made, 2);
    b.main.advance(std::chrono::seconds(1));
    EXPECT_EQ(made, 2);
    b.list.contextSourcesChanged(make);
    EXPECT_EQ(made, 3);
}
