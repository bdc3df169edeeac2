// Writing originals, Live halves and companions out of the library.
#include "library/OriginalExport.h"

#include "library/PhotoLibraryError.h"
#include "runtime/AtomicFile.h"

#include "LibraryServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;
using namespace shrinkwell::PhotoLibraryService;

namespace {

// Builds assets from chosen resources, exports them into folders under the fixture's temporary
// directory, and checks the file names, contents, error kinds and what stays on disk. A test calls
// add, fetches the asset by the identifier it returns, and passes it to an export function;
// failure runs a call that must throw and hands back the error's kind. The library is reached
// through the shared one the base fixture installs, so that setup has to come before any export.
class OriginalExportTest : public SharedLibraryTest {
protected:
    // An asset of named resources made from the generated photo and video.
    std::string add(std::vector<NewResource> resources) {
        std::string id;
        library->performChanges([&](LibraryChanges& c) {
            auto& creation = c.createAsset();
            creation.resources = std::move(resources);
            // The placeholder's identifier is read inside the change block but names the finished
            // asset afterwards, which is why the tests can fetch by it.
            id = creation.placeholderIdentifier();
        });
        return id;
    }
    PhotoLibraryError::Kind failure(const std::function<void()>& body, std::string* message = nullptr) {
        try {
            body();
        } catch (const PhotoLibraryError& e) {
            if (message) *message = e.what();
            return e.kind();
        }
        ADD_FAILURE() << "no error";
        // A value is needed after the recorded failure. No test here expects this kind, so the
        // caller's comparison fails as well.
        return PhotoLibraryError::Kind::notAuthorized;
    }
    // Both files are generated when the fixture is constructed, before SetUp; each test names the
    // ones it needs with SKIP_WITHOUT.
    fs::path photo = generatedPhoto();
    fs::path video = generatedLiveVideo();
};

} // namespace

TEST_F(OriginalExportTest, OriginalsAreNamedAfterTheLibraryNameAndKey) {
    SKIP_WITHOUT(photo);
    auto id = add({{.type = 1, .file = photo, .originalFilename = "IMG_1.HEIC"}});
    const fs::path written = exportOriginal(fetch(id), dir / "work/a", MediaKind::photo);
    // The key goes between stem and extension, so IMG_1.HEIC becomes IMG_1__, the key, then .HEIC,
    // and equal library names with different keys stay apart.
    EXPECT_EQ(written, dir / "work/a" / ("IMG_1__" + shortKey(id) + ".HEIC"));
    EXPECT_TRUE(filesHaveSameContents(written, photo));
    // Exporting again replaces the first file.
    EXPECT_EQ(exportOriginal(fetch(id), dir / "work/a", MediaKind::photo), written);
    EXPECT_EQ(failure([&] { exportOriginal(fetch(id), dir / "work/a", MediaKind::video); }), PhotoLibraryError::Kind::noVideoResource);
}

TEST_F(OriginalExportTest, AShortFileIsAnIncompleteOriginal) {
    SKIP_WITHOUT(photo);
    auto id = add({{.type = 1, .file = photo, .originalFilename = "IMG_1.JPG"}});
    library->faults().shortenNextWrite();
    std::string message;
    EXPECT_EQ(failure([&] { exportOriginal(fetch(id), dir / "work", MediaKind::photo); }, &message), PhotoLibraryError::Kind::exportFailed);
    // The sentence uses the library's own file name, without the key that the exported file
    // carries.
    EXPECT_EQ(message, "Could not export IMG_1.JPG: " + std::string(incompleteResource));
    // is_empty throws for a missing path, so this also requires the folder itself to remain.
    EXPECT_TRUE(fs::is_empty(dir / "work")) << "the short file is removed";
}

TEST_F(OriginalExportTest, AFailedPairOrCompanionLeavesNothingOfItsExport) {
    SKIP_WITHOUT(photo);
    // An empty resource file is an export that comes up short every time.
    const fs::path empty = dir / "empty.MOV";
    AtomicFile::write(empty, "");
    // The still and the RAW file are whole, the Live video and the type 8 file are empty. Each
    // export below thus has one part that can succeed and one that must fail, which shows that a
    // finished file is removed too.
    auto id = add({{.type = 1, .file = photo, .originalFilename = "IMG_5.JPG"},
                   {.type = 9, .file = empty, .originalFilename = "IMG_5.MOV"},
                   {.type = 4, .file = photo, .originalFilename = "IMG_5.DNG"},
                   {.type = 8, .file = empty, .originalFilename = "IMG_5.JPG"}});
    EXPECT_EQ(failure([&] { exportLivePair(fetch(id), dir / "pair", LivePairVersion::original); }), PhotoLibraryError::Kind::exportFailed);
    EXPECT_TRUE(fs::is_empty(dir / "pair")) << "the still goes with its video";

    auto list = library->resources(id);
    std::erase_if(list, [](const auto& r) { return r.type != 4 && r.type != 8; });
    ASSERT_EQ(list.size(), 2u);
    // Taken in order, the RAW file (4) is written before the empty one (8) fails. The other way
    // round, nothing would have been written yet and the cleanup would go untested.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.type < b.type; }); // the whole one first
    EXPECT_EQ(failure([&] { exportOriginalCompanions(list, id, dir / "companions"); }), PhotoLibraryError::Kind::exportFailed);
    EXPECT_TRUE(fs::is_empty(dir / "companions")) << "the companions go together or not at all";
}

TEST_F(OriginalExportTest, LivePairsAndCompanions) {
    SKIP_WITHOUT(photo);
    SKIP_WITHOUT(video);
    auto id = add({{.type = 1, .file = photo, .originalFilename = "IMG_2.JPG"},
                   {.type = 9, .file = video, .originalFilename = "IMG_2.MOV"},
                   {.type = 4, .file = photo, .originalFilename = "IMG_2.DNG"}});
    auto [still, motion] = exportLivePair(fetch(id), dir / "pair", LivePairVersion::original);
    EXPECT_EQ(still.filename(), "IMG_2__" + shortKey(id) + ".JPG");
    EXPECT_EQ(motion.filename(), "IMG_2__" + shortKey(id) + ".MOV");
    EXPECT_TRUE(filesHaveSameContents(motion, video));
    // The asset has no edited video. The pair export reports that as an error, while the local
    // export below answers with an empty result.
    EXPECT_EQ(failure([&] { exportLivePair(fetch(id), dir / "pair", LivePairVersion::edited); }), PhotoLibraryError::Kind::noVideoResource);
    EXPECT_FALSE(exportLocalPairedVideo(fetch(id), dir / "pair", LivePairVersion::edited));

    // Of the three resources only the DNG is a companion; the still and its Live video are not.
    auto companions = photoCompanionResources(library->resources(id));
    ASSERT_EQ(companions.size(), 1u);
    auto first = exportOriginalCompanions(companions, id, dir / "companions");
    auto second = exportOriginalCompanions(companions, id, dir / "companions");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].filename(), "IMG_2__" + shortKey(id) + ".DNG");
    // Unlike exportOriginal, which replaces its earlier file, a second companion export adds " 2"
    // before the extension.
    EXPECT_EQ(second[0].filename(), "IMG_2__" + shortKey(id) + " 2.DNG") << "companions never replace each other";
    EXPECT_TRUE(exportOriginalCompanions({}, id, dir / "never").empty());
    // An empty list must return before the target folder is created.
    EXPECT_FALSE(fs::exists(dir / "never"));
}

TEST_F(OriginalExportTest, ANameWithoutExtensionTakesItsTypeExtension) {
    SKIP_WITHOUT(photo);
    auto id = add({{.type = 1, .file = photo, .originalFilename = "IMG_3", .uniformTypeIdentifier = "public.jpeg"}});
    EXPECT_EQ(exportOriginal(fetch(id), dir / "work", MediaKind::photo).filename(), "IMG_3__" + shortKey(id) + ".JPG");
}

TEST_F(OriginalExportTest, RemoteOriginalsDownloadLocalExportsDoNot) {
    SKIP_WITHOUT(photo);
    auto id = add({{.type = 1, .file = photo, .originalFilename = "IMG_4.JPG", .onlyRemote = true}});
    EXPECT_EQ(locality({id}, false), (std::map<std::string, bool>{{id, false}}));
    // A local export gives an empty result for a remote original instead of fetching it.
    EXPECT_FALSE(exportLocalPhoto(fetch(id), dir / "local"));
    auto written = exportOriginal(fetch(id), dir / "work", MediaKind::photo);
    EXPECT_TRUE(filesHaveSameContents(written, photo));
    // The download above made the original local, so the order of these steps matters. The unknown
    // identifier gets no entry at all, rather than false.
    EXPECT_EQ(locality({id, "00000000-1111-4222-8333-444444444444/L0/001"}, true), (std::map<std::string, bool>{{id, true}}));
    EXPECT_TRUE(exportLocalPhoto(fetch(id), dir / "local"));
}

TEST_F(OriginalExportTest, AVideoIsReadInPlaceAtItsCurrentVersion) {
    auto original = generatedVideo();
    auto edit = generatedHighFrameRateVideo();
    SKIP_WITHOUT(original);
    SKIP_WITHOUT(edit);
    // Both versions are present, and the path returned must lead to the type 6 file, not to the
    // type 2 one.
    auto id = add({{.type = 2, .file = original, .originalFilename = "IMG_5.MOV"}, {.type = 6, .file = edit, .originalFilename = "FullSizeRender.mov"}});
    auto file = localFilePath(fetch(id));
    ASSERT_TRUE(file);
    EXPECT_TRUE(filesHaveSameContents(*file, edit)) << "jobs encode the edit, so the edit is what is read";
    auto remote = add({{.type = 2, .file = original, .onlyRemote = true}});
    // There is no file to read in place, so the result is empty and nothing is downloaded.
    EXPECT_FALSE(localFilePath(fetch(remote)));
}
