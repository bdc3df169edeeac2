/*
 * Checks how a MediaItem is built from a local file, a Photos video or a photo, and how a
 * LocalFile goes to JSON and back. Small builders supply a complete source, and the tests change
 * the fields they are about before constructing the item. The item takes its size, state, kind and
 * risks from that source; snapshot(), codec(), dynamicRange() and estimateIdentity() are then read
 * from the finished item. The last tests cover equality, hashing and the JSON rules.
 */
#include "model/media/MediaItem.h"
#include "ProbeFixtures.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace shrinkwell;
using State = MediaItem::MetadataState;

namespace {
ProbeResult sdrProbe(int width = 1920, int height = 1080, int rotation = 0) {
    ProbeResult p;
    p.duration = Seconds{2.9996};
    p.videoCodec = "h264";
    p.width = width;
    p.height = height;
    p.rotation = rotation;
    p.colorTransfer = "bt709";
    p.frameRate = 25;
    return p;
}

// Passing std::nullopt gives a file without a probe, which the item shows as loading or, with a
// problem set, as failed.
LocalFile localFile(std::optional<ProbeResult> probe = sdrProbe()) {
    LocalFile f;
    f.path = "/v/a.mov";
    f.sizeBytes = 1000;
    f.creationDate = fromUtc(2024, 1, 2, 3, 4, 5);
    f.modificationDate = fromUtc(2024, 2, 3, 4, 5, 6);
    f.addedAt = *fromUtc(2026, 12, 1, 8, 0, 0);
    f.probe = std::move(probe);
    return f;
}

VideoCandidate video() {
    VideoCandidate c;
    c.id = "V1/L0/001";
    c.filename = "IMG_0001.MOV";
    c.pixelWidth = 1080;
    c.pixelHeight = 1920;
    c.duration = Seconds{12.5};
    c.sizeBytes = 50'000'000;
    c.expectedFrameRate = 30;
    c.photosHDR = true;
    return c;
}
} // namespace

// Odd multiples of 90 degrees swap the sides, in either direction and beyond a full turn: 450 is
// 360 + 90, so 1920x1080 shows as 1080x1920, while 180 leaves it alone. The item and its snapshot
// must agree on the result.
TEST(MediaItem, FromLocalFileTurnsQuarterRotationsIntoDisplaySize) {
    struct Case {
        int rotation;
        std::int64_t width, height;
    } cases[] = {{0, 1920, 1080}, {90, 1080, 1920}, {-270, 1080, 1920}, {450, 1080, 1920}, {180, 1920, 1080},
                 {-90, 1080, 1920}};
    for (const auto& c : cases) {
        MediaItem item(localFile(sdrProbe(1920, 1080, c.rotation)));
        EXPECT_EQ(item.width, c.width) << c.rotation;
        EXPECT_EQ(item.height, c.height) << c.rotation;
        SourceSnapshot s = item.snapshot();
        EXPECT_EQ(s.width, c.width) << c.rotation;
        EXPECT_EQ(s.height, c.height) << c.rotation;
    }

    MediaItem item(localFile());
    EXPECT_EQ(item.source, MediaSource::file("/v/a.mov"));
    EXPECT_EQ(item.id(), "file:/v/a.mov");
    EXPECT_EQ(item.filename, "a.mov");
    EXPECT_EQ(item.duration.count(), 2.9996);
    EXPECT_EQ(item.isOnThisComputer, true);
    EXPECT_EQ(item.metadata, State::ready());
    EXPECT_EQ(item.kind, MediaKind::video);
    // The identity joins the id, the size in bytes and the duration in milliseconds. The fraction
    // is cut off, so 2.9996 s gives 2999, where rounding would give 3000.
    EXPECT_EQ(item.estimateIdentity(), "file:/v/a.mov|1000|2999");
    EXPECT_EQ(item.codec(), "h264");
    EXPECT_EQ(item.dynamicRange(), "SDR");
    EXPECT_FALSE(item.videoKindToPreserve());
}

// The state follows from two optional fields: a problem gives failed whether or not there is a
// probe, a probe alone gives ready, and neither gives loading.
TEST(MediaItem, LocalFileMetadataStateAndRisks) {
    LocalFile waiting = localFile(std::nullopt);
    EXPECT_EQ(MediaItem(waiting).metadata, State::loading());

    LocalFile broken = localFile(std::nullopt);
    broken.problem = "File not found";
    MediaItem failed(broken);
    EXPECT_EQ(failed.metadata, State::failed("File not found"));
    EXPECT_EQ(failed.width, 0);
    EXPECT_EQ(failed.height, 0);
    EXPECT_EQ(failed.duration.count(), 0);
    EXPECT_TRUE(failed.risks.empty());
    EXPECT_FALSE(failed.dynamicRange());

    // HDR10 with Dolby Vision that is not kept: the loss first, then HDR; a problem keeps the risks.
    ProbeResult hdr10 = sdrProbe();
    hdr10.colorTransfer = "smpte2084";
    hdr10.dolbyVisionProfile = 8;
    hdr10.dolbyVisionCompatibilityID = 1;
    LocalFile withProblem = localFile(hdr10);
    withProblem.problem = "Reading the file took too long";
    MediaItem item(withProblem);
    // Profile 8 and compatibility ID 1 are joined into one code, 8 * 10 + 1 = 81.
    EXPECT_EQ(item.risks, (std::vector{MediaRisk::dolbyVision(81), MediaRisk::hdr()}));
    EXPECT_EQ(item.metadata, State::failed("Reading the file took too long"));
    EXPECT_EQ(item.width, 1920);

    EXPECT_EQ(MediaItem(localFile(test::dolbyVision84Probe())).risks,
              (std::vector{MediaRisk::dolbyVisionKept(84), MediaRisk::hdr()}));
}

// A Dolby Vision profile takes over the text from the transfer name, but isHDR still follows the
// transfer alone. The last row shows both: with bt709 and profile 8 the text is "Dolby Vision 8"
// while isHDR is false.
TEST(MediaItem, DynamicRangeAndDolbyVisionTexts) {
    struct Case {
        const char* transfer;
        std::optional<int> profile;
        std::optional<int> compatibility;
        const char* text;
        std::optional<std::string> snapshotCode;
    } cases[] = {
        {"bt709", {}, {}, "SDR", {}},
        {"smpte2084", {}, {}, "HDR10 (PQ)", {}},
        {"arib-std-b67", {}, {}, "HDR (HLG)", {}},
        {"arib-std-b67", 8, 4, "Dolby Vision 8.4", "84"},
        {"smpte2084", 5, {}, "Dolby Vision 5", "5"},
        {"bt709", 8, {}, "Dolby Vision 8", "8"},
    };
    for (const auto& c : cases) {
        ProbeResult p = sdrProbe();
        p.colorTransfer = c.transfer;
        p.dolbyVisionProfile = c.profile;
        p.dolbyVisionCompatibilityID = c.compatibility;
        MediaItem item(localFile(p));
        EXPECT_EQ(item.dynamicRange(), c.text);
        EXPECT_EQ(item.snapshot().dolbyVision, c.snapshotCode) << c.text;
        EXPECT_EQ(item.snapshot().isHDR, c.transfer != std::string("bt709")) << c.text;
    }
}

// The header's frame rate goes before the expected one, and only the header's counts as known; the
// header's HDR flag likewise goes before photosHDR. A probe's frame rate of 0 counts as missing,
// so the snapshot falls back to these.
TEST(MediaItem, FromPhotosVideoUsesHintsUntilProbed) {
    VideoCandidate c = video();
    c.isSlomo = true;
    c.isCinematic = true;
    MediaItem item(c);
    EXPECT_EQ(item.id(), "photos:V1/L0/001");
    EXPECT_EQ(item.metadata, State::notRead());
    EXPECT_FALSE(item.isOnThisComputer);
    EXPECT_EQ(item.estimateFrameRate, 30);
    EXPECT_FALSE(item.estimateFrameRateIsKnown);
    EXPECT_EQ(item.estimateHDR, true);
    EXPECT_EQ(item.videoKindToPreserve(), VideoKind::cinematic) << "Cinematic wins over Slo-mo";
    EXPECT_EQ(item.estimateIdentity(), "photos:V1/L0/001|50000000|12500");

    SourceSnapshot s = item.snapshot();
    EXPECT_EQ(s.filename, "IMG_0001.MOV");
    EXPECT_EQ(s.width, 1080);
    EXPECT_EQ(s.height, 1920);
    EXPECT_EQ(s.frameRate, 30);
    EXPECT_EQ(s.isHDR, true);
    EXPECT_FALSE(s.codec);
    EXPECT_FALSE(s.dolbyVision);
    EXPECT_FALSE(s.hasRAWPair);

    c.isCinematic = false;
    c.headerFrameRate = 60;
    c.headerHDR = false;
    // A probe without a width or frame rate leaves the snapshot on the item's own values.
    c.probe = sdrProbe(0, 720);
    c.probe->frameRate = 0;
    item = MediaItem(c);
    EXPECT_EQ(item.metadata, State::ready());
    EXPECT_EQ(item.videoKindToPreserve(), VideoKind::slomo);
    EXPECT_TRUE(item.estimateFrameRateIsKnown);
    EXPECT_EQ(item.estimateHDR, false);
    s = item.snapshot();
    // The probe gives 0x720, yet both sides come from the item's own 1080x1920: with one side
    // missing the other is dropped too, so sizes from two sources are not mixed.
    EXPECT_EQ(s.width, 1080);
    EXPECT_EQ(s.height, 1920);
    EXPECT_EQ(s.frameRate, 60);
    EXPECT_EQ(s.codec, "h264");
    EXPECT_EQ(s.isHDR, false) << "with a probe, the probe's transfer decides";

    c.headerFrameRate.reset();
    c.expectedFrameRate.reset();
    EXPECT_FALSE(MediaItem(c).snapshot().frameRate);
}

// A photo has no probe to wait for, so the item is ready at once with a duration of 0. Its dynamic
// range and HDR flag stay absent, which is different from false.
TEST(MediaItem, FromPhotoCandidate) {
    PhotoCandidate p;
    p.id = "P1/L0/001";
    p.filename = "IMG_2.png";
    p.uniformTypeIdentifier = "com.example.unknown";
    p.pixelWidth = 4032;
    p.pixelHeight = 3024;
    p.sizeBytes = 2'000'000;
    p.hasRAWPair = true;
    MediaItem item(p);
    EXPECT_EQ(item.kind, MediaKind::photo);
    EXPECT_EQ(item.metadata, State::ready());
    EXPECT_EQ(item.duration.count(), 0);
    EXPECT_EQ(item.codec(), "PNG") << "the file name decides when the identifier gives no format";
    EXPECT_FALSE(item.dynamicRange());
    EXPECT_EQ(item.estimateIdentity(), "photos:P1/L0/001|2000000|0");
    SourceSnapshot s = item.snapshot();
    EXPECT_EQ(s.hasRAWPair, true);
    EXPECT_EQ(s.codec, "PNG");
    EXPECT_EQ(s.width, 4032);
    EXPECT_FALSE(s.isHDR);

    // The subtypes are bit flags, so live is recognised with other bits set as well; a test for
    // equality with live alone would miss this photo.
    p.mediaSubtypes = PhotoSubtype::live | PhotoSubtype::depthEffect;
    EXPECT_EQ(MediaItem(p).kind, MediaKind::livePhoto);
}

// Equality ignores filename, width, risks and kind: items that differ in those alone count as the
// same, so code that looks for changes with == does not see them. Size, duration, probe, source,
// state, photo and isOnThisComputer do count.
TEST(MediaItem, EqualityFollowsWhatARowShowsAndHashingTheId) {
    const MediaItem base(localFile());
    auto differs = [&](auto change) {
        MediaItem other = base;
        change(other);
        return !(other == base);
    };
    EXPECT_FALSE(differs([](MediaItem& i) { i.filename = "b.mov"; }));
    EXPECT_FALSE(differs([](MediaItem& i) { i.width = 1; }));
    EXPECT_FALSE(differs([](MediaItem& i) { i.risks.push_back(MediaRisk::hdr()); }));
    EXPECT_FALSE(differs([](MediaItem& i) { i.kind = MediaKind::photo; }));
    EXPECT_TRUE(differs([](MediaItem& i) { i.sizeBytes = 1; }));
    EXPECT_TRUE(differs([](MediaItem& i) { i.duration = Seconds{1}; }));
    EXPECT_TRUE(differs([](MediaItem& i) { i.probe->frameRate = 30; }));
    EXPECT_TRUE(differs([](MediaItem& i) { i.source = MediaSource::photos("/v/a.mov"); }));
    EXPECT_TRUE(differs([](MediaItem& i) { i.metadata = State::loading(); }));
    EXPECT_TRUE(differs([](MediaItem& i) { i.photo = PhotoCandidate{}; }));
    MediaItem absent = base;
    absent.isOnThisComputer.reset();
    MediaItem no = base;
    no.isOnThisComputer = false;
    EXPECT_FALSE(absent == no);

    EXPECT_EQ(State::failed("a"), State::failed("a"));
    EXPECT_NE(State::failed("a"), State::failed("b"));
    EXPECT_NE(std::hash<State>()(State::failed("a")), std::hash<State>()(State::ready()));
    MediaItem renamed = base;
    renamed.sizeBytes = 5;
    // The hash comes from the id, so both items share it, and the set keeps both because it goes
    // on to compare them with ==. Equal items have equal sources, so their hashes agree, as
    // unordered containers require.
    EXPECT_EQ((std::unordered_set<MediaItem>{base, renamed}.size()), 2u) << "same id, yet unequal";
    EXPECT_EQ(std::hash<MediaItem>()(renamed), std::hash<MediaItem>()(base));
}

// path, sizeBytes and addedAt are required. The optional fields may be missing or null, but a
// value of the wrong type is rejected even there.
TEST(LocalFile, JsonUsesReferenceSecondsAndLeavesOutAbsentFields) {
    LocalFile f = localFile();
    f.problem = "No video stream found";
    Json j = f;
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "sizeBytes", "creationDate", "modificationDate", "addedAt",
                                              "probe", "problem"}));
    EXPECT_EQ(j["addedAt"], referenceSeconds(f.addedAt));
    EXPECT_TRUE(j["addedAt"].is_number());
    EXPECT_EQ(parseJson(dumpJson(j))->get<LocalFile>(), f);
    EXPECT_EQ(std::hash<LocalFile>()(parseJson(dumpJson(j))->get<LocalFile>()), std::hash<LocalFile>()(f));

    LocalFile bare;
    bare.path = "/x.mp4";
    bare.addedAt = TimePoint{};
    // The default time lies before the reference time, hence the minus: 978307200 s are 11323 days
    // of 86400 s, from 1 January 1970 to 1 January 2001.
    EXPECT_EQ(dumpJson(Json(bare)), R"({"path":"/x.mp4","sizeBytes":0,"addedAt":-978307200.0})");

    Json nulls = j;
    nulls["probe"] = nullptr;
    nulls["creationDate"] = nullptr;
    nulls["unknown"] = true;
    LocalFile read = nulls.get<LocalFile>();
    EXPECT_FALSE(read.probe);
    EXPECT_FALSE(read.creationDate);

    for (const char* key : {"path", "sizeBytes", "addedAt"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(missing.get<LocalFile>(), JsonFormatError) << key;
    }
    Json wrong = j;
    wrong["modificationDate"] = "2024-01-01";
    EXPECT_THROW(wrong.get<LocalFile>(), JsonFormatError);
    // Starting again from the intact record matters: with the bad date still in place, the probe
    // check would pass for the wrong reason.
    wrong = j;
    wrong["probe"] = "hevc";
    EXPECT_THROW(wrong.get<LocalFile>(), JsonFormatError);
}
