// Change tokens and the changes since one, through real change requests: the set algebra over
// inserts, updates and deletions, changes made by another process, and tokens that can no longer be used.
#include "library/browse/ChangeTracking.h"
#include "library/browse/PhotoLibraryObserver.h"

#include "../LibraryServiceFixture.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;

namespace {

using Ids = std::set<std::string>;

// Writes go through `library`, while tokens and changes are read through the static
// PhotoLibraryService, which answers from the shared library. The two agree only while the
// fixture's library is the shared one, and the last test breaks that link on purpose.
class ChangeTrackingTest : public SharedLibraryTest {
protected:
    void SetUp() override {
        SharedLibraryTest::SetUp();
        photo = generatedPhoto();
    }
    void retitle(const std::string& id, const std::string& title) {
        library->performChanges([&](LibraryChanges& c) { c.changeAsset(id).title = title; });
    }
    // Deleting takes two steps. The first change only moves the asset to Recently Deleted, which
    // the log counts as a change; the purge with an age of zero seconds then removes it at once
    // and makes it count as a deletion.
    void moveToRecentlyDeletedAndPurge(const std::string& id) {
        library->performChanges([&](LibraryChanges& c) { c.deleteAssets({id}); });
        library->purgeRecentlyDeleted(std::chrono::seconds(0));
    }
    // A refused token is recorded as a failure and replaced by two empty sets, so the test goes on
    // without reading an empty optional. Tests that expect a refusal call
    // PhotoLibraryService::changes directly.
    PhotoLibraryAccess::Changes since(const std::string& token) {
        auto changes = PhotoLibraryService::changes(token);
        EXPECT_TRUE(changes);
        return changes.value_or(PhotoLibraryAccess::Changes{});
    }
    std::filesystem::path photo;
};

} // namespace

TEST_F(ChangeTrackingTest, ChangesSinceATokenFollowTheLastThingThatHappened) {
    SKIP_WITHOUT(photo);
    const auto kept = addAsset(*library, {{1, photo}});
    const auto token = PhotoLibraryService::currentChangeToken().value();
    EXPECT_EQ(since(token), (PhotoLibraryAccess::Changes{})) << "a token used at once: two empty sets";

    // Inserted and then edited after the token, so two events must fold into one entry in
    // `changed`; `kept` existed before the token and gets there by its edit alone.
    const auto added = addAsset(*library, {{1, photo}});
    retitle(added, "Edited");
    retitle(kept, "Also edited");
    // Both its insertion and its purge come after the first token. The last event wins, so it is
    // listed as deleted even though the holder of that token never saw it.
    const auto shortLived = addAsset(*library, {{1, photo}});
    moveToRecentlyDeletedAndPurge(shortLived);
    const auto returned = addAsset(*library, {{1, photo}});
    // Taken while `returned` exists, so the span after this token begins with its deletion and
    // ends with its second insertion.
    const auto token2 = PhotoLibraryService::currentChangeToken().value();
    moveToRecentlyDeletedAndPurge(returned);
    addAsset(*library, {{1, photo}}, [&](AssetCreation& c) { c.uuid = uuidOf(returned); }); // the same asset again
    const auto trashed = addAsset(*library, {{1, photo}});
    library->performChanges([&](LibraryChanges& c) { c.deleteAssets({trashed}); });

    auto changes = since(token);
    EXPECT_EQ(changes.changed, (Ids{added, kept, returned, trashed})) << "moving to Recently Deleted is a change, not a deletion";
    EXPECT_EQ(changes.deleted, (Ids{shortLived}));
    // `added`, `kept` and `shortLived` are missing here because their last events lie before
    // token2.
    EXPECT_EQ(since(token2), (PhotoLibraryAccess::Changes{{returned, trashed}, {}})) << "deleted, then inserted again: only changed";
}

TEST_F(ChangeTrackingTest, AChangeByAnotherProcessIsSeenAndObserved) {
    SKIP_WITHOUT(photo);
    const auto token = PhotoLibraryService::currentChangeToken().value();
    // With an hour between polls the timer does not run during the test, so the count of 1 below
    // comes from the explicit check.
    library->setPollInterval(std::chrono::hours(1)); // polled by hand below
    std::atomic<int> calls = 0;
    auto observer = std::make_unique<PhotoLibraryObserver>([&] { ++calls; });

    // A second PhotoLibrary opened on the same folder plays the other process. `library` learns of
    // its insertion only by checking.
    auto other = PhotoLibrary::open(dir / "Library");
    const auto id = addAsset(*other, {{1, photo}});
    EXPECT_TRUE(library->checkForOutsideChanges());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(since(token).changed, (Ids{id}));

    retitle(id, "Here");
    EXPECT_EQ(calls, 2) << "a change made here is observed too";
    observer.reset();
    retitle(id, "Again");
    EXPECT_EQ(calls, 2) << "a released observer is not called";
}

TEST_F(ChangeTrackingTest, ATokenThatCannotBeUsedAsksForARescan) {
    SKIP_WITHOUT(photo);
    const auto id = addAsset(*library, {{1, photo}});
    const auto token = PhotoLibraryService::currentChangeToken().value();
    retitle(id, "Later");
    ASSERT_TRUE(PhotoLibraryService::changes(token));

    auto otherLibrary = PhotoLibrary::create(dir / "Other");
    // In turn: empty, malformed, valid but from another library, and from this library with the
    // number 999, far above the few changes made here.
    const std::string unusable[] = {"", "not a token", otherLibrary->currentChangeToken().bytes(),
                                    ChangeToken{library->libraryUuid(), 999}.bytes()};
    for (const auto& bytes : unusable) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(PhotoLibraryService::changes(bytes));
    }
    // Half a year on, the log before the token is pruned.
    library->purgeRecentlyDeleted(std::chrono::seconds(0), Clock::now() + std::chrono::days(200));
    EXPECT_FALSE(PhotoLibraryService::changes(token));

    // `library` itself stays open, so the retitle below still succeeds. An observer made while no
    // library is shared hears nothing of it.
    PhotoLibraryService::setSharedLibrary(nullptr);
    EXPECT_FALSE(PhotoLibraryService::currentChangeToken()) << "no access, no token";
    EXPECT_FALSE(PhotoLibraryService::changes(token));
    int calls = 0;
    PhotoLibraryObserver observer([&] { ++calls; });
    retitle(id, "Unseen");
    EXPECT_EQ(calls, 0);
}
