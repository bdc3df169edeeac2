// A photo and its resources turned into a candidate: main file, what is shown, companions, sizes,
// Live edit state, RAW pairs and locality, one row per resource layout the library may hold.
#include "library/browse/PhotoCandidates.h"

#include "AssetRows.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;

namespace {

// `type` is the index into both tables and must lie between 0 and 10. Types with an empty entry
// are not used by these tests. Types 2 and 9 share a name, so a wrong choice between them would
// not show in the file name.
ResourceRow resource(int type, std::optional<std::int64_t> size, bool local = true) {
    const char* names[] = {"", "IMG_1.HEIC", "IMG_1.MOV", "", "IMG_1.DNG", "FullSizeRender.heic", "", "Adjustments.plist", "", "IMG_1.MOV",
                           "FullSizeRender.mov"};
    const char* types[] = {"", "public.heic", "com.apple.quicktime-movie", "", "com.adobe.raw-image", "public.heic", "", "com.apple.property-list",
                           "", "com.apple.quicktime-movie", "com.apple.quicktime-movie"};
    return {.type = type, .filename = names[type], .typeIdentifier = types[type], .size = size, .local = local};
}

// The asset's own type is public.heic in every row built here, so a candidate with another type
// must have taken it from a resource.
AssetRow photo(std::uint64_t subtypes, int playback, std::vector<ResourceRow> resources) {
    AssetRow row{.subtypes = subtypes, .typeIdentifier = "public.heic", .playbackStyle = playback};
    row.resources = std::move(resources);
    return row;
}

// One row of the table: the asset as stored, then the facts its candidate must have. An empty
// optional means the fact is absent, which differs from a paired video of 0 bytes.
struct Case {
    const char* name;
    AssetRow row;
    // Expected:
    const char* filename;
    // Bytes of what is shown: the current photo plus, for a Live Photo, its current video.
    std::int64_t sizeBytes;
    bool edited;
    std::optional<std::int64_t> pairedVideoBytes;
    std::optional<LiveEdit> liveEdit;
    // Bytes kept beside what is shown: originals replaced by an edit, or the alternate file of a
    // pair.
    std::int64_t companionBytes;
    bool rawPair;
    bool liveTurnedOff;
};

// The candidate of a photo written as rows, read back through the library as resolution reads it.
class PhotoCandidateTest : public RowLibraryTest {
protected:
    // Writes the row and reads it back, so the asset and its resources come from the library and
    // not from the test's own structs. The result is empty for a row without resources.
    std::optional<PhotoCandidate> candidate(const AssetRow& row) {
        const auto id = rows->add(row);
        return PhotoLibraryService::photoCandidate(fetch(id), library->resources(id));
    }
};

} // namespace

TEST_F(PhotoCandidateTest, EachResourceLayoutGivesItsFacts) {
    const auto live = Subtype::live;
    const auto image = PlaybackStyle::image;
    // Worked sums: the rendered edit shows 120 + 40 = 160 and keeps 100 + 30 = 130 beside it.
    // Without the type 10 video the original video is still the one shown, so the size is 120 + 30
    // = 150 and only the 100 of the original photo remains. With no type 5 photo nothing is
    // replaced: 100 + 30 = 130 and 0. A still is reported as `still` only when a type 5 photo
    // exists; with edit data alone it is `notRendered`.
    const Case cases[] = {
        {"plain photo", photo(0, image, {resource(1, 100)}), "IMG_1.HEIC", 100, false, {}, {}, 0, false, false},
        {"unedited Live Photo", photo(live, PlaybackStyle::livePhoto, {resource(1, 100), resource(9, 30)}), "IMG_1.HEIC", 130, false,
         30, {}, 0, false, false},
        {"edited Live Photo, rendered",
         photo(live, PlaybackStyle::livePhoto, {resource(1, 100), resource(5, 120), resource(7, 1), resource(9, 30), resource(10, 40)}),
         "IMG_1.HEIC", 160, true, 40, LiveEdit::rendered, 130, false, false},
        {"edited Live Photo without its rendered video",
         photo(live, PlaybackStyle::livePhoto, {resource(1, 100), resource(5, 120), resource(7, 1), resource(9, 30)}), "IMG_1.HEIC", 150,
         true, 30, LiveEdit::notRendered, 100, false, false},
        {"edited Live Photo shown as a still", photo(live, image, {resource(1, 100), resource(5, 120), resource(7, 1), resource(9, 30)}),
         "IMG_1.HEIC", 150, true, 30, LiveEdit::still, 100, false, false},
        {"edited Live Photo as a loop", photo(live, PlaybackStyle::videoLooping, {resource(1, 100), resource(7, 1), resource(9, 30)}),
         "IMG_1.HEIC", 130, true, 30, LiveEdit::looping, 0, false, false},
        {"edit data only, shown as a still", photo(live, image, {resource(1, 100), resource(7, 1), resource(9, 30)}), "IMG_1.HEIC", 130,
         true, 30, LiveEdit::notRendered, 0, false, false},
        {"only an alternate file", photo(0, image, {resource(4, 900)}), "IMG_1.DNG", 900, false, {}, {}, 0, true, false},
        {"RAW + HEIC", photo(0, image, {resource(1, 100), resource(4, 900)}), "IMG_1.HEIC", 100, false, {}, {}, 900, true, false},
        {"Live turned off", photo(0, image, {resource(1, 100), resource(9, 30)}), "IMG_1.HEIC", 130, false, 30, {}, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = rows->add(c.row);
        auto candidate = PhotoLibraryService::photoCandidate(fetch(id), library->resources(id));
        ASSERT_TRUE(candidate);
        EXPECT_EQ(candidate->id, id);
        EXPECT_EQ(candidate->filename, c.filename);
        // front() is enough to tell the cases apart, because a type 4 resource comes first only
        // where it is the sole file and so becomes the main one.
        EXPECT_EQ(candidate->uniformTypeIdentifier, c.row.resources.front().type == 4 ? "com.adobe.raw-image" : "public.heic")
            << "the main file's type, not the asset's";
        EXPECT_EQ(candidate->sizeBytes, c.sizeBytes);
        EXPECT_EQ(candidate->isEdited, c.edited);
        EXPECT_EQ(candidate->pairedVideoBytes, c.pairedVideoBytes);
        EXPECT_EQ(candidate->liveEdit, c.liveEdit);
        EXPECT_EQ(candidate->originalCompanionBytes, c.companionBytes);
        EXPECT_EQ(candidate->hasRAWPair, c.rawPair);
        // The alternate is filled in exactly when hasRAWPair is set, even in the case where that
        // same file is also the main file. There it adds nothing to the companion bytes.
        EXPECT_EQ(candidate->alternate.has_value(), c.rawPair);
        if (c.rawPair) {
            EXPECT_EQ(candidate->alternate, (AlternatePhoto{"IMG_1.DNG", "com.adobe.raw-image", 900}));
        }
        EXPECT_EQ(candidate->liveTurnedOff, c.liveTurnedOff);
        // The subtype bit alone is not enough: the last case has no live bit and counts as Live
        // through its type 9 video.
        EXPECT_EQ(candidate->isLive(), c.liveTurnedOff || (c.row.subtypes & live) != 0) << "Live turned off still counts as Live";
        // resource() marks files as local unless told otherwise, so locality is true throughout
        // this table; the mixed cases are in the next test.
        EXPECT_EQ(candidate->isLocal, true);
        EXPECT_EQ(candidate->originalsAreLocal, true);
        EXPECT_FALSE(candidate->isPending);
    }
}

TEST_F(PhotoCandidateTest, LocalityAndSizesThatCannotBeRead) {
    const auto none = rows->add(photo(0, PlaybackStyle::image, {}));
    EXPECT_FALSE(PhotoLibraryService::photoCandidate(fetch(none), library->resources(none))) << "no resources, no candidate";

    // The shown photo is here, the original it was edited from is only in the cloud.
    auto edited = candidate(photo(0, PlaybackStyle::image, {resource(1, 100, false), resource(5, 120), resource(7, 1)}));
    // Only the type 5 photo decides this, since it is what is shown. The type 1 original in the
    // cloud affects originalsAreLocal alone.
    EXPECT_EQ(edited->isLocal, true);
    EXPECT_EQ(edited->originalsAreLocal, false);
    // No edit here, so the type 9 video is itself shown, and its absence is enough to make the
    // photo not local although the still is here.
    auto away = candidate(photo(Subtype::live, PlaybackStyle::livePhoto, {resource(1, 100), resource(9, 30, false)}));
    EXPECT_EQ(away->isLocal, false) << "the Live video is part of what is shown";

    // The unknown photo size adds 0 and the video its 30, so the sum stays usable instead of
    // becoming unknown as a whole.
    auto unsized = candidate(photo(Subtype::live, PlaybackStyle::livePhoto, {resource(1, std::nullopt), resource(9, 30)}));
    EXPECT_EQ(unsized->sizeBytes, 30) << "a size that cannot be read counts as 0";
    auto noVideoSize = candidate(photo(Subtype::live, PlaybackStyle::livePhoto, {resource(1, 100), resource(9, std::nullopt)}));
    EXPECT_EQ(noVideoSize->pairedVideoBytes, 0) << "a paired video of unknown size is there with 0 bytes, not absent";

    // A stored gain gives true. A row without one gives no answer at all, and never false, so a
    // caller can keep what it knew before.
    AssetRow gain = photo(0, PlaybackStyle::image, {resource(1, 100)});
    gain.hdrGain = 1.5;
    EXPECT_EQ(candidate(gain)->hasGainMap, true);
    EXPECT_EQ(candidate(photo(0, PlaybackStyle::image, {resource(1, 100)}))->hasGainMap, std::nullopt);
}
