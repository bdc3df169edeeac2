// Access, fetches by identifier and the fact readers over a small library.
#include "library/PhotoLibraryService.h"
#include "platform/photos/SqliteDatabase.h"

#include "LibraryFixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;

namespace {
// The destructor also runs when an ASSERT leaves a test body early. Without it the process-wide
// library of one test would still be open in the next, and a check such as the first isAuthorized
// below would fail.
struct SharedLibraryReset {
    ~SharedLibraryReset() { PhotoLibraryService::setSharedLibrary(nullptr); }
};
} // namespace

// Opening never makes a library: a folder on a drive that is not mounted must not get a new, empty
// one. Only the separate create command makes one.
TEST(PhotoLibraryService, OpeningFindsALibraryAndOnlyCreatingMakesOne) {
    using Status = PhotoLibraryService::AuthorizationStatus;
    SharedLibraryReset reset;
    TempDir dir;
    // No library has been opened in this test yet, so this holds only if earlier tests let go of
    // theirs. A fetch in that state gives an empty result instead of an error.
    EXPECT_FALSE(PhotoLibraryService::isAuthorized());
    EXPECT_TRUE(PhotoLibraryService::assets({"X/L0/001"}).empty());
    fs::create_directories(dir / "documents");
    writeFile(dir / "documents/a.txt", "text");
    fs::create_directories(dir / "mnt/disk");

    struct Case { const char* folder; Status opened; };
    // The three folders differ in what is on disk: Library does not exist, mnt/disk exists but is
    // empty, and documents holds a.txt. The first two leave the status open, as a library could
    // still be created there; a folder with other files in it is denied.
    for (auto c : {Case{"Library", Status::notDetermined}, Case{"mnt/disk", Status::notDetermined},
                   Case{"documents", Status::denied}}) {
        SCOPED_TRACE(c.folder);
        auto result = PhotoLibraryService::openLibrary(dir / c.folder);
        EXPECT_EQ(result.status, c.opened);
        ASSERT_TRUE(result.problem) << "a refusal says why";
        // The message must name the folder, so the user can tell which path was refused.
        EXPECT_NE(result.problem->find(c.folder), std::string::npos) << *result.problem;
        EXPECT_FALSE(PhotoLibraryService::isAuthorized());
        EXPECT_FALSE(fs::exists(dir / c.folder / "library.db")) << "opening created a library";
    }
    // A refused open must not leave the missing folder behind either.
    EXPECT_FALSE(fs::exists(dir / "Library"));

    EXPECT_EQ(PhotoLibraryService::createLibrary(dir / "documents").status, Status::denied) << "never over other files";
    // The whole result is compared, so a success that also carried a problem text would fail here.
    EXPECT_EQ(PhotoLibraryService::createLibrary(dir / "mnt/disk"), (PhotoLibraryService::AccessResult{Status::authorized, {}}));
    EXPECT_TRUE(PhotoLibraryService::isAuthorized());
    EXPECT_TRUE(fs::exists(dir / "mnt/disk/library.db"));
    // Dropping the open library makes the next call read the folder from disk instead of meeting a
    // library that is still open.
    PhotoLibraryService::setSharedLibrary(nullptr);
    EXPECT_EQ(PhotoLibraryService::openLibrary(dir / "mnt/disk").status, Status::authorized);
    EXPECT_EQ(PhotoLibraryService::createLibrary(dir / "mnt/disk").status, Status::authorized) << "an existing library is opened";
}

TEST(PhotoLibraryService, ExistingAssetsLeaveOutRecentlyDeletedButNotHidden) {
    SharedLibraryReset reset;
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    TempDir dir;
    ASSERT_EQ(PhotoLibraryService::createLibrary(dir / "Library").status, PhotoLibraryService::AuthorizationStatus::authorized);
    auto& library = *PhotoLibraryService::sharedLibrary();
    auto plain = addAsset(library, {{1, photo}});
    auto hidden = addAsset(library, {{1, photo}}, [](AssetCreation& c) { c.isHidden = true; });
    auto trashed = addAsset(library, {{1, photo}});
    library.performChanges([&](LibraryChanges& c) { c.deleteAssets({trashed}); });
    // Has the same shape as a real identifier, so it is missed because no asset has it and not
    // because the text is malformed.
    const std::string unknown = "00000000-1111-4222-8333-444444444444/L0/001";

    auto found = PhotoLibraryService::assets({plain, hidden, trashed, unknown});
    EXPECT_EQ(found.size(), 3u) << "fetches by identifier find hidden and deleted assets";
    EXPECT_FALSE(found.count(unknown));
    // Of the four identifiers two are dropped: the trashed one, although the fetch above still
    // finds it, and the unknown one.
    EXPECT_EQ(PhotoLibraryService::existingAssets({plain, hidden, trashed, unknown}), (std::set<std::string>{plain, hidden}));
    EXPECT_TRUE(PhotoLibraryService::existingAssets({}).empty());
    EXPECT_TRUE(PhotoLibraryService::assets({}).empty());

    EXPECT_EQ(PhotoLibraryService::typeIdentifier(found[plain]), "public.jpeg");
    EXPECT_EQ(PhotoAssetExtras::hasGainMap(found[plain]), false);
    // Works on a copy of the record. With the hdrPhoto bit set, a gain of 2.5 does not count as a
    // gain map; once the bits are cleared the same gain does. The plain photo above has neither
    // and answers false.
    Asset merged = found[plain];
    merged.mediaSubtypes |= Subtype::hdrPhoto;
    merged.hdrGain = 2.5;
    EXPECT_EQ(PhotoAssetExtras::hasGainMap(merged), false) << "a merged-HDR photo has no gain map, whatever its gain";
    merged.mediaSubtypes = 0;
    EXPECT_EQ(PhotoAssetExtras::hasGainMap(merged), true);
}

TEST(PhotoLibraryService, ShortKeyIsTheLowerCasedStartOfTheIdentifier) {
    struct Case {
        const char* identifier;
        const char* key;
    };
    // The long identifier yields its first eight characters. Shorter text is not padded, so AB
    // gives ab, and the slash ends the key, so an identifier with nothing before it gives an empty
    // one.
    const Case cases[] = {{"3F2A9C1E-0000-4000-8000-000000000001/L0/001", "3f2a9c1e"}, {"AB", "ab"}, {"", ""}, {"/L0/001", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(PhotoLibraryService::shortKey(c.identifier), c.key);
    }
}

TEST(PhotoLibraryService, LocalAvailabilityNeedsEveryResourceHere) {
    AssetResource here{.type = 1, .localPath = "/tmp/a.jpg"};
    // Has a remote path but no local one, which is what makes it count as not here.
    AssetResource away{.type = 9, .remotePath = "/tmp/b.mov"};
    EXPECT_EQ(PhotoLibraryService::isLocallyAvailable({}), true);
    EXPECT_EQ(PhotoLibraryService::isLocallyAvailable({here}), true);
    // The missing resource comes first, so a check that kept only the answer for the last resource
    // would wrongly pass. An empty list, above, counts as available.
    EXPECT_EQ(PhotoLibraryService::isLocallyAvailable({away, here}), false);
}

// The library is the only thing that empties Recently Deleted here: items 30 days old go when it
// opens, the rest only when the user asks, and the space they held is counted before.
TEST(PhotoLibraryService, OpeningPurgesExpiredItemsAndEmptyingRemovesTheRest) {
    SharedLibraryReset reset;
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    TempDir dir;
    ASSERT_EQ(PhotoLibraryService::createLibrary(dir / "Library").status, PhotoLibraryService::AuthorizationStatus::authorized);
    EXPECT_EQ(PhotoLibraryService::recentlyDeleted(), PhotoLibraryService::RecentlyDeleted{});
    auto& library = *PhotoLibraryService::sharedLibrary();
    const auto kept = addAsset(library, {{1, photo}});
    const auto old = addAsset(library, {{1, photo}});
    const auto recent = addAsset(library, {{1, photo}});
    library.performChanges([&](LibraryChanges& c) { c.deleteAssets({old, recent}); });
    // Both deleted assets were made from this one file, so together they must hold exactly twice
    // its size.
    const auto photoBytes = std::int64_t(fs::file_size(photo));
    const auto held = PhotoLibraryService::recentlyDeleted();
    EXPECT_EQ(held.count, 2);
    EXPECT_EQ(held.bytes, 2 * photoBytes);
    // Each item with when it went in, so what it holds can be matched to the originals moved there.
    ASSERT_EQ(held.since.size(), 2u);
    EXPECT_TRUE(held.since.count(old) && held.since.count(recent));
    EXPECT_EQ(held.since.at(recent), library.asset(recent)->trashedDate.value());
    // The library is let go before a second connection edits its database, so the next open has to
    // read the changed date from disk.
    PhotoLibraryService::setSharedLibrary(nullptr);
    {
        // The inner scope closes this connection before the library is opened again. Moving the
        // date back by 31 * 86400 = 2678400 seconds puts the item one day past the 30-day limit,
        // while the other deleted item keeps its fresh date.
        SqliteDatabase db(dir / "Library/library.db", SqliteDatabase::Mode::readWrite);
        Statement backdate = db.prepare("UPDATE asset SET trashed = trashed - 31 * 86400 WHERE uuid = ?");
        // The uuid column holds just the part of the identifier before the first slash.
        backdate.bind(1, old.substr(0, old.find('/'))).run();
    }

    ASSERT_EQ(PhotoLibraryService::openLibrary(dir / "Library").status, PhotoLibraryService::AuthorizationStatus::authorized);
    auto reopened = PhotoLibraryService::sharedLibrary();
    EXPECT_FALSE(reopened->asset(old)) << "31 days in Recently Deleted is past the promise";
    // The purge has to remove the item's folder of files as well as its row, or the space would
    // stay in use.
    EXPECT_FALSE(fs::exists(dir / "Library/files" / old.substr(0, old.find('/'))));
    ASSERT_TRUE(reopened->asset(recent));
    const auto left = PhotoLibraryService::recentlyDeleted();
    EXPECT_EQ(left.count, 1);
    EXPECT_EQ(left.bytes, photoBytes);
    EXPECT_EQ(left.since.size(), 1u);
    EXPECT_TRUE(left.since.count(recent));

    // Returns how many items were removed: one, because the expired item already went when the
    // library opened.
    EXPECT_EQ(PhotoLibraryService::emptyRecentlyDeleted(), 1);
    EXPECT_FALSE(reopened->asset(recent));
    EXPECT_TRUE(reopened->asset(kept)) << "emptying touches nothing outside Recently Deleted";
    EXPECT_EQ(PhotoLibraryService::recentlyDeleted(), PhotoLibraryService::RecentlyDeleted{});
    EXPECT_TRUE(reopened->verifyIntegrity().empty());
}
