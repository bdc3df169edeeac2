// A compressed copy imported beside its original: the facts it carries, its place in each album, the
// files it brings, and failures that must leave the library as it was and the copy file in place.
#include "library/ImportCopy.h"

#include "library/PhotoLibraryError.h"
#include "runtime/AtomicFile.h"

#include "LibraryServiceFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;
using namespace shrinkwell::PhotoLibraryService;

namespace {

const char* adjustmentsPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>adjustmentFormatIdentifier</key><string>com.apple.photo</string></dict></plist>)";

// Everything an import could have changed, to compare before and after a failed one.
struct LibraryState {
    // The defaulted comparison takes in all four members. The file count notices a file that was
    // copied in before the failure and left behind, which neither the assets nor the albums would
    // show.
    ChangeToken token;
    std::int64_t assets = 0;
    std::vector<std::vector<std::string>> albums;
    std::size_t files = 0;
    bool operator==(const LibraryState&) const = default;
};

class ImportCopyTest : public SharedLibraryTest {
protected:
    void SetUp() override {
        SharedLibraryTest::SetUp();
        if (photo.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
        // Each test gets its own copy file, so one test can delete it without disturbing the
        // generated photo.
        copyFile = dir / "Compressed/IMG_0001.jpg";
        fs::create_directories(copyFile.parent_path());
        fs::copy_file(photo, copyFile);
    }

    std::string addOriginal(const std::function<void(AssetCreation&)>& configure = {}) {
        return addAsset(*library, {{1, photo}}, [&](AssetCreation& c) {
            c.resources[0].originalFilename = "IMG_0001.JPG";
            // Called after the file name is set, so a caller can override that too. Calling
            // addOriginal repeatedly gives separate assets made from the same picture.
            if (configure) configure(c);
        });
    }
    LibraryState state(const std::vector<std::string>& albums) {
        // Hidden and trashed assets are included, so a half-made copy cannot escape the count by
        // being in either state.
        LibraryState s{library->currentChangeToken(), library->countAssets({.includeHidden = true, .includeTrashed = true})};
        for (const auto& album : albums) s.albums.push_back(membersOf(album));
        // Adding the boolean counts one for a regular file and nothing for a folder.
        for (const auto& entry : fs::recursive_directory_iterator(library->folder() / "files"))
            s.files += entry.is_regular_file();
        return s;
    }
    PhotosImport::Plan planFor(const std::string& original) {
        // If the decision is not a plan, std::get throws and the test fails here, before anything
        // is imported.
        return std::get<PhotosImport::Plan>(PhotosImport::decide(importFacts(fetch(original)), true, std::nullopt));
    }
    // Imports and expects a failure; returns its sentence.
    std::string failedImport(const std::string& original, const PhotosImport::Plan& plan,
                             const std::optional<PairedVideo>& pairedVideo = std::nullopt) {
        // Both the kind of the error and its sentence matter to the callers: a failure of another
        // kind is not accepted as an import failure.
        return librarySentence(PhotoLibraryError::Kind::importFailed,
                               [&] { importCopy(copyFile, plan, fetch(original), 1, pairedVideo, {}); });
    }

    fs::path photo = generatedPhoto();
    fs::path copyFile;
};

} // namespace

TEST_F(ImportCopyTest, TheCopyCarriesTheOriginalsFactsAndStandsRightAfterItInEachAlbum) {
    const auto before = addOriginal(), after = addOriginal(), elsewhere = addOriginal();
    const auto original = addOriginal([](AssetCreation& c) {
        c.creationDate = fromUtc(2021, 3, 4, 5, 6, 7);
        c.location = Location{35.6586, 139.7454};
        c.isFavorite = c.isHidden = true;
        c.rating = 3;
    });
    // Three positions are covered: the original between two neighbours, as the sole member, and,
    // in the third album, at the end.
    const auto trip = makeAlbum("Trip", {before, original, after});
    const auto pets = makeAlbum("Pets", {original});
    const auto left = makeAlbum("Left", {elsewhere, original});
    // Taken before the album changes below, so the plan still lists three albums. The import has
    // to look up the original's position again instead of relying on what held at planning time.
    const auto plan = planFor(original);
    ASSERT_EQ(plan.albums.size(), 3u);
    // The original leaves one album between the plan and the import: the copy is only added there.
    library->performChanges([&](LibraryChanges& c) { c.changeCollection(left).removeAssets = {original}; });

    const auto copy = importCopy(copyFile, plan, fetch(original), 1, std::nullopt, {});
    const Asset stored = fetch(copy);
    EXPECT_EQ(stored.creationDate, fromUtc(2021, 3, 4, 5, 6, 7));
    EXPECT_EQ(stored.location, (Location{35.6586, 139.7454}));
    EXPECT_TRUE(stored.isFavorite);
    EXPECT_TRUE(stored.isHidden);
    EXPECT_EQ(stored.rating, 3);
    EXPECT_EQ(library->resources(copy).at(0).originalFilename, "IMG_0001.JPG");
    // The copy takes the place directly behind the original and pushes "after" back by one.
    EXPECT_EQ(membersOf(trip), (std::vector<std::string>{before, original, copy, after}));
    EXPECT_EQ(membersOf(pets), (std::vector<std::string>{original, copy}));
    // With the original gone there is no place to stand behind, so the copy goes to the end; the
    // album is not dropped from the plan.
    EXPECT_EQ(membersOf(left), (std::vector<std::string>{elsewhere, copy}));
    EXPECT_TRUE(fs::exists(copyFile)) << "the file is copied in, never moved";
    // Placing the copy moves other members, so the library's own consistency check is run on the
    // result.
    EXPECT_TRUE(library->verifyIntegrity().empty());
}

TEST_F(ImportCopyTest, PlaceAfterTheOriginalCountsItemsInRecentlyDeletedAndGapsLeftByPurges) {
    // Two members stand before the original: one will be purged, the other just put in Recently
    // Deleted.
    const auto gone = addOriginal(), trashed = addOriginal(), original = addOriginal(), after = addOriginal();
    const auto album = makeAlbum("Album", {gone, trashed, original, after});
    library->performChanges([&](LibraryChanges& c) { c.deleteAssets({gone}); });
    // No retention time and a clock one second ahead make the asset deleted a moment ago old
    // enough to purge. The other one is deleted afterwards, or this purge would take it too.
    ASSERT_EQ(library->purgeRecentlyDeleted(std::chrono::seconds(0), Clock::now() + std::chrono::seconds(1)), 1);
    library->performChanges([&](LibraryChanges& c) { c.deleteAssets({trashed}); });
    const auto copy = importCopy(copyFile, planFor(original), fetch(original), 1, std::nullopt, {});
    // With the trashed item counted, the original is at index 1 and the copy goes to index 2.
    // Counting visible members alone would put the original at 0 and the copy at 1, which is in
    // front of the original.
    EXPECT_EQ(membersOf(album), (std::vector<std::string>{trashed, original, copy, after}));
}

TEST_F(ImportCopyTest, APlainPlanTouchesNoAlbumAndSetsNoPlaceOrRating) {
    const auto original = addOriginal([](AssetCreation& c) {
        c.location = Location{1, 2};
        c.rating = 2;
    });
    const auto album = makeAlbum("Album", {original});
    // A default plan asks for nothing, so what the original has, here an album, a location and a
    // rating, must not leak into the copy through the fetched asset.
    PhotosImport::Plan plan;
    const auto copy = importCopy(copyFile, plan, fetch(original), 1, std::nullopt, {});
    const Asset stored = fetch(copy);
    EXPECT_EQ(stored.location, std::nullopt) << "the generated file has no place of its own";
    EXPECT_EQ(stored.rating, 0);
    EXPECT_FALSE(stored.isFavorite);
    EXPECT_EQ(library->resources(copy).at(0).originalFilename, "IMG_0001.jpg") << "an empty plan name leaves the file's own";
    EXPECT_EQ(membersOf(album), std::vector<std::string>{original});
    // A plan without a date still leaves the copy with one, so it can be sorted among the others.
    ASSERT_TRUE(stored.creationDate);
}

TEST_F(ImportCopyTest, ALivePhotoCopyBringsItsVideoAndEditParts) {
    const auto video = generatedLiveVideo();
    SKIP_WITHOUT(video);
    const auto original = addAsset(*library, {{1, photo}, {9, video}}, [](AssetCreation& c) { c.resources[0].originalFilename = "IMG_0001.JPG"; });
    writeFile(dir / "Edit/Adjustments.plist", adjustmentsPlist);
    // The parts are a rendering and its edit data; canCreateAsset refuses a rendering that comes
    // without the data.
    const std::vector<PhotoEditTransfer::Part> parts = {
        {.type = 5, .path = photo, .filename = "FullSizeRender.jpg"},
        {.type = 7, .path = dir / "Edit/Adjustments.plist", .filename = "Adjustments.plist"},
    };
    const auto copy = importCopy(copyFile, planFor(original), fetch(original), 1, PairedVideo{video, "IMG_0001.MOV"}, parts);
    std::vector<std::pair<int, std::string>> stored;
    for (const auto& r : library->resources(copy)) stored.emplace_back(r.type, r.originalFilename);
    // Stored order is the picture, its Live video, then the edit parts as given. The names come
    // from the plan, the paired video and the parts, not from the paths of the files.
    EXPECT_EQ(stored, (std::vector<std::pair<int, std::string>>{
                          {1, "IMG_0001.JPG"}, {9, "IMG_0001.MOV"}, {5, "FullSizeRender.jpg"}, {7, "Adjustments.plist"}}));
    const Asset asset = fetch(copy);
    EXPECT_TRUE(asset.mediaSubtypes & Subtype::live);
    EXPECT_TRUE(asset.hasAdjustments);
    // The edit files are copied in as well, and the caller's own remain.
    EXPECT_TRUE(fs::exists(dir / "Edit/Adjustments.plist"));
}

TEST_F(ImportCopyTest, AVanishedCopyFileLeavesTheLibraryAsItWas) {
    const auto original = addOriginal();
    const auto album = makeAlbum("Album", {original});
    const auto plan = planFor(original);
    // Recorded after the plan and before the file is removed, so that any difference found later
    // comes from the import itself.
    const auto before = state({album});
    fs::remove(copyFile);
    EXPECT_EQ(failedImport(original, plan), "Could not import the copy into the library: The file \u201C" + copyFile.string() +
                                                "\u201D is no longer there, so it cannot be added. Nothing was changed; put it back and try again. "
                                                "The copy is kept in the Compressed folder.");
    // The missing file must be noticed before anything is committed: no asset without a picture,
    // and no album entry for it.
    EXPECT_EQ(state({album}), before);
}

TEST_F(ImportCopyTest, AFullDiskMidImportLeavesTheLibraryAsItWasAndTheCopyInPlace) {
    const auto video = generatedLiveVideo();
    SKIP_WITHOUT(video);
    const auto original = addOriginal();
    const auto album = makeAlbum("Album", {original});
    const auto plan = planFor(original);
    const auto before = state({album});
    // The import brings two files, picture and video, so running out of space can leave one of
    // them half done or already stored.
    library->faults().fillDiskDuringNextChange();
    EXPECT_EQ(failedImport(original, plan, PairedVideo{video, "IMG_0001.MOV"}),
              "Could not import the copy into the library: There is not enough free space for the photo library \u201C" +
                  library->folder().string() +
                  "\u201D. Nothing was changed. Free some space and try again. The copy is kept in the Compressed folder.");
    // An equal file count shows that what had been written before the disk filled up was cleared
    // away again.
    EXPECT_EQ(state({album}), before);
    EXPECT_TRUE(library->verifyIntegrity().empty());
    // The compressed file may be the sole result of a long run, so its contents are compared, not
    // just its presence.
    EXPECT_TRUE(filesHaveSameContents(copyFile, photo));
}

TEST_F(ImportCopyTest, ALibraryLockedByAnotherProcessLeavesItAsItWas) {
    const auto original = addOriginal();
    const auto album = makeAlbum("Album", {original});
    const auto plan = planFor(original);
    const auto before = state({album});
    // One pipe reports from the child that the lock is held, the other tells it when to let go.
    // The child's final read ends when no writing end of "release" is open any more, which is why
    // the child first closes its own; otherwise it would wait for ever.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const std::string lockFile = (library->folder() / "library.lock").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls in the child: it holds the writers' lock until the parent lets go.
        ::close(release[1]);
        // The child opens the lock file itself. A flock lock belongs to the open file, so a
        // descriptor inherited from the parent would share the parent's lock and not compete with
        // it.
        int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // The answer is 'n' if opening or locking failed, so the parent stops with a clear failure
        // and does not test against a lock that nobody holds.
        char byte = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        // Ends the child without running the destructors and exit handlers it inherited, which
        // would otherwise clean up the parent's test data. The end of the process also releases
        // the lock.
        _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    // Blocks until the child has answered. Without this wait the import could run before the lock
    // is taken and succeed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    // Kept in a variable, so the child is released and reaped before the message is compared.
    // Waiting for its end also makes sure that the lock is gone when the import is tried again
    // below.
    const std::string message = failedImport(original, plan);
    ::close(release[1]);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    EXPECT_EQ(message, "Could not import the copy into the library: The photo library \u201C" + library->folder().string() +
                           "\u201D is in use by another program. Wait until it has finished and try again. "
                           "The copy is kept in the Compressed folder.");
    // Waiting for the lock must not have written anything either, so the state is the one from
    // before the fork.
    EXPECT_EQ(state({album}), before);
    EXPECT_TRUE(fs::exists(copyFile));
    // Once the other program is done, the same import goes through.
    EXPECT_FALSE(importCopy(copyFile, plan, fetch(original), 1, std::nullopt, {}).empty());
}

TEST_F(ImportCopyTest, ImportFactsOfTheOriginal) {
    const auto video = generatedVideo();
    SKIP_WITHOUT(video);
    // 19800 seconds are 5.5 hours, an offset that would show if it were rounded to whole hours.
    const auto original = addOriginal([](AssetCreation& c) { c.timeZoneOffset = 19800; });
    // An album without a title is reported as "Untitled" and is not left out, so the copy can be
    // added to it as well.
    const auto untitled = makeAlbum("", {original});
    const auto named = makeAlbum("Named", {original});
    const auto source = importFacts(fetch(original));
    EXPECT_EQ(source.filename, "IMG_0001.JPG");
    EXPECT_TRUE(source.isPhoto);
    EXPECT_EQ(source.timeZoneOffset, 19800);
    EXPECT_EQ(source.albums, (std::vector<PhotosImport::Album>{{untitled, "Untitled", PhotosImport::Album::Kind::regular, true},
                                                               {named, "Named", PhotosImport::Album::Kind::regular, true}}));
    // A video whose main file is missing names itself after its first resource.
    writeFile(dir / "Adjustments.plist", adjustmentsPlist);
    // Types 6 and 7 are a rendered video and its edit data, without the type 2 file that would
    // normally supply the name.
    const auto rendered = addAsset(*library, {{6, video}, {7, dir / "Adjustments.plist"}}, [](AssetCreation& c) {
        c.resources[0].originalFilename = "FullSizeRender.mov";
    });
    EXPECT_EQ(importFacts(fetch(rendered)).filename, "FullSizeRender.mov");
    // Whether it is a photo must be known without the main file too.
    EXPECT_FALSE(importFacts(fetch(rendered)).isPhoto);
}

TEST(ImportCopy, WhichResourceTypesMakeOneAsset) {
    // An asset needs exactly one main file, 1 or 2, so {}, {9}, {1, 2} and {1, 1} fail. A
    // rendering needs its edit data: {1, 5} and {2, 6} fail for want of 7. Companions must suit
    // the main file: 9 goes with a photo and 12 with a video, so {2, 9} and {1, 12, 7} fail. {1,
    // 5, 7, 10} fails although it has edit data, because the edited Live video has no 9 beside it.
    const std::pair<std::vector<int>, bool> cases[] = {
        {{1}, true},
        {{2}, true},
        {{1, 9}, true},
        {{1, 4}, true},
        {{1, 5, 7, 8}, true},
        {{1, 5, 7, 9, 10, 11, 16, 110}, true},
        {{2, 6, 7, 12, 16}, true},
        {{}, false},
        {{9}, false},
        {{1, 2}, false},
        {{1, 1}, false},
        {{1, 5}, false},
        {{1, 8}, false},
        {{2, 6}, false},
        {{1, 5, 7, 10}, false},
        {{1, 12, 7}, false},
        {{2, 9}, false},
        {{1, 3}, false},
    };
    for (const auto& [types, accepted] : cases) {
        // Prints the type list with a failure, as the cases have no names.
        SCOPED_TRACE(::testing::PrintToString(types));
        EXPECT_EQ(canCreateAsset(types), accepted);
    }
}

TEST_F(ImportCopyTest, AddingToAnAlbumByName) {
    const auto a = addOriginal(), b = addOriginal();
    const auto token = library->currentChangeToken();
    // An empty list must not even create the album; the token would change if it did.
    addAssets({}, "Compressed");
    EXPECT_EQ(library->currentChangeToken(), token) << "nothing to add asks nothing of the library";
    EXPECT_EQ(findAlbum("Compressed"), std::nullopt);

    // No album of this title exists yet, so it is made on the way.
    addAssets({a}, "Compressed");
    const auto made = findAlbum("Compressed");
    ASSERT_TRUE(made);
    EXPECT_EQ(membersOf(*made), std::vector<std::string>{a});
    // Titles need not be unique. This second album of the same name must stay unused, or the
    // members would be spread over both.
    makeAlbum("Compressed", {});
    addAssets({b}, "Compressed");
    EXPECT_EQ(membersOf(*made), (std::vector<std::string>{a, b})) << "the first album of that title is used";

    library->faults().failNextChange("The disk went away.");
    EXPECT_EQ(librarySentence(PhotoLibraryError::Kind::albumFailed, [&] { addAssets({b}, "Other"); }),
              "Could not update album: The disk went away.");
    // When the change is refused, no new and empty album may stay behind.
    EXPECT_EQ(findAlbum("Other"), std::nullopt);
}
