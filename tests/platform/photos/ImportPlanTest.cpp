// How an import groups files into assets, and the small readers it relies on.
#include "platform/photos/ImportPlan.h"

#include "platform/image/HeicEncoder.h"
#include "platform/image/HeifAuxiliaryCopy.h"
#include "platform/image/ImageFile.h"
#include "runtime/Dates.h"
#include "runtime/UtcOffset.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace shrinkwell::photos;

namespace {

// Pairs a path with facts made up in memory. Grouping works on these alone, so the files in the
// cases below do not exist. An empty identifier stands for a file that carries none.
std::pair<fs::path, FileFacts> file(const char* path, AssetMediaType type, const char* identifier = "", bool raw = false) {
    FileFacts facts;
    facts.mediaType = type;
    facts.contentIdentifier = identifier;
    facts.isRAW = raw;
    return {path, facts};
}

// Each item as "type:name type:name".
std::vector<std::string> describe(const ImportPlan& plan) {
    std::vector<std::string> items;
    for (const auto& item : plan.items) {
        std::string text;
        // The number is the resource's role in its asset. In the cases below 1 is the main still,
        // 2 a video on its own, 4 the RAW beside a JPEG and 9 the video of a Live Photo. Only the
        // file name is kept, so equal names from two folders look alike.
        for (const auto& r : item.resources) text += (text.empty() ? "" : " ") + std::to_string(r.type) + ":" + r.file.filename().string();
        items.push_back(text);
    }
    return items;
}

// An XMP packet with one property (such as Rating="3") in the given namespace.
shrinkwell::Bytes xmpPacket(const std::string& ns, const std::string& property) {
    // The property is written under the prefix p whatever its namespace, so a reader has to go by
    // the namespace that p is bound to. The caller supplies the value with its quotes, as the text
    // is inserted as it is.
    const std::string text = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                             "<rdf:Description rdf:about=\"\" xmlns:p=\"" + ns + "\" p:" + property + "/></rdf:RDF></x:xmpmeta>";
    return shrinkwell::Bytes(text.begin(), text.end());
}

// Gives the gain map a packet of its own without any date, so tests that do not pass another one
// get no date from it.
const shrinkwell::Bytes gainMapXmp = xmpPacket("http://ns.apple.com/HDRGainMap/1.0/", "HDRGainMapVersion=\"65536\"");

// A HEIC as phones write one: the photo with XMP of its own (or none), then a gain map whose XMP
// is not the photo's, each a small grey picture.
fs::path phoneLikeHeic(const fs::path& path,
                       const shrinkwell::Bytes& photoXmp = xmpPacket("http://ns.adobe.com/xap/1.0/", "Rating=\"3\""),
                       const shrinkwell::Bytes& gainMapsXmp = gainMapXmp) {
    // The dimensions and channels are set before rowBytes is asked for the size of the pixel
    // buffer.
    const auto grey = [](int width, int height, int channels) {
        shrinkwell::Bitmap picture;
        picture.width = width;
        picture.height = height;
        picture.channels = channels;
        picture.pixels.assign(picture.rowBytes() * std::size_t(height), 128);
        return picture;
    };
    auto photo = shrinkwell::HeicEncoder::encode(grey(64, 48, 3), 0.5, {.xmp = photoXmp});
    // The gain map is first encoded as the primary picture of a separate HEIC, with one channel
    // and half the photo's width and height. Only the copy further down makes it an auxiliary
    // picture of the photo.
    auto gainMap = shrinkwell::HeicEncoder::encode(grey(32, 24, 1), 0.5, {.xmp = gainMapsXmp});
    const std::string urn = "urn:com:apple:photo:2020:aux:hdrgainmap";
    // Builds the property box by hand: 4 bytes of size, 4 of type and 4 of version and flags, then
    // the name and its closing zero. With a name of 39 characters the size is 12 + 39 + 1 = 52.
    // Only the lowest size byte is filled in, so the name must not exceed 242 characters.
    shrinkwell::Bytes auxC = {0, 0, 0, std::uint8_t(12 + urn.size() + 1), 'a', 'u', 'x', 'C', 0, 0, 0, 0};
    auxC.insert(auxC.end(), urn.begin(), urn.end());
    auxC.push_back(0);
    // The auxC property is what marks a picture as auxiliary and says of which kind. It has to be
    // attached before the copy, which is given only the item's ID.
    gainMap.associate(gainMap.primaryId(), {"auxC", auxC}, shrinkwell::HeifFile::Necessity::essential);
    shrinkwell::HeifAuxiliaryCopy::copy(photo, gainMap, gainMap.primaryId());
    const auto bytes = photo.serialize();
    shrinkwell::test::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

} // namespace

TEST(ImportPlan, GroupsLivePairsAndRAWPairs) {
    constexpr auto image = AssetMediaType::image;
    constexpr auto video = AssetMediaType::video;
    struct Case {
        const char* name;
        std::vector<std::pair<fs::path, FileFacts>> files;
        // The expected assets in order, in the notation of describe: "1:IMG_1.HEIC 9:other.MOV" is
        // one asset with two files, while two strings are two assets.
        std::vector<std::string> items;
    };
    // An identifier ties a video to a still; names only choose among stills that share it,
    // ignoring case, within the same folder. So Train.mov takes train.JPG over two earlier stills.
    // Without such a name the first still is taken, unless another video with that identifier
    // already found its own: clip.MOV then stays alone although IMG_2.HEIC is free. A RAW joins a
    // JPEG by name and folder without an identifier, but stays the main still when it alone
    // carries the video's identifier.
    const Case cases[] = {
        {"a Live Photo by identifier, whatever the names",
         {file("a/IMG_1.HEIC", image, "ID1"), file("b/other.MOV", video, "ID1")},
         {"1:IMG_1.HEIC 9:other.MOV"}},
        {"the same name without identifiers stays apart",
         {file("a/IMG_1.HEIC", image), file("a/IMG_1.MOV", video)},
         {"1:IMG_1.HEIC", "2:IMG_1.MOV"}},
        {"different identifiers stay apart",
         {file("a/IMG_1.HEIC", image, "ID1"), file("a/IMG_1.MOV", video, "ID2")},
         {"1:IMG_1.HEIC", "2:IMG_1.MOV"}},
        {"one video pairs with one still only",
         {file("a/IMG_1.HEIC", image, "ID1"), file("a/IMG_2.HEIC", image, "ID1"), file("a/IMG_1.MOV", video, "ID1")},
         {"1:IMG_1.HEIC 9:IMG_1.MOV", "1:IMG_2.HEIC"}},
        // Copies and edited exports keep the identifier of the still they came from.
        {"the video takes the still of its own name among those with its identifier",
         {file("a/IMG_2002.jpg", image, "ID1"), file("a/IMG_2003.JPG", image, "ID1"), file("a/train.JPG", image, "ID1"),
          file("a/Train.mov", video, "ID1")},
         {"1:IMG_2002.jpg", "1:IMG_2003.JPG", "1:train.JPG 9:Train.mov"}},
        {"a still of its name in another folder does not count",
         {file("a/IMG_2002.jpg", image, "ID1"), file("b/train.jpg", image, "ID1"), file("a/train.mov", video, "ID1")},
         {"1:IMG_2002.jpg 9:train.mov", "1:train.jpg"}},
        {"without a still of its name, the first still",
         {file("a/IMG_2002.jpg", image, "ID1"), file("a/IMG_2003.jpg", image, "ID1"), file("a/train.mov", video, "ID1")},
         {"1:IMG_2002.jpg 9:train.mov", "1:IMG_2003.jpg"}},
        {"a copied pair pairs like its original",
         {file("a/IMG_1.HEIC", image, "ID1"), file("a/IMG_1.MOV", video, "ID1"), file("b/IMG_1.HEIC", image, "ID1"),
          file("b/IMG_1.MOV", video, "ID1")},
         {"1:IMG_1.HEIC 9:IMG_1.MOV", "1:IMG_1.HEIC 9:IMG_1.MOV"}},
        {"a video without a still of its name stays alone once another video found its own",
         {file("a/IMG_1.HEIC", image, "ID1"), file("a/IMG_1.MOV", video, "ID1"), file("a/IMG_2.HEIC", image, "ID1"),
          file("a/clip.MOV", video, "ID1")},
         {"1:IMG_1.HEIC 9:IMG_1.MOV", "1:IMG_2.HEIC", "2:clip.MOV"}},
        {"RAW and JPEG of one name and folder",
         {file("a/IMG_7.DNG", image, "", true), file("a/img_7.jpg", image)},
         {"1:img_7.jpg 4:IMG_7.DNG"}},
        {"RAW in another folder stays alone",
         {file("a/IMG_7.DNG", image, "", true), file("b/IMG_7.JPG", image)},
         {"1:IMG_7.DNG", "1:IMG_7.JPG"}},
        {"a RAW + JPEG Live Photo keeps all three",
         {file("a/IMG_8.JPG", image, "ID8"), file("a/IMG_8.DNG", image, "", true), file("a/IMG_8.MOV", video, "ID8")},
         {"1:IMG_8.JPG 4:IMG_8.DNG 9:IMG_8.MOV"}},
        {"a RAW carrying the identifier is the alternate of the JPEG that carries it too",
         {file("a/IMG_8.DNG", image, "ID8", true), file("a/IMG_8.JPG", image, "ID8"), file("a/IMG_8.MOV", video, "ID8")},
         {"1:IMG_8.JPG 4:IMG_8.DNG 9:IMG_8.MOV"}},
        {"a RAW that is the Live Photo's only still keeps its video",
         {file("a/IMG_8.DNG", image, "ID8", true), file("a/IMG_8.JPG", image), file("a/IMG_8.MOV", video, "ID8")},
         {"1:IMG_8.DNG 9:IMG_8.MOV", "1:IMG_8.JPG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(ImportPlan::group(c.files)), c.items);
    }
}

TEST(ImportPlan, ListsWhatItSkips) {
    // A missing path is reported in the plan instead of thrown, so one bad argument need not end
    // an import of several.
    auto plan = ImportPlan::make({"/nonexistent/path/for/this/test"});
    EXPECT_TRUE(plan.items.empty());
    ASSERT_EQ(plan.skipped.size(), 1u);
    EXPECT_EQ(plan.skipped[0], "Skipped “/nonexistent/path/for/this/test”: no such file or folder.");
}

// Links to folders would list photos again and again or reach outside the roots; a FIFO would block.
TEST(ImportPlan, SkipsFolderLinksLoopsAndFilesThatAreNotRegular) {
    shrinkwell::test::TempDir dir;
    const fs::path root = dir / "root", outside = dir / "outside";
    fs::create_directories(root / "sub");
    fs::create_directories(outside);
    // This link leads back to the folder that contains it, so following it would walk the same
    // tree without end.
    fs::create_directory_symlink(root, root / "sub" / "up");
    fs::create_directory_symlink(outside, root / "out");
    // The link names itself as its target, so it cannot be resolved to a file or a folder and
    // needs a message of its own.
    fs::create_symlink(root / "loop", root / "loop");
    ASSERT_EQ(mkfifo((root / "fifo.heic").c_str(), 0600), 0);
    auto plan = ImportPlan::make({root});
    auto q = [](const fs::path& p) { return "Skipped \u201c" + p.string() + "\u201d: "; };
    // The expected list is in path order, although the entries were made in another. Directory
    // iteration promises no order, so the plan has to set one for the messages to be stable.
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{
                                q(root / "fifo.heic") + "it is not a regular file, so it cannot be imported.",
                                q(root / "loop") + "it is a link that loops back on itself.",
                                q(root / "out") + "it is a link to a folder.",
                                q(root / "sub" / "up") + "it is a link to a folder.",
                            }));
    EXPECT_TRUE(plan.items.empty());
}

TEST(FileFacts, ReadsPlacesAndTypes) {
    // The text is a signed latitude, a signed longitude and a closing slash, with no separator but
    // the sign of the second number.
    auto place = parseISO6709("+27.1281+100.2508/");
    ASSERT_TRUE(place);
    EXPECT_DOUBLE_EQ(place->latitude, 27.1281);
    EXPECT_DOUBLE_EQ(place->longitude, 100.2508);
    // A third signed number, the altitude, is accepted after the longitude and does not disturb
    // the other two.
    auto south = parseISO6709("-33.8688+151.2093+012.000/");
    ASSERT_TRUE(south);
    EXPECT_DOUBLE_EQ(south->latitude, -33.8688);
    EXPECT_FALSE(parseISO6709(""));
    EXPECT_FALSE(parseISO6709("27.1+100.2/")) << "a point starts with its sign";
    // Well formed, but a latitude cannot exceed 90 degrees.
    EXPECT_FALSE(parseISO6709("+127.1+100.2/"));

    // The extension is matched without regard to case, and a name without one gives an empty
    // identifier.
    EXPECT_EQ(typeIdentifierForExtension("IMG_1.HEIC"), "public.heic");
    EXPECT_EQ(typeIdentifierForExtension("a.jpeg"), "public.jpeg");
    EXPECT_EQ(typeIdentifierForExtension("clip.MOV"), "com.apple.quicktime-movie");
    EXPECT_EQ(typeIdentifierForExtension("notes"), "");
    // The way back is not an exact inverse: a.jpeg maps to public.jpeg, which maps to the one
    // spelling JPG.
    EXPECT_EQ(extensionForTypeIdentifier("public.jpeg"), "JPG");
    EXPECT_TRUE(isRAWTypeIdentifier(typeIdentifierForExtension("x.dng")));
    // A missing file gives facts that say they are unreadable, not an exception.
    EXPECT_FALSE(readFileFacts("/nonexistent.jpg").isReadable());
}

// The library records pictures as they are shown, so an imported copy compares with its original
// whatever form each file keeps its turn or crop in.
TEST(FileFactsTest, APictureIsMeasuredAsShown) {
    shrinkwell::test::TempDir dir;
    shrinkwell::Bitmap picture;
    picture.width = 64;
    picture.height = 32;
    picture.pixels.assign(picture.rowBytes() * 32, 128);
    const auto turned = dir / "turned.heic";
    // Orientation 6 is a quarter turn, so the 64 by 32 picture is shown as 32 by 64. The sides
    // must come out swapped although the encoder was given the wide picture.
    auto bytes = shrinkwell::HeicEncoder::encode(picture, 0.5, {.orientation = 6}).serialize();
    shrinkwell::test::writeFile(turned, std::string(bytes.begin(), bytes.end()));
    const auto facts = readFileFacts(turned);
    EXPECT_EQ(facts.pixelWidth, 32);
    EXPECT_EQ(facts.pixelHeight, 64);

    // A JPEG whose first EXIF folder miscounts its entries: the readers may differ on its
    // orientation, so the library measures it as the image layer (and so every copy) reads it.
    const auto jpeg = shrinkwell::test::generatedMedia("facts-turned.jpg",
                                                       {"-f", "lavfi", "-i", "testsrc2=size=64x32", "-frames:v", "1"});
    ASSERT_FALSE(jpeg.empty());
    fs::copy_file(jpeg, dir / "turned.jpg");
    // With -n exiftool takes the orientation as the number 6 and not as a description in words.
    ASSERT_EQ(shrinkwell::test::runCommand({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6",
                                            (dir / "turned.jpg").string()}), 0);
    const std::string good = shrinkwell::test::readFile(dir / "turned.jpg");
    // The length 6 is given because the marker holds two zero bytes, at which a plain string
    // literal would end. The TIFF header starts right after the marker, and offsets inside the
    // EXIF data count from there.
    const auto tiff = good.find(std::string("Exif\0\0", 6)) + 6;
    // A failed search returns npos, to which 6 has already been added, so the comparison adds 6 as
    // well.
    ASSERT_NE(tiff, std::string::npos + 6);
    // A TIFF header starts with MM for big-endian numbers and II for little-endian ones. The
    // writer's choice is not fixed here, so both orders are handled.
    const bool big = good[tiff] == 'M';
    const auto u32 = [&](std::size_t at) {
        const auto b = [&](std::size_t i) { return std::uint32_t(std::uint8_t(good[at + i])); };
        return big ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3) : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
    };
    // Bytes 4 to 7 of the TIFF header hold the offset of the first folder, which starts with its
    // 16-bit entry count.
    const std::size_t count = tiff + u32(tiff + 4);
    // The counts run from none, through too few and too many, to the largest the field can hold.
    // The last ones claim far more entries than this small file has.
    for (const std::uint16_t entries : {0, 1, 40, 1000, 0xFFFF}) {
        SCOPED_TRACE(entries);
        std::string damaged = good;
        // Writes the count in the file's own byte order. For 1000, which is 0x03E8, a big-endian
        // file gets 03 E8 and a little-endian one E8 03.
        damaged[count + (big ? 0 : 1)] = char(entries >> 8);
        damaged[count + (big ? 1 : 0)] = char(entries & 0xFF);
        const auto path = dir / ("damaged-" + std::to_string(entries) + ".jpg");
        shrinkwell::test::writeFile(path, damaged);
        const auto image = shrinkwell::ImageFile::open(path);
        ASSERT_TRUE(image);
        const auto& p = image->properties();
        // Orientations 5 to 8 include a quarter turn and so swap width and height; 1 to 4 keep
        // them. The image layer reports the stored sides, so the swap is done here. No fixed size
        // is expected, only agreement between the two readers.
        const bool turns = p.orientation >= 5;
        const auto read = readFileFacts(path);
        EXPECT_EQ(read.pixelWidth, turns ? p.height : p.width);
        EXPECT_EQ(read.pixelHeight, turns ? p.width : p.height);
    }

    const auto shared = shrinkwell::test::sharedDir();
    const auto dng = shared.empty() ? fs::path{} : shared / "fixtures" / "dng" / "colorchart.dng";
    // The checks above have already run by this point, so without the fixture only the RAW part is
    // left out.
    if (dng.empty() || !fs::exists(dng)) GTEST_SKIP() << "the shared fixture dng/colorchart.dng is not there";
    const auto raw = readFileFacts(dng);
    EXPECT_EQ(raw.pixelWidth, 1734) << "a RAW file at its default crop";
    EXPECT_EQ(raw.pixelHeight, 1156);
}

// A phone writes its capture time with the zone it was in, often without a colon; the file's own
// creation time is a different, zone-less moment, so misreading the zone stores the wrong date.
TEST(FileFactsTest, PhoneVideosKeepTheirCaptureTimeAndZone) {
    // An empty value marks a text that must be refused, which is not the same as an offset of 0
    // such as "+00:00".
    struct Offset { const char* text; std::optional<std::int64_t> seconds; };
    // The accepted shapes are a sign with HH, HHMM or HH:MM. The sign covers the minutes too:
    // -05:30 is -(5 × 3600 + 30 × 60) = -19800. Leftover characters, a missing sign, 24 hours or
    // 60 minutes refuse the whole text. "Z" is refused here as well, although a photo's XMP date
    // ending in Z is read as offset 0 further down.
    const Offset offsets[] = {
        {"+01:00", 3600}, {"+0100", 3600}, {"+01", 3600}, {"-05:30", -19800}, {"-0530", -19800},
        {"+00:00", 0}, {"+14:00", 50400},
        {"+1", std::nullopt}, {"+100", std::nullopt}, {"+01:0", std::nullopt}, {"+01:", std::nullopt},
        {"+0100 ", std::nullopt}, {"+01:00:00", std::nullopt}, {"0100", std::nullopt}, {"+24:00", std::nullopt},
        {"+01:60", std::nullopt}, {"+0a00", std::nullopt}, {"", std::nullopt}, {"Z", std::nullopt},
    };
    for (const auto& o : offsets) EXPECT_EQ(shrinkwell::parseUtcOffset(o.text), o.seconds) << '"' << o.text << '"';

    const auto shared = shrinkwell::test::sharedDir();
    struct Case { const char* file; shrinkwell::TimePoint date; std::int64_t offset; };
    // The dates are moments in UTC, with the zone kept beside them. The first clip was taken at
    // 12:41:46 on the phone's clock, and with 3600 seconds taken off that is 11:41:46.
    const Case cases[] = {
        {"dolby_vision/dolbyVision-hdr.MOV", *shrinkwell::fromUtc(2023, 5, 9, 11, 41, 46), 3600},
        {"live_photo/train.mov", *shrinkwell::fromUtc(2021, 4, 10, 10, 43, 59), 3600},
        {"mov/meta.mov", *shrinkwell::fromUtc(2019, 2, 12, 7, 27, 12), 28800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = shared.empty() ? fs::path{} : shared / "fixtures" / c.file;
        // GTEST_SKIP leaves the test function, so the first missing fixture also ends the cases
        // after it. The offset table above has been checked by then.
        if (file.empty() || !fs::exists(file)) GTEST_SKIP() << "the shared fixture " << c.file << " is not there";
        const auto facts = readFileFacts(file);
        EXPECT_EQ(facts.creationDate, c.date);
        EXPECT_EQ(facts.timeZoneOffset, c.offset);
    }
}

// A photo's date is where its camera or editor put it: EXIF's original time, else its digitized
// time, else the XMP date, each with the zone written beside it; an EXIF time without a zone takes
// the zone of an XMP date of the same wall-clock time. Missing all, the import falls back to the
// file's own time. In a HEIC Exiv2 may take a gain map's XMP for the photo's, so both containers are read.
TEST(FileFactsTest, PhotosKeepTheDateAndZoneTheirMetadataGives) {
    const auto jpeg = shrinkwell::test::generatedMedia("facts-dated.jpg",
                                                       {"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1"});
    ASSERT_FALSE(jpeg.empty());
    shrinkwell::test::TempDir dir;
    // This photo carries a packet of its own and a gain map with another, so the cases meet a file
    // with two packets.
    const auto heic = phoneLikeHeic(dir / "plain.heic");

    // The moment depends on the zone of the computer running the test, so it is computed here and
    // not written out as UTC.
    const auto noon = shrinkwell::fromLocal(2021, 7, 4, 12, 0, 0); // a time without a zone is this computer's
    struct Case {
        const char* name;
        std::vector<std::string> tags;
        std::optional<shrinkwell::TimePoint> date;
        std::optional<std::int64_t> offset;
    };
    // Each expected date is the wall-clock time less its offset: 12:00 at +02:00 is 10:00 UTC, and
    // 19:07:38 at -05:00 is 00:07:38 on the next day. Where an original at 12:00 has no zone, the
    // XMP date at 09:00 is passed over and the one at 12:00 lends its -04:00, which gives 16:00
    // UTC. An XMP date at 13:00 lends nothing, so the local zone applies.
    const Case cases[] = {
        {"original before digitized",
         {"-DateTimeOriginal=2021:07:04 12:00:00", "-OffsetTimeOriginal=+02:00", "-CreateDate=2019:01:01 00:00:00",
          "-OffsetTimeDigitized=-05:00", "-XMP-photoshop:DateCreated=2018:01:01 00:00:00+01:00"},
         shrinkwell::fromUtc(2021, 7, 4, 10, 0, 0), 7200},
        {"digitized only", {"-CreateDate=2020:02:04 19:07:38", "-OffsetTimeDigitized=-05:00"},
         shrinkwell::fromUtc(2020, 2, 5, 0, 7, 38), -18000},
        {"digitized before XMP",
         {"-CreateDate=2020:02:04 19:07:38", "-OffsetTimeDigitized=-05:00",
          "-XMP-photoshop:DateCreated=2018:01:01 00:00:00+01:00"},
         shrinkwell::fromUtc(2020, 2, 5, 0, 7, 38), -18000},
        {"XMP date created only", {"-XMP-photoshop:DateCreated=2019:03:10 08:30:00+05:30"},
         shrinkwell::fromUtc(2019, 3, 10, 3, 0, 0), 19800},
        {"XMP original time only", {"-XMP-exif:DateTimeOriginal=2017:05:06 07:08:09+03:00"},
         shrinkwell::fromUtc(2017, 5, 6, 4, 8, 9), 10800},
        {"XMP create date only", {"-XMP-xmp:CreateDate=2018:12:31 23:59:59Z"}, shrinkwell::fromUtc(2018, 12, 31, 23, 59, 59), 0},
        {"a zeroed original passes to XMP",
         {"-DateTimeOriginal=0000:00:00 00:00:00", "-XMP-photoshop:DateCreated=2019:03:10 08:30:00+05:30"},
         shrinkwell::fromUtc(2019, 3, 10, 3, 0, 0), 19800},
        {"a zone-less original takes the zone of XMP's same time",
         {"-DateTimeOriginal=2021:07:04 12:00:00", "-XMP-photoshop:DateCreated=2021:07:04 09:00:00+05:00",
          "-XMP-exif:DateTimeOriginal=2021:07:04 12:00:00-04:00"},
         shrinkwell::fromUtc(2021, 7, 4, 16, 0, 0), -14400},
        {"another time lends no zone",
         {"-DateTimeOriginal=2021:07:04 12:00:00", "-XMP-photoshop:DateCreated=2021:07:04 13:00:00+02:00"},
         noon, shrinkwell::localOffsetSeconds(*noon)},
        {"EXIF's own zone wins",
         {"-DateTimeOriginal=2021:07:04 12:00:00", "-OffsetTimeOriginal=+02:00",
          "-XMP-photoshop:DateCreated=2021:07:04 12:00:00-07:00"},
         shrinkwell::fromUtc(2021, 7, 4, 10, 0, 0), 7200},
        {"no date", {}, std::nullopt, std::nullopt},
    };
    for (const fs::path& plain : {jpeg, heic}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(plain.extension().string() + ": " + c.name);
            // Each case works on a fresh copy under its own name, as copy_file fails on an
            // existing target and tags from one case must not reach the next.
            const auto path = dir / (std::string(c.name) + plain.extension().string());
            fs::copy_file(plain, path);
            // Clearing the metadata comes first in the command, so the tags after it are written
            // to a file without older dates.
            std::vector<std::string> command{"exiftool", "-q", "-overwrite_original", "-all="};
            command.insert(command.end(), c.tags.begin(), c.tags.end());
            command.push_back(path.string());
            ASSERT_EQ(shrinkwell::test::runCommand(command), 0);
            const auto facts = readFileFacts(path);
            EXPECT_EQ(facts.creationDate, c.date);
            EXPECT_EQ(facts.timeZoneOffset, c.offset);
        }
    }
}

// A phone's HEIC may carry XMP only in its gain map or depth map, whose dates are not the photo's:
// the photo's date and zone come only from the packet that belongs to the photo.
TEST(FileFactsTest, AHeicTakesNoDateFromItsGainMapsXmp) {
    // Uses the same DateCreated property that dates a photo in the cases above, so it would be
    // accepted if its packet were taken for the photo's.
    const auto dated = [](const char* date) {
        return xmpPacket("http://ns.adobe.com/photoshop/1.0/", std::string("DateCreated=\"") + date + "\"");
    };
    struct Case {
        const char* name;
        shrinkwell::Bytes photoXmp, gainMapsXmp;
        std::optional<shrinkwell::TimePoint> date;
        std::optional<std::int64_t> offset;
    };
    // In the first case the photo has no packet, so the gain map's is the only XMP in the file and
    // must still give no date. In the second both are dated, and the photo's 08:30 at +05:30 gives
    // 03:00 UTC.
    const Case cases[] = {
        {"only the gain map's packet is dated", {}, dated("2018-01-01T00:00:00+01:00"), std::nullopt, std::nullopt},
        {"the photo's own packet wins", dated("2019-03-10T08:30:00+05:30"), dated("2018-01-01T00:00:00+01:00"),
         shrinkwell::fromUtc(2019, 3, 10, 3, 0, 0), 19800},
    };
    shrinkwell::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = readFileFacts(phoneLikeHeic(dir / (std::string(c.name) + ".heic"), c.photoXmp, c.gainMapsXmp));
        // Shows that the file was recognised as an image. Without this check the case that expects
        // no date would also pass for a file that could not be read.
        EXPECT_EQ(facts.mediaType, AssetMediaType::image);
        EXPECT_EQ(facts.creationDate, c.date);
        EXPECT_EQ(facts.timeZoneOffset, c.offset);
    }
}
