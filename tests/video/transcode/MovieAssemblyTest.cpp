// Timed metadata, depth tracks and Live Photo pairing carried with our own movie assembler, on
// generated clips and on real phone movies.
#include "video/transcode/Transcoder.h"

#include "MovieSamples.h"
#include "SyntheticMovie.h"
#include "DiscoveredTools.h"
#include "TestSupport.h"
#include "platform/mp4/MovieAssembler.h"
#include "tools/MediaProbe.h"
#include "video/transcode/TimedMetadataPlan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using namespace test::boxes;
using References = std::map<std::string, std::vector<std::int64_t>>;

// Each test gets its own temporary folder. A skip raised in SetUp also keeps the test body from
// running, so the bodies can use tools and encodedClip without checking them again.
class MovieAssembly : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = test::discoveredTools();
        // The lookup gives either a toolchain or a text saying what is missing. GTEST_SKIP returns
        // from SetUp, so the std::get below is reached only when the toolchain is there.
        if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
        tools = std::get<Toolchain>(found);
        if (!tools.mp4box) GTEST_SKIP() << "the movie assembler is not in the tool folder";
        // One second at 30 frames per second gives a 30-frame HEVC picture with AAC sound. The
        // tests below count on that picture being the first track of the file.
        encodedClip = test::generatedMedia("assembly-hevc-aac.mov",
                                           {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi",
                                            "-i", "sine=duration=1", "-c:v", "libx265", "-x265-params", "log-level=error",
                                            "-tag:v", "hvc1", "-c:a", "aac", "-shortest"});
        if (encodedClip.empty()) GTEST_SKIP() << "ffmpeg with libx265 is not available";
    }

    Transcoder transcoder() const {
        Transcoder t{tools, {}, nullptr};
        t.config.preset = "ultrafast";
        // A tenth of a second is three frames of the 30 fps clips used here.
        t.config.maxDurationDifference = Seconds(0.1);
        return t;
    }

    // The muxer puts its result at the path of the encoded file it is given, so a test hands it a
    // copy and encodedClip stays as SetUp made it.
    fs::path encodedCopy(const fs::path& folder) const {
        fs::copy_file(encodedClip, folder / "encoded.mov", fs::copy_options::overwrite_existing);
        return folder / "encoded.mov";
    }

    // The (mebx) tracks of a movie with their keys and sample bytes, in order.
    static std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> timedMetadata(const fs::path& file) {
        // Track numbers are left out on purpose: a carried track may get a new number in the copy.
        // Two movies compare equal when keys, sample bytes and track order agree.
        std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> result;
        for (const auto& t : MovieStructure::tracks(file))
            if (t.sampleEntryType == "mebx") result.push_back({t.metadataKeys, test::sampleBytes(file, t.trackID)});
        return result;
    }

    // Looks at the direct entries of the folder, not inside subfolders. rfind with position 0
    // tests for a prefix, so a work folder is caught whatever follows the prefix in its name.
    static void expectNoWorkFolders(const fs::path& folder) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            auto name = entry.path().filename().string();
            EXPECT_TRUE(name.rfind("Pressbloom-mebx-", 0) != 0 && name.rfind("Shrinkwell-Cinematic-", 0) != 0) << name;
        }
    }

    Toolchain tools;
    fs::path encodedClip;
    test::TempDir dir;
};

// A Cinematic-like original: a video, a depth track and focus metadata that refers to the video.
test::SyntheticMovie cinematicOriginal() {
    test::SyntheticMovie m;
    // The samples are plain text, not decodable video, so this movie suits steps that copy samples
    // without decoding them. The picture has no reference to the depth track; a test that needs
    // the link must see it added.
    m.tracks.push_back({.id = 1, .handler = "vide", .sampleEntry = visualEntry("hvc1", hvcC(3)), .samples = {"frame"}});
    // Two different samples let a test notice a lost sample or a changed order, which a single one
    // would not show in full.
    m.tracks.push_back({.id = 2, .handler = "auxv", .sampleEntry = visualEntry("hvc1", hvcC(3)), .samples = {"depth-a", "depth-b"}});
    // The cdsc reference holds track number 1, the picture. It stays right in an assembled movie
    // only if the picture is track 1 there too.
    m.tracks.push_back({.id = 3, .handler = "meta", .sampleEntry = mebx({"com.apple.quicktime.cinematic-video.focus"}),
                        .samples = {"focus"}, .tref = box("cdsc", be32(1))});
    return m;
}

TEST_F(MovieAssembly, CinematicCopyGetsItsDepthTrackLinkedAndItsFocusData) {
    test::writeFile(dir / "original.mov", cinematicOriginal().file());
    auto encoded = encodedCopy(dir.path());
    // The encoded clip brings picture and sound, the original brings depth and focus data. The
    // result replaces the file at encoded, which is why the checks below read that path.
    auto carried = transcoder().muxer().assembleCinematic(encoded, dir / "original.mov", KeepsDolbyVision::no, {});
    EXPECT_EQ(carried.keys, std::vector<std::string>{"com.apple.quicktime.cinematic-video.focus"});
    EXPECT_TRUE(carried.notes.empty());

    auto tracks = MovieStructure::tracks(encoded);
    // Expected order: encoded picture, depth, encoded sound, focus data. This is an ASSERT because
    // the lines below index up to tracks[3].
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0].handlerType, "vide");
    // The synthetic original has no vmap reference, so this link from the picture to depth track 2
    // must come from the assembly.
    EXPECT_EQ(tracks[0].references, (References{{"vmap", {2}}}));
    EXPECT_EQ(tracks[1].handlerType, "auxv");
    EXPECT_EQ(test::sampleBytes(encoded, 2), (std::vector<std::string>{"depth-a", "depth-b"}));
    EXPECT_EQ(tracks[2].handlerType, "soun");
    // The focus track moved from place 3 to 4, yet its reference still names track 1, now the
    // encoded picture.
    EXPECT_EQ(tracks[3].references, (References{{"cdsc", {1}}}));
    EXPECT_TRUE(TimedMetadataMuxer::referenceProblems(tracks).empty());
    expectNoWorkFolders(dir.path());
}

TEST_F(MovieAssembly, CinematicVideoKeepsItsKindThroughTheX265Route) {
    // The original: the generated picture and sound with a depth track linked to the picture and
    // focus metadata, put together by the assembler itself.
    auto camera = test::generatedMedia("assembly-camera.mov",
                                       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
                                        "sine=duration=1", "-c:v", "libx264", "-crf", "5", "-c:a", "aac", "-shortest"});
    // CRF 5 makes a large H.264 picture, which leaves the x265 copy room to come out smaller than
    // its original.
    ASSERT_FALSE(camera.empty());
    test::writeFile(dir / "parts.mov", cinematicOriginal().file());
    auto original = dir / "original.mov";
    // The list order sets the new track numbers: camera picture 1, depth 2, camera sound 3, focus
    // data 4. The focus track can keep its old reference to track 1 because the picture is put
    // first.
    MovieAssembler::assemble({{camera, 1}, {dir / "parts.mov", 2}, {camera, 2},
                              {dir / "parts.mov", 3, MovieAssembler::References::keep}},
                             original);
    // Added after the assembly because it names tracks by their numbers in the finished file,
    // where the depth track is 2.
    MovieAssembler::addReference(original, 1, "vmap", 2);

    auto t = transcoder();
    t.config.keeps = VideoKind::cinematic;
    std::vector<std::string> stages;
    auto report = t.transcode(original, dir / "copy.mov", [&](const TranscodeProgress& p) {
        // Progress may repeat the same message many times. Storing it only when it differs from
        // the last one leaves a short list of stages in order.
        if (stages.empty() || stages.back() != p.message) stages.push_back(p.message);
    }, {});
    EXPECT_TRUE(report.errors.empty()) << ::testing::PrintToString(report.errors);
    // Shows that the copy went through the Cinematic assembly, so the track checks below do not
    // pass by some other route.
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Assembling Cinematic"), stages.end());
    auto tracks = MovieStructure::tracks(dir / "copy.mov");
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0].references, (References{{"vmap", {2}}}));
    EXPECT_EQ(test::sampleBytes(dir / "copy.mov", 2), (std::vector<std::string>{"depth-a", "depth-b"}));
    expectNoWorkFolders(dir.path());
}

TEST_F(MovieAssembly, CarriesIntoAnOutputFolderOnAnotherFileSystem) {
    // /dev/shm is a tmpfs on most systems; the original stays in the temporary folder.
    struct stat shm{}, temp{};
    // Device numbers tell whether the two folders are on different file systems. A rename cannot
    // cross that border, so with equal numbers the test would pass without trying the case it is
    // for.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &temp) != 0 || shm.st_dev == temp.st_dev)
        GTEST_SKIP() << "no second file system (/dev/shm) to put the output on";
    // The process number keeps test runs that happen at the same time out of each other's folder.
    fs::path output = fs::path("/dev/shm") / ("shrinkwell-test-" + std::to_string(::getpid()));
    fs::create_directories(output);
    // This folder lies outside dir, so the fixture's TempDir does not remove it. The destructor
    // does, also when carry throws.
    struct Remove {
        fs::path path;
        ~Remove() { fs::remove_all(path); }
    } remove{output};
    test::writeFile(dir / "original.mov", cinematicOriginal().file());
    auto encoded = encodedCopy(output);
    // The encoded file is on /dev/shm and the original in the temporary folder, so the data has to
    // cross between the two while the result still ends up beside the encoded file.
    auto carried = transcoder().muxer().carry(encoded, dir / "original.mov", MovieStructure::tracks(dir / "original.mov"),
                                              {}, {});
    EXPECT_EQ(carried.keys, std::vector<std::string>{"com.apple.quicktime.cinematic-video.focus"});
    EXPECT_EQ(timedMetadata(encoded).size(), 1u);
    expectNoWorkFolders(output);
}

// The layout of an Android motion photo: the clip, a second video track holding one larger still,
// sound and a timed-metadata (data) track.
fs::path motionPhotoLike() {
    // One second of 8000 Hz mono sound in 16-bit samples, 16000 bytes. It serves as an opaque
    // payload for the data track, where its meaning as sound does not matter.
    auto data = test::generatedMedia("motion-photo-data.raw", {"-f", "lavfi", "-i", "sine=duration=1:sample_rate=8000", "-f", "s16le"});
    if (data.empty()) return {};
    // The -map order fixes the track numbers the tests use: clip 1, still 2, sound 3, data 4. The
    // 640x480 still runs at one frame per second for one second, so its track holds a single
    // frame.
    return test::generatedMedia("motion-photo.mov",
                                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
                                 "testsrc=size=640x480:rate=1:duration=1", "-f", "lavfi", "-i", "sine=duration=1", "-f", "data",
                                 "-i", data.string(), "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-c:v", "libx265",
                                 "-x265-params", "log-level=error", "-crf", "16", "-tag:v", "hvc1", "-c:a", "aac", "-c:d", "copy",
                                 "-tag:d", "gpmd"});
}

// Lists the kinds in track order and keeps repeats, so a second video track shows as a second
// "vide".
std::vector<std::string> handlers(const fs::path& movie) {
    std::vector<std::string> kinds;
    for (const auto& t : MovieStructure::tracks(movie)) kinds.push_back(t.handlerType);
    return kinds;
}

TEST_F(MovieAssembly, ACopyKeepsASecondVideoTrackAndADataTrackAsTheyAre) {
    auto source = motionPhotoLike();
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    // The sample checks below address tracks by number, so the layout is confirmed before the
    // transcode.
    ASSERT_EQ(handlers(source), (std::vector<std::string>{"vide", "vide", "soun", "meta"}));
    auto output = dir / "copy.mov";
    auto t = transcoder();
    t.config.sdrCRF = 40; // a clip this short must still come out smaller
    auto report = t.transcode(source, output, {}, {});
    ASSERT_TRUE(report.errors.empty()) << ::testing::PrintToString(report.errors);
    // The order changes on the way: the still goes behind the sound, so source track 2 is output
    // track 3. The data track is number 4 in both.
    EXPECT_EQ(handlers(output), (std::vector<std::string>{"vide", "soun", "vide", "meta"}));
    // The still and the metadata arrive byte for byte.
    EXPECT_EQ(test::sampleBytes(output, 3), test::sampleBytes(source, 2));
    EXPECT_EQ(test::sampleBytes(output, 4), test::sampleBytes(source, 4));
    expectNoWorkFolders(dir.path());
}

TEST_F(MovieAssembly, ACopyThatLostTracksIsRejectedKindByKind) {
    auto source = motionPhotoLike();
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    // The copy the encoder alone makes: the first video and the sound.
    auto copy = dir / "lost.mov";
    ASSERT_EQ(test::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source.string(), "-map", "0:v:0", "-map",
                                "0:a", "-c", "copy", "-tag:v", "hvc1", copy.string()}),
              0);
    auto t = transcoder();
    // Carries the ordinary metadata over first, so that its absence adds no errors and the report
    // is left with the lost tracks.
    t.metadataCarrier().carry(source, copy, {});
    auto report = t.validator().validate(source, copy, std::nullopt, std::nullopt, {}, {});
    // Compares the whole list, so an extra error fails the test as well. The source has two video
    // tracks and the copy one, hence "1 of 2"; the sound was kept and is not named.
    EXPECT_EQ(report.errors, (std::vector<std::string>{"the metadata track was lost", "1 of 2 video tracks were lost"}));
}

// Gives an empty path when there is no shared folder. A path that is not empty may still name a
// file that does not exist, so callers check both.
fs::path fixture(const std::string& name) {
    auto shared = test::sharedDir();
    return shared.empty() ? fs::path() : shared / "fixtures" / name;
}

TEST_F(MovieAssembly, RealMoviesKeepEveryTimedMetadataTrackThroughAnX265Copy) {
    const char* names[] = {"mov/meta.mov", "live_photo/train.mov"};
    // Checks both files before the first encode: one missing file skips the whole test instead of
    // leaving it half done.
    for (const char* name : names)
        if (fixture(name).empty() || !fs::exists(fixture(name))) GTEST_SKIP() << name << " is not in ../shared/fixtures";
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto source = fixture(name);
        // The stem drops the folder, so live_photo/train.mov is written as train.mov directly in
        // dir.
        auto output = dir / (fs::path(name).stem().string() + ".mov");
        auto report = transcoder().transcode(source, output, {}, {});
        EXPECT_TRUE(report.errors.empty()) << ::testing::PrintToString(report.errors);
        // Compares keys, sample bytes and track order; the track numbers may differ.
        EXPECT_EQ(timedMetadata(output), timedMetadata(source));
        MediaProbe probe{tools};
        EXPECT_EQ(probe.metadata(output, {}).contentIdentifier, probe.metadata(source, {}).contentIdentifier);
    }
}

TEST_F(MovieAssembly, DolbyVisionMovieKeepsItsTimedMetadataAndRotation) {
    auto source = fixture("dolby_vision/dolbyVision-hdr.MOV");
    if (source.empty() || !fs::exists(source)) GTEST_SKIP() << "dolbyVision-hdr.MOV is not in ../shared/fixtures";
    auto encoded = dir / "encoded.mov";
    // With -noautorotate ffmpeg leaves the frames unturned, so the rotation has to survive as a
    // setting of the movie. The mapping takes the first video and the sound, which leaves the
    // timed metadata to carry.
    ASSERT_EQ(test::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-noautorotate", "-i", source.string(), "-map",
                                "0:v:0", "-map", "0:a", "-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                                "-tag:v", "hvc1", "-c:a", "copy", encoded.string()}),
              0);
    auto sourceTracks = MovieStructure::tracks(source);
    auto plan = TimedMetadataPlan::make(sourceTracks);
    // Pins what the plan picks from this movie, so that a plan that carries too little fails here
    // rather than in the comparison below.
    ASSERT_EQ(plan.carried.size(), 3u);
    auto carried = transcoder().muxer().carry(encoded, source, sourceTracks, {}, {});
    EXPECT_TRUE(carried.notes.empty()) << ::testing::PrintToString(carried.notes);
    EXPECT_EQ(timedMetadata(encoded), timedMetadata(source));
    MediaProbe probe{tools};
    EXPECT_EQ(probe.probe(encoded, {}).rotation, probe.probe(source, {}).rotation);
    EXPECT_TRUE(TimedMetadataMuxer::referenceProblems(MovieStructure::tracks(encoded)).empty());
}

TEST_F(MovieAssembly, ValidationCatchesALostPairingAndLostTimedMetadata) {
    auto source = fixture("live_photo/train.mov");
    if (source.empty() || !fs::exists(source)) GTEST_SKIP() << "train.mov is not in ../shared/fixtures";
    // A copy made without the assembly: no timed metadata, no content identifier.
    auto copy = dir / "copy.mov";
    ASSERT_EQ(test::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source.string(), "-map", "0:v:0", "-c:v",
                                "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-tag:v", "hvc1",
                                copy.string()}),
              0);
    auto t = transcoder();
    t.metadataCarrier().copy(source, copy, {});
    auto config = dir / "exiftool.config";
    test::writeFile(config, MetadataCarrier::exifToolConfig());
    // An empty value makes exiftool delete the tag, which breaks the pairing on purpose. The
    // -config option has to come first on the exiftool command line.
    ASSERT_EQ(test::runCommand({"exiftool", "-config", config.string(), "-q", "-overwrite_original",
                                "-Keys:ContentIdentifier=", copy.string()}),
              0);
    // The route reported nothing carried; the original's tracks still set what is expected.
    auto report = t.validator().validate(source, copy, std::nullopt, std::vector<std::string>{}, {}, {});
    // Matches the start of a message, since the text may go on after it, and lets other errors
    // stand beside the expected ones.
    auto has = [&](const std::string& start) {
        return std::any_of(report.errors.begin(), report.errors.end(), [&](const std::string& e) { return e.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("Live Photo pairing lost")) << ::testing::PrintToString(report.errors);
    // Both missing keys are expected in one message, in this order and joined by a comma.
    EXPECT_TRUE(has("timed metadata missing: com.apple.quicktime.live-photo-info, com.apple.quicktime.still-image-time"))
        << ::testing::PrintToString(report.errors);
}

} // namespace
} // namespace shrinkwell
