/*
 * Opens image files, reads what they say about themselves and decodes them, and compares the
 * outcome with known values. Inputs are shared phone photos, pictures made by ffmpeg, and small
 * byte strings written in place. An opened file hands over its properties; the Exif and ICC bytes
 * in them then go on to the Exif, date and colour profile readers, so those tests lean on opening
 * working first. The last tests need no file: they check turning and resampling on bitmaps built
 * in memory.
 */
#include "ImageFixtures.h"
#include "UltraHdrJpeg.h"
#include "platform/image/ColourProfile.h"
#include "platform/image/ExifFields.h"
#include "platform/image/ImageFile.h"
#include "platform/image/MpfIndex.h"
#include "platform/image/PhotoDate.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::photoFixture;

// Width and height are expected as stored, before any turning: a photo with orientation 6 still
// states 4032 x 3024, though a viewer shows it as 3024 x 4032.
TEST(ImageFile, ReadsWhatEachContainerSaysAboutItself) {
    struct Case {
        const char* fixture;
        ImageContainer container;
        std::int64_t width, height;
        int orientation;
        bool hasIcc;
        bool hasGps;
    };
    const Case cases[] = {
        {"jpeg/IMG_1064.jpeg", ImageContainer::jpeg, 4032, 3024, 6, false, true},
        {"heic/arrow.heic", ImageContainer::heif, 4032, 3024, 6, true, false},
        {"heic_aux/classic-car.heic", ImageContainer::heif, 4032, 3024, 6, true, true},
        {"dng/colorchart.dng", ImageContainer::raw, 1734, 1156, 1, false, false}, // the crop LibRaw develops
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto path = photoFixture(c.fixture);
        // A missing fixture leaves out its own case only, so the others still run and the test is
        // not reported as skipped.
        if (path.empty()) continue;
        auto file = ImageFile::open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->container(), c.container);
        EXPECT_EQ(file->imageCount(), 1);
        EXPECT_EQ(file->properties().width, c.width);
        EXPECT_EQ(file->properties().height, c.height);
        EXPECT_EQ(file->properties().orientation, c.orientation);
        EXPECT_EQ(!file->properties().icc.empty(), c.hasIcc);
        ExifFields exif = ExifFields::read(file->properties().exif);
        EXPECT_EQ(exif.latitude.has_value(), c.hasGps);
    }
}

TEST(ImageFile, DecodesARawPhotoAtItsStatedSize) {
    auto path = photoFixture("dng/colorchart.dng");
    SKIP_WITHOUT(path, "dng/colorchart.dng");
    auto file = ImageFile::open(path);
    ASSERT_TRUE(file);
    Bitmap picture = file->decode();
    EXPECT_EQ(picture.width, file->properties().width);
    EXPECT_EQ(picture.height, file->properties().height);
    EXPECT_EQ(picture.channels, 3);
}

// Grey and 16-bit pictures take libvips' conversion steps, each of which must hand on its result.
TEST(ImageFile, DecodesGreyAndDeepPicturesAsColour) {
    struct Case { const char* name; const char* format; int bits; };
    // Depth must survive while grey widens to three channels: the 16-bit grey picture comes out as
    // 3 channels of 16 bits, the 8-bit one as 3 channels of 8.
    for (const Case& c : {Case{"grey8.png", "gray", 8}, Case{"grey16.png", "gray16be", 16}, Case{"rgb48.png", "rgb48be", 16}}) {
        SCOPED_TRACE(c.name);
        auto path = test::generatedMedia(std::string("imagefile-") + c.name,
                                         {"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1", "-pix_fmt", c.format});
        if (path.empty()) GTEST_SKIP() << "ffmpeg could not make the test picture";
        auto file = ImageFile::open(path);
        ASSERT_TRUE(file);
        Bitmap picture = file->decode();
        EXPECT_EQ(picture.width, 64);
        EXPECT_EQ(picture.channels, 3);
        EXPECT_EQ(picture.bitsPerComponent, c.bits);
    }
}

TEST(ImageFile, RefusesWhatIsNotAnImage) {
    test::TempDir dir;
    test::writeFile(dir / "notes.txt", "just some text, certainly not a picture");
    // The name promises a HEIC but there are no bytes, so the suffix alone must not be enough to
    // open it.
    test::writeFile(dir / "empty.heic", "");
    EXPECT_FALSE(ImageFile::open(dir / "notes.txt"));
    EXPECT_FALSE(ImageFile::open(dir / "empty.heic"));
    EXPECT_FALSE(ImageFile::open(dir / "missing.jpg"));
    // A directory exists as a path but is no file; it must give an empty result like the missing
    // one, not an exception.
    EXPECT_FALSE(ImageFile::open(dir.path()));
}

TEST(ImageFile, ATruncatedRawFileOpensButDoesNotDecode) {
    auto path = photoFixture("dng/IMG_1361.dng");
    SKIP_WITHOUT(path, "dng/IMG_1361.dng");
    auto file = ImageFile::open(path);
    if (!file) return; // refusing it outright is as good
    EXPECT_THROW(file->decode(), ImageFile::DecodeError);
}

// Depth and mattes in a JPEG's MPF pictures must be seen, or they would be lost without a word.
TEST(MpfIndex, FindsTheDepthAndMatteOfAPortraitJpeg) {
    auto path = photoFixture("jpeg_aux/image-with-matte.jpg");
    SKIP_WITHOUT(path, "jpeg_aux/image-with-matte.jpg");
    auto file = ImageFile::open(path);
    ASSERT_TRUE(file);
    // This must be an ASSERT, because the next lines index entries 0 and 1. The order counts too:
    // depth first, then the matte.
    ASSERT_EQ(file->auxiliaryImages().size(), 2u);
    EXPECT_EQ(file->auxiliaryImages()[0].urn, depthUrn);
    EXPECT_EQ(file->auxiliaryImages()[1].urn, "urn:com:apple:photo:2018:aux:portraiteffectsmatte");
    for (const auto& aux : file->auxiliaryImages()) EXPECT_FALSE(aux.carriable);

    // The counter-check: a photo without such extras must report none. Without the fixture this
    // half is left out, and the test still passes on the first half.
    auto plain = photoFixture("jpeg/IMG_1064.jpeg");
    if (!plain.empty()) {
        EXPECT_TRUE(ImageFile::open(plain)->auxiliaryImages().empty());
    }
}

TEST(MpfIndex, FindsTheGainMapOfAnUltraHdrJpeg) {
    auto path = test::generatedUltraHdrJpeg();
    if (path.empty()) GTEST_SKIP() << "ffmpeg could not make the pictures";
    auto file = ImageFile::open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->container(), ImageContainer::jpeg);
    // The size must be that of the main picture; the gain map is listed beside it as an auxiliary
    // image and does not count as the file's own picture.
    EXPECT_EQ(file->properties().width, 320);
    ASSERT_EQ(file->auxiliaryImages().size(), 1u);
    EXPECT_EQ(file->auxiliaryImages()[0].urn, ultraHdrGainMapUrn);
    EXPECT_NE(file->auxiliaryImages()[0].xmp.find("hdrgm:GainMapMax"), std::string::npos);
}

// A full type wins over a subtype, which is why the second case carries the subtype "x" that must
// not show up. A subtype alone is put behind the 2018 prefix, and a namespace declaration is
// enough for depth and gain maps. XMP that names none of these gives an empty string.
TEST(MpfIndex, TellsAuxiliaryKindsFromTheirXmp) {
    const std::pair<const char*, std::string> cases[] = {
        {"<apdi:AuxiliaryImageSubType>portraiteffectsmatte</apdi:AuxiliaryImageSubType>",
         "urn:com:apple:photo:2018:aux:portraiteffectsmatte"},
        {"<apdi:AuxiliaryImageType>urn:com:apple:photo:2019:aux:semanticskinmatte</apdi:AuxiliaryImageType>"
         "<apdi:AuxiliaryImageSubType>x</apdi:AuxiliaryImageSubType>",
         "urn:com:apple:photo:2019:aux:semanticskinmatte"},
        {"xmlns:depthData=\"http://ns.apple.com/depthData/1.0/\"", depthUrn},
        {"xmlns:HDRGainMap=\"http://ns.apple.com/HDRGainMap/1.0/\"", "urn:com:apple:photo:2020:aux:hdrgainmap"},
        {"xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\"", ultraHdrGainMapUrn},
        {"<xmp:CreatorTool>a preview</xmp:CreatorTool>", ""},
        {"", ""},
    };
    for (const auto& [xmp, urn] : cases) {
        SCOPED_TRACE(xmp);
        EXPECT_EQ(MpfIndex::urnFromXmp(xmp), urn);
    }
}

// The results are thrown away: the test passes when no call crashes or throws, whatever it finds
// in the damaged bytes.
TEST(MpfIndex, SurvivesDamagedIndexes) {
    auto path = photoFixture("jpeg_aux/image-with-matte.jpg");
    SKIP_WITHOUT(path, "jpeg_aux/image-with-matte.jpg");
    std::string s = test::readFile(path);
    Bytes whole(s.begin(), s.end());
    // Every prefix and a few byte flips in the header area must be read without a fault.
    for (std::size_t cut = 0; cut < 4096; cut += 7)
        (void)MpfIndex::auxiliaryImages(std::span(whole).first(std::min(cut, whole.size())));
    // Starting at 2 leaves the two bytes of the JPEG start marker whole, so the reader gets past
    // them and into the damaged part.
    for (std::size_t at = 2; at < 2048; at += 3) {
        // A fresh copy for each position keeps the damage to one byte at a time. The copy takes
        // the first 65536 bytes, so the fixture has to be at least that long.
        Bytes flipped(whole.begin(), whole.begin() + 65536);
        flipped[at] ^= 0xFF;
        (void)MpfIndex::auxiliaryImages(flipped);
    }
}

TEST(ExifFields, ReadsDateTimePlaceAndOrientation) {
    auto path = photoFixture("jpeg/IMG_1064.jpeg");
    SKIP_WITHOUT(path, "jpeg/IMG_1064.jpeg");
    auto file = ImageFile::open(path);
    ASSERT_TRUE(file);
    ExifFields exif = ExifFields::read(file->properties().exif);
    EXPECT_EQ(exif.orientation, 6);
    const auto taken = PhotoDate::read(file->properties().exif, {});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->wallClock, "2020:02:04 19:07:38");
    ASSERT_TRUE(exif.latitude);
    // Degrees, minutes and seconds become 38.9174 degrees. The 60.0 matters: 55 / 60 in whole
    // numbers would be 0.
    EXPECT_NEAR(*exif.latitude, 38 + 55 / 60.0 + 2.66 / 3600, 0.0001);
    EXPECT_EQ(exif.latitudeRef, "N");
    ASSERT_TRUE(exif.longitude);
}

TEST(ExifFields, PixelDimensionsAreSetInPlaceAndNothingElseMoves) {
    auto path = photoFixture("jpeg/IMG_1064.jpeg");
    SKIP_WITHOUT(path, "jpeg/IMG_1064.jpeg");
    const Bytes exif = ImageFile::open(path)->properties().exif;
    // 2000 fits into 16 bits but 70000 does not (the limit is 65535), so an entry stored as a
    // short must change its type as well as its value.
    Bytes patched = withPixelDimensions(exif, 2000, 70000);
    ASSERT_EQ(patched.size(), exif.size());
    ExifFields before = ExifFields::read(exif), after = ExifFields::read(patched);
    EXPECT_EQ(PhotoDate::read(patched, {}), PhotoDate::read(exif, {}));
    EXPECT_EQ(after.latitude, before.latitude);
    EXPECT_EQ(after.orientation, before.orientation);
    std::size_t changed = 0;
    // Each differing byte adds 1. The size check above must stay an ASSERT, since this loop
    // indexes both buffers by the length of the first.
    for (std::size_t i = 0; i < exif.size(); ++i) changed += exif[i] != patched[i];
    EXPECT_GT(changed, 0u);
    // An entry's type takes 2 bytes and its value 4, so two entries can differ in 2 x 6 = 12
    // bytes.
    EXPECT_LE(changed, 12u); // two entries' type and value fields at most
    // Bytes that are no Exif block come back unchanged.
    EXPECT_EQ(withPixelDimensions(Bytes{1, 2, 3}, 1, 1), (Bytes{1, 2, 3}));
}

TEST(ColourProfile, DescribesAndConvertsProfiles) {
    // An empty profile counts as sRGB here, whereas four stray bytes further down give no result
    // at all. The result has one row for each colour passed in.
    auto srgb = ColourProfile::toLinearSRGB({}, {{1, 0, 0}, {0.5, 0.5, 0.5}});
    ASSERT_TRUE(srgb);
    EXPECT_NEAR((*srgb)[0][0], 1.0, 0.002);
    EXPECT_NEAR((*srgb)[0][1], 0.0, 0.002);
    EXPECT_NEAR((*srgb)[1][1], 0.214, 0.002); // sRGB 0.5 is about 21 % linear light
    EXPECT_FALSE(ColourProfile::description({}));
    EXPECT_FALSE(ColourProfile::description(Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(ColourProfile::toLinearSRGB(Bytes{1, 2, 3, 4}, {{1, 0, 0}}));

    auto path = photoFixture("heic/arrow.heic");
    if (path.empty()) return;
    const Bytes icc = ImageFile::open(path)->properties().icc;
    EXPECT_EQ(ColourProfile::description(icc), "Display P3");
    auto p3 = ColourProfile::toLinearSRGB(icc, {{1, 0, 0}});
    ASSERT_TRUE(p3);
    EXPECT_GT((*p3)[0][0], 1.0); // P3 red lies outside sRGB and is not clipped
}

TEST(Bitmap, OrientsAsAViewerShows) {
    // A 3x2 grey picture with every pixel different: 0 1 2 / 3 4 5.
    Bitmap b{3, 2, 1, 8, {0, 1, 2, 3, 4, 5}, {}};
    // The expected pixels are listed row by row in the turned picture. Orientation 6 is a quarter
    // turn clockwise: the left column read upwards, 3 then 0, becomes the first row, giving 3 0 /
    // 4 1 / 5 2.
    const std::pair<int, std::vector<std::uint8_t>> cases[] = {
        {1, {0, 1, 2, 3, 4, 5}}, {2, {2, 1, 0, 5, 4, 3}}, {3, {5, 4, 3, 2, 1, 0}}, {4, {3, 4, 5, 0, 1, 2}},
        {5, {0, 3, 1, 4, 2, 5}}, {6, {3, 0, 4, 1, 5, 2}}, {7, {5, 2, 4, 1, 3, 0}}, {8, {2, 5, 1, 4, 0, 3}},
    };
    for (const auto& [orientation, pixels] : cases) {
        SCOPED_TRACE(orientation);
        Bitmap o = oriented(b, orientation);
        EXPECT_EQ(o.pixels, pixels);
        EXPECT_EQ(o.width, orientation >= 5 ? 2 : 3);
    }
}

TEST(Bitmap, LanczosGivesExactlyTheAskedSize) {
    const std::tuple<int, int, int, int, int> cases[] = {
        {640, 480, 3, 213, 160}, {641, 479, 3, 320, 239}, {101, 77, 1, 37, 29}, {64, 48, 4, 63, 47}, {5, 5, 3, 1, 1}};
    for (auto [w, h, channels, tw, th] : cases) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " -> " + std::to_string(tw) + "x" + std::to_string(th));
        auto out = resampledLanczos(test::gradient(w, h, channels), tw, th);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, tw);
        EXPECT_EQ(out->height, th);
        EXPECT_EQ(out->pixels.size(), out->rowBytes() * std::size_t(th));
        // Guards against handing back a shrunken source buffer: 64 x 48 with 4 channels takes
        // 12288 bytes, and the 63 x 47 result needs only 11844, so a reused buffer would show in
        // its capacity.
        EXPECT_LT(out->pixels.capacity(), std::size_t(w) * std::size_t(h) * std::size_t(channels))
            << "the smaller picture keeps no room of the larger one";
    }
    // A flat picture stays flat: no colour conversion, no ringing at clamped edges.
    Bitmap flat{50, 40, 3, 8, std::vector<std::uint8_t>(50 * 40 * 3, 77), {}};
    auto small = resampledLanczos(flat, 17, 13);
    ASSERT_TRUE(small);
    for (auto v : small->pixels) ASSERT_EQ(v, 77);
    // A target side of zero gives no picture.
    EXPECT_FALSE(resampledLanczos(flat, 0, 10));
}

} // namespace
} // namespace shrinkwell
