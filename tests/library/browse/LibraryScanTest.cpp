// The video and photo scans over libraries written row by row: which videos are kept, their order,
// the facts taken from their resources, the progress cadence, and the photo stubs.
#include "library/browse/LibraryScan.h"

#include "AssetRows.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;

namespace {

// A video row with one type 2 resource whose name comes from the width, so 1920 gives
// IMG_1920.MOV. The duration is fixed at 12.5 seconds and `created` is in Unix seconds. Tests
// change the returned row before adding it.
AssetRow video(std::int64_t width, std::int64_t height, std::int64_t size, double created) {
    AssetRow row{.mediaType = AssetMediaType::video, .width = width, .height = height, .duration = 12.5, .created = created,
                 .typeIdentifier = "com.apple.quicktime-movie", .playbackStyle = PlaybackStyle::video};
    row.resources = {{.type = 2, .filename = "IMG_" + std::to_string(width) + ".MOV", .typeIdentifier = "com.apple.quicktime-movie",
                      .size = size}};
    return row;
}

using Calls = std::vector<std::pair<int, int>>;

using LibraryScanTest = RowLibraryTest;

} // namespace

TEST_F(LibraryScanTest, VideosPassTheSizeRuleAndComeLargestFirst) {
    struct Case {
        std::int64_t width, height;
        bool kept; // with a minimum longest side of 3840
    };
    // The minimum is not a plain lower bound: at 3840, 2560x1440 is dropped while the smaller
    // 1920x1080 and 1280x720 are kept. Portrait 1080x1920 is judged like its landscape twin, and a
    // zero in either dimension drops the video.
    const Case cases[] = {{3840, 2160, true}, {2560, 1440, false}, {1920, 1080, true}, {1080, 1920, true},
                          {1280, 720, true},  {0, 1080, false},    {1920, 0, false}};
    std::vector<std::string> expected;
    double created = 1.6e9;
    for (const auto& c : cases) {
        // Each case is created 10 seconds after the one before and has the same 5000 bytes, so
        // only the date orders them. Putting kept ids at the front gives 1280x720, 1080x1920,
        // 1920x1080, 3840x2160.
        auto id = rows->add(video(c.width, c.height, 5000, created += 10));
        if (c.kept) expected.insert(expected.begin(), id); // equal sizes: newest first
    }
    // The oldest video but the largest at 9000 bytes, so it comes first only if size outranks
    // date.
    const auto big = rows->add(video(1920, 1080, 9000, 1.0e9));
    expected.insert(expected.begin(), big);
    // The hidden and trashed videos are given 9999 bytes, more than the others, so one that
    // slipped through would show up at the head of the list.
    auto hidden = video(1920, 1080, 9999, 1.6e9);
    hidden.hidden = true;
    rows->add(hidden);
    auto trashed = video(1920, 1080, 9999, 1.6e9);
    trashed.trashed = 1.7e9;
    rows->add(trashed);
    // A video without resources is left out altogether, unlike one whose resource has no readable
    // size, which is listed with 0 bytes.
    auto noFiles = video(1920, 1080, 0, 1.6e9);
    noFiles.resources.clear();
    rows->add(noFiles);

    std::vector<std::string> ids;
    for (const auto& candidate : PhotoLibraryService::fetchVideoCandidates(3840, {})) ids.push_back(candidate.id);
    EXPECT_EQ(ids, expected);
}

TEST_F(LibraryScanTest, AVideoTakesItsSizeFromTheCurrentFileAndItsNameFromTheOriginal) {
    auto edited = video(1920, 1080, 0, 1.6e9);
    edited.subtypes = Subtype::highFrameRate | Subtype::cinematic | Subtype::spatial | Subtype::hdrVideo;
    edited.hasAdjustments = true;
    edited.modified = 1.65e9;
    // The original stands last and the adjustment data first, so the facts must be picked by
    // resource type and not by position: type 6 gives the 4000 bytes, type 2 the name. The 9000
    // bytes of the original are not counted.
    edited.resources = {{.type = 7, .filename = "Adjustments.plist", .size = 10},
                        {.type = 6, .filename = "FullSizeRender.mov", .size = 4000},
                        {.type = 2, .filename = "IMG_0007.MOV", .size = 9000}};
    auto original = video(1280, 720, 3000, 1.5e9);
    original.subtypes = Subtype::timelapse;
    // Clears the size given to video() above, which leaves a resource that is present but of
    // unknown size.
    original.resources[0].size.reset();
    const auto editedId = rows->add(edited);
    const auto originalId = rows->add(original);

    // A minimum of 0 lets both through, and 4000 bytes against 0 puts the edited video first.
    auto candidates = PhotoLibraryService::fetchVideoCandidates(0, {});
    ASSERT_EQ(candidates.size(), 2u);
    const VideoCandidate& e = candidates[0];
    EXPECT_EQ(e.id, editedId);
    EXPECT_EQ(e.filename, "IMG_0007.MOV");
    EXPECT_EQ(e.sizeBytes, 4000);
    EXPECT_EQ(e.pixelWidth, 1920);
    EXPECT_EQ(e.duration.count(), 12.5);
    EXPECT_EQ(e.modificationDate, dateFromUnixSeconds(1650000000));
    EXPECT_TRUE(e.isSlomo && e.isCinematic && !e.isTimelapse);
    EXPECT_EQ(e.isEdited, true);
    EXPECT_EQ(e.isSpatial, true);
    EXPECT_EQ(e.photosHDR, true);
    // The scan reads library rows only, so the fields for probe and header results must still be
    // unset when it returns.
    EXPECT_FALSE(e.probe || e.headerFrameRate || e.headerHDR || e.headerChecked || e.expectedFrameRate);

    const VideoCandidate& o = candidates[1];
    EXPECT_EQ(o.id, originalId);
    EXPECT_EQ(o.sizeBytes, 0) << "a size that cannot be read counts as 0";
    EXPECT_EQ(o.filename, "IMG_1280.MOV");
    EXPECT_TRUE(o.isTimelapse && !o.isSlomo);
    EXPECT_EQ(o.isEdited, false);
    EXPECT_EQ(o.isSpatial, false);
    EXPECT_EQ(o.photosHDR, false);
}

TEST_F(LibraryScanTest, ProgressComesEveryStepAndOnceAtTheEnd) {
    Calls calls;
    auto record = [&](int done, int total) { calls.emplace_back(done, total); };
    PhotoLibraryService::fetchVideoCandidates(0, record);
    // With nothing to scan, the opening report and the closing one are the same pair and must not
    // be sent twice.
    EXPECT_EQ(calls, (Calls{{0, 0}})) << "an empty library reports once";

    auto& db = rows->database();
    // One transaction around the 4451 inserts spares a commit for each row, which would make the
    // test slow.
    db.execute("BEGIN");
    // Neither count is a multiple of its reporting step, so the closing report differs from the
    // last step: 450 ends after 400, and 4001 ends one past 4000. Having both kinds in one library
    // also shows that each total counts its own kind only.
    for (int i = 0; i < 450; ++i) rows->add(video(1920, 1080, 10, 1.6e9 + i));
    for (int i = 0; i < 4001; ++i) rows->add({.created = 1.6e9 + i});
    db.execute("COMMIT");

    calls.clear();
    EXPECT_EQ(PhotoLibraryService::fetchVideoCandidates(0, record).size(), 450u);
    // Videos report every 200, photos below every 2000.
    EXPECT_EQ(calls, (Calls{{0, 450}, {200, 450}, {400, 450}, {450, 450}}));
    calls.clear();
    EXPECT_EQ(PhotoLibraryService::fetchPhotoStubs(record).size(), 4001u);
    EXPECT_EQ(calls, (Calls{{0, 4001}, {2000, 4001}, {4000, 4001}, {4001, 4001}}));
}

TEST_F(LibraryScanTest, PhotoStubsComeFromTheAssetAloneNewestFirst) {
    const auto older = rows->add({.created = 1.5e9, .typeIdentifier = "public.jpeg"});
    // The row lacks the live subtype and carries liveState 1 instead; the stub must gain the live
    // bit from that, next to its own depthEffect.
    const auto liveOff = rows->add({.subtypes = Subtype::depthEffect, .created = 1.6e9, .modified = 1.61e9, .typeIdentifier = "public.heic",
                                    .hasAdjustments = true, .liveState = 1, .hdrGain = 2.0});
    const auto noType = rows->add({.created = std::nullopt, .typeIdentifier = ""});
    // The hidden photo and the video are dated 1.7e9, later than the others, so either would take
    // the first place if the scan let it in.
    AssetRow hidden{.created = 1.7e9};
    hidden.hidden = true;
    rows->add(hidden);
    rows->add(video(1920, 1080, 10, 1.7e9));

    auto scanned = PhotoLibraryService::fetchPhotoStubs({});
    ASSERT_EQ(scanned.size(), 3u);
    EXPECT_EQ(scanned[0].stub.id, liveOff);
    EXPECT_EQ(scanned[1].stub.id, older);
    EXPECT_EQ(scanned[2].stub.id, noType) << "undated photos come last";
    for (const auto& [stub, box] : scanned) EXPECT_EQ(stub.id, box.asset.localIdentifier) << "each stub travels with its asset";

    const PhotoStub& s = scanned[0].stub;
    EXPECT_EQ(s.mediaSubtypes, Subtype::depthEffect | Subtype::live) << "Live turned off still counts as a Live Photo";
    EXPECT_EQ(s.uniformTypeIdentifier, "public.heic");
    // The row sets no width, so 4032 is the default of AssetRow.
    EXPECT_EQ(s.pixelWidth, 4032);
    EXPECT_TRUE(s.hasAdjustments);
    EXPECT_EQ(s.modificationDate, dateFromUnixSeconds(1610000000));
    EXPECT_EQ(s.hasGainMap, true);
    EXPECT_EQ(s.filename, "") << "a stub never knows the file name";
    EXPECT_EQ(scanned[2].stub.uniformTypeIdentifier, "");
    // Without an hdrGain value the answer is unknown, not false; resolution later relies on that
    // difference.
    EXPECT_EQ(scanned[2].stub.hasGainMap, std::nullopt);
    EXPECT_FALSE(scanned[2].stub.creationDate);
}

TEST(LibraryScan, WithoutALibraryBothScansAreEmpty) {
    // This test has no fixture, so it clears the shared library itself and does not depend on what
    // ran before.
    PhotoLibraryService::setSharedLibrary(nullptr);
    std::vector<std::pair<int, int>> calls;
    EXPECT_TRUE(PhotoLibraryService::fetchVideoCandidates(0, [&](int d, int t) { calls.emplace_back(d, t); }).empty());
    EXPECT_TRUE(PhotoLibraryService::fetchPhotoStubs({}).empty());
    // Progress still ends with one report, so a caller waiting for the end is not left hanging
    // when there is no library.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}}));
}
