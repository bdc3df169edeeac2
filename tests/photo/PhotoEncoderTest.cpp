#include "HugeClaim.h"
#include "PhotoTestSupport.h"
#include "model/media/MediaKind.h"
#include "photo/PhotoEncoder.h"
#include "photo/PhotoValidator.h"
#include "platform/image/ColourProfile.h"
#include "platform/image/ExifFields.h"
#include "platform/image/HeicEncoder.h"
#include "platform/image/HeifAuxiliaryCopy.h"
#include "platform/image/JpegReader.h"
#include "platform/image/PhotoDate.h"
#include "platform/photos/FileFacts.h"
#include "runtime/Dates.h"
#include "runtime/FileWrites.h"

#include "Boxes.h"
#include "LayoutJpeg.h"
#include "UltraHdrJpeg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <libheif/heif.h>

#include <set>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using test::photoFixture;

template <typename F>
PhotoEncoderError thrown(F&& f) {
    try {
        f();
    } catch (const PhotoEncoderError& e) {
        return e;
    }
    ADD_FAILURE() << "no PhotoEncoderError was thrown";
    return PhotoEncoderError::finalizeFailed();
}

// --- real phone photos: every copy must keep what the original has and pass the validator ---

// The auxiliary types libheif itself finds on the primary image, and whether it sees a depth channel:
// a reader other than our own item code, as any viewer would open the copy.
struct LibheifView {
    std::set<std::string> auxiliaryUrns;
    bool depth = false;
    std::vector<std::pair<int, int>> thumbnails; // width, height as shown
    std::pair<int, int> shown;                   // the photo's width and height as shown
    bool operator==(const LibheifView&) const = default;
};

LibheifView libheifView(const fs::path& file) {
    LibheifView view;
    heif_context* context = heif_context_alloc();
    heif_image_handle* primary = nullptr;
    if (heif_context_read_from_file(context, file.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok) {
        view.depth = heif_image_handle_has_depth_image(primary);
        view.shown = {heif_image_handle_get_width(primary), heif_image_handle_get_height(primary)};
        std::vector<heif_item_id> thumbnailIds(heif_image_handle_get_number_of_thumbnails(primary));
        heif_image_handle_get_list_of_thumbnail_IDs(primary, thumbnailIds.data(), int(thumbnailIds.size()));
        for (auto id : thumbnailIds) {
            heif_image_handle* thumbnail = nullptr;
            if (heif_image_handle_get_thumbnail(primary, id, &thumbnail).code != heif_error_Ok) continue;
            view.thumbnails.emplace_back(heif_image_handle_get_width(thumbnail), heif_image_handle_get_height(thumbnail));
            heif_image_handle_release(thumbnail);
        }
        std::vector<heif_item_id> ids(heif_image_handle_get_number_of_auxiliary_images(primary, 0));
        heif_image_handle_get_list_of_auxiliary_image_IDs(primary, 0, ids.data(), int(ids.size()));
        for (auto id : ids) {
            heif_image_handle* aux = nullptr;
            if (heif_image_handle_get_auxiliary_image_handle(primary, id, &aux).code != heif_error_Ok) continue;
            const char* type = nullptr;
            if (heif_image_handle_get_auxiliary_type(aux, &type).code == heif_error_Ok && type) {
                view.auxiliaryUrns.insert(type);
                heif_image_handle_free_auxiliary_types(aux, &type);
            }
            heif_image_handle_release(aux);
        }
        heif_image_handle_release(primary);
    }
    heif_context_free(context);
    return view;
}

// "Make Model" of an EXIF block, as exiv2 reads it.
std::string camera(const Bytes& tiff) {
    Exiv2::ExifData data;
    if (tiff.empty()) return {};
    Exiv2::ExifParser::decode(data, tiff.data(), tiff.size());
    auto make = data.findKey(Exiv2::ExifKey("Exif.Image.Make"));
    auto model = data.findKey(Exiv2::ExifKey("Exif.Image.Model"));
    if (make == data.end() && model == data.end()) return {};
    return (make == data.end() ? "" : make->toString()) + " " + (model == data.end() ? "" : model->toString());
}

struct RealPhoto {
    const char* fixture;
    std::vector<std::string> auxiliaryTypes;
};

class RealPhotoCopy : public ::testing::TestWithParam<RealPhoto> {};

TEST_P(RealPhotoCopy, KeepsEverythingAndIsAccepted) {
    const RealPhoto& photo = GetParam();
    auto source = photoFixture(photo.fixture);
    SKIP_WITHOUT(source, photo.fixture);
    test::TempDir dir;
    auto output = dir / "copy.heic";
    auto result = PhotoEncoder::encode(source, output, heicQuality(PhotoQuality::balanced), std::nullopt);

    EXPECT_EQ(result.auxiliaryTypes, photo.auxiliaryTypes);
    EXPECT_EQ(result.sourceBytes, PhotoEncoder::fileSize(source));
    EXPECT_EQ(result.outputBytes, PhotoEncoder::fileSize(output));
    EXPECT_FALSE(result.resize);

    auto original = ImageFile::open(source);
    auto copy = ImageFile::open(output);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->container(), ImageContainer::heif);
    EXPECT_EQ(copy->properties().orientation, original->properties().orientation);
    EXPECT_EQ(copy->properties().icc, original->properties().icc);
    EXPECT_EQ(copy->properties().exif.empty(), original->properties().exif.empty());
    ExifFields before = ExifFields::read(original->properties().exif);
    ExifFields after = ExifFields::read(copy->properties().exif);
    EXPECT_EQ(after.latitude, before.latitude);
    EXPECT_EQ(PhotoDate::read(copy->properties().exif, copy->properties().xmp),
              PhotoDate::read(original->properties().exif, original->properties().xmp));
    EXPECT_FALSE(camera(original->properties().exif).empty()) << "the phone fixtures name their camera";
    EXPECT_EQ(camera(copy->properties().exif), camera(original->properties().exif));
    EXPECT_LT(result.outputBytes, result.sourceBytes);

    // libheif opens the copy and sees every auxiliary image the original has, by the same types, and
    // a thumbnail of the original's size, or 320 pixels on the long side when the original has none.
    LibheifView seen = libheifView(output);
    ASSERT_EQ(seen.thumbnails.size(), 1u);
    const auto [thumbWidth, thumbHeight] = seen.thumbnails[0];
    LibheifView originalView = original->container() == ImageContainer::heif ? libheifView(source) : LibheifView{};
    if (original->container() != ImageContainer::heif) {
        // Turned as the original's orientation says.
        const auto& p = original->properties();
        const bool sidesSwap = p.orientation >= 5;
        originalView.shown = {int(sidesSwap ? p.height : p.width), int(sidesSwap ? p.width : p.height)};
    }
    if (originalView.thumbnails.empty()) {
        EXPECT_EQ(std::max(thumbWidth, thumbHeight), 320);
        seen.thumbnails.clear();
    }
    EXPECT_EQ(seen, originalView);
    EXPECT_EQ(seen.auxiliaryUrns.size(), original->container() == ImageContainer::heif ? photo.auxiliaryTypes.size() : 0u);

    auto verdict = PhotoValidator::validate(source, output);
    if (auto* failed = std::get_if<PhotoValidator::Failed>(&verdict))
        ADD_FAILURE() << ::testing::PrintToString(failed->problems);
    EXPECT_TRUE(std::holds_alternative<PhotoValidator::Ok>(verdict));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealPhotoCopy,
    ::testing::Values(RealPhoto{"heic_aux/pug.heic", {PhotoEncoder::disparityType, PhotoEncoder::hdrGainMapType}},
                      RealPhoto{"heic_aux/classic-car.heic", {PhotoEncoder::hdrGainMapType}},
                      RealPhoto{"heic/arrow.heic", {}}, RealPhoto{"jpeg/IMG_1064.jpeg", {}},
                      RealPhoto{"dng/colorchart.dng", {}}),
    [](const auto& info) {
        std::string name = fs::path(info.param.fixture).stem().string();
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

TEST(PhotoEncoder, RefusesAuxiliaryImagesItCannotCarry) {
    auto source = photoFixture("jpeg_aux/image-with-matte.jpg");
    SKIP_WITHOUT(source, "jpeg_aux/image-with-matte.jpg");
    test::TempDir dir;
    auto output = dir / "copy.heic";
    test::writeFile(output, "an earlier file");
    auto error = thrown([&] { PhotoEncoder::encode(source, output, 0.5, std::nullopt); });
    EXPECT_EQ(error, PhotoEncoderError::auxiliaryNotWritten(PhotoEncoder::disparityType));
    EXPECT_STREQ(error.what(), "The depth (disparity) map cannot be carried into a smaller copy, so the photo is kept as it is.");
    EXPECT_EQ(test::readFile(output), "an earlier file"); // refused before the output was touched
}

// Patches of colour side by side, each as wide as a whole block of chroma samples, the last reaching
// over the right edge; the rows end inside a block too, when the size is odd.
Bitmap colourPatches(int width, int height) {
    static constexpr std::uint8_t colours[][3] = {{220, 30, 40}, {30, 180, 60},   {40, 60, 210},
                                                  {128, 128, 128}, {230, 190, 150}, {250, 230, 20}};
    Bitmap picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(picture.rowBytes() * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto& colour = colours[std::min<std::size_t>(std::size_t(x / 16), std::size(colours) - 1)];
            std::copy(colour, colour + 3, &picture.pixels[std::size_t(y) * picture.rowBytes() + std::size_t(x) * 3]);
        }
    return picture;
}

// A JPEG coded as Y'CbCr 4:2:0 goes into its copy as its own planes; every other layout is turned into
// RGB first. Either way the copy shows the colours the original shows: in each patch and in the
// corner where the picture ends inside a block.
TEST(PhotoEncoder, AJpegsCopyShowsItsColoursInEveryLayout) {
    const struct {
        const char* name;
        test::JpegLayout layout;
        int width, height;
        bool planar;
    } cases[] = {
        {"4:2:0", test::JpegLayout::ycc420, 96, 48, true},   {"4:2:0 odd size", test::JpegLayout::ycc420, 99, 35, true},
        {"4:2:2", test::JpegLayout::ycc422, 99, 35, false},  {"4:4:4", test::JpegLayout::ycc444, 96, 48, false},
        {"grey", test::JpegLayout::grey, 96, 48, false},     {"CMYK", test::JpegLayout::cmyk, 96, 48, false},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto original = dir / "patches.jpg", copy = dir / "copy.heic";
        ASSERT_TRUE(test::writeLayoutJpeg(original, colourPatches(c.width, c.height), c.layout));
        EXPECT_EQ(JpegReader::planarSize(original).has_value(), c.planar);
        PhotoEncoder::encode(original, copy, 0.9, std::nullopt);
        const Bitmap shown = ImageFile::open(original)->decode(), copied = ImageFile::open(copy)->decode();
        ASSERT_EQ(copied.width, c.width);
        ASSERT_EQ(copied.height, c.height);
        ASSERT_EQ(copied.channels, shown.channels);
        std::vector<std::pair<int, int>> points = {{c.width - 1, c.height - 1}};
        for (int x = 8; x < c.width; x += 16) points.emplace_back(x, c.height / 2);
        for (const auto& [x, y] : points)
            for (int channel = 0; channel < shown.channels; ++channel) {
                const std::size_t at = std::size_t(y) * shown.rowBytes() + std::size_t(x * shown.channels + channel);
                EXPECT_NEAR(copied.pixels[at], shown.pixels[at], 4) << "at " << x << "," << y << ", channel " << channel;
            }
    }
}

// The HEIC as heif-enc lays out its item locations (iloc version 0, a four-byte base offset on each
// item), from one written here (version 1, no base offset, one extent per item). Exiv2 0.27 guesses
// where an item's data is from the size of each entry and, in this layout, reads the base offset for
// it. Empty when the file is not laid out as expected.
std::string withHeifEncItemLocations(std::string file) {
    using test::boxes::be16, test::boxes::be32;
    const auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(file[at]) << 8 | std::uint8_t(file[at + 1])); };
    const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) << 16 | u16(at + 2); };
    const std::size_t meta = file.find("meta") - 4, iloc = file.find("iloc") - 4;
    if (meta == std::string::npos - 4 || iloc == std::string::npos - 4 || file[iloc + 8] != 1 || file[iloc + 12] != 0x44 ||
        file[iloc + 13] != 0)
        return {};
    const std::uint16_t count = u16(iloc + 14);
    const std::uint32_t growth = 2u * count;
    std::string locations = be32(16 + 18u * count) + "iloc" + std::string(4, '\0') + "\x44\x40" + be16(count);
    for (std::size_t item = iloc + 16, k = 0; k < count; ++k, item += 16) {
        if (u16(item + 6) != 1) return {};
        locations += be16(u16(item)) + be16(0) + be32(0) + be16(1) + be32(u32(item + 8) + growth) + be32(u32(item + 12));
    }
    file.replace(iloc, 16 + 16u * count, locations);
    file.replace(meta, 4, be32(u32(meta) + growth));
    return file;
}

// A HEIC that a Linux user's tools made and tagged: laid out as heif-enc writes it, then given a date
// with its zone, a place and (when the Live Photo fixture is there) a phone's maker note by exiftool.
// Exiv2 finds no EXIF in such a file; the library must still read them, and so must it in the copy.
TEST(PhotoEncoder, AHeicTaggedByExiftoolKeepsItsDateAndPlaceOnImportAndInItsCopy) {
    test::TempDir dir;
    const fs::path original = dir / "tagged.heic", copy = dir / "copy.heic";
    const Bytes encoded = HeicEncoder::encode(test::gradient(256, 192), 0.9, {}).serialize();
    const std::string laidOut = withHeifEncItemLocations(std::string(encoded.begin(), encoded.end()));
    ASSERT_FALSE(laidOut.empty()) << "the encoder's item locations are not laid out as this test expects";
    test::writeFile(original, laidOut);
    std::vector<std::string> tag = {"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2021:06:07 08:09:10",
                                    "-OffsetTimeOriginal=-05:30", "-GPSLatitude=48.5", "-GPSLatitudeRef=N",
                                    "-GPSLongitude=2.25", "-GPSLongitudeRef=W"};
    const fs::path train = test::sharedDir().empty() ? fs::path{} : test::sharedDir() / "fixtures/live_photo/train.jpg";
    const bool withMakerNote = !train.empty() && fs::exists(train);
    if (withMakerNote) tag.insert(tag.end(), {"-TagsFromFile", train.string(), "-MakerNotes"});
    tag.push_back(original.string());
    ASSERT_EQ(test::runCommand(tag), 0);
    PhotoEncoder::encode(original, copy, heicQuality(PhotoQuality::balanced), std::nullopt);

    for (const fs::path& file : {original, copy}) {
        SCOPED_TRACE(file.filename().string());
        const auto facts = photos::readFileFacts(file);
        EXPECT_EQ(facts.creationDate, fromUtc(2021, 6, 7, 13, 39, 10));
        EXPECT_EQ(facts.timeZoneOffset, -19800);
        EXPECT_EQ(facts.location, (photos::Location{48.5, -2.25}));
        if (withMakerNote) {
            EXPECT_FALSE(facts.contentIdentifier.empty());
            EXPECT_EQ(facts.contentIdentifier, photos::readFileFacts(train).contentIdentifier);
        }
    }
}

// A gain map whose reference to the photo is damaged is still in the file, and viewers find it by its
// type: the copy would lose it without a word, so the photo is kept as it is.
// What the calibration of the photo scale aims at: Balanced frees at least a third of a phone JPEG.
TEST(PhotoEncoder, AtBalancedThePhoneJpegShrinksByAtLeast35Percent) {
    auto source = photoFixture("jpeg/IMG_1064.jpeg");
    SKIP_WITHOUT(source, "jpeg/IMG_1064.jpeg");
    test::TempDir dir;
    auto result = PhotoEncoder::encode(source, dir / "copy.heic", heicQuality(PhotoQuality::balanced), std::nullopt);
    ASSERT_GT(result.sourceBytes, 0);
    EXPECT_LE(double(result.outputBytes), 0.65 * double(result.sourceBytes))
        << "the copy keeps " << 100.0 * double(result.outputBytes) / double(result.sourceBytes) << "% of the original";
}

// The gain map of an Ultra HDR JPEG is named as what it is, and kept: a HEIC copy cannot carry it.
TEST(PhotoEncoder, KeepsAnUltraHdrJpegNamingItsGainMap) {
    auto source = test::generatedUltraHdrJpeg();
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the pictures";
    auto file = ImageFile::open(source);
    ASSERT_TRUE(file);
    EXPECT_EQ(PhotoEncoder::auxiliaryTypes(*file), std::vector<std::string>{PhotoEncoder::ultraHdrGainMapType});
    test::TempDir dir;
    auto error = thrown([&] { PhotoEncoder::encode(source, dir / "copy.heic", 0.75, std::nullopt); });
    EXPECT_STREQ(error.what(), "The Ultra HDR gain map cannot be carried into a smaller copy, so the photo is kept as it is.");
    EXPECT_FALSE(fs::exists(dir / "copy.heic"));
}

TEST(PhotoEncoder, RefusesAuxiliaryImagesWhoseReferencesAreDamaged) {
    auto source = photoFixture("heic_aux/classic-car.heic");
    SKIP_WITHOUT(source, "heic_aux/classic-car.heic");
    const std::string original = test::readFile(source);
    const auto auxl = original.find("auxl");
    ASSERT_NE(auxl, std::string::npos);
    test::TempDir dir;
    // The gain map's reference names, as its own, an item the file lacks (other readers still find
    // the gain map by its type).
    std::string damaged = original;
    damaged[auxl + 4] = damaged[auxl + 5] = '\x7f';
    test::writeFile(dir / "damaged.heic", damaged);
    auto error = thrown([&] { PhotoEncoder::encode(dir / "damaged.heic", dir / "copy.heic", 0.5, std::nullopt); });
    EXPECT_EQ(error, PhotoEncoderError::auxiliaryNotWritten(PhotoEncoder::hdrGainMapType)) << error.what();
    EXPECT_FALSE(fs::exists(dir / "copy.heic"));
}

// ProRAW keeps its mattes as DNG sub-images named by a semantic URN: a HEIC copy would lose them.
TEST(PhotoEncoder, RefusesTheSemanticMattesOfRawAndTiffFiles) {
    test::TempDir dir;
    auto proRaw = photoFixture("dng/IMG_1361.dng");
    if (!proRaw.empty()) {
        auto file = ImageFile::open(proRaw);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->auxiliaryImages().size(), 1u);
        EXPECT_EQ(file->auxiliaryImages()[0].urn, "urn:com:apple:photo:2020:aux:semanticskymatte");
        auto error = thrown([&] { PhotoEncoder::encode(proRaw, dir / "raw.heic", 0.5, std::nullopt); });
        EXPECT_EQ(error, PhotoEncoderError::auxiliaryNotWritten(PhotoEncoder::skyMatteType))
            << "refused for the matte before its missing pixels are read";
    }

    // A kind no catalogue lists is refused by its URN.
    auto tiff = test::generatedMedia("photo-rgb.tiff", {"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1", "-pix_fmt", "rgb24"});
    if (tiff.empty()) GTEST_SKIP() << "ffmpeg could not make a TIFF";
    const fs::path masked = dir / "masked.tiff";
    fs::copy_file(tiff, masked);
    auto image = Exiv2::ImageFactory::open(masked.string());
    image->readMetadata();
    image->exifData()["Exif.Image.0xcd2e"] = "urn:example:aux:futurematte";
    image->writeMetadata();
    auto error = thrown([&] { PhotoEncoder::encode(masked, dir / "tiff.heic", 0.5, std::nullopt); });
    EXPECT_EQ(error, PhotoEncoderError::auxiliaryNotWritten("urn:example:aux:futurematte"));
    EXPECT_STREQ(error.what(),
                 "The auxiliary image \u201Curn:example:aux:futurematte\u201D cannot be carried into a smaller copy, so the "
                 "photo is kept as it is.");
    EXPECT_STREQ(PhotoEncoderError::auxiliaryNotWritten(PhotoEncoder::hdrGainMapType).what(),
                 "The HDR gain map cannot be carried into a smaller copy, so the photo is kept as it is.");
    EXPECT_NO_THROW(PhotoEncoder::encode(tiff, dir / "plain.heic", 0.5, std::nullopt)) << "a plain TIFF has no mattes";
}

TEST(PhotoEncoder, RefusesWhatItCannotReadOrWhatMoves) {
    test::TempDir dir;
    test::writeFile(dir / "notes.txt", "not a picture");
    auto unreadable = thrown([&] { PhotoEncoder::encode(dir / "notes.txt", dir / "out.heic", 0.5, std::nullopt); });
    EXPECT_EQ(unreadable, PhotoEncoderError::unreadable("notes.txt"));
    EXPECT_STREQ(unreadable.what(), "Could not read notes.txt as an image");

    auto gif = test::generatedMedia("photo-three-frames.gif",
                                    {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=3:duration=1", "-frames:v", "3"});
    if (gif.empty()) GTEST_SKIP() << "ffmpeg could not make a GIF";
    auto animated = thrown([&] { PhotoEncoder::encode(gif, dir / "out.heic", 0.5, std::nullopt); });
    EXPECT_EQ(animated, PhotoEncoderError::multipleImages(3));
    EXPECT_STREQ(animated.what(), "Animated image (3 frames) — kept as is, so that the library keeps playing it");
    EXPECT_FALSE(fs::exists(dir / "out.heic"));

    auto still = test::generatedMedia("photo-one-frame.gif",
                                      {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=1:duration=1", "-frames:v", "1"});
    ASSERT_FALSE(still.empty());
    EXPECT_NO_THROW(PhotoEncoder::encode(still, dir / "still.heic", 0.5, std::nullopt));
}

// A file whose header reads but whose pixels do not (its coded picture damaged) fails before the output
// path is touched, so an earlier file there survives.
TEST(PhotoEncoder, APhotoThatDoesNotDecodeLeavesTheOutputAlone) {
    test::TempDir dir;
    // The coded picture overwritten, its boxes intact.
    Bytes bytes = HeicEncoder::encode(test::gradient(64, 48), 0.5, {}).serialize();
    std::string text(bytes.begin(), bytes.end());
    const std::size_t mdat = text.rfind("mdat");
    ASSERT_NE(mdat, std::string::npos);
    std::fill(text.begin() + std::ptrdiff_t(mdat + 4), text.end(), '\xff');
    test::writeFile(dir / "damaged.heic", text);
    auto opened = ImageFile::open(dir / "damaged.heic");
    ASSERT_TRUE(opened) << "the header alone must still open";
    ASSERT_THROW(opened->decode(), ImageFile::DecodeError);

    const auto output = dir / "copy.heic";
    test::writeFile(output, "an earlier file");
    auto error = thrown([&] { PhotoEncoder::encode(dir / "damaged.heic", output, 0.5, std::nullopt); });
    EXPECT_EQ(error, PhotoEncoderError::unreadable("damaged.heic"));
    EXPECT_EQ(test::readFile(output), "an earlier file");
}

// The pixel limit is checked on libvips' reading of a JPEG's header, its planes are sized by
// libjpeg's: a JPEG that tells the two different sizes (here, replaced between the readings) is not
// copied at a size that was never checked.
TEST(PhotoEncoder, AJpegWhoseReadingsDisagreeOnItsSizeIsNotCopied) {
    const auto first = test::generatedMedia("planes-64x64.jpg", {"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v",
                                                                 "1", "-pix_fmt", "yuvj420p"});
    const auto second = test::generatedMedia("planes-96x64.jpg", {"-f", "lavfi", "-i", "testsrc2=size=96x64",
                                                                  "-frames:v", "1", "-pix_fmt", "yuvj420p"});
    if (first.empty() || second.empty()) GTEST_SKIP() << "ffmpeg could not make the pictures";
    ASSERT_EQ(JpegReader::planarSize(second), std::make_pair(96, 64)) << "the planes road would take it";
    test::TempDir dir;
    const auto source = dir / "IMG_0001.JPG", output = dir / "copy.heic";
    fs::copy_file(first, source);
    auto error = thrown([&] {
        PhotoEncoder::encode(source, output, 0.5, std::nullopt, [&](PhotoEncoder::Stage stage) {
            if (stage == PhotoEncoder::Stage::decoding) fs::copy_file(second, source, fs::copy_options::overwrite_existing);
        });
    });
    EXPECT_EQ(error, PhotoEncoderError::unreadable("IMG_0001.JPG"));
    EXPECT_FALSE(fs::exists(output));
}

// A small file claiming 60000 × 60000 pixels is kept as is on its header, with and without a pixel
// budget (which decodes to shrink), before any decode or output (the cap turns one into a failure).
TEST(PhotoEncoder, APictureClaimingAHugeSizeIsKeptAsIsBeforeAnyDecode) {
    test::TempDir dir;
    const auto huge = test::hugeClaimJpeg(dir.path());
    if (huge.empty()) GTEST_SKIP() << "ffmpeg could not make the small picture";
    test::ScopedAddressSpaceLimit cap(std::uint64_t(1536) << 20);
    for (std::optional<std::int64_t> budget : {std::optional<std::int64_t>(), std::optional<std::int64_t>(12'000'000)}) {
        auto error = thrown([&] { PhotoEncoder::encode(huge, dir / "copy.heic", 0.5, budget); });
        EXPECT_EQ(error.kind(), PhotoEncoderError::Kind::tooLarge) << error.what();
        EXPECT_TRUE(error.keepsPhotoAsIs());
        EXPECT_NE(std::string(error.what()).find("IMG_HUGE.jpg"), std::string::npos) << error.what();
        EXPECT_FALSE(fs::exists(dir / "copy.heic"));
    }
}

// A phone's motion photo carries its video after the picture; a copy of the picture would drop it.
TEST(PhotoEncoder, KeepsMotionPhotosAsTheyAre) {
    test::TempDir dir;
    const auto jpeg = test::generatedMedia("motion-still.jpg", {"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1"});
    const auto movie = test::generatedMedia("motion-video.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x48:duration=0.2",
                                                                 "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    if (jpeg.empty() || movie.empty()) GTEST_SKIP() << "ffmpeg could not make the still and the video";
    const std::string still = test::readFile(jpeg), video = test::readFile(movie);
    // An XMP segment right after the start of image, as phones write it.
    const auto withXmp = [&](const std::string& packet) {
        const std::string payload = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + packet;
        const std::size_t length = payload.size() + 2;
        return still.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + payload + still.substr(2);
    };
    const std::string flag = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                             R"(<rdf:Description xmlns:GCamera="http://ns.google.com/photos/1.0/camera/" )"
                             R"(GCamera:MotionPhoto="1" GCamera:MotionPhotoVersion="1"/></rdf:RDF></x:xmpmeta>)";
    const Bytes heic = HeicEncoder::encode(test::gradient(64, 48), 0.5, {}).serialize();
    const std::string mpvd = [&] {
        const std::size_t size = video.size() + 8;
        std::string box{char(size >> 24), char(size >> 16 & 0xFF), char(size >> 8 & 0xFF), char(size & 0xFF)};
        return box + "mpvd" + video;
    }();
    struct Case {
        const char* name;
        std::string bytes;
        bool motion;
    };
    const Case cases[] = {
        {"a.jpg", withXmp(flag) + video, true},
        {"b.jpg", still + video, true}, // the movie alone tells, without the XMP
        {"c.jpg", withXmp(flag), true}, // the XMP alone tells, whatever follows
        {"d.heic", std::string(heic.begin(), heic.end()) + mpvd, true},
        {"e.jpg", still + still, false}, // a second picture (a preview) is no video
        {"f.jpg", still, false},
        {"g.heic", std::string(heic.begin(), heic.end()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir / c.name, c.bytes);
        const auto output = dir / "out.heic";
        if (!c.motion) {
            EXPECT_NO_THROW(PhotoEncoder::encode(dir / c.name, output, 0.5, std::nullopt));
            continue;
        }
        auto error = thrown([&] { PhotoEncoder::encode(dir / c.name, output, 0.5, std::nullopt); });
        EXPECT_EQ(error, PhotoEncoderError::motionPhoto());
        EXPECT_TRUE(error.keepsPhotoAsIs());
        EXPECT_FALSE(fs::exists(output));
    }
}

TEST(PhotoEncoder, ADestinationThatCannotBeCreatedIsReported) {
    test::TempDir dir;
    test::writeHeic(dir / "in.heic", test::gradient(64, 48), 0.9, {});
    auto error = thrown([&] { PhotoEncoder::encode(dir / "in.heic", dir / "no-folder" / "out.heic", 0.5, std::nullopt); });
    EXPECT_EQ(error, PhotoEncoderError::cannotCreateDestination());

    // A full disk is told with its reason, which the job turns into its full-disk sentence.
    FileWrites::ScopedFailure full(ENOSPC);
    auto partial = thrown([&] { PhotoEncoder::encode(dir / "in.heic", dir / "out.heic", 0.5, std::nullopt); });
    EXPECT_STREQ(partial.what(), "The system could not finish writing the HEIC file: No space left on device.");
    EXPECT_FALSE(fs::exists(dir / "out.heic"));
}

TEST(PhotoEncoder, TurnsARenderingBackIntoTheStoredOrientation) {
    test::TempDir dir;
    Bitmap stored = test::gradient(64, 48);
    test::writeHeic(dir / "original.heic", stored, 0.9, {.exif = test::makeExif({.orientation = 6}), .orientation = 6});
    Bitmap upright = oriented(stored, 6);
    ASSERT_EQ(upright.width, 48);

    auto result = PhotoEncoder::encode(upright, dir / "original.heic", dir / "copy.heic", 0.8);
    EXPECT_FALSE(result.resize);
    auto copy = ImageFile::open(dir / "copy.heic");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->properties().width, 64);
    EXPECT_EQ(copy->properties().orientation, 6);
    EXPECT_GT(PhotoValidator::similarity(dir / "original.heic", dir / "copy.heic").value_or(0), 0.93);

    Bitmap wrong = test::gradient(50, 50);
    auto error = thrown([&] { PhotoEncoder::encode(wrong, dir / "original.heic", dir / "other.heic", 0.8); });
    EXPECT_EQ(error, PhotoEncoderError::renderingMismatch("50×50", "64×48"));
    EXPECT_STREQ(error.what(), "The library rendered the photo at 50×50 instead of 64×48");
    EXPECT_FALSE(fs::exists(dir / "other.heic"));
}

TEST(PhotoEncoder, StoredOrientationUndoesEachTag) {
    Bitmap stored = test::gradient(5, 3);
    for (int orientation = 0; orientation <= 9; ++orientation) {
        SCOPED_TRACE(orientation);
        auto back = PhotoEncoder::storedOrientation(oriented(stored, orientation), orientation);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels, stored.pixels);
        EXPECT_EQ(back->width, 5);
    }
}

TEST(PhotoEncoder, CatalogueNamesAndKinds) {
    EXPECT_EQ(PhotoEncoder::auxiliaryTypes().size(), 11u);
    EXPECT_EQ(PhotoEncoder::describeAuxiliary(PhotoEncoder::portraitMatteType), "Portrait matte");
    EXPECT_EQ(PhotoEncoder::describeAuxiliary(PhotoEncoder::isoGainMapType), "HDR gain map (ISO)");
    EXPECT_EQ(PhotoEncoder::describeAuxiliary(PhotoEncoder::ultraHdrGainMapType), "Ultra HDR gain map");
    EXPECT_EQ(PhotoEncoder::describeAuxiliary("something else"), "something else");
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {depthUrn, "<apdi:NativeFormat>1751411059</apdi:NativeFormat>", PhotoEncoder::disparityType},
        {depthUrn, "<apdi:NativeFormat>1751410032</apdi:NativeFormat>", PhotoEncoder::depthType},
        {depthUrn, "<apdi:AuxiliaryImageType>disparity</apdi:AuxiliaryImageType>", PhotoEncoder::disparityType},
        {depthUrn, "", PhotoEncoder::depthType},
        {"urn:com:apple:photo:2020:aux:semanticskymatte", "", PhotoEncoder::skyMatteType},
        {"urn:com:apple:photo:2020:aux:hdrgainmap", "", PhotoEncoder::hdrGainMapType},
        {isoGainMapUrn, "", PhotoEncoder::isoGainMapType},
        {"urn:example:unknown", "", ""},
    };
    for (const auto& [urn, xmp, type] : cases) {
        SCOPED_TRACE(urn + " " + xmp);
        EXPECT_EQ(PhotoEncoder::auxiliaryType({urn, xmp, 0, true}), type);
    }
    EXPECT_EQ(PhotoEncoder::fileSize("/no/such/file"), 0);
    EXPECT_FALSE(PhotoEncoder::isRAW("/no/such/file"));
    auto dng = photoFixture("dng/colorchart.dng");
    if (!dng.empty()) {
        EXPECT_TRUE(PhotoEncoder::isRAW(dng));
    }
}

// --- downscaling ---

// A small HEIC carrying a real iPhone gain map (2016x1512), made from classic-car.heic.
fs::path withGainMap(const test::TempDir& dir, const Bitmap& picture) {
    auto car = photoFixture("heic_aux/classic-car.heic");
    if (car.empty()) return {};
    auto source = ImageFile::open(car);
    HeifFile out = HeicEncoder::encode(
        picture, 0.9, {.exif = test::makeExif({.pixelWidth = std::uint16_t(picture.width), .pixelHeight = std::uint16_t(picture.height)})});
    HeifAuxiliaryCopy::copy(out, *source->heif(), source->auxiliaryImages().at(0).itemId);
    Bytes bytes = out.serialize();
    test::writeFile(dir / "gainmap.heic", std::string(bytes.begin(), bytes.end()));
    return dir / "gainmap.heic";
}

TEST(PhotoDownscaling, ResamplesThePhotoAndItsGainMapInProportion) {
    test::TempDir dir;
    auto source = withGainMap(dir, test::smooth(640, 480));
    SKIP_WITHOUT(source, "heic_aux/classic-car.heic");
    auto file = ImageFile::open(source);
    ASSERT_TRUE(file);
    PhotoEncoder::DownscalePlan plan{640, 480, 320, 240};
    auto result = PhotoEncoder::downscaled(*file, plan, dir / "small.heic", 0.6);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->resize, (PhotoResize{{640, 480}, {320, 240}}));
    EXPECT_EQ(result->auxiliaryTypes, std::vector<std::string>{PhotoEncoder::hdrGainMapType});

    auto copy = ImageFile::open(dir / "small.heic");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->properties().width, 320);
    ASSERT_EQ(copy->auxiliaryImages().size(), 1u);
    auto gainMap = copy->decodeAuxiliary(copy->auxiliaryImages()[0].itemId);
    ASSERT_TRUE(gainMap);
    EXPECT_EQ(gainMap->width, 1008); // 320 x 2016 / 640
    EXPECT_EQ(gainMap->height, 756);
    EXPECT_EQ(copy->auxiliaryImages()[0].xmp, file->auxiliaryImages()[0].xmp);
    // The EXIF pixel dimensions follow the new size.
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, copy->properties().exif.data(), std::uint32_t(copy->properties().exif.size()));
    EXPECT_EQ(exif["Exif.Photo.PixelXDimension"].toLong(), 320);
    EXPECT_EQ(exif["Exif.Photo.PixelYDimension"].toLong(), 240);
    EXPECT_EQ(exif["Exif.Image.Orientation"].toLong(), 1);
    EXPECT_TRUE(std::holds_alternative<PhotoValidator::Ok>(
        PhotoValidator::validate(source, dir / "small.heic", nullptr, result->resize)));
}

TEST(PhotoDownscaling, GainMapsThatWouldNotShrinkStayAsTheyAre) {
    Bitmap tiny{1, 1, 1, 8, {128}, {}};
    EXPECT_FALSE(PhotoEncoder::scaledAuxiliary(tiny, {4000, 3000}, {2000, 1500}));
    Bitmap quarter{1000, 750, 1, 8, std::vector<std::uint8_t>(750000, 9), {}};
    auto scaled = PhotoEncoder::scaledAuxiliary(quarter, {4000, 3000}, {2000, 1500});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 500);
    EXPECT_EQ(scaled->height, 375);
    EXPECT_FALSE(PhotoEncoder::scaledAuxiliary(quarter, {4000, 3000}, {4000, 3000}));
}

// A file that claims a larger size than it holds, so the plan can be tested without a huge encode.
fs::path claimingSize(const test::TempDir& dir, const fs::path& small, std::uint32_t width, std::uint32_t height) {
    std::string bytes = test::readFile(small);
    HeifFile parsed = HeifFile::parse(Bytes(bytes.begin(), bytes.end()));
    const HeifProperty* ispe = parsed.property(parsed.primaryId(), "ispe");
    EXPECT_TRUE(ispe);
    std::size_t at = bytes.find(std::string(ispe->box.begin(), ispe->box.end())) + 4;
    EXPECT_NE(at, std::string::npos + 4);
    for (int i = 0; i < 4; ++i) {
        bytes[at + 8 + std::size_t(i)] = char(width >> (24 - 8 * i));
        bytes[at + 12 + std::size_t(i)] = char(height >> (24 - 8 * i));
    }
    test::writeFile(dir / "claims.heic", bytes);
    return dir / "claims.heic";
}

TEST(PhotoDownscaling, PlansOnlyForLargePhotosWithoutDepthOrMattes) {
    test::TempDir dir;
    test::writeHeic(dir / "plain.heic", test::gradient(64, 48), 0.8, {});
    auto large = ImageFile::open(claimingSize(dir, dir / "plain.heic", 8000, 6000));
    ASSERT_TRUE(large);
    ASSERT_EQ(large->properties().width, 8000);
    EXPECT_FALSE(PhotoEncoder::downscalePlan(*large, std::nullopt));
    auto plan = PhotoEncoder::downscalePlan(*large, 12'000'000);
    ASSERT_TRUE(plan);
    EXPECT_EQ(*plan, (PhotoEncoder::DownscalePlan{8000, 6000, 4000, 3000}));

    // The file does not hold what it claims: it is damaged, and told so before anything is encoded
    // on either road.
    for (const std::optional<std::int64_t> limit : {std::optional<std::int64_t>(12'000'000), std::optional<std::int64_t>()}) {
        SCOPED_TRACE(limit ? "downscaled" : "full size");
        std::vector<PhotoEncoder::Stage> stages;
        EXPECT_EQ(thrown([&] {
                      PhotoEncoder::encode(dir / "claims.heic", dir / "copy.heic", 0.5, limit,
                                           [&](PhotoEncoder::Stage stage) { stages.push_back(stage); });
                  }),
                  PhotoEncoderError::unreadable("claims.heic"));
        EXPECT_EQ(std::count(stages.begin(), stages.end(), PhotoEncoder::Stage::encoding), 0);
        EXPECT_FALSE(fs::exists(dir / "copy.heic"));
    }

    auto pug = photoFixture("heic_aux/pug.heic");
    if (pug.empty()) return;
    auto withDepth = ImageFile::open(claimingSize(dir, pug, 8064, 6048));
    ASSERT_TRUE(withDepth);
    EXPECT_FALSE(PhotoEncoder::downscalePlan(*withDepth, 12'000'000)); // disparity: never downscaled
}

// --- stopping ---

// A stop asked for as a stage begins ends the encode right there with CancelledError, on every road:
// no later stage runs and nothing is left at the output.
TEST(PhotoEncoder, AStopEndsTheEncodeAtTheStageWhereItWasAsked) {
    using PhotoEncoder::Stage;
    test::TempDir dir;
    const auto photo = dir / "photo.heic";
    test::writeHeic(photo, test::gradient(320, 240), 0.9, {});
    const Bitmap rendering = test::gradient(320, 240);
    const auto gainMapped = withGainMap(dir, test::smooth(320, 240));
    const auto copy = dir / "copy.heic";
    struct Road {
        const char* name;
        std::vector<Stage> stages;
        std::function<void(const PhotoEncoder::Stages&, std::stop_token)> encode;
    };
    std::vector<Road> roads = {
        {"full size", {Stage::decoding, Stage::encoding, Stage::writing},
         [&](const auto& stages, auto stop) { PhotoEncoder::encode(photo, copy, 0.5, std::nullopt, stages, stop); }},
        {"rendering", {Stage::encoding, Stage::writing},
         [&](const auto& stages, auto stop) { PhotoEncoder::encode(rendering, photo, copy, 0.5, stages, stop); }},
    };
    if (!gainMapped.empty())
        roads.push_back({"downscaled with its gain map", {Stage::decoding, Stage::encoding, Stage::carrying, Stage::writing},
                         [&](const auto& stages, auto stop) {
                             PhotoEncoder::encode(gainMapped, copy, 0.5, 320 * 240 / 4, stages, stop);
                         }});
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        std::vector<Stage> seen;
        road.encode([&](Stage stage) { seen.push_back(stage); }, {});
        EXPECT_EQ(seen, road.stages);
        EXPECT_TRUE(fs::remove(copy));
        for (Stage at : road.stages) {
            SCOPED_TRACE(int(at));
            std::stop_source stop;
            seen.clear();
            const auto stopAt = [&](Stage stage) {
                seen.push_back(stage);
                if (stage == at) stop.request_stop();
            };
            EXPECT_THROW(road.encode(stopAt, stop.get_token()), CancelledError);
            EXPECT_EQ(seen.back(), at);
            EXPECT_FALSE(fs::exists(copy));
        }
    }
    // libheif cannot stop inside a picture: the encoder looks before it starts one.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(HeicEncoder::encode(test::gradient(64, 48), 0.5, {}, stopped.get_token()), CancelledError);
}

} // namespace
} // namespace shrinkwell
