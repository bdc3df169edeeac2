// The access record's default deletion, and the live record: the photo scan keeps its assets for
// resolution until released, and counts its own stubs per year.
#include "library/browse/PhotoLibraryAccess.h"
#include "library/browse/ScannedAssets.h"
#include "model/photos/PhotoGrouping.h"

#include "../LibraryServiceFixture.h"
#include "AssetRows.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::test;

using PhotoLibraryAccessTest = RowLibraryTest;

TEST_F(PhotoLibraryAccessTest, DeletingByDefaultMovesToRecentlyDeleted) {
    const auto id = rows->add({});
    // Built without live(), so this tests the deletion the record carries by default, which acts
    // on the shared library.
    PhotoLibraryAccess access;
    ASSERT_TRUE(access.deleteAssets);
    access.deleteAssets({id});
    EXPECT_TRUE(fetch(id).isTrashed());
    // An identifier of the right form but with no asset behind it must raise assetNotFound with
    // this sentence, not pass silently.
    EXPECT_EQ(librarySentence(PhotoLibraryError::Kind::assetNotFound, [&] { access.deleteAssets({"gone/L0/001"}); }),
              "Asset gone/L0/001 not found in the library");
}

namespace {
// The store of scanned assets is shared by the whole process. It is emptied before the library is
// torn down, so no asset of this test is left for the next.
class LiveLibraryAccess : public SharedLibraryTest {
protected:
    void TearDown() override {
        ScannedAssets::shared().release();
        SharedLibraryTest::TearDown();
    }
};
} // namespace

TEST_F(LiveLibraryAccess, ScanKeepsItsAssetsUntilReleasedAndCountsItsOwnYears) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    const auto access = PhotoLibraryAccess::live();
    // The two dates fall in 2017 and 2020, so the totals have two separate years to count.
    addAsset(*library, {{1, photo}}, [](photos::AssetCreation& c) { c.creationDate = Clock::from_time_t(1'500'000'000); });
    addAsset(*library, {{1, photo}}, [](photos::AssetCreation& c) { c.creationDate = Clock::from_time_t(1'600'000'000); });
    ASSERT_TRUE(access.isAuthorized());

    // Starting at -1 tells a callback that never ran from one that reported 0. Only the last
    // report is kept.
    int lastDone = -1, lastTotal = -1;
    auto scan = access.photoScan([&](int done, int total) { lastDone = done, lastTotal = total; });
    ASSERT_EQ(scan.stubs.size(), 2u);
    EXPECT_EQ(lastDone, 2);
    EXPECT_EQ(lastTotal, 2);
    EXPECT_EQ(scan.yearTotals, PhotoGrouping::yearTotals(scan.stubs));
    EXPECT_EQ(ScannedAssets::shared().count(), 2u);

    access.releaseScan();
    EXPECT_EQ(ScannedAssets::shared().count(), 0u);
    // The store is empty by now, so both photos must be fetched from the library again.
    auto resolved = access.resolvePhotos(scan.stubs);
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_TRUE(resolved[0] && resolved[1]) << "fetched again by identifier";
}

TEST_F(LiveLibraryAccess, DeletesThroughTheLibraryAndObservesIt) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    const auto access = PhotoLibraryAccess::live();
    auto original = addAsset(*library, {{1, photo}});
    int calls = 0;
    // The returned token keeps the observation alive and has to stay in scope until the calls are
    // counted.
    auto token = access.observe([&] { ++calls; });
    const auto before = access.changeToken();
    ASSERT_TRUE(before);

    access.deleteAssets({original});
    EXPECT_TRUE(fetch(original).isTrashed());
    EXPECT_EQ(calls, 1);
    auto changes = access.changes(*before);
    ASSERT_TRUE(changes);
    // Accepts either set, since this test only needs the deletion to be reported.
    EXPECT_TRUE(changes->changed.count(original) || changes->deleted.count(original));

    // The same record now answers differently, so it must look up the shared library on each call
    // and not hold on to the one it started with.
    PhotoLibraryService::setSharedLibrary(nullptr);
    EXPECT_FALSE(access.isAuthorized());
    EXPECT_EQ(access.changeToken(), std::nullopt);
    EXPECT_TRUE(access.albums().empty());
}
