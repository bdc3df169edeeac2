// The lookup of known items, the album tree, an album's contents and the photos per year, over
// libraries written row by row.
#include "library/browse/AlbumsAndYears.h"
#include "library/browse/LibraryLookup.h"

#include "AssetRows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;

namespace {

// Seconds since 1970, the unit of the date columns. Noon as the default hour keeps a date away
// from the edges of its day, so tests about year borders pass the hour themselves.
double utcSeconds(int year, int month, int day, int hour = 12) {
    return double(std::chrono::system_clock::to_time_t(fromUtc(year, month, day, hour).value()));
}

// Replaces the default photo resource with one of type 2, so the row does not describe a video
// with a JPEG inside. The creation date stays at the row's default.
AssetRow videoRow(std::int64_t width, std::int64_t height) {
    AssetRow row{.mediaType = AssetMediaType::video, .width = width, .height = height, .typeIdentifier = "com.apple.quicktime-movie"};
    row.resources = {{.type = 2, .filename = "IMG.MOV", .size = 10}};
    return row;
}

using AlbumsAndYearsTest = RowLibraryTest;

// Lists one level of the tree only; children have to be passed in separately.
std::vector<std::string> titles(const std::vector<PhotoAlbum>& albums) {
    std::vector<std::string> result;
    for (const auto& album : albums) result.push_back(album.title);
    return result;
}

} // namespace

TEST_F(AlbumsAndYearsTest, LookupReturnsFreshRecordsOfWhatIsStillThere) {
    const auto photo = rows->add({});
    AssetRow hiddenRow;
    hiddenRow.hidden = true;
    const auto hidden = rows->add(hiddenRow);
    AssetRow trashedRow;
    trashedRow.trashed = 1.7e9;
    const auto trashed = rows->add(trashedRow);
    const auto small = rows->add(videoRow(1280, 720));
    const auto qhd = rows->add(videoRow(2560, 1440));
    const auto uhd = rows->add(videoRow(3840, 2160));
    AssetRow audio{.mediaType = AssetMediaType::audio};
    const auto sound = rows->add(audio);

    // Of the three videos, only the 2560 by 1440 one is missing with 3840 as the second argument.
    // Both the smaller and the larger one come back, so that number is not a plain lower or upper
    // limit. The trashed, hidden, audio and unknown items are left out as well.
    auto present = PhotoLibraryService::lookup({uhd, trashed, photo, hidden, qhd, small, sound, "gone/L0/001"}, 3840);
    ASSERT_EQ(present.photos.size(), 1u);
    EXPECT_EQ(present.photos[0].id, photo);
    ASSERT_EQ(present.videos.size(), 2u);
    // The small video was added to the library first but comes last here, as in the list passed
    // in.
    EXPECT_EQ(present.videos[0].id, uhd) << "in the given order, not sorted";
    EXPECT_EQ(present.videos[1].id, small);
    EXPECT_EQ(PhotoLibraryService::lookup({}, 0), PhotoLibraryAccess::Present{});
}

TEST_F(AlbumsAndYearsTest, TheTreeStartsWithTheSmartAlbumsAndDropsEmptyFolders) {
    const auto trips = rows->addCollection(CollectionKind::folder, "Trips");
    rows->addCollection(CollectionKind::album, "Rome", trips);
    const auto empty = rows->addCollection(CollectionKind::folder, "Empty");
    // Dropping empty folders has to work from the inside out: this one goes first, and only then
    // is its parent empty too.
    rows->addCollection(CollectionKind::folder, "", empty); // a folder whose only sub-folder is empty
    rows->addCollection(CollectionKind::album, "");
    const auto untitledFolder = rows->addCollection(CollectionKind::folder, "");
    // An album counts as content even without any photos, so it keeps its untitled folder in the
    // tree.
    rows->addCollection(CollectionKind::album, "Nothing yet", untitledFolder);

    auto tree = PhotoLibraryService::albums();
    EXPECT_EQ(titles(tree), (std::vector<std::string>{"Favorites", "Screenshots", "Trips", "Untitled Album", "Untitled Folder"}));
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[0].kind, PhotoAlbum::Kind::favorites);
    EXPECT_EQ(tree[1].kind, PhotoAlbum::Kind::screenshots);
    EXPECT_EQ(tree[2].kind, PhotoAlbum::Kind::folder);
    EXPECT_EQ(titles(tree[2].children), (std::vector<std::string>{"Rome"}));
    EXPECT_EQ(tree[3].kind, PhotoAlbum::Kind::album);
    EXPECT_EQ(titles(tree[4].children), (std::vector<std::string>{"Nothing yet"})) << "an empty album stays";

    PhotoLibraryService::setSharedLibrary(nullptr);
    EXPECT_TRUE(PhotoLibraryService::albums().empty()) << "no access, no albums";
    // The tree read earlier is still held by the test, but its albums can no longer be resolved,
    // and the answer is no value instead of empty contents.
    EXPECT_FALSE(PhotoLibraryService::albumContents(tree[3]));
}

TEST_F(AlbumsAndYearsTest, AnAlbumsContentsCountItsPhotosPerYear) {
    const auto folder = rows->addCollection(CollectionKind::folder, "Trips");
    const auto album = rows->addCollection(CollectionKind::album, "Rome", folder);
    std::set<std::string> members;
    // One photo each for 2021 and 2022, and one without a date. All three are marked as favorites,
    // which the Favorites check further down counts.
    for (auto created : {std::optional(utcSeconds(2021, 6, 1)), std::optional(utcSeconds(2022, 6, 1)), std::optional<double>()}) {
        AssetRow photo{.created = created};
        photo.favorite = true;
        members.insert(rows->add(photo));
    }
    members.insert(rows->add(videoRow(1920, 1080)));
    members.insert(rows->add(videoRow(1280, 720)));
    // Going through the set adds the members in order of identifier and not of creation. That does
    // no harm, as the contents are compared as a set.
    for (const auto& id : members) rows->addMember(album, id);
    AssetRow hidden;
    hidden.hidden = true;
    // Added to the album but not to the expected set.
    rows->addMember(album, rows->add(hidden));

    auto contents = PhotoLibraryService::albumContents({album, "Rome", PhotoAlbum::Kind::album, {}}, YearCalendar::utc());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->assetIDs, members) << "hidden members are left out";
    // The undated photo is counted under year 0. The two videos are among the five identifiers but
    // not in these totals, which cover photos only.
    EXPECT_EQ(contents->photoYearTotals, (std::map<int, int>{{0, 1}, {2021, 1}, {2022, 1}}));

    // For Favorites the kind decides and the identifier is not looked up, so a made-up one works.
    // The three favorites are the photos; the videos were not marked.
    auto favorites = PhotoLibraryService::albumContents({"whatever", "Favorites", PhotoAlbum::Kind::favorites, {}}, YearCalendar::utc());
    ASSERT_TRUE(favorites);
    EXPECT_EQ(favorites->assetIDs.size(), 3u);
    EXPECT_FALSE(PhotoLibraryService::albumContents({folder, "Trips", PhotoAlbum::Kind::folder, {}})) << "a folder has no contents";
    EXPECT_FALSE(PhotoLibraryService::albumContents({"00000000-1111-4222-8333-444444444444/L0/040", "Gone", PhotoAlbum::Kind::album, {}}));
}

TEST_F(AlbumsAndYearsTest, YearTotalsCountDatedVisiblePhotosPerYear) {
    EXPECT_TRUE(PhotoLibraryService::photoYearTotals(YearCalendar::utc()).empty()) << "no photos";
    rows->add({.created = utcSeconds(2019, 3, 1)});
    EXPECT_EQ(PhotoLibraryService::photoYearTotals(YearCalendar::utc()), (std::map<int, int>{{2019, 1}}));

    // The last hour of 2019 and, in the next row, the first moment of 2022 must land in their own
    // years.
    rows->add({.created = utcSeconds(2019, 12, 31, 23)});
    rows->add({.created = utcSeconds(2022, 1, 1, 0)});
    // Unlike an album's contents, the totals of the whole library leave an undated photo out
    // instead of counting it under 0.
    rows->add({.created = std::nullopt});
    AssetRow hidden{.created = utcSeconds(2020, 5, 5)};
    hidden.hidden = true;
    rows->add(hidden);
    // Together with the hidden photo this is all there is for 2020, and since neither counts, the
    // year gets no entry.
    AssetRow videoIn2020 = videoRow(1920, 1080);
    videoIn2020.created = utcSeconds(2020, 5, 5);
    rows->add(videoIn2020);
    EXPECT_EQ(PhotoLibraryService::photoYearTotals(YearCalendar::utc()), (std::map<int, int>{{2019, 2}, {2022, 1}}))
        << "years between without photos have no entry";
    // Four visible photos would match, counting the undated one, so a result of 2 can come only
    // from the limit.
    EXPECT_EQ(library->countAssets({.mediaType = AssetMediaType::image, .limit = 2}), 2) << "a count keeps the query's limit";
}

TEST_F(AlbumsAndYearsTest, TheLocalCalendarDecidesTheYear) {
    // Twelve hours east of UTC: the last evening of 2019 in UTC is already 2020 here.
    const char* saved = std::getenv("TZ");
    // Copied because setenv may overwrite the storage that getenv points to. In the POSIX form of
    // TZ the sign is reversed: minus 12 means twelve hours ahead of UTC.
    const std::string previous = saved ? saved : "";
    ::setenv("TZ", "EAST-12", 1);
    ::tzset();
    // 20:00 UTC on 31 December is 08:00 on 1 January 2020 in the test's zone. The June photo is
    // 2019 in both.
    rows->add({.created = utcSeconds(2019, 12, 31, 20)});
    rows->add({.created = utcSeconds(2019, 6, 1)});
    // Called without a calendar, so the local zone applies. The result is taken before TZ is put
    // back and compared after, so the test's zone is in force no longer than needed.
    const auto totals = PhotoLibraryService::photoYearTotals();
    if (saved) ::setenv("TZ", previous.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(totals, (std::map<int, int>{{2019, 1}, {2020, 1}}));
}
