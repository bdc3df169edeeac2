// A photo and its resources turned into a candidate: main file, what is shown, companions, sizes,
// Live edit state, RAW pairs and locality, one row per resource layout the library may hold.
#include "library/browse/PhotoCandidates.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::photos;

namespace {

AssetResource resource(int type, std::int64_t size, bool local = true) {
    const char* names[] = {"", "IMG_1.HEIC", "IMG_1.MOV", "", "IMG_1.DNG", "FullSizeRender.heic", "", "Adjustments.plist", "", "IMG_1.MOV",
                           "FullSizeRender.mov"};
    const char* types[] = {"", "public.heic", "com.apple.quicktime-movie", "", "com.adobe.raw-image", "public.heic", "", "com.apple.property-list",
                           "", "com.apple.quicktime-movie", "com.apple.quicktime-movie"};
    AssetResource r{.type = type, .originalFilename = names[type], .uniformTypeIdentifier = types[type], .size = size};
    (local ? r.localPath : r.remotePath) = std::string("/library/") + names[type];
    return r;
}

Asset photo(std::uint64_t subtypes = 0, int playback = PlaybackStyle::image) {
    return {.localIdentifier = "A/L0/001", .mediaType = AssetMediaType::image, .mediaSubtypes = subtypes, .pixelWidth = 4032,
            .pixelHeight = 3024, .uniformTypeIdentifier = "public.heic", .playbackStyle = playback};
}

struct Case {
    const char* name;
    Asset asset;
    std::vector<AssetResource> resources;
    // Expected:
    const char* filename;
    std::int64_t sizeBytes;
    bool edited;
    std::optional<std::int64_t> pairedVideoBytes;
    std::optional<LiveEdit> liveEdit;
    std::int64_t companionBytes;
    bool rawPair;
    bool liveTurnedOff;
};

} // namespace

TEST(PhotoCandidate, EachResourceLayoutGivesItsFacts) {
    const auto live = Subtype::live;
    const Case cases[] = {
        {"plain photo", photo(), {resource(1, 100)}, "IMG_1.HEIC", 100, false, std::nullopt, std::nullopt, 0, false, false},
        {"unedited Live Photo", photo(live, PlaybackStyle::livePhoto), {resource(1, 100), resource(9, 30)}, "IMG_1.HEIC", 130, false, 30,
         std::nullopt, 0, false, false},
        {"edited Live Photo, rendered", photo(live, PlaybackStyle::livePhoto),
         {resource(1, 100), resource(5, 120), resource(7, 1), resource(9, 30), resource(10, 40)}, "IMG_1.HEIC", 160, true, 40,
         LiveEdit::rendered, 130, false, false},
        {"edited Live Photo without its rendered video", photo(live, PlaybackStyle::livePhoto),
         {resource(1, 100), resource(5, 120), resource(7, 1), resource(9, 30)}, "IMG_1.HEIC", 150, true, 30, LiveEdit::notRendered, 100,
         false, false},
        {"edited Live Photo shown as a still", photo(live, PlaybackStyle::image),
         {resource(1, 100), resource(5, 120), resource(7, 1), resource(9, 30)}, "IMG_1.HEIC", 150, true, 30, LiveEdit::still, 100, false,
         false},
        {"edited Live Photo as a loop", photo(live, PlaybackStyle::videoLooping),
         {resource(1, 100), resource(7, 1), resource(9, 30)}, "IMG_1.HEIC", 130, true, 30, LiveEdit::looping, 0, false, false},
        {"edit data only, style unknown", photo(live, PlaybackStyle::image), {resource(1, 100), resource(7, 1), resource(9, 30)},
         "IMG_1.HEIC", 130, true, 30, LiveEdit::notRendered, 0, false, false},
        {"only an alternate file", photo(), {resource(4, 900)}, "IMG_1.DNG", 900, false, std::nullopt, std::nullopt, 0, true, false},
        {"RAW + HEIC", photo(), {resource(1, 100), resource(4, 900)}, "IMG_1.HEIC", 100, false, std::nullopt, std::nullopt, 900, true,
         false},
        {"Live turned off", photo(0, PlaybackStyle::image), {resource(1, 100), resource(9, 30)}, "IMG_1.HEIC", 130, false, 30,
         std::nullopt, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto candidate = PhotoLibraryService::photoCandidate(c.asset, c.resources);
        ASSERT_TRUE(candidate);
        EXPECT_EQ(candidate->id, "A/L0/001");
        EXPECT_EQ(candidate->filename, c.filename);
        EXPECT_EQ(candidate->uniformTypeIdentifier, c.resources.front().type == 4 ? "com.adobe.raw-image" : "public.heic")
            << "the main file's type, not the asset's";
        EXPECT_EQ(candidate->sizeBytes, c.sizeBytes);
        EXPECT_EQ(candidate->isEdited, c.edited);
        EXPECT_EQ(candidate->pairedVideoBytes, c.pairedVideoBytes);
        EXPECT_EQ(candidate->liveEdit, c.liveEdit);
        EXPECT_EQ(candidate->originalCompanionBytes, c.companionBytes);
        EXPECT_EQ(candidate->hasRAWPair, c.rawPair);
        EXPECT_EQ(candidate->alternate.has_value(), c.rawPair);
        if (c.rawPair) EXPECT_EQ(candidate->alternate, (AlternatePhoto{"IMG_1.DNG", "com.adobe.raw-image", 900}));
        EXPECT_EQ(candidate->liveTurnedOff, c.liveTurnedOff);
        EXPECT_EQ(candidate->isLive(), c.liveTurnedOff || (c.asset.mediaSubtypes & live) != 0) << "Live turned off still counts as Live";
        EXPECT_EQ(candidate->isLocal, true);
        EXPECT_EQ(candidate->originalsAreLocal, true);
        EXPECT_FALSE(candidate->isPending);
    }
}

TEST(PhotoCandidate, LocalityAndSizesThatCannotBeRead) {
    EXPECT_FALSE(PhotoLibraryService::photoCandidate(photo(), {})) << "no resources, no candidate";

    // The shown photo is here, the original it was edited from is only in the cloud.
    auto edited = PhotoLibraryService::photoCandidate(photo(), {resource(1, 100, false), resource(5, 120), resource(7, 1)});
    EXPECT_EQ(edited->isLocal, true);
    EXPECT_EQ(edited->originalsAreLocal, false);

    AssetResource unknownSize = resource(1, 0);
    unknownSize.size.reset();
    auto unsized = PhotoLibraryService::photoCandidate(photo(Subtype::live, PlaybackStyle::livePhoto), {unknownSize, resource(9, 30)});
    EXPECT_EQ(unsized->sizeBytes, 30) << "a size that cannot be read counts as 0";
    AssetResource unsizedVideo = resource(9, 0);
    unsizedVideo.size.reset();
    auto noVideoSize = PhotoLibraryService::photoCandidate(photo(Subtype::live, PlaybackStyle::livePhoto), {resource(1, 100), unsizedVideo});
    EXPECT_EQ(noVideoSize->pairedVideoBytes, 0) << "a paired video of unknown size is there with 0 bytes, not absent";

    Asset gain = photo();
    gain.hdrGain = 1.5;
    EXPECT_EQ(PhotoLibraryService::photoCandidate(gain, {resource(1, 100)})->hasGainMap, true);
    EXPECT_EQ(PhotoLibraryService::photoCandidate(photo(), {resource(1, 100)})->hasGainMap, std::nullopt);
}
