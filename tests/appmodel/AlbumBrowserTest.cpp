/*
 * Drives album selection through the app model on a library whose album tree, contents and read
 * counters the tests can edit and inspect. AlbumHarness starts a model with three candidates, and
 * the tests compare the filtered list with what the chosen album holds. A selection is visible at
 * once, but contents and refreshed trees arrive only while the main queue is pumped, so the tests
 * wait with pumpUntil before checking.
 */
#include "LibraryModelHarness.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::LibraryModelHarness;
using test::pumpUntil;
using test::ScopedEnv;
using test::videoCandidate;

// The kind follows from the children: album("kids", "Kids") is an album, while "Family" with one
// child is a folder. It has to be worked out before children is moved into the node.
PhotoAlbum album(std::string id, std::string title, std::vector<PhotoAlbum> children = {}) {
    PhotoAlbum node;
    node.id = std::move(id);
    node.title = std::move(title);
    node.kind = children.empty() ? PhotoAlbum::Kind::album : PhotoAlbum::Kind::folder;
    node.children = std::move(children);
    return node;
}

struct AlbumHarness : LibraryModelHarness {
    // As a member of the derived struct, the model is destroyed before the base harness whose
    // library, defaults and main queue it works with.
    std::unique_ptr<AppModel> model;

    // With a title, the model starts as the program does without a storage folder, and finds the
    // title of the last session's album.
    explicit AlbumHarness(std::optional<std::string> launchTitle = std::nullopt) {
        // The second "Kids" comes after the folder's in reading order.
        library.state->albums = {album("trips", "Trips"), album("folder", "Family", {album("kids", "Kids")}),
                                 album("kids-top", "Kids")};
        // Contents are keyed by album id. V3 starts out in no album, so seeing it in the list
        // shows that no limit is in force.
        library.state->contents["trips"] = {{"V1"}, {}};
        library.state->contents["kids"] = {{"V2"}, {}};
        auto options = libraryOptions();
        if (launchTitle) {
            defaults.setString("photoAlbum", *launchTitle);
            options.storageDirectory.reset();
        }
        model = startOnLibrary(std::move(options));
        // Building the list here keeps this first change out of what a test records after
        // connecting to filteredVideoItemsChanged.
        model->videoList().setCandidates({videoCandidate("V1"), videoCandidate("V2"), videoCandidate("V3")});
        model->videoList().rebuildVideoItemsNow();
    }
    std::vector<std::string> listed() {
        std::vector<std::string> ids;
        for (const auto& item : model->videoList().filteredVideoItems()) ids.push_back(item.source.value);
        return ids;
    }
    bool applied(std::vector<std::string> ids) { return listed() == ids; }
};

TEST(Albums, SelectingLimitsTheListsAndOnlyTheLastOfQuickSelectionsIsApplied) {
    AlbumHarness h;
    std::vector<std::vector<std::string>> shown;
    // Each change stores the whole list as it stood then, so even a brief appearance of V1 would
    // leave an extra entry.
    auto connection = h.model->videoList().filteredVideoItemsChanged.connect([&] { shown.push_back(h.listed()); });
    h.model->albums().selectAlbum(album("trips", "Trips"));
    h.model->albums().selectAlbum(album("kids", "Kids"));
    EXPECT_EQ(h.model->albums().selectedAlbum()->id, "kids"); // shown at once
    ASSERT_TRUE(pumpUntil(h.main, [&] { return h.applied({"V2"}); }));
    // Both selections read their contents, and the answer for "trips" may come after V2 is already
    // shown. Waiting for the second read and pumping once more gives that late answer its chance
    // to do harm before `shown` is compared.
    ASSERT_TRUE(pumpUntil(h.main, [&] { return h.library.state->contentReads == 2; }));
    h.main.pump();
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"V2"}}));

    // The same album again, under a new title, changes nothing.
    h.model->albums().selectAlbum(album("kids", "Children"));
    EXPECT_EQ(h.model->albums().selectedAlbum()->title, "Kids");
    // A folder lifts the limit.
    h.model->albums().selectAlbum(album("folder", "Family", {album("kids", "Kids")}));
    // Nothing is pumped in between: the limit is gone by the time selectAlbum returns.
    EXPECT_FALSE(h.model->albums().selectedAlbum().has_value());
    EXPECT_EQ(h.listed(), (std::vector<std::string>{"V1", "V2", "V3"}));
}

TEST(Albums, ARefreshDuringARunReadsOnlyTheTreeAndTheRunsEndReloadsTheAlbum) {
    AlbumHarness h;
    h.model->albums().selectAlbum(album("trips", "Trips"));
    ASSERT_TRUE(pumpUntil(h.main, [&] { return h.applied({"V1"}); }));
    {
        // The library may be read while the model is running, so edits to its state are made under
        // its mutex.
        std::lock_guard guard(h.library.state->mutex);
        h.library.state->contents["trips"] = {{"V1", "V3"}, {}};
    }
    EncodeJob job;
    job.id = "0F8A1C2E-3B4D-4E5F-8A6B-7C8D9E0F1A2B";
    job.source = MediaSource::file((h.folder / "missing.mov").string());
    h.model->queue().enqueue({job});
    h.model->queue().start();
    ASSERT_TRUE(h.model->queue().isActive());

    h.model->albums().refreshAlbums();
    EXPECT_TRUE(h.model->albums().refreshQueued());
    // The run ends (its file is missing); the stop hook refreshes once more, now with the album.
    ASSERT_TRUE(pumpUntil(h.main, [&] { return !h.model->queue().isActive() && h.applied({"V1", "V3"}); }));
    EXPECT_EQ(h.library.state->contentReads, 2); // the selection, then after the run
    // One tree read belongs to the refresh during the run and one to the refresh after it. Had the
    // first also read the album, contentReads would be 3.
    EXPECT_EQ(h.library.state->treeReads, 2);
    EXPECT_FALSE(h.model->albums().refreshQueued());
}

TEST(Albums, ARefreshFollowsARenamedAlbumAndDropsADeletedOne) {
    AlbumHarness h;
    h.model->albums().selectAlbum(album("trips", "Trips"));
    ASSERT_TRUE(pumpUntil(h.main, [&] { return h.applied({"V1"}); }));
    {
        std::lock_guard guard(h.library.state->mutex);
        // Index 0 is "trips". Its id stays the same, which is how the selection is found again
        // under the new title.
        h.library.state->albums[0].title = "Journeys";
    }
    h.model->albums().refreshAlbums();
    ASSERT_TRUE(pumpUntil(h.main, [&] { return h.model->albums().selectedAlbum()->title == "Journeys"; }));
    EXPECT_EQ(h.model->albums().albums()[0].title, "Journeys");
    {
        std::lock_guard guard(h.library.state->mutex);
        h.library.state->albums.erase(h.library.state->albums.begin());
        h.library.state->contents.erase("trips");
    }
    h.model->albums().refreshAlbums();
    ASSERT_TRUE(pumpUntil(h.main, [&] { return !h.model->albums().selectedAlbum().has_value(); }));
    EXPECT_EQ(h.listed(), (std::vector<std::string>{"V1", "V2", "V3"}));
}

TEST(Albums, TheLastSessionsAlbumIsSelectedByTitleFromTheFirstTreeOnly) {
    struct Case {
        const char* title;
        std::optional<std::string> selected;
    };
    // "kids" finds the title "Kids", so case is ignored, and the folder's child wins over
    // "kids-top" because it is read first. "Lost" matches nothing, yet its title is used up by the
    // first tree as well.
    for (const auto& c : {Case{"kids", "kids"}, Case{"Lost", std::nullopt}}) {
        SCOPED_TRACE(c.title);
        test::TempDir data;
        // Without a storage folder the model falls back to one below this variable, so it must be
        // set before the harness starts the model.
        ScopedEnv home("XDG_DATA_HOME", data.path().string());
        AlbumHarness h(c.title);
        ASSERT_EQ(h.model->launchAlbumTitle(), c.title);
        h.model->albums().refreshAlbums();
        ASSERT_TRUE(pumpUntil(h.main, [&] { return !h.model->albums().albums().empty(); }));
        h.main.pump();
        EXPECT_FALSE(h.model->launchAlbumTitle().has_value());
        auto selected = h.model->albums().selectedAlbum();
        EXPECT_EQ(selected ? std::optional(selected->id) : std::nullopt, c.selected);
    }
}

} // namespace
} // namespace shrinkwell
