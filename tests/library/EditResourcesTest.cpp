// An edited asset's resources written out, how its edit can travel, and the library's current
// rendering of a photo (the edit, a turned JPEG, a RAW, a picture only in the cloud).
#include "library/EditResources.h"

#include "library/OriginalExport.h"
#include "library/PhotoLibraryError.h"
#include "runtime/AtomicFile.h"

#include "LibraryServiceFixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;
using namespace shrinkwell::PhotoLibraryService;

namespace {

// At 160x120 this differs from the 320x240 of the main test photo, so the size of a rendering
// tells which of the two files it was made from.
std::filesystem::path smallPhoto() {
    return generatedMedia("library-photo-160.jpg", {"-f", "lavfi", "-i", "testsrc2=size=160x120:duration=1", "-frames:v", "1"});
}

class EditResourcesTest : public SharedLibraryTest {
protected:
    void SetUp() override {
        SharedLibraryTest::SetUp();
        // Skipping in SetUp keeps the test body from running, so the tests below can use both
        // pictures without checking them again.
        if (photo.empty() || small.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
        writeFile(dir / "Adjustments.plist", "<plist><dict/></plist>");
    }
    std::string add(std::vector<NewResource> resources, const std::function<void(AssetCreation&)>& configure = {}) {
        std::string id;
        library->performChanges([&](LibraryChanges& c) {
            auto& creation = c.createAsset();
            creation.resources = std::move(resources);
            // Runs after the resources are in place, so a caller can alter them as well as the
            // asset's other properties.
            if (configure) configure(creation);
            // The identifier has to be taken while the change is being built; after performChanges
            // returns it names the stored asset and can be fetched.
            id = creation.placeholderIdentifier();
        });
        return id;
    }
    // Original, rendering, edit data and an earlier rendering, with two different pictures so that
    // a mix-up between 1 and 5 shows in size and contents.
    std::string addEdited() {
        return add({{.type = 1, .file = photo, .originalFilename = "IMG_1.JPG"},
                    {.type = 5, .file = small, .originalFilename = "FullSizeRender.jpg"},
                    {.type = 7, .file = dir / "Adjustments.plist", .originalFilename = "Adjustments.plist"},
                    {.type = 8, .file = small, .originalFilename = "Penultimate.jpg"}});
    }
    std::string failure(const std::function<void()>& body) { return librarySentence(PhotoLibraryError::Kind::exportFailed, body); }

    // Initialised when the fixture object is built, which is before SetUp looks at them.
    fs::path photo = generatedPhoto();
    fs::path small = smallPhoto();
};

} // namespace

TEST_F(EditResourcesTest, EditResourcesAreWrittenInTheAssetsOrder) {
    const auto id = addEdited();
    const auto written = exportEditResources(fetch(id), dir / "edit", PhotoEditTransfer::carriedTypes);
    // The original is named with the asset's short key, like an ordinary export; the edit's files
    // get their type number as a prefix, which keeps equal names of different types apart.
    const std::vector<ExportedResource> expected = {
        {1, dir / "edit" / ("IMG_1__" + shortKey(id) + ".JPG"), "IMG_1.JPG", std::int64_t(fs::file_size(photo))},
        {5, dir / "edit/5-FullSizeRender.jpg", "FullSizeRender.jpg", std::int64_t(fs::file_size(small))},
        {7, dir / "edit/7-Adjustments.plist", "Adjustments.plist", std::int64_t(fs::file_size(dir / "Adjustments.plist"))},
        {8, dir / "edit/8-Penultimate.jpg", "Penultimate.jpg", std::int64_t(fs::file_size(small))},
    };
    EXPECT_EQ(written, expected);
    // Equal byte counts alone would not show that the right picture was written.
    EXPECT_TRUE(filesHaveSameContents(expected[1].path, small));
    // Again, over the files of the first run.
    EXPECT_EQ(exportEditResources(fetch(id), dir / "edit", PhotoEditTransfer::carriedTypes), expected);

    // This asset has none of the asked types, which is an empty result and not an error.
    EXPECT_TRUE(exportEditResources(fetch(id), dir / "none", {2, 6, 12}).empty());
    EXPECT_TRUE(fs::is_directory(dir / "none")) << "the folder is made even when nothing matches";
}

TEST_F(EditResourcesTest, ANameWithASlashStaysInsideTheFolder) {
    const auto id = add({{.type = 1, .file = photo}, {.type = 7, .file = dir / "Adjustments.plist", .originalFilename = "../../escape.plist"}});
    const auto written = exportEditResources(fetch(id), dir / "edit", {7});
    ASSERT_EQ(written.size(), 1u);
    // Both slashes become underscores, so the name is a single path component:
    // "../../escape.plist" of type 7 turns into "7-.._.._escape.plist".
    EXPECT_EQ(written[0].path, dir / "edit/7-.._.._escape.plist");
    EXPECT_FALSE(fs::exists(dir / "escape.plist"));
}

TEST_F(EditResourcesTest, AShortWriteEndsTheExportAndKeepsWhatCameBefore) {
    const auto id = addEdited();
    // The fault hits the first file written. Type 5 comes before type 7 in the asset, so the
    // sentence names FullSizeRender.jpg.
    library->faults().shortenNextWrite();
    EXPECT_EQ(failure([&] { exportEditResources(fetch(id), dir / "edit", {5, 7}); }),
              "Could not export FullSizeRender.jpg: " + std::string(incompleteResource));
    // A regular file in place of the parent folder makes creating "blocked/edit" fail. The
    // sentence names just the last part of the path, together with the system's reason.
    writeFile(dir / "blocked", "a file where the folder should be");
    try {
        exportEditResources(fetch(id), dir / "blocked/edit", {5});
        // Without this line the test would pass if nothing were thrown.
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Could not create the folder \u201Cedit\u201D: Not a directory.");
    }
}

TEST_F(EditResourcesTest, EditTransferModeOfLibraryAssets) {
    const auto video = generatedLiveVideo();
    SKIP_WITHOUT(video);
    const auto edited = addEdited();
    EXPECT_EQ(editTransferMode(fetch(edited), false), PhotoEditTransfer::Mode::carry());
    // The same edited asset can no longer carry its edit once the caller says that the original is
    // RAW: the edit must then be baked into the picture, and the mode holds the reason.
    EXPECT_EQ(editTransferMode(fetch(edited), true), PhotoEditTransfer::Mode::bake("the original is RAW"));
    const auto plist = dir / "Adjustments.plist";
    // A complete edited Live Photo: picture and video, the rendering of both, and the edit data.
    const auto live = addAsset(*library, {{1, photo}, {9, video}, {5, small}, {7, plist}, {10, video}});
    EXPECT_EQ(editTransferMode(fetch(live), false), PhotoEditTransfer::Mode::carry());
    library->performChanges([&](LibraryChanges& c) { c.changeAsset(live).liveVisibilityState = 1; });
    // This must hold for the next check to mean anything: the Live flag is gone from the subtypes
    // although the video resources are still there, and the mode must not depend on that flag.
    ASSERT_FALSE(fetch(live).mediaSubtypes & Subtype::live);
    EXPECT_EQ(editTransferMode(fetch(live), false), PhotoEditTransfer::Mode::carry()) << "Live turned off still carries";
    const auto plain = addAsset(*library, {{1, photo}});
    EXPECT_EQ(editTransferMode(fetch(plain), false), PhotoEditTransfer::Mode::unedited());
}

TEST_F(EditResourcesTest, TheRenderingIsTheEditedPicture) {
    // The rendering comes from the type 5 file, hence 160x120; without an edit the type 1 file
    // gives 320x240. Nothing may be downloaded, and nothing needs to be.
    const auto rendered = photosRendering(fetch(addEdited()), PhotoLibrary::Download::never);
    EXPECT_EQ(rendered.image.width, 160);
    EXPECT_EQ(rendered.image.height, 120);
    const auto plain = photosRendering(fetch(addAsset(*library, {{1, photo}})), PhotoLibrary::Download::never);
    EXPECT_EQ(plain.image.width, 320);
    EXPECT_EQ(plain.image.height, 240);
}

TEST_F(EditResourcesTest, TheRenderingIsUpright) {
    const fs::path turned = dir / "turned.jpg";
    // Work on a copy, because exiftool changes the file in place and the generated photo must keep
    // its orientation.
    fs::copy_file(photo, turned);
    // Orientation 6 means that the picture is to be turned by 90 degrees for display. The -n
    // option makes exiftool take the 6 as the stored number and not as a description.
    if (runCommand({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", turned.string()}) != 0)
        GTEST_SKIP() << "exiftool could not mark the test photo as turned";
    const auto rendered = photosRendering(fetch(addAsset(*library, {{1, turned}})), PhotoLibrary::Download::never);
    // The stored 320x240 pixels come out as 240x320, which shows that the turn was applied to the
    // pixels and not merely passed on.
    EXPECT_EQ(rendered.image.width, 240);
    EXPECT_EQ(rendered.image.height, 320);
}

TEST_F(EditResourcesTest, ARawRendersThroughTheImageLayer) {
    // The RAW file cannot be generated by the test, so an unset shared folder or an absent fixture
    // skips it.
    const fs::path raw = sharedDir().empty() ? fs::path() : sharedDir() / "fixtures/dng/colorchart.dng";
    if (raw.empty() || !fs::exists(raw)) GTEST_SKIP() << "the fixture dng/colorchart.dng is not there";
    const auto id = add({{.type = 1, .file = raw, .originalFilename = "IMG_2.DNG"}});
    const auto rendered = photosRendering(fetch(id), PhotoLibrary::Download::never);
    EXPECT_EQ(rendered.image.width, 1734);
    EXPECT_EQ(rendered.image.height, 1156);
    EXPECT_TRUE(rendered.image.isRGB());
}

TEST_F(EditResourcesTest, APictureOnlyInTheCloudIsDownloadedWhenAllowed) {
    // Set before any rendering, so that the work folder lies inside this test's own directory,
    // where its contents and permissions can be checked.
    const ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    const auto id = add({{.type = 1, .file = photo, .originalFilename = "IMG_3.JPG", .onlyRemote = true}});
    // With downloads forbidden, the picture must be reported as unavailable, under its original
    // name; the same asset is then rendered once they are allowed.
    EXPECT_EQ(failure([&] { photosRendering(fetch(id), PhotoLibrary::Download::never); }),
              "Could not export IMG_3.JPG: the photo is not on this computer, and downloading it is not allowed here");
    EXPECT_EQ(photosRendering(fetch(id), PhotoLibrary::Download::allowed).image.width, 320);
    EXPECT_TRUE(fs::is_empty(dir / "cache/Shrinkwell/work")) << "the download is removed once decoded";
    // Masked with all permission bits, the folder must be open to its owner and to nobody else.
    EXPECT_EQ(fs::status(dir / "cache/Shrinkwell/work").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(EditResourcesTest, RenderingFailuresNameThePhoto) {
    writeFile(dir / "broken.jpg", "not a picture");
    // The unreadable file is the rendering, yet the sentence names the original, which is the name
    // the user knows. There is also no silent fallback to the intact original, which would hide
    // the lost edit.
    const auto broken = add({{.type = 1, .file = photo, .originalFilename = "IMG_4.JPG"}, {.type = 5, .file = dir / "broken.jpg"}});
    EXPECT_EQ(failure([&] { photosRendering(fetch(broken), PhotoLibrary::Download::never); }), "Could not export IMG_4.JPG: the library did not render the photo");
    // With no file name stored at all, the sentence falls back to the word "photo".
    const auto unnamed = add({{.type = 5, .file = photo, .onlyRemote = true}});
    EXPECT_EQ(failure([&] { photosRendering(fetch(unnamed), PhotoLibrary::Download::never); }),
              "Could not export photo: the photo is not on this computer, and downloading it is not allowed here");
}
