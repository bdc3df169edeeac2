// Moving originals to Recently Deleted: the user's confirmation, unknown identifiers and refusals.
#include "library/LibraryDeletion.h"

#include "LibraryServiceFixture.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {
// Drives deleteAssets against a fresh library and checks its three outcomes: assets moved to
// Recently Deleted, an error with its sentence, or a cancel. The tests add assets straight to the
// library, call the service, then read the result back by identifier or by change token. The
// confirmation callback is held by the service, not by the test, so the fixture clears it on the
// way out. The two identifiers here belong to no asset the tests add.
const std::string unknownA = "00000000-1111-4222-8333-444444444444/L0/001";
const std::string unknownB = "00000000-1111-4222-8333-555555555555/L0/001";

class LibraryDeletion : public SharedLibraryTest {
protected:
    void SetUp() override {
        SharedLibraryTest::SetUp();
        photo = generatedPhoto();
    }
    void TearDown() override {
        // An empty function removes the callback. One test's callback captures its locals by
        // reference, so it must not outlive that test.
        PhotoLibraryService::setDeletionConfirmation({});
        SharedLibraryTest::TearDown();
    }
    bool inRecentlyDeleted(const std::string& identifier) { return fetch(identifier).isTrashed(); }

    std::filesystem::path photo;
};
} // namespace

TEST_F(LibraryDeletion, MovesTheKnownAssetsToRecentlyDeleted) {
    SKIP_WITHOUT(photo);
    auto kept = addAsset(*library, {{1, photo}});
    auto original = addAsset(*library, {{1, photo}});
    auto hidden = addAsset(*library, {{1, photo}}, [](photos::AssetCreation& c) { c.isHidden = true; });
    std::vector<std::string> asked;
    PhotoLibraryService::setDeletionConfirmation([&](const std::vector<photos::Asset>& assets) {
        for (const auto& asset : assets) asked.push_back(asset.localIdentifier);
        return true;
    });

    const auto before = library->currentChangeToken();
    PhotoLibraryService::deleteAssets({});
    EXPECT_EQ(library->changesSince(before)->size(), 0u) << "an empty list touches nothing";
    EXPECT_TRUE(asked.empty());

    // The unknown identifier sits between two known ones: it is dropped without failing the call,
    // and the callback sees the other two in the order given.
    PhotoLibraryService::deleteAssets({original, unknownA, hidden});
    EXPECT_EQ(asked, (std::vector<std::string>{original, hidden})) << "the user is asked about what will go";
    EXPECT_TRUE(inRecentlyDeleted(original));
    EXPECT_TRUE(inRecentlyDeleted(hidden));
    EXPECT_FALSE(inRecentlyDeleted(kept));
}

TEST_F(LibraryDeletion, FailuresSayWhatHappened) {
    SKIP_WITHOUT(photo);
    auto original = addAsset(*library, {{1, photo}});

    EXPECT_EQ(librarySentence(PhotoLibraryError::Kind::assetNotFound, [] { PhotoLibraryService::deleteAssets({unknownA, unknownB}); }),
              "Asset " + unknownA + ", " + unknownB + " not found in the library");

    // Armed after the asset is added, so that the deletion is the change that fails. The text
    // given here ends up behind the colon of the sentence.
    library->faults().failNextChange("The library's disk is full.");
    EXPECT_EQ(librarySentence(PhotoLibraryError::Kind::deleteFailed, [&] { PhotoLibraryService::deleteAssets({original}); }),
              "Could not move the originals to Recently Deleted: The library's disk is full.");
    EXPECT_FALSE(inRecentlyDeleted(original));
}

TEST_F(LibraryDeletion, ADeclinedConfirmationIsACancelAndChangesNothing) {
    SKIP_WITHOUT(photo);
    auto original = addAsset(*library, {{1, photo}});
    const auto before = library->currentChangeToken();

    PhotoLibraryService::setDeletionConfirmation([](const std::vector<photos::Asset>&) { return false; });
    EXPECT_EQ(librarySentence(PhotoLibraryError::Kind::userCancelled, [&] { PhotoLibraryService::deleteAssets({original}); }), "Cancelled");

    // With no callback set, the refusal now comes from the library itself and must map to the same
    // kind and sentence.
    PhotoLibraryService::setDeletionConfirmation({});
    library->faults().declineNextDeletion();
    EXPECT_EQ(librarySentence(PhotoLibraryError::Kind::userCancelled, [&] { PhotoLibraryService::deleteAssets({original}); }), "Cancelled");

    EXPECT_FALSE(inRecentlyDeleted(original));
    EXPECT_EQ(library->changesSince(before)->size(), 0u);
}
