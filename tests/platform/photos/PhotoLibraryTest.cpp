// The photo-library store: opening, assets made from real files, change requests, Recently Deleted,
// albums, change tokens, observers, the remote tier and the fault plan.
#include "platform/image/ImageFile.h"
#include "platform/photos/LibraryError.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/WriteLock.h"
#include "runtime/AtomicFile.h"
#include "runtime/TemporaryFiles.h"

#include "LibraryFixtures.h"
#include "ReadOnlyFolder.h"
#include "TestSupport.h"
#include "UltraHdrJpeg.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;

namespace {

// Returns the kind of the LibraryError that opening the folder throws, and checks on the way that
// the message names the folder. An exception of another type is not caught here and fails the
// calling test.
LibraryError::Kind openFailure(const fs::path& folder) {
    try {
        PhotoLibrary::open(folder);
    } catch (const LibraryError& e) {
        EXPECT_NE(std::string(e.what()).find(folder.string()), std::string::npos) << e.what();
        return e.kind();
    }
    ADD_FAILURE() << "opened " << folder;
    // Reached only after an unexpected success. No caller in this file expects changeFailed from
    // this helper, so the caller's own comparison fails as well and shows which folder it was.
    return LibraryError::Kind::changeFailed;
}

// gtest builds a new fixture for each test, so each one starts with an empty library of its own.
// dir must be declared before library: members are built in this order and destroyed in reverse,
// so the library handle is let go while dir still exists.
class PhotoLibraryTest : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<PhotoLibrary> library = PhotoLibrary::create(dir / "Library");
};

} // namespace

// Two kinds of refusal are kept apart. A folder that is absent or empty is missing; a folder that
// holds something else is foreign. The cases below go from nothing at all to a valid database that
// belongs to another program.
TEST(PhotoLibraryOpen, RefusesMissingForeignAndOtherDatabases) {
    TempDir dir;
    EXPECT_EQ(openFailure(dir / "nothing"), LibraryError::Kind::missing);
    fs::create_directories(dir / "empty");
    EXPECT_EQ(openFailure(dir / "empty"), LibraryError::Kind::missing);

    fs::create_directories(dir / "documents");
    writeFile(dir / "documents/notes.txt", "hello");
    EXPECT_EQ(openFailure(dir / "documents"), LibraryError::Kind::foreign);
    // create refuses the same folder that open refuses. The check after it makes sure that the
    // refusal also left the other file in place.
    EXPECT_THROW(PhotoLibrary::create(dir / "documents"), LibraryError) << "a folder with other files is never taken over";
    EXPECT_TRUE(fs::exists(dir / "documents/notes.txt"));

    fs::create_directories(dir / "garbage");
    // SQLite reads a file's header only when the database is first used, not in sqlite3_open. So
    // text under the right file name gets past the opening call and has to be recognised at the
    // first real read.
    writeFile(dir / "garbage/library.db", "not a database at all, just text that is long enough to look like a header");
    EXPECT_EQ(openFailure(dir / "garbage"), LibraryError::Kind::foreign);

    fs::create_directories(dir / "other");
    sqlite3* db = nullptr;
    sqlite3_open((dir / "other/library.db").c_str(), &db);
    // The CREATE TABLE is needed: sqlite3_open alone writes nothing, and the file would hold no
    // database. With it the file is valid SQLite, so only a look at what is in it can tell that it
    // is no photo library.
    sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(openFailure(dir / "other"), LibraryError::Kind::foreign);
}

// A healthy library that cannot be written (a read-only disk, a folder closed to us) is told as
// such, never as damaged.
TEST(PhotoLibraryOpen, AHealthyLibraryThatCannotBeWrittenIsToldAsReadOnly) {
    TempDir dir;
    // The returned pointer is dropped at once, so the test itself holds no handle on the library
    // when its folder is closed to writing.
    PhotoLibrary::create(dir / "Library");
    ReadOnlyFolder readOnly(dir / "Library");
    // Where the folder could not be made read-only, opening it would simply work and the checks
    // below would say nothing about the library, so the test is skipped with the reason.
    if (!readOnly.made()) GTEST_SKIP() << readOnly.reason();
    EXPECT_EQ(openFailure(dir / "Library"), LibraryError::Kind::readOnly);
    // openFailure hands back only the kind, so the folder is opened a second time to look at the
    // wording. That the opening throws at all was already checked by the line before.
    try {
        PhotoLibrary::open(dir / "Library");
    } catch (const LibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be written"), std::string::npos) << e.what();
    }
}

TEST(PhotoLibraryOpen, CreateThenOpenKeepsTheLibrary) {
    TempDir dir;
    auto created = PhotoLibrary::create(dir / "Library");
    // created is still alive here, so this is also a check that two handles on one library can be
    // open at the same time.
    auto reopened = PhotoLibrary::open(dir / "Library");
    EXPECT_EQ(created->libraryUuid(), reopened->libraryUuid());
    EXPECT_FALSE(created->libraryUuid().empty());
    // On a folder that already holds a library, create opens it instead of starting a new one. A
    // new library would show up here as a different UUID.
    EXPECT_EQ(PhotoLibrary::create(dir / "Library")->libraryUuid(), created->libraryUuid());
    // verifyIntegrity returns a list of problems, so empty is the good result. The other tests end
    // with it to show that database rows and files still agree after what they did.
    EXPECT_TRUE(reopened->verifyIntegrity().empty());
}

TEST_F(PhotoLibraryTest, CreatingAnAssetCopiesItsFilesAndReadsItsFacts) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    // Taken before the import, so that the expected date does not depend on anything the import
    // might do to the source file.
    const auto before = fs::last_write_time(photo);
    // Each resource is a pair of a type number and a file. In these tests 1 goes with a still, 2
    // with a video and 9 with the video half of a Live Photo. The function is given the creation
    // request before the change is carried out, so it can set further fields.
    auto id = addAsset(*library, {{1, photo}}, [](AssetCreation& c) {
        c.isFavorite = true;
        c.keywords = std::vector<std::string>{"Beach", "Summer"};
    });
    EXPECT_TRUE(fs::exists(photo)) << "the source is copied, never moved";
    EXPECT_FALSE(uuidOf(id).empty()) << id;

    auto asset = library->asset(id);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->mediaType, AssetMediaType::image);
    EXPECT_EQ(asset->pixelWidth, 320);
    EXPECT_EQ(asset->pixelHeight, 240);
    EXPECT_EQ(asset->uniformTypeIdentifier, "public.jpeg");
    EXPECT_EQ(asset->playbackStyle, PlaybackStyle::image);
    EXPECT_TRUE(asset->isFavorite);
    EXPECT_EQ(asset->keywords, (std::vector<std::string>{"Beach", "Summer"}));
    ASSERT_TRUE(asset->creationDate) << "without EXIF the file's date is the creation date";
    // The file system's clock and the system clock may count from different starting points, so
    // to_sys converts before the two are subtracted. One second of tolerance covers rounding on
    // the way into the database and back.
    EXPECT_LE(std::chrono::abs(*asset->creationDate - std::chrono::time_point_cast<Clock::duration>(std::chrono::file_clock::to_sys(before))), std::chrono::seconds(1));

    auto resources = library->resources(id);
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].type, 1);
    EXPECT_EQ(resources[0].originalFilename, photo.filename().string());
    EXPECT_EQ(resources[0].size, std::int64_t(fs::file_size(photo)));
    ASSERT_TRUE(resources[0].localFile());
    EXPECT_TRUE(filesHaveSameContents(*resources[0].localFile(), photo));
    // Each asset has a folder of its own under files/, named after the UUID in its identifier.
    // Several later tests build paths from this rule.
    EXPECT_EQ(resources[0].localFile()->parent_path().filename(), uuidOf(id));
    EXPECT_TRUE(library->verifyIntegrity().empty());
}

TEST_F(PhotoLibraryTest, KeywordsPlaceAndDateComeFromThePhotosOwnMetadata) {
    auto generated = generatedPhoto();
    SKIP_WITHOUT(generated);
    const fs::path photo = dir / "tagged.jpg";
    // The tags go into a copy. The generated photo itself stays without them, so that other tests
    // which use it still see a picture with no metadata of its own.
    fs::copy_file(generated, photo);
    {
        // The inner block ends the life of the Exiv2 image before the file is imported, so that
        // nothing still has it open for writing.
        auto image = Exiv2::ImageFactory::open(photo.string());
        image->readMetadata();
        Exiv2::XmpArrayValue subject(Exiv2::xmpBag);
        subject.read("Beach");
        subject.read("Summer");
        image->xmpData().add(Exiv2::XmpKey("Xmp.dc.subject"), &subject);
        // "Summer" is in both XMP and IPTC, and only "Dog" is new in IPTC. The merged list has to
        // be Beach, Summer, Dog: the XMP words first in their order, then the IPTC words not seen
        // yet.
        Exiv2::StringValue again("Summer"), dog("Dog");
        // The IPTC keywords field may occur several times with one word each. add keeps both
        // entries, where assigning through the key would replace the first by the second.
        image->iptcData().add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &again);
        image->iptcData().add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &dog);
        auto& exif = image->exifData();
        exif["Exif.Photo.DateTimeOriginal"] = "2021:07:04 12:00:00";
        exif["Exif.Photo.OffsetTimeOriginal"] = "+02:00";
        Exiv2::URationalValue latitude, longitude;
        // EXIF stores degrees, minutes and seconds as fractions without a sign. 48/1 51/1 2400/100
        // is 48 + 51/60 + 24/3600 = 48.8567, and the longitude is 2 + 21/60 = 2.35.
        latitude.read("48/1 51/1 2400/100");
        longitude.read("2/1 21/1 0/1");
        exif["Exif.GPSInfo.GPSLatitude"] = latitude;
        // The sign of a coordinate comes only from its reference letter. "S" must turn 48.8567
        // into -48.8567 while "E" leaves 2.35 positive, so a reader that ignores the letters fails
        // on the latitude.
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
        exif["Exif.GPSInfo.GPSLongitude"] = longitude;
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        image->writeMetadata();
    }
    auto asset = library->asset(addAsset(*library, {{1, photo}}));
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->keywords, (std::vector<std::string>{"Beach", "Summer", "Dog"})) << "XMP and IPTC, each word once";
    ASSERT_TRUE(asset->creationDate);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*asset->creationDate), 1625392800) << "12:00 at +02:00 is 10:00 UTC";
    // The offset is kept in seconds next to the date, which is itself an absolute time: +02:00 is
    // 2 * 3600 = 7200.
    EXPECT_EQ(asset->timeZoneOffset, 7200);
    ASSERT_TRUE(asset->location);
    EXPECT_NEAR(asset->location->latitude, -48.8567, 0.0001);
    EXPECT_NEAR(asset->location->longitude, 2.35, 0.0001);
}

TEST_F(PhotoLibraryTest, VideoFactsGiveSubtypes) {
    struct Case {
        const char* name;
        fs::path file;
        std::uint64_t subtypes;
    };
    // The files are generated when this table is built. An empty path means that a file could not
    // be made on this machine.
    const Case cases[] = {
        {"30 fps SDR", generatedVideo(), 0},
        {"120 fps", generatedHighFrameRateVideo(), Subtype::highFrameRate},
        {"HLG", generatedHLGVideo(), Subtype::hdrVideo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the one case is left out. A machine that cannot encode HLG, for example, still
        // checks the other two.
        if (c.file.empty()) continue;
        auto asset = library->asset(addAsset(*library, {{2, c.file}}));
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->mediaType, AssetMediaType::video);
        // The whole bit set is compared, not single bits, so a subtype that should not be there
        // fails the case just as a missing one does.
        EXPECT_EQ(asset->mediaSubtypes, c.subtypes);
        EXPECT_EQ(asset->playbackStyle, PlaybackStyle::video);
        // The clips last about a second. The tolerance is there because a container's duration
        // depends on whole frames and need not come out at exactly 1.0.
        EXPECT_NEAR(asset->duration.count(), 1.0, 0.1);
        EXPECT_EQ(asset->pixelWidth, 320);
    }
}

// Portraits, panoramas and merged HDR are what the camera marked them as; filters, size limits and
// the read-back of a copy all rely on the bits.
TEST_F(PhotoLibraryTest, PhotoFactsGiveSubtypes) {
    auto generated = generatedPhoto();
    SKIP_WITHOUT(generated);
    struct Case { long rendered; std::uint64_t subtypes; };
    // Expected bits for each value of the EXIF CustomRendered tag: 2 and 3 give HDR, 6 a panorama,
    // 8 a depth effect, and 7 sets two bits at once. The values 0, 1 and 4 must give no subtype,
    // so a plain "not zero" test would be wrong.
    const Case cases[] = {
        {0, 0}, {1, 0}, {2, Subtype::hdrPhoto}, {3, Subtype::hdrPhoto}, {4, 0}, {6, Subtype::panorama},
        {7, Subtype::hdrPhoto | Subtype::depthEffect}, {8, Subtype::depthEffect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rendered);
        // Every value gets a file name of its own, because fs::copy_file throws when the target
        // already exists.
        const fs::path photo = dir / ("rendered-" + std::to_string(c.rendered) + ".jpg");
        fs::copy_file(generated, photo);
        auto image = Exiv2::ImageFactory::open(photo.string());
        image->readMetadata();
        // The cast decides the type Exiv2 stores. A 16 bit unsigned value is written as a SHORT,
        // the type EXIF gives this tag; a plain long would be stored as something else.
        image->exifData()["Exif.Photo.CustomRendered"] = std::uint16_t(c.rendered);
        image->writeMetadata();
        auto asset = library->asset(addAsset(*library, {{1, photo}}));
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->mediaSubtypes, c.subtypes);
    }

    // sharedDir() is empty on a machine without the shared files. fixtures must then stay empty
    // too: joining "fixtures" to an empty path would give a relative path that might exist by
    // chance.
    const fs::path fixtures = sharedDir().empty() ? fs::path() : sharedDir() / "fixtures";
    for (const char* portrait : {"heic_aux/pug.heic", "jpeg_aux/image-with-matte.jpg"}) {
        SCOPED_TRACE(portrait);
        if (fixtures.empty() || !fs::exists(fixtures / portrait)) continue;
        auto asset = library->asset(addAsset(*library, {{1, fixtures / portrait}}));
        ASSERT_TRUE(asset);
        // The test writes no tag into these two pictures, so the depth bit has to be found in the
        // files as they are. It must also be the only bit set.
        EXPECT_EQ(asset->mediaSubtypes, Subtype::depthEffect);
    }
}

TEST_F(PhotoLibraryTest, StillWithPairedVideoIsALivePhotoAndScreenshotsAreFound) {
    auto photo = generatedPhoto();
    auto video = generatedLiveVideo();
    auto screenshot = generatedScreenshot();
    SKIP_WITHOUT(photo);
    SKIP_WITHOUT(video);
    SKIP_WITHOUT(screenshot);
    // One asset with two resources. The paired video makes the still a Live Photo and does not
    // become an asset of its own.
    auto live = library->asset(addAsset(*library, {{1, photo}, {9, video}}));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->mediaSubtypes, Subtype::live);
    EXPECT_EQ(live->playbackStyle, PlaybackStyle::livePhoto);
    // Nothing in the change request names this identifier, so it must have been read from the
    // imported files.
    EXPECT_EQ(live->contentIdentifier, "5B1E7A4C-0000-4000-8000-000000000001");

    auto shot = library->asset(addAsset(*library, {{1, screenshot}}));
    EXPECT_EQ(shot->mediaSubtypes, Subtype::screenshot);
    // The smart album is asked for by its fixed identifier and counts by subtype. The library also
    // holds the Live Photo by now, so a count of 1 shows that it is left out.
    EXPECT_EQ(library->countAssets({.collection = screenshotsIdentifier()}), 1);
}

TEST_F(PhotoLibraryTest, RealPhoneFilesKeepTheirFacts) {
    const fs::path fixtures = sharedDir().empty() ? fs::path() : sharedDir() / "fixtures";
    if (fixtures.empty() || !fs::exists(fixtures / "live_photo/train.jpg") || !fs::exists(fixtures / "heic_aux/pug.heic"))
        GTEST_SKIP() << "the shared phone fixtures are not here";
    auto live = library->asset(addAsset(*library, {{1, fixtures / "live_photo/train.jpg"}, {9, fixtures / "live_photo/train.mov"}}));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->contentIdentifier, "E905E6C6-C747-4805-942F-9904A0281F02");
    EXPECT_EQ(live->pixelWidth, 4032);
    ASSERT_TRUE(live->location);
    EXPECT_NEAR(live->location->latitude, 52.2097, 0.001);

    auto gainMap = library->asset(addAsset(*library, {{1, fixtures / "heic_aux/pug.heic"}}));
    ASSERT_TRUE(gainMap && gainMap->hdrGain);
    EXPECT_GT(*gainMap->hdrGain, 0);
    auto plain = library->asset(addAsset(*library, {{1, fixtures / "heic/arrow.heic"}}));
    // hdrGain is optional, and the two empty-looking answers differ. The assertion asks that a
    // value is present, and the next line that it is 0: the file was examined and has no gain map.
    // An absent value would not say that.
    ASSERT_TRUE(plain && plain->hdrGain);
    EXPECT_EQ(*plain->hdrGain, 0);

    auto rotated = library->asset(addAsset(*library, {{1, fixtures / "jpeg/IMG_1064.jpeg"}}));
    // A quarter turn swaps the sides, so a reader that ignored the orientation would report 4032
    // by 3024 here.
    EXPECT_EQ(rotated->pixelWidth, 3024) << "the displayed size has the orientation applied";
    EXPECT_EQ(rotated->pixelHeight, 4032);
}

// Phones other than Apple's keep their gain map as an MPF picture in the JPEG (Ultra HDR).
TEST_F(PhotoLibraryTest, AnUltraHdrJpegHasAGainMapAndAPlainJpegHasNone) {
    auto ultraHdr = generatedUltraHdrJpeg();
    auto plain = generatedPhoto();
    if (ultraHdr.empty() || plain.empty()) GTEST_SKIP() << "ffmpeg could not make the pictures";
    // An Ultra HDR file is an ordinary JPEG with a second picture behind the first. The gain must
    // come from that second picture, while type and size still describe the first one.
    auto withMap = library->asset(addAsset(*library, {{1, ultraHdr}}));
    ASSERT_TRUE(withMap && withMap->hdrGain);
    EXPECT_GT(*withMap->hdrGain, 0);
    EXPECT_EQ(withMap->pixelWidth, 320) << "the primary picture's size, not the gain map's";
    auto without = library->asset(addAsset(*library, {{1, plain}}));
    ASSERT_TRUE(without && without->hdrGain);
    EXPECT_EQ(*without->hdrGain, 0);
}

TEST_F(PhotoLibraryTest, AFailedChangeKeepsNothing) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    // The fault is armed for one change and carries its own message. The checks below want that
    // message unaltered, which shows that the error reaches the caller without being reworded.
    library->faults().failNextChange("The disk went away");
    try {
        addAsset(*library, {{1, photo}});
        FAIL() << "the change went through";
    } catch (const LibraryError& e) {
        EXPECT_EQ(e.kind(), LibraryError::Kind::changeFailed);
        EXPECT_STREQ(e.what(), "The disk went away");
    }
    // A change that fails half-way (its second asset names a file that is gone) keeps nothing either.
    EXPECT_THROW(library->performChanges([&](LibraryChanges& changes) {
        // The first asset is good and comes first, so its work may already be done when the second
        // one fails. That is the case that needs undoing: both the row and the copied file of an
        // asset that was fine in itself.
        changes.createAsset().resources = {{.type = 1, .file = photo}};
        changes.createAsset().resources = {{.type = 1, .file = dir / "vanished.jpg"}};
    }),
                 LibraryError);
    EXPECT_TRUE(library->fetchAssets({}).empty());
    EXPECT_TRUE(library->verifyIntegrity().empty());
    // The database could be rolled back and still leave copied files behind. So the folder is
    // looked at directly, and not even an empty asset folder may remain.
    EXPECT_TRUE(fs::is_empty(dir / "Library/files"));
    // The fault is used up.
    addAsset(*library, {{1, photo}});
    EXPECT_EQ(library->fetchAssets({}).size(), 1u);
}

// A full disk met by any database write of a change, the tidying it begins with included, reads as
// the library's own sentence, never as SQLite's words.
TEST_F(PhotoLibraryTest, AFullDiskWhileTidyingIsToldAsTheLibrarysFreeSpace) {
    // Both ways of writing begin with the tidying step, and the library is empty, so the purge has
    // nothing to remove. It must still report the full disk, because the tidying itself meets it.
    const std::vector<std::pair<std::string, std::function<void()>>> writes = {
        {"a change", [&] { library->performChanges([](LibraryChanges& c) { c.createAlbum("Trip"); }); }},
        {"a purge", [&] { library->purgeRecentlyDeleted(std::chrono::days(30), Clock::now()); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        // Armed again in each round, because the fault is for the next tidying only.
        library->faults().fillDiskDuringNextTidying();
        try {
            write();
            ADD_FAILURE() << "the write went through";
        } catch (const LibraryError& e) {
            EXPECT_EQ(e.kind(), LibraryError::Kind::diskFull);
            // The expected text is built by the same function that the library should use, so this
            // check follows the wording if it changes and still tells it apart from a message of
            // SQLite.
            EXPECT_STREQ(e.what(), LibraryError::diskFull(library->folder()).what());
        } catch (const std::exception& e) {
            // An SQLite error that was passed on untranslated would end up here. Its text is
            // printed, which shows which write was not covered.
            ADD_FAILURE() << "told as: " << e.what();
        }
    }
    // Only the first write asks for the album "Trip". If it is listed, the change was carried out
    // in spite of the error.
    for (const auto& collection : library->topLevelCollections()) EXPECT_NE(collection.title, "Trip") << "nothing was changed";
}

TEST_F(PhotoLibraryTest, RecentlyDeletedIsPurgedAfterItsAge) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    auto kept = addAsset(*library, {{1, photo}});
    // The same file is imported twice on purpose: the library makes two separate assets of it,
    // each with its own folder, so that one can be deleted while the other stays.
    auto deleted = addAsset(*library, {{1, photo}});
    const fs::path deletedFolder = dir / "Library/files" / uuidOf(deleted);
    // Stands for a user who answers no when asked about the deletion. The refusal counts once, so
    // the same request succeeds further down.
    library->faults().declineNextDeletion();
    try {
        library->performChanges([&](LibraryChanges& c) { c.deleteAssets({deleted}); });
        FAIL() << "the deletion was not declined";
    } catch (const LibraryError& e) {
        EXPECT_EQ(e.kind(), LibraryError::Kind::declined);
    }
    EXPECT_FALSE(library->asset(deleted)->isTrashed());

    // Deleting only marks the asset. Its row and files stay until a purge, and general fetches
    // leave it out while asset(id) still returns it with isTrashed() set.
    library->performChanges([&](LibraryChanges& c) { c.deleteAssets({deleted}); });
    auto trashed = library->asset(deleted);
    ASSERT_TRUE(trashed) << "a fetch by identifier still finds an asset in Recently Deleted";
    EXPECT_TRUE(trashed->isTrashed());
    auto listed = library->fetchAssets({});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].localIdentifier, kept);

    // Read after the deletion, so that the sums hold: 29 days from here the asset is just over 29
    // days in Recently Deleted and stays, and 31 days from here it is past the limit of 30 and
    // goes.
    const auto now = Clock::now();
    // The purge takes the present time as an argument, so the test can move it forward without
    // waiting. It returns how many assets it removed.
    EXPECT_EQ(library->purgeRecentlyDeleted(std::chrono::days(30), now + std::chrono::days(29)), 0);
    EXPECT_TRUE(fs::exists(deletedFolder));
    EXPECT_EQ(library->purgeRecentlyDeleted(std::chrono::days(30), now + std::chrono::days(31)), 1);
    EXPECT_FALSE(library->asset(deleted));
    EXPECT_FALSE(fs::exists(deletedFolder));
    EXPECT_TRUE(library->asset(kept));
    EXPECT_TRUE(library->verifyIntegrity().empty());
}

TEST_F(PhotoLibraryTest, AlbumsKeepTheirOrderAndSmartAlbumsFillThemselves) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    auto a = addAsset(*library, {{1, photo}});
    auto b = addAsset(*library, {{1, photo}}, [](AssetCreation& c) { c.isFavorite = true; });
    auto c = addAsset(*library, {{1, photo}}, [](AssetCreation& c) {
        c.isFavorite = true;
        c.isHidden = true;
    });
    std::string folder, album;
    library->performChanges([&](LibraryChanges& changes) {
        // f is used again after createAlbum has added another request. LibraryChanges must
        // therefore keep earlier requests where they are when new ones are added, or this
        // reference would dangle.
        auto& f = changes.createFolder("Trips");
        // An identifier handed out before the change is carried out can already be used inside it,
        // here as the parent of the album. The asset and collection keep it afterwards, which is
        // why folder and album work in the queries below.
        auto& al = changes.createAlbum("Rome", f.placeholderIdentifier());
        al.assets = {a, b};
        folder = f.placeholderIdentifier();
        album = al.placeholderIdentifier();
    });
    library->performChanges([&](LibraryChanges& changes) {
        auto& update = changes.changeCollection(album);
        update.addAssets = {c};
        // The index counts positions in the album as it stands: inserting c at 1 into a, b gives
        // a, c, b. Without an index this test could not tell an insertion from an append.
        update.insertIndex = 1;
    });
    // c is hidden, so the fetch has to ask for hidden assets to show the full order of three.
    auto members = library->fetchAssets({.includeHidden = true, .collection = album});
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].localIdentifier, a);
    EXPECT_EQ(members[1].localIdentifier, c) << "inserted right after the first";
    EXPECT_EQ(members[2].localIdentifier, b);

    auto top = library->topLevelCollections();
    // Two smart albums come first, then the folder. "Rome" must not be counted here, because it
    // lies inside "Trips" and is found through collectionsIn.
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].title, "Favorites");
    EXPECT_EQ(top[1].title, "Screenshots");
    EXPECT_EQ(top[2].localIdentifier, folder);
    auto inFolder = library->collectionsIn(folder);
    ASSERT_EQ(inFolder.size(), 1u);
    EXPECT_EQ(inFolder[0].title, "Rome");
    EXPECT_EQ(inFolder[0].parentIdentifier, folder);
    // b is a favourite as well, so it also shows up in Favorites. The count of 1 means that only
    // ordinary albums are reported here.
    EXPECT_EQ(library->albumsContaining(b).size(), 1u);

    auto favorites = library->fetchAssets({.collection = favoritesIdentifier()});
    ASSERT_EQ(favorites.size(), 1u) << "a hidden favourite is not shown";
    EXPECT_EQ(favorites[0].localIdentifier, b);
    // Favorites is filled from the assets' own flag, so there is no member list to add to. The
    // request must fail, not be ignored.
    EXPECT_THROW(library->performChanges([&](LibraryChanges& ch) { ch.changeCollection(favoritesIdentifier()).addAssets = {a}; }),
                 LibraryError);
}

TEST_F(PhotoLibraryTest, ChangeTokensNameWhatChangedSince) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    auto first = addAsset(*library, {{1, photo}});
    // Taken after the first import, so that the import of first is not reported later. Only what
    // happens from here on counts as new.
    const ChangeToken token = library->currentChangeToken();
    auto now = library->changesSince(token);
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->empty()) << "a fresh token has seen everything";

    auto second = addAsset(*library, {{1, photo}});
    library->performChanges([&](LibraryChanges& c) { c.changeAsset(first).title = "Lake"; });
    // The token goes through its byte form and back, as it would when a program stores it between
    // runs. value() throws if the library cannot read its own bytes.
    auto changes = library->changesSince(ChangeToken::fromBytes(token.bytes()).value());
    ASSERT_TRUE(changes);
    // One entry for each performChanges call, oldest first. The insertion and the title change
    // stay separate and are not merged into one set.
    ASSERT_EQ(changes->size(), 2u);
    EXPECT_EQ((*changes)[0].insertedAssets, std::vector<std::string>{second});
    EXPECT_EQ((*changes)[1].updatedAssets, std::vector<std::string>{first});

    TempDir other;
    auto foreign = PhotoLibrary::create(other / "Library");
    EXPECT_FALSE(library->changesSince(foreign->currentChangeToken())) << "a token of another library";
    // A sequence beyond the newest change cannot come from this library's present state, as when
    // an old copy of it was put back. The answer must be "unknown" and not "nothing changed", or a
    // caller would miss changes.
    EXPECT_FALSE(library->changesSince({library->libraryUuid(), token.sequence + 1000})) << "a token from the future";
    EXPECT_FALSE(ChangeToken::fromBytes(""));
    EXPECT_FALSE(ChangeToken::fromBytes("shrinkwell-change-token/1/not-a-uuid/3"));
    // One byte too many makes the whole token invalid. The parser must read to the end and not
    // stop at the last part it understands.
    EXPECT_FALSE(ChangeToken::fromBytes(token.bytes() + "x"));

    // The log is kept for a while; a token older than what is kept means "scan again".
    library->purgeRecentlyDeleted(std::chrono::days(30), Clock::now() + std::chrono::days(400));
    // The purge found no asset to remove but trimmed the change log, with its clock set 400 days
    // ahead. Changes after the old token are no longer listed, so the library must say that it
    // does not know.
    EXPECT_FALSE(library->changesSince(token));
    // The newest token stays usable although the log behind it was trimmed: nothing has happened
    // since, so nothing is missing.
    EXPECT_TRUE(library->changesSince(library->currentChangeToken()));
}

TEST_F(PhotoLibraryTest, ObserversHearChangesFromThisAndOtherProcesses) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    // Atomic because the library may call observers from a thread of its own as well as from the
    // one that made the change.
    std::atomic<int> calls = 0;
    library->setPollInterval(std::chrono::hours(1)); // the test polls by hand
    auto connection = library->observe([&] { ++calls; });
    addAsset(*library, {{1, photo}});
    // The count is read straight after the change without waiting, so the observer must have been
    // called by the time performChanges returns.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(library->checkForOutsideChanges()) << "its own change is no outside change";

    auto other = PhotoLibrary::open(dir / "Library"); // another connection, as another process has
    addAsset(*other, {{1, photo}});
    // The return value says whether something new was found, and the observer has been called by
    // the time it returns. Asking again below gives false, since one outside change is reported
    // once.
    EXPECT_TRUE(library->checkForOutsideChanges());
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(library->checkForOutsideChanges());

    connection.disconnect();
    addAsset(*library, {{1, photo}});
    // After disconnect the lambda must not run again. It refers to a local variable, so a late
    // call would use it after the test has ended.
    EXPECT_EQ(calls, 2);
}

TEST_F(PhotoLibraryTest, RemoteOnlyResourcesDownloadWithProgress) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    std::string id;
    library->performChanges([&](LibraryChanges& c) {
        auto& creation = c.createAsset();
        // onlyRemote puts the file into the library's remote tier and leaves no local copy, which
        // is the state of an item whose original is in the cloud.
        creation.resources = {{.type = 1, .file = photo, .onlyRemote = true}};
        id = creation.placeholderIdentifier();
    });
    auto resource = library->resources(id).at(0);
    EXPECT_FALSE(resource.isLocallyAvailable());
    ASSERT_TRUE(resource.remoteFile());
    try {
        // With Download::never a missing original is an error and not a reason to fetch it. A
        // caller can rely on this to avoid network traffic.
        library->writeResource(resource, dir / "out.jpg", PhotoLibrary::Download::never);
        FAIL() << "wrote a resource that is not here";
    } catch (const LibraryError& e) {
        EXPECT_EQ(e.kind(), LibraryError::Kind::downloadFailed);
    }
    double last = 0;
    // The download goes into the library first and then to the target, so afterwards both places
    // have the file. The last progress value must be exactly 1.0, or a progress bar would stop
    // short of its end.
    library->writeResource(resource, dir / "out.jpg", PhotoLibrary::Download::allowed, [&](double fraction) { last = fraction; });
    EXPECT_DOUBLE_EQ(last, 1.0);
    EXPECT_TRUE(filesHaveSameContents(dir / "out.jpg", photo));
    // Fetched anew, because resource was read before the download and describes the state at that
    // time.
    EXPECT_TRUE(library->resources(id).at(0).isLocallyAvailable());
    EXPECT_TRUE(library->verifyIntegrity().empty());

    std::stop_source stop;
    // The stop is requested before the call begins, so the outcome does not depend on how fast the
    // copy runs.
    stop.request_stop();
    library->performChanges([&](LibraryChanges& c) {
        auto& creation = c.createAsset();
        creation.resources = {{.type = 1, .file = photo, .onlyRemote = true}};
        // A second remote asset is needed, since the first one is local by now and would not be
        // downloaded again.
        id = creation.placeholderIdentifier();
    });
    // Cancelling has its own exception type, so that callers can tell a user's stop from a library
    // error. The empty braces stand for no progress function.
    EXPECT_THROW(library->writeResource(library->resources(id).at(0), dir / "out2.jpg", PhotoLibrary::Download::allowed, {}, stop.get_token()), CancelledError);
    EXPECT_FALSE(library->resources(id).at(0).isLocallyAvailable());
    EXPECT_TRUE(library->verifyIntegrity().empty()) << "no partial download is left";
}

TEST_F(PhotoLibraryTest, AWriterWaitsForTheLockThenGivesUp) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    // A wait of zero takes the lock at once or not at all. held keeps it until the end of the
    // test, so the write below cannot succeed however long it waits.
    auto held = WriteLock::take(dir / "Library", std::chrono::milliseconds(0));
    try {
        addAsset(*library, {{1, photo}});
        FAIL() << "wrote past another writer's lock";
    } catch (const LibraryError& e) {
        EXPECT_EQ(e.kind(), LibraryError::Kind::locked);
        EXPECT_NE(std::string(e.what()).find("in use by another program"), std::string::npos);
    }
    // The lock is still held here. Reading works all the same, because only writers need it.
    EXPECT_TRUE(library->fetchAssets({}).empty());
}

// An import batch copies, syncs and thumbnails its files on a worker; the window reads the library
// meanwhile and must not wait for that disk work.
TEST_F(PhotoLibraryTest, ReadsAnswerWhileAChangeIsCopyingItsFiles) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    const std::string known = addAsset(*library, {{1, photo}});
    // Two signals in opposite directions: copying tells the test that the import has reached its
    // files, and release lets the import go on.
    std::promise<void> copying, release;
    std::shared_future<void> released = release.get_future().share();
    // The hook may run more than once, but a promise can be set only once and throws at the second
    // try. exchange(false) returns true for the first call alone, so later copies pass straight
    // through.
    std::atomic<bool> first{true};
    // Set after the first import, so that known is stored without a pause. The hook refers to
    // local variables, so no copy may run in this library once the test body has ended.
    library->faults().setBeforeCopy([&] {
        if (!first.exchange(false)) return;
        copying.set_value();
        released.wait_for(std::chrono::seconds(10)); // a slow disk
    });
    std::string added;
    // Declared after added and the promises, so it is destroyed before them. A jthread joins in
    // its destructor, so even an early return from a failed assertion leaves no thread writing to
    // variables that are gone.
    std::jthread importer([&] { added = addAsset(*library, {{1, photo}}); });
    ASSERT_EQ(copying.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    // launch::async is needed for a real thread. With the default policy the reads might be put
    // off until get(), and waiting for them would never report ready.
    auto read = std::async(std::launch::async, [&] {
        return std::tuple(library->fetchAssets({}).size(), library->countAssets({}), library->asset(known).has_value(),
                          library->resources(known).size(), library->thumbnail(known).has_value());
    });
    // The limit of 5 seconds is shorter than the 10 for which the copy is held. An answer in this
    // time therefore came during the copy and not because the copy had ended by itself.
    const bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Released before the assertion, so that a failure does not leave the importer, or a reader
    // stuck behind it, waiting out the full pause.
    release.set_value();
    ASSERT_TRUE(answered) << "a read waited for the files of another thread's change";
    const auto [fetched, counted, found, resources, thumbnail] = read.get();
    EXPECT_EQ(fetched, 1u) << "the change in progress is not seen half-made";
    EXPECT_EQ(counted, 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(resources, 1u);
    EXPECT_TRUE(thumbnail);

    // added is written by the other thread, so it may be read only after the join.
    importer.join();
    EXPECT_TRUE(library->asset(added));
    EXPECT_EQ(library->fetchAssets({}).size(), 2u);
    EXPECT_TRUE(library->verifyIntegrity().empty());
}

TEST_F(PhotoLibraryTest, DeferredWritesShowLateOrNever) {
    auto photo = generatedPhoto();
    auto video = generatedLiveVideo();
    SKIP_WITHOUT(photo);
    SKIP_WITHOUT(video);
    // Imported as a Live Photo, because the last part of the test turns Live off. The offset of
    // 3600 is the old value that the late write below has to hide behind.
    auto id = addAsset(*library, {{1, photo}, {9, video}}, [](AssetCreation& c) { c.timeZoneOffset = 3600; });
    // late(2) means that two reads after the write still see the old value and the third sees the
    // new one. Every call of asset() counts, so an additional one between the three checks below
    // would shift the result.
    library->faults().setTimeZoneApply(DeferredApply::late(2));
    library->performChanges([&](LibraryChanges& c) { c.changeAsset(id).timeZoneOffset = 7200; });
    EXPECT_EQ(library->asset(id)->timeZoneOffset, 3600);
    EXPECT_EQ(library->asset(id)->timeZoneOffset, 3600);
    EXPECT_EQ(library->asset(id)->timeZoneOffset, 7200);

    // With never() the change reports success and yet its value does not appear. A caller that
    // trusts the write without reading it back would be wrong here.
    library->faults().setTimeZoneApply(DeferredApply::never());
    library->performChanges([&](LibraryChanges& c) { c.changeAsset(id).timeZoneOffset = -18000; });
    EXPECT_EQ(library->asset(id)->timeZoneOffset, 7200);

    // The time zone fault is still set to never, but it concerns that field alone. This change
    // shows at the first read.
    library->performChanges([&](LibraryChanges& c) { c.changeAsset(id).liveVisibilityState = 2; });
    auto off = library->asset(id);
    EXPECT_EQ(off->mediaSubtypes & Subtype::live, 0u) << "Live off drops the Live subtype";
    EXPECT_EQ(off->liveVisibilityState, 2);
    EXPECT_EQ(off->playbackStyle, PlaybackStyle::image);
}

namespace {
// Reads the column through a connection of its own, so the value is what the database holds and
// not what the library makes of it. A missing row gives 0.
double storedCreated(const fs::path& library, const std::string& uuid) {
    sqlite3* db = nullptr;
    sqlite3_open((library / "library.db").c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT created FROM asset WHERE uuid = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
    const double value = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_double(s, 0) : 0;
    // The statement must be finalized first: sqlite3_close refuses to close a connection that
    // still has one open.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

// Changes the database behind the library's back, to set up rows that the library itself would not
// write. A failed statement is reported with SQLite's message, and the test goes on.
void runSql(const fs::path& library, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open((library / "library.db").c_str(), &db);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // SQLite allocates the message, so it must be freed with SQLite's own function, after it has
    // been printed. A null pointer is allowed, so the successful case needs no test.
    sqlite3_free(error);
    sqlite3_close(db);
}

// Counts the entries that Linux lists for this process. Listing the folder opens a descriptor too,
// so each result is higher by that one. Only the comparison of two calls has a meaning.
std::size_t openDescriptors() {
    return std::size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}
} // namespace

TEST_F(PhotoLibraryTest, DatesTheClockCannotHoldReadAsAbsentAndStayStored) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    const std::string id = addAsset(*library, {{1, photo}});
    const std::string uuid = uuidOf(id);
    // A 64 bit count of nanoseconds reaches about 9.2 billion seconds either side of zero. The
    // first value is far above that, the second just below the lower end, and the third has no
    // finite value at all. Converting them without a range check would give a wrong date or
    // undefined behaviour.
    for (const char* stored : {"65389395200.0" /* 4042 */, "-10000000000.5" /* 1653 */, "9e999" /* infinity */}) {
        SCOPED_TRACE(stored);
        sqlite3* db = nullptr;
        sqlite3_open((dir / "Library/library.db").c_str(), &db);
        // There is no WHERE because the library holds a single asset.
        const std::string update = std::string("UPDATE asset SET created = ") + stored;
        ASSERT_EQ(sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // Read back after the update and not taken from the text above, so that both sides of the
        // later comparison went through the same conversion.
        const double before = storedCreated(dir / "Library", uuid);

        auto assets = library->fetchAssets({.identifiers = std::vector<std::string>{id}});
        ASSERT_EQ(assets.size(), 1u) << "the asset is still listed";
        EXPECT_FALSE(assets[0].creationDate);
        // The date reads as absent, and a change that wrote back every field would replace the
        // stored number by nothing. Only the field that was changed may be written.
        library->performChanges([&](LibraryChanges& c) { c.changeAsset(id).isFavorite = true; });
        EXPECT_EQ(storedCreated(dir / "Library", uuid), before) << "a change elsewhere leaves the date as stored";
    }
}

TEST_F(PhotoLibraryTest, ACopyThatCannotBeReadLeaksNoDescriptorAndNoFile) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    // A folder with a picture's name exists and can be opened, but reading it as a file fails.
    // This leads to the failure after opening, where a descriptor could be left behind.
    fs::create_directories(dir / "a folder.jpg");
    const std::size_t before = openDescriptors();
    EXPECT_THROW(library->performChanges([&](LibraryChanges& c) {
        // The photo comes first and is copied without trouble. The failure of the second resource
        // must then also remove that first copy.
        c.createAsset().resources = {{.type = 1, .file = photo}, {.type = 2, .file = dir / "a folder.jpg"}};
    }),
                 LibraryError);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(library->fetchAssets({}).empty());
    EXPECT_TRUE(fs::is_empty(dir / "Library/files"));
}

TEST_F(PhotoLibraryTest, OpeningRemovesTheTemporariesOfCrashedCopiesButNotOfLiveOnes) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    const std::string id = addAsset(*library, {{1, photo}});
    const fs::path assetFolder = dir / "Library/files" / uuidOf(id);
    // beside gives a temporary name in the same folder as the final file. The file is written and
    // closed, so no process has it open, as after a kill.
    const fs::path crashed = TemporaryFiles::beside(assetFolder / "0-1.jpg");
    writeFile(crashed, "left by a copy that was killed");
    // A download lists its item as unfinished while it writes: a kill leaves the row.
    runSql(dir / "Library", "INSERT INTO pending_folder(uuid) VALUES ('" + uuidOf(id) + "')");
    const fs::path live = TemporaryFiles::beside(assetFolder / "1-1.jpg");
    // create returns the open descriptor, and writer keeps it until the test ends, as a copy that
    // is still running would. This is the difference from crashed that the clean-up has to
    // respect.
    UniqueFd writer = TemporaryFiles::create(live);
    ASSERT_TRUE(writer.valid());

    // Both temporaries were made a moment ago. With zero as the second argument the opening
    // already removes crashed, so the test need not wait.
    PhotoLibrary::open(dir / "Library", Seconds(0));
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(library->fetchAssets({}).size(), 1u);
}

// The database is untrusted input: a row altered by hand or by damage never makes the library
// remove anything outside its files/, remote/ and thumbnails/ folders.
TEST_F(PhotoLibraryTest, RowsNamingPathsOutsideTheLibraryRemoveNothing) {
    // This local path hides the fixture's library pointer of the same name. That library stays
    // open while the rows are altered.
    const fs::path library = dir / "Library";
    // Each file lies where an unchecked name would lead. files/ joined with ../../victim is victim
    // beside the library, and ../victim is a folder inside it. Joining an absolute path drops the
    // left side altogether. The names ending in .jpg are what thumbnails/ would lead to with .jpg
    // added.
    const std::vector<fs::path> victims = {dir / "victim/photo.jpg", dir / "victim.jpg", library / "victim/notes.txt",
                                           dir / "absolute/photo.jpg", dir / "trashed/photo.jpg", dir / "trashed.jpg"};
    for (const auto& f : victims) writeFile(f, "the user's");
    // A well-formed UUID without an asset, as a killed change leaves it. It shows that bad rows
    // are passed over one by one and do not stop the clean-up of good ones.
    const std::string strayUuid = "0F8A1C2E-3B4D-4E5F-8A6B-7C8D9E0F1A2B";
    writeFile(library / "files" / strayUuid / "0-1.jpg", "left by a change that was killed");
    runSql(library, "INSERT INTO pending_folder(uuid) VALUES ('../../victim'), ('../victim'), ('" +
                        (dir / "absolute").string() + "'), ('" + strayUuid + "')");
    // This row is in the asset table and already marked as deleted, so it is reached by the purge
    // and not by the clean-up of unfinished folders.
    runSql(library, "INSERT INTO asset(uuid, media_type, trashed, added) VALUES ('../../trashed', 1, 1.0, 1.0)");

    for (const char* step : {"open", "purge"}) {
        SCOPED_TRACE(step);
        // Each round opens the library again, so the clean-up on opening meets the bad rows both
        // times. Only the second round also purges.
        auto opened = PhotoLibrary::open(library, Seconds(0));
        if (std::string(step) == "purge") opened->purgeRecentlyDeleted(std::chrono::days(30), Clock::now());
        for (const auto& f : victims) EXPECT_EQ(readFile(f), "the user's") << f;
    }
    EXPECT_FALSE(fs::exists(library / "files" / strayUuid)) << "a UUID row of no item still clears its folder";
}

// A record naming its file outside the library (an absolute path, one leading out) reads as the file
// missing from the library: a sentence, no doubled path, and nothing outside is read.
TEST_F(PhotoLibraryTest, AResourceNamingAFileOutsideTheLibraryIsToldAsMissing) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    writeFile(dir / "victim.jpg", "the user's");
    struct Case {
        const char* name;
        const char* column;
        std::string stored;
        bool remote;
    };
    const Case cases[] = {
        {"an absolute local path", "local_path", (dir / "victim.jpg").string(), false},
        {"a local path leading out", "local_path", "../victim.jpg", false},
        {"an absolute remote path", "remote_path", (dir / "victim.jpg").string(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The column that is altered must be the one in use, so the resource is made remote or
        // local to suit the case. Its entry already exists when this function is called.
        const std::string id = addAsset(*library, {{1, photo}}, [&](AssetCreation& a) { a.resources[0].onlyRemote = c.remote; });
        // The inner SELECT limits the update to the asset just made. Those of the earlier rounds
        // are still in the library.
        runSql(dir / "Library", std::string("UPDATE resource SET ") + c.column + " = '" + c.stored +
                                    "' WHERE asset_pk = (SELECT pk FROM asset WHERE uuid = '" + uuidOf(id) + "')");
        const auto resource = library->resources(id).at(0);
        const fs::path file = c.remote ? *resource.remoteFile() : *resource.localFile();
        // Only the last part of the stored path is used, placed in the asset's own folder.
        // "../victim.jpg" becomes victim.jpg under files/ and the UUID, where no such file exists.
        EXPECT_EQ(file, dir / "Library" / (c.remote ? "remote" : "files") / uuidOf(id) / "victim.jpg");
        try {
            library->writeResource(resource, dir / "out.jpg", PhotoLibrary::Download::allowed);
            ADD_FAILURE() << "read " << c.stored;
        } catch (const LibraryError& e) {
            EXPECT_EQ(e.kind(), LibraryError::Kind::damaged);
            // The full sentence is compared, because the path in it must be the one inside the
            // library. A path built by joining the stored text would show up here.
            EXPECT_EQ(std::string(e.what()), "The library's file of \u201C" + resource.originalFilename +
                                                 "\u201D is missing: it should be at \u201C" + file.string() +
                                                 "\u201D. The library may be damaged; import the item into it again.");
        }
        // A failed write must not leave an empty or partial target. The rounds share the name
        // out.jpg, so a leftover would also spoil the next one.
        EXPECT_FALSE(fs::exists(dir / "out.jpg"));
        EXPECT_EQ(readFile(dir / "victim.jpg"), "the user's");
    }
}

TEST_F(PhotoLibraryTest, ADownloadInFlightSurvivesTheCleanUpOfAnotherOpening) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    const std::string id = addAsset(*library, {{1, photo}}, [](AssetCreation& c) { c.resources[0].onlyRemote = true; });
    const fs::path files = dir / "Library/files" / uuidOf(id);
    // What a download killed before lists its item by: only the row of the one in flight leads the
    // clean-up to this folder.
    const fs::path crashed = TemporaryFiles::beside(files / "9-1.jpg");
    // Does two jobs: it counts the temporary files seen during the download, and while it is still
    // 0 it marks the first progress call.
    int temporaries = 0;
    library->writeResource(library->resources(id).at(0), dir / "out.jpg", PhotoLibrary::Download::allowed, [&](double) {
        if (temporaries == 0) writeFile(crashed, "left by a download that was killed");
        // Opens the library a second time from inside the progress call, while the download is
        // unfinished. The clean-up must remove crashed and leave the file being written beside it,
        // or the download could not complete.
        PhotoLibrary::open(dir / "Library", Seconds(0));
        for (const auto& entry : fs::directory_iterator(files))
            temporaries += TemporaryFiles::isTemporaryName(entry.path().filename().string());
    });
    EXPECT_GT(temporaries, 0) << "the download is written where the clean-up looks";
    EXPECT_FALSE(fs::exists(crashed)) << "the download listed its item as unfinished";
    EXPECT_TRUE(filesHaveSameContents(dir / "out.jpg", photo));
    EXPECT_TRUE(library->resources(id).at(0).isLocallyAvailable());
    // Once the download has ended, its temporary name must be gone as well. The whole library is
    // searched, since the file may be written in more than one place.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "Library"))
        EXPECT_FALSE(TemporaryFiles::isTemporaryName(entry.path().filename().string())) << entry.path();
}

// The library keeps a small picture of each photo, made while the original is at hand, so an item
// whose original lives only in cloud storage can still be shown; it goes when the asset goes.
TEST_F(PhotoLibraryTest, APhotoKeepsASmallThumbnailAsAViewerShowsItEvenWithoutItsOriginal) {
    auto wide = generatedMedia("library-photo-640x400.jpg",
                               {"-f", "lavfi", "-i", "testsrc2=size=640x400:duration=1", "-frames:v", "1"});
    auto video = generatedVideo();
    SKIP_WITHOUT(wide);
    SKIP_WITHOUT(video);
    const fs::path turned = dir / "turned.jpg";
    fs::copy_file(wide, turned);
    {
        auto image = Exiv2::ImageFactory::open(turned.string());
        image->readMetadata();
        // The tag is stored as 16 bits, as EXIF has it. The pixels stay 640 by 400; only the tag
        // says that the picture is shown upright.
        image->exifData()["Exif.Image.Orientation"] = uint16_t(6); // shown a quarter turn clockwise
        image->writeMetadata();
    }
    // The original goes to the remote tier only, so a thumbnail found afterwards must have been
    // made during the import.
    const std::string cloudOnly = addAsset(*library, {{1, turned}}, [](AssetCreation& c) { c.resources[0].onlyRemote = true; });
    const std::string clip = addAsset(*library, {{2, video}});
    ASSERT_FALSE(library->resources(cloudOnly).at(0).isLocallyAvailable());

    auto thumbnail = library->thumbnail(cloudOnly);
    ASSERT_TRUE(thumbnail);
    auto picture = ImageFile::open(*thumbnail);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->container(), ImageContainer::jpeg);
    // The turn makes 640 by 400 into 400 by 640. Scaling the longer side to 256 is a factor of
    // 0.4, which gives 160 by 256. Without the turn the result would be 256 by 160.
    EXPECT_EQ(picture->properties().width, 160) << "turned upright, then scaled to 256 on its longer side";
    EXPECT_EQ(picture->properties().height, PhotoLibrary::thumbnailSide);
    // The turn is already in the thumbnail's pixels. If the old value 6 were kept, a viewer would
    // turn the picture a second time.
    EXPECT_EQ(picture->properties().orientation, 1);
    EXPECT_FALSE(library->thumbnail(clip)) << "videos keep none";
    // An identifier that no asset has gives an empty result and no exception, so a view can ask
    // without checking first.
    EXPECT_FALSE(library->thumbnail("00000000-1111-4222-8333-444444444444/L0/001"));
    EXPECT_TRUE(library->verifyIntegrity().empty());

    // A change that fails half-way keeps no thumbnail either.
    EXPECT_THROW(library->performChanges([&](LibraryChanges& changes) {
        // The first picture is good, so its thumbnail may exist by the time the second asset
        // fails, and it has to be removed again.
        changes.createAsset().resources = {{.type = 1, .file = wide}};
        changes.createAsset().resources = {{.type = 1, .file = dir / "vanished.jpg"}};
    }),
                 LibraryError);
    // The one file left belongs to cloudOnly. The video has none, and the failed change must not
    // have added any.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Library/thumbnails"), fs::directory_iterator()), 1);

    library->performChanges([&](LibraryChanges& c) { c.deleteAssets({cloudOnly}); });
    EXPECT_TRUE(library->thumbnail(cloudOnly)) << "Recently Deleted still shows it";
    EXPECT_EQ(library->purgeRecentlyDeleted(std::chrono::days(30), Clock::now() + std::chrono::days(31)), 1);
    EXPECT_FALSE(library->thumbnail(cloudOnly));
    // Looked up on disk as well, because the query above would also come back empty if only the
    // row were gone and the file had stayed.
    EXPECT_FALSE(fs::exists(dir / "Library/thumbnails" / (uuidOf(cloudOnly) + ".jpg")));
    EXPECT_TRUE(library->verifyIntegrity().empty());
}
