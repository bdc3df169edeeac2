/*
 * Checks the estimate made before a run: how much space each volume needs, which photos may have
 * to be downloaded, and the text that tells the user. check builds a run with fixed folders, an
 * invented volume lookup and an estimate of half the source size, so the expected numbers can be
 * worked out by hand. When the folders lie on separate volumes, the results follow the order
 * originals, compressed copies, working folder. Two further tests cover the choice of companion
 * files and the climb from a folder to its mount point.
 */
#include "model/media/Format.h"
#include "model/photos/PhotoOriginalFiles.h"
#include "model/photos/PhotoRunCheck.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace shrinkwell;
namespace fs = std::filesystem;

namespace {
constexpr std::int64_t reserve = PhotoRunCheck::reserveBytes;

// The id comes from the size, so photos of equal size share one. A photo is local unless the test
// says otherwise, and nullopt stands for a library that did not say.
PhotoCandidate sizedPhoto(std::int64_t size, std::optional<bool> isLocal = true) {
    PhotoCandidate c;
    c.id = "P" + std::to_string(size);
    c.uniformTypeIdentifier = "public.jpeg";
    c.sizeBytes = size;
    c.isLocal = isLocal;
    return c;
}

// Each folder's first component names its volume; "/full" has 1 GB free, "/unknown" says nothing.
VolumeInfo fakeVolume(const fs::path& folder) {
    // The first element of an absolute path is the root, so the disk name is the second. The
    // folder must therefore be absolute and have a component below the root.
    const std::string disk = (++folder.begin())->string();
    std::optional<std::int64_t> free = 1'000'000'000'000;
    if (disk == "full") free = 1'000'000'000;
    if (disk == "unknown") free.reset();
    return {"/" + disk, disk, free};
}

// The three default folders lie on three volumes, so each demand shows up by itself. The
// concurrency of 4 is the multiplier behind the expected sizes, unless there are fewer photos than
// that.
PhotoRunCheck check(const std::vector<PhotoCandidate>& photos, bool keepOriginals = true,
                    bool keepCompressed = false, const char* originals = "/a/Originals",
                    const char* compressed = "/b/Compressed", const char* temp = "/c/Temp") {
    return PhotoRunCheck::make({.photos = photos,
                                .estimatedBytes = [](const PhotoCandidate& p) { return p.sizeBytes / 2; },
                                .keepOriginals = keepOriginals,
                                .keepCompressedCopies = keepCompressed,
                                .originalsDirectory = originals,
                                .compressedDirectory = compressed,
                                .temporaryDirectory = temp,
                                .concurrency = 4,
                                .volume = fakeVolume});
}

// Relies on each listed volume carrying the reserve once; if it were added twice, the result would
// be off by a whole reserve.
std::vector<std::int64_t> needs(const PhotoRunCheck& c) {
    std::vector<std::int64_t> out;
    for (const auto& v : c.volumes) out.push_back(v.neededBytes - reserve);
    return out;
}
} // namespace

TEST(PhotoRunCheck, EachVolumeNeedsItsDemandsPlusOneReserve) {
    PhotoRunCheck none = check({});
    EXPECT_EQ(none.photoCount, 0);
    EXPECT_EQ(needs(none), (std::vector<std::int64_t>{0, 0, 0}));
    // A run without photos still asks for the reserve on each volume.
    EXPECT_EQ(none.volumes[0], (PhotoRunCheck::Volume{"/a", "a", reserve, 1'000'000'000'000}));

    // Ten photos, the largest needing 50 MB, four at once: 200 MB of copies at a time, twice that
    // in the working folder.
    std::vector<PhotoCandidate> ten(9, sizedPhoto(10'000'000));
    ten.push_back(sizedPhoto(50'000'000));
    // Kept originals pile up, so they need the sum, 9 x 10,000,000 + 50,000,000 = 140,000,000,
    // while passing copies are sized by the largest photo.
    EXPECT_EQ(needs(check(ten)), (std::vector<std::int64_t>{140'000'000, 200'000'000, 400'000'000}));
    // Two photos cannot fill four slots, so the copies need 2 x 50,000,000. Without kept originals
    // the first volume needs nothing beyond its reserve.
    EXPECT_EQ(needs(check({sizedPhoto(50'000'000), sizedPhoto(1)}, false)), (std::vector<std::int64_t>{0, 100'000'000, 200'000'000}));
    // Kept copies add up over the run, so the need is the sum of the estimates, half of
    // 140,000,000, in place of four at a time.
    EXPECT_EQ(needs(check(ten, false, true)), (std::vector<std::int64_t>{0, 70'000'000, 400'000'000}))
        << "kept copies need their estimated size";

    PhotoRunCheck shared = check(ten, true, false, "/a/O", "/a/C", "/a/T");
    // Folders on one volume merge into one entry, which adds the three demands to a single
    // reserve.
    ASSERT_EQ(shared.volumes.size(), 1u);
    EXPECT_EQ(shared.volumes[0].neededBytes, reserve + 140'000'000 + 200'000'000 + 400'000'000);
}

TEST(PhotoRunCheck, CompanionFilesCountOnlyWhenOriginalsAreKept) {
    // Nothing gives the size of this pair's other file, so it is taken to be as large as the
    // photo: 2 x 30,000,000 when originals are kept.
    PhotoCandidate pair = sizedPhoto(30'000'000);
    pair.hasRAWPair = true;
    PhotoCandidate edited = sizedPhoto(5'000'000);
    edited.isEdited = true;
    PhotoCandidate live = sizedPhoto(4'000'000);
    live.mediaSubtypes = PhotoSubtype::live;
    live.isEdited = true;
    // A Live Photo whose RAW file is known before its companions are read: Originals keeps that file too.
    PhotoCandidate liveRAW = sizedPhoto(4'000'000);
    liveRAW.mediaSubtypes = PhotoSubtype::live;
    liveRAW.hasRAWPair = true;
    // Here the alternate brings its own size, which is added as it is: 4,000,000 + 3,000,000.
    liveRAW.alternate = AlternatePhoto{"IMG_0003.DNG", "com.adobe.raw-image", 3'000'000};
    PhotoCandidate known = sizedPhoto(1'000'000);
    // A known companion size is used to the byte, giving 1,000,007.
    known.originalCompanionBytes = 7;
    struct Case {
        PhotoCandidate photo;
        // kept is the need on the originals volume when originals are kept. notKept is the need on
        // the compressed volume when they are not; a single photo fills one slot, so its size
        // counts once there.
        std::int64_t kept, notKept;
    } cases[] = {{pair, 60'000'000, 30'000'000},
                 // Its edit stays editable (the setting's default): the render goes with the copy and
                 // Originals takes the unedited photo alone.
                 {edited, 5'000'000, 5'000'000},
                 {live, 4'000'000, 4'000'000},
                 {liveRAW, 7'000'000, 4'000'000},
                 {known, 1'000'007, 1'000'000},
                 {sizedPhoto(2'000'000), 2'000'000, 2'000'000}};
    for (const auto& c : cases) {
        EXPECT_EQ(needs(check({c.photo}))[0], c.kept) << c.photo.sizeBytes;
        EXPECT_EQ(needs(check({c.photo}, false))[1], c.notKept) << c.photo.sizeBytes;
    }
}

TEST(PhotoRunCheck, LocalityOfPhotoAndCompanions) {
    struct Case {
        // originalsAreLocal matters once a companion size is known. In the first row there is
        // none, so the false is ignored and the photo is local.
        std::optional<bool> isLocal, originalsAreLocal;
        std::optional<std::int64_t> companion;
        const char* expected; // "local", "download", "unknown"
    } cases[] = {
        {true, false, {}, "local"},
        {false, true, {}, "download"},
        {{}, true, {}, "unknown"},
        {false, true, 10, "download"}, // the photo itself must come down
        {{}, true, 10, "local"},
        {{}, {}, 10, "unknown"},
        {true, false, 10, "download"},
        {true, true, 0, "local"},
    };
    for (const auto& c : cases) {
        PhotoCandidate p = sizedPhoto(100, c.isLocal);
        p.originalsAreLocal = c.originalsAreLocal;
        p.originalCompanionBytes = c.companion;
        PhotoRunCheck r = check({p});
        // With one photo in the check, at most one of the two counts is expected to be set; if
        // neither is, the photo is local.
        std::string got = r.downloadCount ? "download" : r.unknownCount ? "unknown" : "local";
        EXPECT_EQ(got, c.expected) << "isLocal " << c.isLocal.value_or(-1) << ", companion " << c.companion.value_or(-1);
        // A photo and its companion are counted as one: the bytes are 100 + 10 even where the
        // photo is local and just its companion must come down.
        EXPECT_EQ(r.downloadBytes + r.unknownBytes, got == "local" ? 0 : 100 + c.companion.value_or(0));
    }
}

TEST(PhotoRunCheck, TitleAndMessage) {
    // Both photos run at once and the larger sets the size, so the copies need 2 x 1,500,000 and
    // the working folder twice that. Unknown free space on the originals volume is reported but
    // does not make it short, so the title is still about the download.
    PhotoRunCheck one = check({sizedPhoto(1'500'000, false), sizedPhoto(10)}, false, false, "/unknown/O");
    EXPECT_EQ(one.title(), "1 photo will be downloaded from iCloud");
    EXPECT_EQ(one.message(),
              "1 photo (" + Format::byteCount(1'500'000) +
                  ") is not on this computer. Pressbloom downloads them one at a time and removes each download "
                  "after the copy is imported.\n\n"
                  "\u201Cunknown\u201D needs about " + Format::byteCount(reserve) + ", unknown available.\n\n"
                  "\u201Cb\u201D needs about " + Format::byteCount(reserve + 3'000'000) + ", " +
                  Format::byteCount(1'000'000'000'000) + " available.\n\n"
                  "\u201Cc\u201D needs about " + Format::byteCount(reserve + 6'000'000) + ", " +
                  Format::byteCount(1'000'000'000'000) + " available.");

    // Both photos have 0 bytes, so "/full" is short because of the reserve alone. The message
    // shows their total size as a dash.
    PhotoRunCheck unsure = check({sizedPhoto(0, std::nullopt), sizedPhoto(0, std::nullopt)}, true, false, "/full/O");
    EXPECT_EQ(unsure.title(), "Not enough free space") << "a short volume wins";
    const std::string text = unsure.message();
    EXPECT_EQ(text.substr(0, text.find("\n\n")),
              "For 2 photos (\u2014) the library did not say whether they are on this computer; some of them may be "
              "downloaded too.");
    EXPECT_NE(text.find("\n\n\u26A0\uFE0E \u201Cfull\u201D needs about"), std::string::npos);
    EXPECT_EQ(text.substr(text.rfind("\n\n") + 2),
              "Free up space, add fewer photos, or turn off keeping originals or compressed copies in Settings.");
    EXPECT_EQ(unsure.shortVolumes().size(), 1u);

    // With enough room on the volumes the title turns to the downloads, and a photo of unknown
    // locality is worded as a possibility.
    EXPECT_EQ(check({sizedPhoto(1, std::nullopt)}).title(), "Some photos may be downloaded from iCloud");
    PhotoRunCheck two = check({sizedPhoto(1, false), sizedPhoto(2, false)});
    EXPECT_EQ(two.title(), "2 photos will be downloaded from iCloud");
    EXPECT_EQ(two.message().find("2 photos (" + Format::byteCount(3) + ") are not on this computer."), 0u);
}

TEST(PhotoOriginalFiles, CompanionTypesAreTheOtherHalfOfThePair) {
    using PhotoOriginalFiles::companionTypes;
    // With 1 or 4 chosen, the companion is the other of the two if present. With 5 chosen both are
    // companions, listed once each and in the order 1, 4 even when the input begins with 4. The 7
    // adds nothing.
    EXPECT_EQ(companionTypes({1, 4, 7}, 1), std::vector<int>{4});
    EXPECT_EQ(companionTypes({1, 4, 7}, 4), std::vector<int>{1});
    EXPECT_EQ(companionTypes({4, 1, 4, 7}, 5), (std::vector<int>{1, 4}));
    EXPECT_EQ(companionTypes({7}, 1), std::vector<int>{});
    EXPECT_EQ(companionTypes({7}, 5), std::vector<int>{});
    EXPECT_EQ(companionTypes({1, 1}, 4), std::vector<int>{1});
}

TEST(VolumeInfo, MeasuresTheNearestExistingFolderOnItsMountPoint) {
    test::TempDir dir;
    fs::create_directories(dir / "mnt/disk/photos");
    const fs::path mnt = dir / "mnt";
    VolumeStats stats;
    // The climb must stop at mnt/disk, the last folder before the device number changes from 2 to
    // 1.
    stats.device = [&](const fs::path& p) -> std::optional<dev_t> {
        // Everything from <tmp>/mnt/disk down is another file system.
        const std::string text = p.string();
        return text.rfind((mnt / "disk").string(), 0) == 0 ? 2 : 1;
    };
    stats.availableBytes = [](const fs::path&) -> std::optional<std::int64_t> { return 123; };

    // The last three components do not exist, so the climb starts from photos.
    VolumeInfo info = volumeOf(dir / "mnt/disk/photos/not/yet/made", stats);
    EXPECT_EQ(info, (VolumeInfo{(mnt / "disk").string(), "disk", 123}));
    // A trailing slash must not change the id, or one disk could be taken for two volumes.
    EXPECT_EQ(volumeOf(dir / "mnt/disk/", stats).id, (mnt / "disk").string());
    // The device number stays 1 all the way up, so the climb ends at the root, which has no folder
    // name to show.
    EXPECT_EQ(volumeOf(dir / "elsewhere", stats), (VolumeInfo{"/", "Computer", 123}));

    // availableBytes would still answer 123, but without a device number it does not reach the
    // result.
    stats.device = [](const fs::path&) -> std::optional<dev_t> { return std::nullopt; };
    EXPECT_EQ(volumeOf(dir / "mnt/disk/photos/new", stats),
              (VolumeInfo{(dir / "mnt/disk/photos").string(), "photos", std::nullopt}))
        << "unreadable: the folder reached stands for its volume, free space unknown";

    // Without stats of its own the call looks at the real file system, so the values can be
    // bounded but not predicted.
    VolumeInfo real = volumeOf(dir / "missing");
    EXPECT_FALSE(real.id.empty());
    EXPECT_FALSE(real.name.empty());
    ASSERT_TRUE(real.availableBytes);
    EXPECT_GE(*real.availableBytes, 0);
    EXPECT_EQ(volumeOf(dir.path()).id, real.id) << "one file system, one id";
}
