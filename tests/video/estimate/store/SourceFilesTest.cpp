// Finding a video's original for an estimate: a file's own path, or the library's file, downloaded
// only when allowed.
#include "video/estimate/store/SourceFiles.h"

#include "library/OriginalExport.h"
#include "library/PhotoLibraryError.h"
#include "library/PhotoLibraryService.h"
#include "runtime/AtomicFile.h"

#include "LibraryFixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

// Each test works on a library made for it in its own temporary folder. The calls under test are
// given no library, so it has to be installed as the shared one first.
class SourceFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PhotoLibraryService::createLibrary(dir / "Library").status,
                  PhotoLibraryService::AuthorizationStatus::authorized);
        library = PhotoLibraryService::sharedLibrary();
    }
    // Clearing the shared library keeps a later test from finding this one, whose folder belongs
    // to a finished test.
    void TearDown() override { PhotoLibraryService::setSharedLibrary(nullptr); }

    std::string addVideo(bool onlyRemote) {
        // Filled inside the change block through the reference capture, so performChanges must
        // have run the block before it returns.
        std::string id;
        library->performChanges([&](photos::LibraryChanges& changes) {
            auto& creation = changes.createAsset();
            creation.resources.push_back({.type = 2, .file = video, .originalFilename = "IMG_1.MOV", .onlyRemote = onlyRemote});
            id = creation.placeholderIdentifier();
        });
        return id;
    }
    static MediaItem libraryItem(const std::string& id) {
        MediaItem item;
        item.source = MediaSource::photos(id);
        return item;
    }
    bool isLocal(const std::string& id) { return PhotoLibraryService::localFilePath(*library->asset(id)).has_value(); }

    // Declared before the library, so it is destroyed after it: the folder outlives this reference
    // to the library inside it.
    test::TempDir dir;
    std::shared_ptr<photos::PhotoLibrary> library;
    fs::path video = test::generatedVideo();
};

TEST_F(SourceFilesTest, AFileItemIsItsPathEvenWhenTheFileIsGone) {
    MediaItem item;
    item.source = MediaSource::file("/nowhere/gone.mov");
    EXPECT_EQ(SourceFiles::file(item, false), fs::path("/nowhere/gone.mov"));
}

TEST_F(SourceFilesTest, ALibraryVideoHereIsReadInPlace) {
    SKIP_WITHOUT(video);
    const auto id = addVideo(false);
    int reports = 0;
    auto found = SourceFiles::file(libraryItem(id), false, [&](double) { ++reports; });
    ASSERT_TRUE(found);
    // Three steps up from the file must be the library's folder itself. A copy made elsewhere
    // would have the same contents but fail here.
    EXPECT_EQ(found->parent_path().parent_path().parent_path(), library->folder()) << *found;
    EXPECT_TRUE(filesHaveSameContents(*found, video));
    EXPECT_EQ(reports, 0);
}

TEST_F(SourceFilesTest, ARemoteOnlyVideoDownloadsOnlyWhenAllowed) {
    SKIP_WITHOUT(video);
    const auto id = addVideo(true);
    std::vector<double> reports;
    auto report = [&](double fraction) { reports.push_back(fraction); };

    // The refusal comes first because the second call downloads for good. Not being allowed gives
    // an empty result, not an exception.
    EXPECT_FALSE(SourceFiles::file(libraryItem(id), false, report));
    EXPECT_FALSE(isLocal(id)) << "nothing was downloaded";

    auto found = SourceFiles::file(libraryItem(id), true, report);
    ASSERT_TRUE(found);
    EXPECT_TRUE(filesHaveSameContents(*found, video));
    EXPECT_TRUE(isLocal(id));
    ASSERT_FALSE(reports.empty());
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

TEST_F(SourceFilesTest, AnAssetNoLongerInTheLibraryIsNotFound) {
    try {
        // Downloading is allowed here, so the error can only come from the missing asset.
        SourceFiles::file(libraryItem("5B1E7A4C-0000-4000-8000-00000000DEAD/L0/001"), true);
        ADD_FAILURE() << "no error";
    } catch (const PhotoLibraryError& e) {
        EXPECT_EQ(e.kind(), PhotoLibraryError::Kind::assetNotFound);
    }
}

} // namespace
} // namespace shrinkwell
