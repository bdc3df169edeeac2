/*
 * Decodes pictures for showing and checks that they come back upright, fitted into a box, in sRGB
 * and as 8-bit RGBA. Most inputs are written to a temporary directory by libvips or the HEIC
 * encoder, then read back at quick quality, which may give no picture, or at final quality. A
 * maximum side of 0 asks for the full size. Two coloured corner blocks tell the eight orientations
 * apart. The last tests check that absurd sizes are refused on the header, under a memory cap and
 * with standard error captured.
 */
#include "HugeClaim.h"
#include "ImageFixtures.h"
#include "platform/image/HeicEncoder.h"
#include "platform/image/ImageFile.h"
#include "platform/image/ImagePreview.h"
#include "platform/image/Thumbnail.h"
#include "platform/image/VipsSupport.h"
#include "runtime/Error.h"
#include "runtime/ReadOrAbsent.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using test::photoFixture;
using Quality = ImagePreview::Quality;

// Steps four bytes a pixel, so it suits decoded previews but not a three-channel bitmap such as
// marked() gives by default. The pointer is good only as long as the bitmap lives.
const std::uint8_t* pixel(const Bitmap& b, int x, int y) { return &b.pixels[std::size_t(y) * b.rowBytes() + std::size_t(x) * 4]; }

// 64x32 grey with a red block top left and a green one top right, as stored.
Bitmap marked(int channels = 3) {
    Bitmap b;
    b.width = 64;
    b.height = 32;
    b.channels = channels;
    b.pixels.resize(b.rowBytes() * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = &b.pixels[std::size_t(y) * b.rowBytes() + std::size_t(x) * std::size_t(channels)];
            bool top = y < 12;
            // Both blocks are 16 wide and 12 high. One block would not do: orientations 1 and 5
            // both leave red at the top left, and only green tells them apart.
            p[0] = top && x < 16 ? 255 : top && x >= 48 ? 0 : 128;
            p[1] = top && x < 16 ? 0 : top && x >= 48 ? 255 : 128;
            // Blue is 0 in both blocks and 128 in the grey, which is what cornerOf() uses to tell
            // a block from the background.
            p[2] = top && (x < 16 || x >= 48) ? 0 : 128;
            if (channels == 4) p[3] = 255;
        }
    return b;
}

// A picture saved by libvips with metadata set on it first (orientation, ICC profile).
void saveWithVips(const Bitmap& b, const fs::path& path, int orientation = 1, const Bytes& icc = {}) {
    vips::start();
    // The pixels are passed as 8-bit samples in rows without padding, and libvips takes its own
    // copy, so the bitmap need not outlive the image.
    vips::Image image(vips_image_new_from_memory_copy(b.pixels.data(), b.pixels.size(), b.width, b.height, b.channels,
                                                      VIPS_FORMAT_UCHAR));
    // An ASSERT in a helper leaves only the helper: the calling test carries on and then fails on
    // the file that was not written.
    ASSERT_TRUE(image);
    // Raw memory says nothing about its colours, so the picture is marked as sRGB before it is
    // saved.
    image->Type = VIPS_INTERPRETATION_sRGB;
    if (orientation != 1) vips_image_set_int(image.get(), VIPS_META_ORIENTATION, orientation);
    if (!icc.empty()) vips_image_set_blob_copy(image.get(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    // libvips picks the format from the suffix of the path, so the same helper writes the JPEG and
    // PNG inputs.
    ASSERT_EQ(vips_image_write_to_file(image.get(), path.c_str(), nullptr), 0) << vips::takeError();
}

enum Corner { topLeft, topRight, bottomLeft, bottomRight };

// Finds the block whose given channel is strong, 0 for red and 1 for green. It samples three
// pixels in from the edges, and the wide limits, above 180 and blue below 80, leave room for lossy
// compression. The bottom right is not sampled: it is the answer when the other three do not
// match, so a picture without a block gives it too.
Corner cornerOf(const Bitmap& b, int channel) {
    auto is = [&](int x, int y) { return pixel(b, x, y)[channel] > 180 && pixel(b, x, y)[2] < 80; };
    if (is(3, 3)) return topLeft;
    if (is(b.width - 4, 3)) return topRight;
    if (is(3, b.height - 4)) return bottomLeft;
    return bottomRight;
}

struct OrientationCase {
    int orientation;
    Corner red, green;
};
// Where the stored top left (red) and top right (green) corners end up. Orientation 6 turns
// clockwise, so red goes to the top right and green to the bottom right. No two rows hold the same
// pair, so a mix-up of orientations shows.
const OrientationCase orientationCases[] = {
    {1, topLeft, topRight},   {2, topRight, topLeft},     {3, bottomRight, bottomLeft}, {4, bottomLeft, bottomRight},
    {5, topLeft, bottomLeft}, {6, topRight, bottomRight}, {7, bottomRight, topRight},   {8, bottomLeft, topLeft},
};

void expectShownAs(const std::optional<Bitmap>& shown, const OrientationCase& c) {
    ASSERT_TRUE(shown);
    // Orientations 5 to 8 swap the sides, so the stored 64 x 32 is shown as 32 x 64.
    bool turned = c.orientation >= 5;
    EXPECT_EQ(shown->width, turned ? 32 : 64);
    EXPECT_EQ(shown->height, turned ? 64 : 32);
    EXPECT_EQ(shown->channels, 4);
    EXPECT_EQ(cornerOf(*shown, 0), c.red);
    EXPECT_EQ(cornerOf(*shown, 1), c.green);
}

TEST(ImagePreview, ShowsJpegsInTheirExifOrientation) {
    test::TempDir dir;
    for (const auto& c : orientationCases) {
        SCOPED_TRACE(c.orientation);
        auto path = dir / ("o" + std::to_string(c.orientation) + ".jpg");
        saveWithVips(marked(), path, c.orientation);
        expectShownAs(ImagePreview::decode(path, 0, Quality::final, {}), c);
    }
}

TEST(ImagePreview, ShowsHeicsInTheirItemOrientation) {
    test::TempDir dir;
    for (const auto& c : orientationCases) {
        SCOPED_TRACE(c.orientation);
        auto path = dir / ("o" + std::to_string(c.orientation) + ".heic");
        // The encoder is given the orientation instead of turned pixels, so the decoder has to do
        // the turning.
        auto file = HeicEncoder::encode(marked(), 0.9, {.orientation = c.orientation}).serialize();
        test::writeFile(path, std::string(file.begin(), file.end()));
        expectShownAs(ImagePreview::decode(path, 0, Quality::final, {}), c);
        // Our own HEIC files store no thumbnail item, so there is no quick picture.
        EXPECT_FALSE(ImagePreview::decode(path, 0, Quality::quick, {}));
    }
}

TEST(ImagePreview, FitsEveryKindIntoTheMaximumSideWithoutEnlarging) {
    auto source = std::string("testsrc2=size=640x480");
    struct Case { const char* name; std::vector<std::string> extra; };
    const Case cases[] = {{"preview.jpg", {}}, {"preview.png", {}}, {"preview.tif", {"-pix_fmt", "rgb24"}}, {"preview.gif", {}},
                          {"preview-grey16.png", {"-pix_fmt", "gray16be"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"-f", "lavfi", "-i", source, "-frames:v", "1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto path = test::generatedMedia(c.name, args);
        // Skipping inside the loop ends the whole test, including the cases not yet reached.
        if (path.empty()) GTEST_SKIP() << "ffmpeg could not make the test picture";
        struct Size { int maxSide, width, height; };
        // The three boxes cover shrinking (640 x 480 into 160 is 160 x 120), 0 for no limit, and a
        // box larger than the picture, which must not enlarge it.
        for (Size s : {Size{160, 160, 120}, Size{0, 640, 480}, Size{1000, 640, 480}}) {
            auto shown = ImagePreview::decode(path, s.maxSide, Quality::final, {});
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->width, s.width);
            EXPECT_EQ(shown->height, s.height);
            EXPECT_EQ(shown->channels, 4);
            EXPECT_EQ(shown->bitsPerComponent, 8);
            // The pixels are already converted to sRGB, so no profile may travel with them, or a
            // viewer would convert twice.
            EXPECT_TRUE(shown->icc.empty());
        }
        EXPECT_FALSE(ImagePreview::decode(path, 160, Quality::quick, {}));
    }
    // 16-bit grey is scaled down to 8 bits, not clipped to white.
    const std::vector<std::string> picture{"-f", "lavfi", "-i", source, "-frames:v", "1"};
    auto greyArgs = picture;
    greyArgs.insert(greyArgs.end(), {"-pix_fmt", "gray16be"});
    auto grey = ImagePreview::decode(test::generatedMedia("preview-grey16.png", greyArgs), 0, Quality::final, {});
    auto colour = ImagePreview::decode(test::generatedMedia("preview.png", picture), 0, Quality::final, {});
    ASSERT_TRUE(grey && colour);
    // Clipping would turn a 16-bit value such as 32768 into 255, while scaling makes it 128. The
    // check relies on the middle of the test pattern not being close to white.
    EXPECT_LT(pixel(*grey, 320, 240)[0], 250);
}

TEST(ImagePreview, KeepsAlpha) {
    test::TempDir dir;
    Bitmap translucent = marked(4);
    // Starts at the first alpha byte and steps over whole pixels, so the colours stay as they
    // were.
    for (std::size_t i = 3; i < translucent.pixels.size(); i += 4) translucent.pixels[i] = 40;
    saveWithVips(translucent, dir / "alpha.png");
    auto shown = ImagePreview::decode(dir / "alpha.png", 0, Quality::final, {});
    ASSERT_TRUE(shown);
    EXPECT_EQ(pixel(*shown, 30, 20)[3], 40);
    // The point lies in the grey below the blocks. A colour multiplied by its alpha would read
    // about 20 (128 x 40 / 255), so 128 shows that it is handed on unmultiplied.
    EXPECT_EQ(pixel(*shown, 30, 20)[0], 128);
}

Bytes displayP3Profile() {
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve serves the three channels. It is freed once, right after the profile is made,
    // because the profile keeps its own copy.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // Without a buffer the call only reports the size needed; the second call then fills a buffer
    // of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

TEST(ImagePreview, ConvertsColoursFromTheEmbeddedProfileToSrgb) {
    test::TempDir dir;
    Bitmap b = marked();
    saveWithVips(b, dir / "p3.png", 1, displayP3Profile());
    saveWithVips(b, dir / "plain.png");
    auto wide = ImagePreview::decode(dir / "p3.png", 0, Quality::final, {});
    auto plain = ImagePreview::decode(dir / "plain.png", 0, Quality::final, {});
    ASSERT_TRUE(wide && plain);
    // Display P3's red lies outside sRGB: it stays at full red, and grey stays grey.
    EXPECT_EQ(pixel(*plain, 40, 20)[0], 128);
    // Equal red and blue mean that the grey took on no tint; 2 levels are allowed for rounding.
    EXPECT_NEAR(pixel(*wide, 40, 20)[0], pixel(*wide, 40, 20)[2], 2);
    EXPECT_GT(pixel(*wide, 2, 2)[0], 250);
    // A mid colour changes: P3's green primary is greener than sRGB's, so green grows.
    Bitmap mid = marked();
    // Steps three bytes a pixel, as marked() without an argument has no alpha.
    for (std::size_t i = 0; i < mid.pixels.size(); i += 3) mid.pixels[i] = 100, mid.pixels[i + 1] = 160, mid.pixels[i + 2] = 100;
    saveWithVips(mid, dir / "p3-mid.png", 1, displayP3Profile());
    auto converted = ImagePreview::decode(dir / "p3-mid.png", 0, Quality::final, {});
    ASSERT_TRUE(converted);
    EXPECT_GT(pixel(*converted, 10, 10)[1], 160);
    // Red falls while green grows, because the same colour needs a purer green when written in
    // sRGB: (100, 160, 100) comes to roughly 78 red and 163 green.
    EXPECT_LT(pixel(*converted, 10, 10)[0], 95);
}

TEST(ImagePreview, ShowsPhoneHeicsFromTheirThumbnailFirstThenTheirPrimary) {
    for (const char* name : {"heic/arrow.heic", "heic_aux/classic-car.heic"}) {
        SCOPED_TRACE(name);
        auto path = photoFixture(name);
        if (path.empty()) GTEST_SKIP() << "the shared fixture " << name << " is not there";
        // The quick picture is not enlarged to the box: it keeps the size of the stored thumbnail
        // even though 420 was asked for.
        auto quick = ImagePreview::decode(path, 420, Quality::quick, {});
        auto final = ImagePreview::decode(path, 420, Quality::final, {});
        ASSERT_TRUE(quick && final);
        // Orientation 6: both upright, the stored 320x240 thumbnail and the 4032x3024 primary fitted.
        EXPECT_EQ(quick->width, 240);
        EXPECT_EQ(quick->height, 320);
        // Turned, the primary is 3024 x 4032; fitting 4032 into 420 brings 3024 down to 315.
        EXPECT_EQ(final->width, 315);
        EXPECT_EQ(final->height, 420);
        EXPECT_TRUE(final->icc.empty());
    }
}

// A HEVC photo (a phone's tile grid, or a plain picture) without a stored thumbnail that fills the
// box is decoded at reduced size, and shows what the whole decode shows fitted into the same box:
// the same turn and mirror, colours within a few levels (a wrong turn or matrix costs tens).
TEST(ImagePreview, AHevcPhotoWithoutAThumbnailShowsAtReducedSizeAsWhole) {
    test::TempDir dir;
    struct Case {
        std::string name;
        fs::path file;
        int width, height; // shown in a 160-pixel box
    };
    std::vector<Case> cases;
    // No turn, a quarter turn, and a turn with a mirror, so that a step left out or done in the
    // wrong order shows.
    for (int orientation : {1, 6, 5}) {
        // A plain HEVC picture, a grid of one tile, without a thumbnail; smooth, so that averaging
        // before the resampling changes nothing a person would see.
        auto path = dir / ("grid" + std::to_string(orientation) + ".heic");
        auto file = HeicEncoder::encode(test::smooth(1024, 768), 0.9, {.orientation = orientation}).serialize();
        test::writeFile(path, std::string(file.begin(), file.end()));
        const bool turned = orientation >= 5;
        cases.push_back({"one tile, orientation " + std::to_string(orientation), path, turned ? 120 : 160, turned ? 160 : 120});
    }
    if (auto pug = photoFixture("heic_aux/pug.heic"); !pug.empty()) cases.push_back({"phone photo, 48 tiles", pug, 160, 120});
    else std::cout << "the shared fixture heic_aux/pug.heic is not there; its case is left out\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reduced = ImagePreview::decode(c.file, 160, Quality::final, {});
        // The whole decode is the yardstick: it is fitted below to the size the reduced one came
        // out at, so both have the same number of bytes.
        auto whole = ImagePreview::decode(c.file, 0, Quality::final, {});
        ASSERT_TRUE(reduced && whole);
        EXPECT_EQ(reduced->width, c.width);
        EXPECT_EQ(reduced->height, c.height);
        auto fitted = resampledLanczos(*whole, reduced->width, reduced->height);
        ASSERT_TRUE(fitted);
        double difference = 0;
        for (std::size_t i = 0; i < reduced->pixels.size(); ++i) difference += std::abs(int(reduced->pixels[i]) - int(fitted->pixels[i]));
        // This is the average over the bytes of the picture, alpha included. For 160 x 120 with 4
        // channels, 76800 bytes, the differences may add up to less than 192000.
        EXPECT_LT(difference / double(reduced->pixels.size()), 2.5);
    }
}

TEST(ImagePreview, ShowsPhoneJpegsAndRawFilesUpright) {
    struct Case { const char* fixture; int width, height; };
    const Case cases[] = {{"jpeg/IMG_1064.jpeg", 315, 420}, {"jpeg_aux/image-with-matte.jpg", 315, 420}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto path = photoFixture(c.fixture);
        if (path.empty()) continue;
        auto shown = ImagePreview::decode(path, 420, Quality::final, {});
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width, c.width);
        EXPECT_EQ(shown->height, c.height);
    }
    auto raw = photoFixture("dng/colorchart.dng");
    // The JPEG cases have run by now; a missing raw file marks the test as skipped without undoing
    // their checks.
    SKIP_WITHOUT(raw, "dng/colorchart.dng");
    auto preview = ImagePreview::decode(raw, 256, Quality::final, {});
    ASSERT_TRUE(preview);
    EXPECT_EQ(std::max(preview->width, preview->height), 256);
    // The longest side alone would also fit a picture turned by mistake, so the shape is checked
    // as well: this one is wider than it is high.
    EXPECT_GT(preview->width, preview->height);
}

TEST(ImagePreview, StopsWhenAskedAndGivesNoImageForDamagedFiles) {
    test::TempDir dir;
    saveWithVips(marked(), dir / "fine.jpg");
    auto heic = HeicEncoder::encode(marked(), 0.9, {}).serialize();
    test::writeFile(dir / "fine.heic", std::string(heic.begin(), heic.end()));
    std::stop_source stop;
    // The stop is asked for before the decode starts, so the outcome does not hang on timing.
    stop.request_stop();
    for (const char* name : {"fine.jpg", "fine.heic"}) {
        SCOPED_TRACE(name);
        // Being stopped is an exception while a damaged file gives an empty result, so a caller
        // can tell the two apart.
        EXPECT_THROW(ImagePreview::decode(dir / name, 160, Quality::final, stop.get_token()), CancelledError);
    }

    std::string jpeg = test::readFile(dir / "fine.jpg");
    test::writeFile(dir / "cut.jpg", jpeg.substr(0, 40));
    test::writeFile(dir / "cut.heic", std::string(heic.begin(), heic.begin() + std::ptrdiff_t(heic.size() / 2)));
    test::writeFile(dir / "text.jpg", "certainly not a picture");
    test::writeFile(dir / "empty.png", "");
    // A missing file and a directory are held to the same rule as damaged contents: no picture and
    // no exception.
    std::vector<fs::path> damaged{dir / "cut.jpg", dir / "cut.heic", dir / "text.jpg", dir / "empty.png", dir / "missing.heic", dir.path()};
    if (auto truncatedRaw = photoFixture("dng/IMG_1361.dng"); !truncatedRaw.empty()) damaged.push_back(truncatedRaw);
    for (const auto& path : damaged) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_FALSE(ImagePreview::decode(path, 160, Quality::final, {}));
        EXPECT_FALSE(ImagePreview::decode(path, 160, Quality::quick, {}));
    }
}

} // namespace
} // namespace shrinkwell

namespace shrinkwell {
namespace {

// A 60000 × 60000 claim in a small file is refused on its header: decoding it would take about 10 GB.
// Under a cap of 1.5 GB more address space, a decode that started anyway fails or shows a picture,
// so the words and the missing picture prove that none started.
TEST(ImagePreview, APictureClaimingAHugeSizeIsRefusedBeforeAnyDecode) {
    // The table pins the limits from both sides. 20000 x 10000 is 200 million pixels and passes,
    // one more column is refused. A side of 65535 passes and 65536 does not. 9999 x 100 passes,
    // while 10000 x 100, a hundred to one, is refused. Two sides of 2^40 would overflow a 64-bit
    // product and must still be refused.
    const std::vector<std::tuple<std::int64_t, std::int64_t, bool>> sizes = {
        {20000, 10000, false}, {20001, 10000, true}, {std::int64_t(1) << 40, std::int64_t(1) << 40, true},
        // Sides and shapes: panoramas pass, a claimed strip of rows does not.
        {16000, 1600, false}, {1600, 16000, false}, {65535, 2000, false}, {65536, 2000, true}, {9999, 100, false},
        {10000, 100, true}, {1, 2'000'000, true}, {2'000'000, 1, true}};
    for (const auto& [width, height, refused] : sizes)
        EXPECT_EQ(pictureSizeProblem("a.jpg", width, height).has_value(), refused) << width << " x " << height;

    test::TempDir dir;
    const auto huge = test::hugeClaimJpeg(dir.path());
    if (huge.empty()) GTEST_SKIP() << "ffmpeg could not make the small picture";
    // Set only after the input has been made, so the cap does not weigh on that step. It lasts to
    // the end of the test and so covers the preview and thumbnail calls too.
    test::ScopedAddressSpaceLimit cap(std::uint64_t(1536) << 20);
    auto file = ImageFile::open(huge);
    // Opening succeeds and states the claimed size; the refusal comes only when decoding is asked
    // for.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->properties().width, 60000);
    try {
        file->decode();
        ADD_FAILURE() << "decoded";
    } catch (const ImageFile::DecodeError& e) {
        // rfind with position 0 tests whether the message starts with this text; what follows it
        // may change freely.
        EXPECT_EQ(std::string(e.what()).rfind("\u201CIMG_HUGE.jpg\u201D says it is 60000 \u00D7 60000 pixels", 0), 0u) << e.what();
    }
    for (auto quality : {Quality::quick, Quality::final})
        EXPECT_EQ(ImagePreview::decode(huge, 256, quality, {}), std::nullopt);
    EXPECT_EQ(Thumbnail::jpeg(huge, 256), std::nullopt);
}

} // namespace
} // namespace shrinkwell

namespace shrinkwell {
namespace {

// Everything the process writes to its standard error while one lives goes to `file`.
class StandardErrorCapture {
public:
    // Keeps a duplicate of the real standard error, so the destructor has something to put back.
    explicit StandardErrorCapture(const fs::path& file) : saved_(::dup(STDERR_FILENO)) {
        // Text buffered earlier must go out first, or it would land in the capture file.
        std::fflush(stderr);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StandardErrorCapture() {
        // Flushing comes before the descriptor is put back, or text still buffered would go to the
        // real standard error and be missing from the file.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

private:
    int saved_;
};

// A few dozen bytes claiming a strip of two million rows are refused on their header with one sentence;
// a picture of a usual shape that is cut short is read through without a warning for each missing row.
TEST(ImagePreview, AClaimedStripOfRowsIsRefusedAndMissingRowsWriteNothing) {
    test::TempDir dir;
    // Two million pixels are few by area, so it is the long side and the shape that get this one
    // refused.
    test::writeFile(dir / "strip.png", test::truncatedPng(1, 2'000'000, 10));
    // At 62.5 to one this shape is let through to the decoder, which then runs out of data.
    test::writeFile(dir / "cut.png", test::truncatedPng(64, 4000, 10));
    {
        // The inner block ends the capture before the file is read; what counts is everything
        // written up to then.
        StandardErrorCapture capture(dir / "stderr.txt");
        auto strip = ImageFile::open(dir / "strip.png");
        ASSERT_TRUE(strip);
        try {
            strip->decode();
            ADD_FAILURE() << "decoded";
        } catch (const ImageFile::DecodeError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("\u201Cstrip.png\u201D says it is 1 \u00D7 2000000 pixels, one side", 0), 0u)
                << e.what();
        }
        for (auto quality : {Quality::quick, Quality::final})
            EXPECT_EQ(ImagePreview::decode(dir / "strip.png", 256, quality, {}), std::nullopt);
        EXPECT_EQ(Thumbnail::jpeg(dir / "strip.png", 256), std::nullopt);
        // The result is dropped on purpose: here it matters only that nothing is written, not
        // whether a picture comes out.
        ImagePreview::decode(dir / "cut.png", 256, Quality::final, {});
        Thumbnail::jpeg(dir / "cut.png", 256);
        if (auto cut = ImageFile::open(dir / "cut.png")) readOrAbsent([&] { return cut->decode(); });
    }
    // A single warning from any of the calls above would make the file non-empty and fail the
    // test.
    EXPECT_EQ(test::readFile(dir / "stderr.txt"), "");
}

} // namespace
} // namespace shrinkwell
