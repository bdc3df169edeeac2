// Real exports of small generated clips with the in-process x265 encoder (this machine has no GPU).
#include "video/export/NativeVideoExporter.h"

#include "TestSupport.h"
#include "platform/media/DecodedTrack.h"
#include "platform/media/NativeExportError.h"
#include "platform/mp4/MovieStructure.h"
#include "runtime/Error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using Exporter = NativeVideoExporter;

const std::vector<std::string> oneSecond = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1"};

// Thirty H.264 frames without colour tags, and one second of 48 kHz sound that -ac 2 spreads over
// two channels. PCM forces the export to encode the sound instead of copying it. The path is empty
// when ffmpeg fails, and callers skip or fail on that.
fs::path sdrWithPCM() {
    return test::generatedMedia("export-sdr-pcm.mov",
                                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
}

// A one-second 10-bit BT.2020 clip whose transfer tag the caller picks, HLG or PQ. Its sound is
// already AAC, so an export can copy the track.
fs::path hdrClip(const std::string& name, const std::string& source, const std::string& transfer) {
    return test::generatedMedia(name, {"-f", "lavfi", "-i", source, "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "libx265", "-preset",
                                       "ultrafast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le",
                                       "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc",
                                       "-tag:v", "hvc1", "-c:a", "aac", "-shortest"});
}

// Half the generated clips' 320x240, so scaling takes part in each export. The software encoder is
// named outright, which keeps the results independent of the machine's hardware.
Exporter::Request request(const fs::path& source, const fs::path& destination) {
    Exporter::Request r;
    r.source = source;
    r.destination = destination;
    r.width = 160;
    r.height = 120;
    r.rate = Exporter::Quality{0.5};
    r.encoder = Exporter::EncoderChoice::software;
    r.x265Preset = "ultrafast";
    return r;
}

// Gives the first track of this type, or null. The pointer refers to an entry of the reader's
// list, so callers keep the reader in a variable for as long as they use it.
const media::ReaderTrack* track(const media::MovieReader& movie, AVMediaType type) {
    for (const auto& t : movie.tracks())
        if (t.type == type) return &t;
    return nullptr;
}

// Counts by decoding to the end, so the number is what a player would get and not what a header
// claims.
std::int64_t frameCount(const fs::path& file, int stream) {
    media::DecodedTrack decoded(file, stream, std::nullopt);
    std::int64_t count = 0;
    while (decoded.next()) ++count;
    return count;
}

// How long the first track with this handler is shown, by its track header.
double shownSeconds(const fs::path& file, const std::string& handler) {
    for (const auto& t : MovieStructure::tracks(file))
        if (t.handlerType == handler) return t.duration.value_or(-1);
    // No such track and a track without a duration both give -1, which no expected length comes
    // near.
    return -1;
}

// An empty result means the export succeeded. Any standard exception becomes its text, so a
// refusal and an unexpected error are told apart by comparing the whole message.
std::string exportFailure(const Exporter::Request& r, std::stop_token token = {}) {
    try {
        Exporter::exportMovie(r, token);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(NativeVideoExporter, ScalesTheVideoAndTurnsPCMIntoAAC) {
    auto source = sdrWithPCM();
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    test::TempDir dir;
    auto r = request(source, dir / "copy.mov");
    std::vector<double> reports;
    // Progress is the frame's time divided by this length; without it there would be no reports to
    // check.
    r.duration = Seconds{1.0};
    r.progress = [&](double f) { reports.push_back(f); };
    auto result = Exporter::exportMovie(r, {});
    EXPECT_EQ(result.encoder, media::HevcBackend::x265);

    auto copy = media::MovieReader::open(r.destination);
    ASSERT_EQ(copy.tracks().size(), 2u);
    const auto* video = track(copy, AVMEDIA_TYPE_VIDEO);
    const auto* audio = track(copy, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->parameters->codec_id, AV_CODEC_ID_HEVC);
    EXPECT_EQ(video->parameters->codec_tag, MKTAG('h', 'v', 'c', '1'));
    EXPECT_EQ(video->parameters->width, 160);
    EXPECT_EQ(video->parameters->height, 120);
    EXPECT_EQ(video->parameters->color_trc, AVCOL_TRC_UNSPECIFIED); // as untagged as the source
    EXPECT_EQ(video->parameters->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(frameCount(r.destination, video->stream), 30);
    EXPECT_EQ(audio->parameters->codec_id, AV_CODEC_ID_AAC);
    EXPECT_EQ(audio->parameters->ch_layout.nb_channels, 2);
    EXPECT_EQ(audio->parameters->sample_rate, 48000);
    // An AAC encoder only aims at its bit rate, so anything from 216000 to 296000 passes.
    EXPECT_NEAR(static_cast<double>(audio->parameters->bit_rate), 256000, 40000);
    // The encoder states no packet durations; the last frame must still last its thirtieth.
    EXPECT_NEAR(shownSeconds(r.destination, "vide"), 1.0, 0.002);
    // AAC comes in blocks of 1024 samples: 48000 samples need 47 blocks, or 48128 samples, which
    // is 1.0027 s. That already misses the tolerance, so the header must show the sound without
    // the filling.
    EXPECT_NEAR(shownSeconds(r.destination, "soun"), 1.0, 0.002);

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    // One report for each whole percent from 0 to 100 is the most there can be.
    EXPECT_LE(reports.size(), 101u);
}

TEST(NativeVideoExporter, AVariableRateVideoWhoseEditCutsItsLastFrameEndsWithTheSource) {
    const fs::path train = test::sharedDir().empty() ? fs::path() : test::sharedDir() / "fixtures/live_photo/train.mov";
    if (train.empty() || !fs::exists(train)) GTEST_SKIP() << "the shared fixture live_photo/train.mov is not there";
    test::TempDir dir;
    auto r = request(train, dir / "copy.mov");
    // The clip also carries timed metadata tracks, which an export without the assembler refuses.
    // This leaves them out.
    r.audioVisualOnly = true;
    Exporter::exportMovie(r, {});
    // Frames of 40, 20 and 21 ticks, and a last one of 519 that the edit list shows for 19.
    EXPECT_NEAR(shownSeconds(r.destination, "vide"), 740 / 600.0, 0.002);
    // At 600 ticks a second, 740 ticks are about 1.233 s. Counting the last frame at its full 519
    // ticks instead of 19 would add 500 and give about 2.067 s.
    EXPECT_NEAR(shownSeconds(r.destination, "soun"), 740 / 600.0, 0.002);
}

TEST(NativeVideoExporter, HdrCopiesAreTenBitHLG) {
    auto hlg = hdrClip("export-hlg.mov", "testsrc2=size=320x240:rate=30:duration=1", "arib-std-b67");
    if (hlg.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    test::TempDir dir;
    auto r = request(hlg, dir / "copy.mov");
    // The request leaves tenBit unset, and the bit depth then follows this flag.
    r.isHDR = true;
    Exporter::exportMovie(r, {});
    auto copy = media::MovieReader::open(r.destination);
    const auto* video = track(copy, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->parameters->format, AV_PIX_FMT_YUV420P10LE);
    EXPECT_EQ(video->parameters->profile, FF_PROFILE_HEVC_MAIN_10);
    EXPECT_EQ(video->parameters->color_trc, AVCOL_TRC_ARIB_STD_B67);
    EXPECT_EQ(video->parameters->color_primaries, AVCOL_PRI_BT2020);
    EXPECT_EQ(video->parameters->color_space, AVCOL_SPC_BT2020_NCL);
    const auto* audio = track(copy, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->parameters->codec_id, AV_CODEC_ID_AAC); // copied as it was
}

// Mean luma of the first frame, as a share of the 10-bit video range.
double meanLuma(const fs::path& file) {
    auto movie = media::MovieReader::open(file);
    // The file must have a video track with at least one frame that decodes to 10-bit samples:
    // neither the track nor the frame is checked for null.
    media::DecodedTrack decoded(file, track(movie, AVMEDIA_TYPE_VIDEO)->stream, std::nullopt);
    media::FramePtr frame = decoded.next();
    double sum = 0;
    for (int y = 0; y < frame->height; ++y) {
        // The line size counts bytes, so the row is found on the byte pointer before it is read as
        // 16-bit samples.
        auto* row = reinterpret_cast<const std::uint16_t*>(frame->data[0] + y * frame->linesize[0]);
        for (int x = 0; x < frame->width; ++x) sum += row[x];
    }
    // Video range at 10 bits runs from 64 for black to 940 for white, a span of 876. A mean of 502
    // gives (502 - 64) / 876 = 0.50.
    return (sum / (frame->width * frame->height) - 64) / 876;
}

TEST(NativeVideoExporter, PQSourcesAreConvertedToTheHLGTheyAreTaggedWith) {
    // A flat grey at PQ code 0.5 (about 92 nits) lies near HLG 0.61 on a 1000-nit reference.
    auto pq = hdrClip("export-pq-grey.mov", "color=c=0x808080:size=320x240:rate=30:duration=1", "smpte2084");
    if (pq.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    test::TempDir dir;
    auto r = request(pq, dir / "copy.mov");
    r.isHDR = true;
    Exporter::exportMovie(r, {});
    auto copy = media::MovieReader::open(r.destination);
    const auto* video = track(copy, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->parameters->color_trc, AVCOL_TRC_ARIB_STD_B67);
    // Measuring the source first proves that the clip really holds 0.50. A copy that was only
    // given the HLG tag would keep that value, well outside the 0.58 to 0.64 allowed below.
    EXPECT_NEAR(meanLuma(pq), 0.50, 0.02);
    EXPECT_NEAR(meanLuma(r.destination), 0.61, 0.03);
}

TEST(NativeVideoExporter, TrackChoicesAndRefusals) {
    auto source = sdrWithPCM();
    // Both inputs are mapped by hand because ffmpeg would otherwise pick just one video stream.
    auto twoVideos = test::generatedMedia("export-two-videos.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                                    "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=1",
                                                                    "-map", "0", "-map", "1", "-c:v", "libx264"});
    if (source.empty() || twoVideos.empty()) GTEST_SKIP() << "ffmpeg could not make the test clips";
    test::TempDir dir;
    EXPECT_EQ(exportFailure(request(twoVideos, dir / "two.mov")), "Multiple video tracks need software encoding");

    auto videoOnly = request(source, dir / "video-only.mov");
    videoOnly.videoOnly = true;
    // With this flag alone the sound would be kept, so the single track counted below shows which
    // flag decides.
    videoOnly.audioVisualOnly = true; // videoOnly wins
    Exporter::exportMovie(videoOnly, {});
    EXPECT_EQ(media::MovieReader::open(videoOnly.destination).tracks().size(), 1u);

    fs::path meta = test::sharedDir() / "fixtures/mov/meta.mov";
    // Only the rest of the test needs the fixture; the checks above have already run when it skips
    // here.
    if (!fs::exists(meta)) GTEST_SKIP() << "the shared fixture mov/meta.mov is not there";
    // Timed metadata needs the assembler; without one it is refused, unless only sound is asked for.
    EXPECT_EQ(exportFailure(request(meta, dir / "meta.mov")), "the meta track (meta format mebx) cannot be copied by the hardware export");
    auto audioVisual = request(meta, dir / "audio-visual.mov");
    audioVisual.audioVisualOnly = true;
    Exporter::exportMovie(audioVisual, {});
    auto copy = media::MovieReader::open(audioVisual.destination);
    ASSERT_EQ(copy.tracks().size(), 2u);
    EXPECT_TRUE(track(copy, AVMEDIA_TYPE_AUDIO));
}

TEST(NativeVideoExporter, ARangeBoundsTheCopy) {
    auto source = sdrWithPCM();
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    test::TempDir dir;
    auto r = request(source, dir / "part.mov");
    // A start and a length, not an end: 0.5 s up to 0.9 s. At 30 frames a second that is frame 15
    // at 0.5 s through frame 26 at 0.867 s, twelve in all; frame 27 falls on 0.9 s and is out.
    r.range = media::TimeRange{Seconds{0.5}, Seconds{0.4}};
    // The length of the whole source, not of the range. The first frame at 0.5 s therefore reports
    // 0.5 / 1.0.
    r.duration = Seconds{1.0};
    std::vector<double> reports;
    r.progress = [&](double f) { reports.push_back(f); };
    Exporter::exportMovie(r, {});
    auto copy = media::MovieReader::open(r.destination);
    EXPECT_EQ(frameCount(r.destination, track(copy, AVMEDIA_TYPE_VIDEO)->stream), 12);
    auto asset = media::MediaAsset::open(r.destination);
    ASSERT_TRUE(asset.duration());
    EXPECT_NEAR(asset.duration()->count(), 0.4, 0.05);
    ASSERT_FALSE(reports.empty());
    EXPECT_NEAR(reports.front(), 0.5, 0.01); // source time: already half way
}

TEST(NativeVideoExporter, CancellingWhilePausedEndsAtOnce) {
    auto source = sdrWithPCM();
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    test::TempDir dir;
    auto r = request(source, dir / "cancelled.mov");
    using Clock = std::chrono::steady_clock;
    // The export raises this count while the cancelling thread reads it, hence the atomics.
    std::atomic<int> polls = 0;
    std::atomic<Clock::rep> firstPoll = 0;
    // It never says the pause is over, so the export cannot finish by itself and only the stop
    // request can end it.
    r.isPaused = [&] {
        // The old count is 0 for the first call alone, so later polls leave the time as it is. The
        // clock's raw tick count is stored because it fits a plain atomic integer.
        if (polls++ == 0) firstPoll = Clock::now().time_since_epoch().count();
        return true;
    };
    std::stop_source stop;
    // Not atomic: the other thread writes it and this one reads it only after the join, which
    // orders the two.
    Clock::time_point stopped;
    std::thread canceller([&] {
        // A minute at most: an export that never polls fails the expectations below instead of hanging.
        for (int ms = 0; polls < 3 && ms < 60'000; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopped = Clock::now();
        stop.request_stop();
    });
    EXPECT_THROW(Exporter::exportMovie(r, stop.get_token()), CancelledError);
    // Needed before the time is read, and because destroying a thread that was not joined ends the
    // program. The expectation above does not leave the test when it fails, so this line is still
    // reached.
    canceller.join();
    EXPECT_GE(polls.load(), 3);
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(30)); // stopping ends the paused wait
    // Paused, the pump polls every 50 ms: three polls take at least two sleeps.
    EXPECT_GE(stopped - Clock::time_point(Clock::duration(firstPoll.load())), std::chrono::milliseconds(95));
}

} // namespace
} // namespace shrinkwell
