// Facts of an original: camera labels, camera and lens from image EXIF and movie metadata, dates.
#include "archive/OriginalFactsReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <thread>
#include <vips/vips8>

using namespace shrinkwell;
using namespace shrinkwell::test;
using namespace shrinkwell::OriginalFactsReader;
namespace fs = std::filesystem;

namespace {

// Copies a generated clip into `dir` and tags it with ExifTool; empty when either tool is missing.
fs::path tagged(const TempDir& dir, const fs::path& media, const std::string& name, std::vector<std::string> tags,
                const fs::path& config = {}) {
    // A missing input gives a missing result, so a caller needs one check to cover both the
    // generator and the tagging step.
    if (media.empty()) return {};
    fs::path file = dir / name;
    // The tags go into a copy. Tests ask for the same generated clip again and expect it to be
    // bare, as the last check of MoviesTaggedWithExifTool does, so the source must stay untouched.
    fs::copy_file(media, file);
    std::vector<std::string> argv = {"exiftool"};
    // ExifTool accepts -config only as the first option on its command line, so this has to come
    // before the quiet flags and the tags.
    if (!config.empty()) argv.insert(argv.end(), {"-config", config.string()});
    // Giving -q twice silences warnings as well as messages. -overwrite_original keeps ExifTool
    // from leaving a backup copy of the file beside the tagged one.
    argv.insert(argv.end(), {"-q", "-q", "-overwrite_original"});
    argv.insert(argv.end(), tags.begin(), tags.end());
    argv.push_back(file.string());
    // Without tags there is nothing for ExifTool to write, so the plain copy is returned and the
    // command never runs.
    if (tags.empty()) return file;
    return runCommand(argv) == 0 ? file : fs::path();
}

fs::path stillImage() {
    return generatedMedia("facts-still.jpg", {"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1"});
}

fs::path movie() {
    return generatedMedia("facts-clip.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                             "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

// ExifTool 12.57 has no name for the QuickTime lens key; this defines one for the test.
fs::path lensKeyConfig(const TempDir& dir) {
    // The name given here is the one that "-Keys:CameraLensModel=" uses in the movie test. The
    // file is Perl, which has to end in a true value, hence the final "1;".
    writeFile(dir / "exiftool.config",
              "%Image::ExifTool::UserDefined = ('Image::ExifTool::QuickTime::Keys' => {\n"
              "    'camera.lens_model' => { Name => 'CameraLensModel' },\n});\n1;\n");
    return dir / "exiftool.config";
}

struct Album { std::string title; };
// Plays the part of a Photos library item for the facts() overload that takes one. That code can
// reach a type declared here only through its member names, so renaming or removing a member it
// reads breaks the build.
struct PhotosSource {
    std::string filename = "IMG_0007.HEIC";
    std::optional<TimePoint> creationDate = *fromUtc(2025, 6, 1, 8);
    bool isFavorite = true;
    uint64_t mediaSubtypes = 0x8;
    std::vector<Album> albums = {{"Lisbon"}, {"Family"}};
    bool isPhoto = true;
    int64_t pixelWidth = 4032, pixelHeight = 3024, rating = 2;
    std::optional<int64_t> timeZoneOffset = 3600;
};

} // namespace

TEST(OriginalFactsReader, CameraNames) {
    using O = std::optional<std::string>;
    struct Case { O make, model, expected; };
    // The make is left out when the model already starts with the brand ("Canon Inc." with "Canon
    // EOS R5") and for Apple in either spelling; otherwise the two are joined. Alone, the make
    // loses its "Inc." and extra spaces. Blank text counts as absent, and the explicit length 6
    // keeps a trailing NUL in "X100V" that must not reach the label.
    const Case cases[] = {
        {"Apple", "iPhone 15 Pro", "iPhone 15 Pro"},
        {"APPLE", "iPhone 15 Pro", "iPhone 15 Pro"},
        {"Canon Inc.", "Canon EOS R5", "Canon EOS R5"},
        {"NIKON CORPORATION", "NIKON Z 6", "NIKON Z 6"},
        {"SONY", "ILCE-7M3", "SONY ILCE-7M3"},
        {"FUJIFILM", std::nullopt, "FUJIFILM"},
        {"  Canon   Inc.", std::nullopt, "Canon"},
        {"   ", "X100V", "X100V"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"", " \n", std::nullopt},
        {"FUJIFILM", std::string("X100V\0", 6), "FUJIFILM X100V"},
        {"Leica", "Q3\r\n", "Leica Q3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cameraName(c.make, c.model), c.expected) << c.make.value_or("-") << " / " << c.model.value_or("-");
}

TEST(OriginalFactsReader, MovieTagsGiveCameraAndLens) {
    // The tags are passed in directly, so these cases need no movie file. An empty optional track
    // stands for a file without a video track, which differs from a track that has no tags.
    struct Case { Tags container; std::optional<Tags> track; CameraAndLens expected; };
    const Case cases[] = {
        {{{"com.apple.quicktime.make", "Apple"}, {"com.apple.quicktime.model", "iPhone 15 Pro"},
          {"com.apple.quicktime.camera.lens_model", " iPhone 15 Pro back camera "}},
         std::nullopt, {"iPhone 15 Pro", "iPhone 15 Pro back camera"}},
        // The lens of the first video track when the container has none.
        {{{"make", "SONY"}, {"model", "ILCE-7M3"}},
         Tags{{"handler_name", "VideoHandler"}, {"com.apple.quicktime.camera.lens_model", "FE 24-70mm"}},
         {"SONY ILCE-7M3", "FE 24-70mm"}},
        // The first value of a slot wins; key-space prefixes and letter case do not matter.
        {{{"mdta/com.apple.quicktime.model", "First"}, {"Model", "Second"}}, Tags{}, {"First", std::nullopt}},
        // An empty lens entry still counts as found: the track is not looked at.
        {{{"com.apple.quicktime.camera.lens_model", ""}}, Tags{{"x.lens_model", "Track lens"}}, {std::nullopt, std::nullopt}},
        {{{"encoder", "Lavf"}, {"location", "+38.7+009.1/"}}, std::nullopt, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(videoCamera(c.container, c.track), c.expected);
}

TEST(OriginalFactsReader, ImagesTaggedWithExifTool) {
    TempDir dir;
    fs::path canon = tagged(dir, stillImage(), "canon.jpg",
                            {"-Make=Canon Inc.", "-Model=Canon EOS R5", "-LensModel=RF24-105mm F4 L IS USM"});
    // The lens is written under XMP-aux alone, with no EXIF LensModel, so finding it proves that
    // the reader looks beyond EXIF.
    fs::path auxLens = tagged(dir, stillImage(), "aux.jpg", {"-Make=FUJIFILM", "-XMP-aux:Lens=XF35mmF1.4 R"});
    fs::path bare = tagged(dir, stillImage(), "bare.jpg", {});
    if (canon.empty() || auxLens.empty() || bare.empty()) GTEST_SKIP() << "ffmpeg or exiftool is not installed.";

    EXPECT_EQ(imageCamera(canon), (CameraAndLens{"Canon EOS R5", "RF24-105mm F4 L IS USM"}));
    EXPECT_EQ(imageCamera(auxLens), (CameraAndLens{"FUJIFILM", "XF35mmF1.4 R"}));
    {
        // Jobs read their originals' facts at the same time.
        std::vector<std::jthread> readers;
        // Four threads make twenty reads apiece, 80 in all. The jthreads join when the enclosing
        // block closes, so the checks after it run with no reader left.
        for (int i = 0; i < 4; ++i)
            readers.emplace_back([&] {
                for (int k = 0; k < 20; ++k) {
                    EXPECT_EQ(imageCamera(auxLens)->lens, "XF35mmF1.4 R");
                }
            });
    }
    // An image without EXIF is still an image: nothing found, and the movie reader is not asked.
    EXPECT_EQ(imageCamera(bare), CameraAndLens{});
    EXPECT_EQ(cameraOf(bare), CameraAndLens{});

    // HEIC, the usual form of a Photos original, written here since ffmpeg cannot.
    ASSERT_EQ(VIPS_INIT("test_archive"), 0);
    // libvips has to be initialised before this call, which the assertion above sees to. The
    // picture's content does not matter, only that it is a valid HEIC for ExifTool to tag.
    vips::VImage::black(64, 64, vips::VImage::option()->set("bands", 3)).heifsave((dir / "raw.heic").c_str());
    fs::path heic = tagged(dir, dir / "raw.heic", "apple.heic",
                           {"-Make=Apple", "-Model=iPhone 15 Pro", "-LensModel=iPhone 15 Pro back camera 6.86mm f/1.78"});
    // This is an assertion and not a skip: the earlier skip has already shown that both tools
    // work, so an empty path here is a real failure.
    ASSERT_FALSE(heic.empty());
    EXPECT_EQ(imageCamera(heic), (CameraAndLens{"iPhone 15 Pro", "iPhone 15 Pro back camera 6.86mm f/1.78"}));

    writeFile(dir / "notes.txt", "not a picture");
    // No value means "not a readable image", while an empty CameraAndLens means "an image without
    // labels". cameraOf relies on that difference to decide whether to try the movie reader, and
    // itself returns an empty pair in both cases.
    EXPECT_EQ(imageCamera(dir / "notes.txt"), std::nullopt);
    EXPECT_EQ(imageCamera(dir / "missing.jpg"), std::nullopt);
    EXPECT_EQ(cameraOf(dir / "notes.txt"), CameraAndLens{});
}

TEST(OriginalFactsReader, MoviesTaggedWithExifTool) {
    TempDir dir;
    fs::path iphone = tagged(dir, movie(), "iphone.mov",
                             {"-Keys:Make=Apple", "-Keys:Model=iPhone 15 Pro",
                              "-Keys:CameraLensModel=iPhone 15 Pro back camera 6.86mm f/1.78"},
                             lensKeyConfig(dir));
    if (iphone.empty()) GTEST_SKIP() << "ffmpeg or exiftool is not installed.";
    EXPECT_EQ(imageCamera(iphone), std::nullopt) << "a movie is not an image";
    // imageCamera has just refused this file, so these labels can only come from the movie's own
    // metadata.
    EXPECT_EQ(cameraOf(iphone), (CameraAndLens{"iPhone 15 Pro", "iPhone 15 Pro back camera 6.86mm f/1.78"}));
    EXPECT_EQ(cameraOf(movie()), CameraAndLens{});
}

TEST(OriginalFactsReader, LocalFileFacts) {
    TempDir dir;
    fs::path clip = tagged(dir, movie(), "Trip.mov", {"-Keys:Make=GoPro", "-Keys:Model=HERO12 Black"});
    if (clip.empty()) GTEST_SKIP() << "ffmpeg or exiftool is not installed.";
    SourceSnapshot snapshot;
    // These sizes differ on purpose from the clip's real 320x240, so the checks below show that
    // the dimensions come from the snapshot and not from the file.
    snapshot.width = 1080;
    snapshot.height = 1920;
    OriginalFacts f = facts(clip, snapshot);
    EXPECT_EQ(f.originalName, "Trip.mov");
    EXPECT_EQ(f.kind, OriginalFacts::Kind::video);
    EXPECT_EQ(f.camera, "GoPro HERO12 Black");
    EXPECT_EQ(f.pixelWidth, 1080);
    EXPECT_EQ(f.pixelHeight, 1920);
    EXPECT_EQ(f.rating, 0);
    EXPECT_TRUE(f.albums.empty());
    EXPECT_EQ(f.photosIdentifier, std::nullopt);
    // No date in the snapshot: the file system's birth time, where it keeps one.
    EXPECT_EQ(f.creationDate, fileCreationDate(clip));
    if (fileCreationDate(clip)) {
        // The clip was written moments ago, so its birth time must be near now. The hour of slack
        // on either side allows for clock differences.
        EXPECT_LT(std::chrono::abs(Clock::now() - *f.creationDate), std::chrono::hours(1));
    }

    snapshot.creationDate = *fromUtc(2020, 1, 2);
    // A date in the snapshot wins over the file system's, which is only the fallback.
    EXPECT_EQ(facts(clip, snapshot).creationDate, snapshot.creationDate);
    EXPECT_EQ(fileCreationDate(dir / "missing.mov"), std::nullopt);
}

TEST(OriginalFactsReader, PhotosOriginalFacts) {
    TempDir dir;
    PhotosSource source;
    // Without a local file there is nothing to read labels from, so the camera stays empty while
    // the other facts still come from the source. With isPhoto true, the 0x8 subtype yields a Live
    // Photo.
    OriginalFacts f = facts(source, "UUID-1/L0/001", std::nullopt);
    EXPECT_EQ(f.originalName, "IMG_0007.HEIC");
    EXPECT_EQ(f.kind, OriginalFacts::Kind::livePhoto);
    EXPECT_EQ(f.albums, (std::vector<std::string>{"Lisbon", "Family"}));
    EXPECT_EQ(f.photosIdentifier, "UUID-1/L0/001");
    EXPECT_EQ(f.timeZoneOffset, 3600);
    EXPECT_EQ(f.rating, 2);
    EXPECT_TRUE(f.isFavorite);
    EXPECT_EQ(f.camera, std::nullopt);

    fs::path canon = tagged(dir, stillImage(), "canon.jpg", {"-Make=Canon", "-Model=EOS R6"});
    if (canon.empty()) GTEST_SKIP() << "ffmpeg or exiftool is not installed.";
    source.isPhoto = false;
    source.mediaSubtypes = 0x20000;
    // The source now claims to be a video while the file is a JPEG. Kind follows the source's
    // fields and camera follows the file, so the two do not have to agree.
    f = facts(source, "UUID-2", canon);
    EXPECT_EQ(f.camera, "Canon EOS R6");
    EXPECT_EQ(f.kind, OriginalFacts::Kind::slomo);
}
