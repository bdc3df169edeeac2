/*
 * Runs FrameGrab on real files: small clips made by ffmpeg, remuxed copies of them with a display
 * matrix, and one shared Dolby Vision recording. Each clip is built so that a grabbed bitmap tells
 * which frame it is or how it was turned, by a grey level per frame or by coloured corners. HDR
 * clips are compared by mean brightness with an SDR version of the same picture. A test is skipped
 * when its clip cannot be had, so a run without ffmpeg can pass while checking little.
 */
#include "TestSupport.h"
#include "platform/media/FrameGrab.h"
#include "platform/media/MediaInput.h"
#include "platform/media/MovieReader.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/TrackDemuxer.h"
#include "runtime/Error.h"

extern "C" {
#include <libavutil/display.h>
}

#include <gtest/gtest.h>

#include <cmath>

namespace shrinkwell::media {
namespace {

namespace fs = std::filesystem;
using test::generatedMedia;

// A macro because GTEST_SKIP returns from the enclosing function: inside a helper it would leave
// just the helper, and the test would go on with an empty path.
#define SKIP_WITHOUT_CLIP(path) \
    if ((path).empty()) GTEST_SKIP() << "ffmpeg could not make the test clip"

// The pointer is valid only as long as the bitmap is.
const std::uint8_t* pixelAt(const Bitmap& b, int x, int y) { return &b.pixels[std::size_t(y) * b.rowBytes() + std::size_t(x) * 4]; }

// Averages the BT.709 weighted levels as stored, without undoing their gamma, so a flat grey of
// 100 gives 100. Alpha is ignored, and the bitmap must not be empty, as the sum is divided by its
// pixel count.
double meanLuma(const Bitmap& b) {
    double sum = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const std::uint8_t* p = pixelAt(b, x, y);
            sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        }
    return sum / (double(b.width) * b.height);
}

// 64x48 grey with a red block top left and a green one top right.
fs::path markedClip() {
    // Full chroma resolution and lossless coding keep the block edges and colours sharp enough for
    // single pixels to be tested.
    return generatedMedia("grab-marked.mov", {"-f", "lavfi", "-i", "color=c=gray:size=64x48:rate=10:duration=0.3", "-vf",
                                              "drawbox=x=0:y=0:w=16:h=12:color=red:t=fill,drawbox=x=48:y=0:w=16:h=12:color=lime:t=fill",
                                              "-c:v", "libx264", "-pix_fmt", "yuv444p", "-qp", "0"});
}

// Frame N (10 per second) is a flat grey of luma 40 + 20·N, with a key frame every 5 frames.
fs::path countingClip() {
    // Scene cut detection is off, so key frames fall at exactly 0 and 0.5 s, which the seek cases
    // rely on. Lossless coding keeps the luma that frameNumberOf reads back.
    return generatedMedia("grab-counting.mp4", {"-f", "lavfi", "-i", "color=c=black:size=64x48:rate=10:duration=1", "-vf",
                                                "geq=lum='40+N*20':cb=128:cr=128", "-c:v", "libx264", "-g", "5",
                                                "-keyint_min", "5", "-sc_threshold", "0", "-qp", "0"});
}

// Undoes countingClip's formula. Frame 3 has luma 100 and is shown as about 98; 98 * 219 / 255 +
// 16 is 100.2, and (100.2 - 40) / 20 rounds to 3. With steps of 20, an error of a few levels does
// no harm.
int frameNumberOf(const Bitmap& b) {
    double luma = (pixelAt(b, b.width / 2, b.height / 2)[1] * 219.0 / 255 + 16); // back to video range
    return int(std::lround((luma - 40) / 20));
}

// The clip remuxed into a movie whose video track carries `matrix`.
fs::path withDisplayMatrix(const fs::path& source, const std::array<std::int32_t, 9>& matrix, const fs::path& out) {
    MovieReader reader = MovieReader::open(source);
    // Stays null if the source has no video track, and is dereferenced below, so callers must pass
    // a clip that has one.
    const ReaderTrack* video = nullptr;
    for (const auto& t : reader.tracks())
        if (t.type == AVMEDIA_TYPE_VIDEO) video = &t;
    MovieWriter writer(out);
    int track = writer.addTrack({.parameters = video->parameters.get(), .timeBase = video->timeBase, .displayMatrix = matrix});
    writer.start();
    // The packets are copied without decoding, so the copies differ in their matrix and not in
    // their pixels.
    TrackDemuxer demuxer(source, video->stream, std::nullopt);
    while (auto packet = demuxer.next()) writer.write(track, *packet);
    writer.finish();
    return out;
}

enum class ShownCorner { topLeft, topRight, bottomLeft, bottomRight };

// Looks for a pixel bright in `channel` and dark in blue. Blue is dark in both blocks, so that
// limit only rules out bright neutral areas; red and green are told apart by `channel` itself. The
// bottom right corner is the answer when the other three do not match.
ShownCorner shownCornerOf(const Bitmap& b, int channel) {
    using enum ShownCorner;
    auto is = [&](int x, int y) { return pixelAt(b, x, y)[channel] > 180 && pixelAt(b, x, y)[2] < 80; };
    if (is(2, 2)) return topLeft;
    if (is(b.width - 3, 2)) return topRight;
    if (is(2, b.height - 3)) return bottomLeft;
    return bottomRight;
}

TEST(FrameGrab, ShowsTheTrackTurnedAndMirroredAsItsDisplayMatrixSays) {
    auto clip = markedClip();
    SKIP_WITHOUT_CLIP(clip);
    // Clockwise angles, as av_display_rotation_set takes them; the flip mirrors what the turn shows.
    using enum ShownCorner;
    struct Case { double angle; bool mirrored; ShownCorner red, green; };
    // These are the corners the converter should give for the eight orientations, reached here
    // through a file's matrix instead of a number.
    const Case cases[] = {
        {0, false, topLeft, topRight},      {90, false, topRight, bottomRight}, {180, false, bottomRight, bottomLeft},
        {-90, false, bottomLeft, topLeft},  {0, true, topRight, topLeft},       {180, true, bottomLeft, bottomRight},
        {90, true, topLeft, bottomLeft},    {-90, true, bottomRight, topRight},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << (c.mirrored ? " mirrored" : ""));
        std::array<std::int32_t, 9> matrix{};
        av_display_rotation_set(matrix.data(), c.angle);
        if (c.mirrored) av_display_matrix_flip(matrix.data(), 1, 0);
        // Each case gets its own file name, with "m" marking the mirrored ones, such as
        // turned-90m.mov, so that no case overwrites another's movie.
        auto turned = withDisplayMatrix(clip, matrix, dir / ("turned-" + std::to_string(int(c.angle)) + (c.mirrored ? "m" : "") + ".mov"));
        auto frame = FrameGrab::at(turned, Seconds(0.1), 0, Seconds(0), {});
        ASSERT_TRUE(frame);
        // True for 90 and -90, false for 0 and 180; these values are exact in a double, so
        // comparing with == is fine.
        bool quarter = std::fmod(std::abs(c.angle), 180) == 90;
        EXPECT_EQ(frame->width, quarter ? 48 : 64);
        EXPECT_EQ(frame->height, quarter ? 64 : 48);
        EXPECT_EQ(shownCornerOf(*frame, 0), c.red);
        EXPECT_EQ(shownCornerOf(*frame, 1), c.green);
        // The size reported without grabbing an image has to agree with the image, including the
        // swap of sides after a quarter turn.
        auto size = FrameGrab::firstFrameSize(turned, {});
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, frame->width);
        EXPECT_EQ(size->height, frame->height);
    }
}

TEST(FrameGrab, FindsTheFrameShownAtATime) {
    auto clip = countingClip();
    SKIP_WITHOUT_CLIP(clip);
    // The tolerance says how far before the asked time the shown frame may lie. At 0.75 s the key
    // frame at 0.5 s is 0.25 s away, so a tolerance of 2 accepts it and 0 does not.
    struct Case { double time, tolerance; int frame; };
    const Case cases[] = {
        {0, 0, 0},
        {0.34, 0, 3},   // the frame that started at 0.3 is still shown
        {0.75, 0, 7},   // decoded on from the key frame at 0.5
        {0.75, 2, 5},   // the key frame is close enough, so nothing more is decoded
        {0.4, 0.05, 4}, // a tolerance smaller than the distance to the key frame changes nothing
        {-3, 0, 0},
        {5, 0, 9},      // past the end: the last frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " ± " << c.tolerance);
        auto frame = FrameGrab::at(clip, Seconds(c.time), 0, Seconds(c.tolerance), {});
        ASSERT_TRUE(frame);
        EXPECT_EQ(frameNumberOf(*frame), c.frame);
    }
}

TEST(FrameGrab, FitsTheFrameIntoTheMaximumSide) {
    auto clip = generatedMedia("grab-testsrc-320.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10:duration=0.5",
                                                        "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    SKIP_WITHOUT_CLIP(clip);
    // Halving 320x240 to fit 160 gives 120 for the other side.
    auto small = FrameGrab::at(clip, Seconds(0), 160, Seconds(2), {});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 160);
    EXPECT_EQ(small->height, 120);
    EXPECT_EQ(small->channels, 4);
    EXPECT_EQ(small->bitsPerComponent, 8);
}

// The same picture as SDR, as PQ and as HLG, with SDR white placed at HDR reference white.
struct HdrClips {
    fs::path sdr, pq, hlg;
};

HdrClips hdrClips() {
    auto source = std::string("testsrc2=size=320x240:rate=10:duration=0.5");
    // `transfer` goes to the filter that converts the pixels and `tag` to the stream's metadata.
    // The two must name the same curve, or the clip would be decoded with the wrong one. npl=203
    // is what places SDR white at 203 nits.
    auto hdr = [&](const char* name, const char* transfer, const char* tag) {
        return generatedMedia(name, {"-f", "lavfi", "-i", source, "-vf",
                                     std::string("zscale=tin=bt709:pin=bt709:min=bt709:t=") + transfer +
                                         ":p=bt2020:m=bt2020nc:npl=203,format=yuv420p10le",
                                     "-c:v", "libx265", "-x265-params", "log-level=error", "-color_trc", tag,
                                     "-color_primaries", "bt2020", "-colorspace", "bt2020nc"});
    };
    return {generatedMedia("grab-sdr.mp4", {"-f", "lavfi", "-i", source, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                            "-color_trc", "bt709", "-color_primaries", "bt709", "-colorspace", "bt709"}),
            hdr("grab-pq.mp4", "smpte2084", "smpte2084"), hdr("grab-hlg.mp4", "arib-std-b67", "arib-std-b67")};
}

TEST(FrameGrab, ToneMapsPqAndHlgIntoTheSdrRange) {
    auto clips = hdrClips();
    // Each clip is checked on its own, since the HDR ones need a filter and an encoder that the
    // SDR one does without.
    SKIP_WITHOUT_CLIP(clips.sdr);
    SKIP_WITHOUT_CLIP(clips.pq);
    SKIP_WITHOUT_CLIP(clips.hlg);
    // The test pattern moves, so all three clips are read at the same time to compare the same
    // picture.
    auto sdr = FrameGrab::at(clips.sdr, Seconds(0.2), 0, Seconds(0), {});
    ASSERT_TRUE(sdr);
    double reference = meanLuma(*sdr);
    for (const auto& clip : {clips.pq, clips.hlg}) {
        SCOPED_TRACE(clip.filename().string());
        auto frame = FrameGrab::at(clip, Seconds(0.2), 0, Seconds(0), {});
        ASSERT_TRUE(frame);
        // Reference white sits a little below SDR white, so the picture is a little darker than its
        // SDR original, never dim (HDR signal shown as SDR) nor washed out.
        double mean = meanLuma(*frame);
        EXPECT_GT(mean, 0.8 * reference);
        EXPECT_LT(mean, 1.02 * reference);
    }
}

fs::path dolbyVisionFixture() {
    auto shared = test::sharedDir();
    // Without a shared folder the path stays empty, and an empty path does not exist, so both
    // cases return an empty path and the test is skipped.
    auto path = shared.empty() ? fs::path{} : shared / "fixtures/dolby_vision/dolbyVision-hdr.MOV";
    return fs::exists(path) ? path : fs::path{};
}

TEST(FrameGrab, ShowsADolbyVisionClipAsItsHlgBaseTurnedUpright) {
    auto clip = dolbyVisionFixture();
    if (clip.empty()) GTEST_SKIP() << "the shared fixture dolby_vision/dolbyVision-hdr.MOV is not there";
    InputPtr input = openInput(clip);
    int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Fatal, because a negative result is an error code and would be used as an index below.
    ASSERT_GE(stream, 0);
    auto parameters = DisplayParameters::forStream(*input->streams[stream], 0);
    EXPECT_EQ(parameters.transfer, AVCOL_TRC_ARIB_STD_B67);
    EXPECT_EQ(parameters.orientation, 6); // a phone held upright

    auto frame = FrameGrab::at(clip, Seconds(0), 256, Seconds(2), {});
    ASSERT_TRUE(frame);
    // The upright picture is taller than wide, so the limit of 256 applies to its height and the
    // width follows as 144.
    EXPECT_EQ(frame->width, 144);
    EXPECT_EQ(frame->height, 256);
    double mean = meanLuma(*frame);
    // Wide limits, as the exact brightness is not known here; they catch a nearly black or a
    // washed-out picture.
    EXPECT_GT(mean, 30);
    EXPECT_LT(mean, 200);
}

TEST(FrameGrab, StopsWhenAskedAndGivesNoImageForWhatIsNoVideo) {
    auto clip = countingClip();
    SKIP_WITHOUT_CLIP(clip);
    std::stop_source stop;
    // Stopped before either call starts, so both have to look at the token themselves and throw,
    // rather than return an empty result as they do for unreadable files.
    stop.request_stop();
    EXPECT_THROW(FrameGrab::at(clip, Seconds(0.5), 0, Seconds(0), stop.get_token()), CancelledError);
    EXPECT_THROW(FrameGrab::firstFrameSize(clip, stop.get_token()), CancelledError);

    test::TempDir dir;
    std::string whole = test::readFile(clip);
    test::writeFile(dir / "text.mp4", "not a movie at all");
    // The MP4 muxer writes its index after the media data by default, so the first third of the
    // file has a valid start but no index.
    test::writeFile(dir / "cut.mp4", whole.substr(0, whole.size() / 3));
    test::writeFile(dir / "empty.mov", "");
    auto sound = generatedMedia("grab-sound.m4a", {"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "aac"});
    // Five ways to have no picture: not a movie, a movie cut short, an empty file, a file that
    // does not exist, and one with sound only. Both functions must answer with an empty result and
    // not throw.
    for (const fs::path& file : {dir / "text.mp4", dir / "cut.mp4", dir / "empty.mov", dir / "missing.mov", sound}) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_FALSE(FrameGrab::at(file, Seconds(0), 160, Seconds(2), {}));
        EXPECT_FALSE(FrameGrab::firstFrameSize(file, {}));
    }
}

TEST(FrameGrab, FfmpegCutsTheFirstFrameOfClipsShorterThanASecond) {
    struct Case { std::optional<Seconds> duration; const char* at; };
    // The frame at 1 s is asked for only when the duration is known to be at least 1 s. NaN fails
    // every ordered comparison, so a test written as "shorter than 1" would wrongly send it to
    // "1".
    const Case cases[] = {{std::nullopt, "0"}, {Seconds{0.0}, "0"}, {Seconds{0.5}, "0"}, {Seconds{NAN}, "0"}, {Seconds{1.0}, "1"}, {Seconds{60.0}, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration ? std::to_string(c.duration->count()) : "unknown");
        auto args = FrameGrab::ffmpegArguments("/in.mov", 576, c.duration, "/out.jpg");
        // With -ss before -i, ffmpeg seeks in the input instead of decoding and dropping frames.
        // The height of -2 keeps the aspect and rounds to an even number.
        std::vector<std::string> expected{"-hide_banner", "-nostdin", "-y", "-v", "error", "-ss", c.at, "-i", "/in.mov",
                                          "-frames:v", "1", "-vf", "scale=576:-2", "/out.jpg"};
        EXPECT_EQ(args, expected);
    }

    // A half-second clip: the frame at 1 s does not exist, the first one does.
    auto clip = countingClip();
    // An empty first clip is passed on without another ffmpeg run, so the one skip below covers
    // both.
    auto shortClip = clip.empty() ? clip : generatedMedia("grab-half-second.mp4", {"-i", clip.string(), "-t", "0.5", "-c", "copy"});
    SKIP_WITHOUT_CLIP(shortClip);
    test::TempDir dir;
    // ffmpegArguments leaves out the program's name, so it is put in front here.
    std::vector<std::string> argv{"ffmpeg"};
    auto args = FrameGrab::ffmpegArguments(shortClip, 32, Seconds{0.5}, dir / "frame.jpg");
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(test::runCommand(argv), 0);
    std::error_code ec;
    EXPECT_GT(fs::file_size(dir / "frame.jpg", ec), 0u);
}

} // namespace
} // namespace shrinkwell::media
