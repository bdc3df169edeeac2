/*
 * Checks the ffmpeg argument list built from a probed source and a configuration, without starting
 * ffmpeg. The tests take a plain source from sdr() and a builder from x265(), alter the fields
 * that matter and inspect what comes back. One test compares the complete list, order included;
 * the others mostly pick out single values by flag, so an unrelated new argument breaks only the
 * first. HDR10 side data is parsed from JSON first and then handed to command() as an extra
 * argument.
 */
#include "video/transcode/X265Arguments.h"

#include "runtime/Json.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using Args = std::vector<std::string>;

// The one tag fills transfer, primaries and matrix alike, so an empty string gives a wholly
// untagged source. Tests that need mixed tags overwrite single fields afterwards.
ProbeResult sdr(int w, int h, std::string tag = "bt709") {
    ProbeResult p;
    p.width = w;
    p.height = h;
    p.videoCodec = "h264";
    p.audioCodec = "aac";
    p.pixelFormat = "yuv420p";
    p.colorTransfer = p.colorPrimaries = p.colorSpace = tag;
    p.frameRate = 30;
    p.videoTimeBase = "1/600";
    return p;
}

// The two CRF values differ on purpose: the number in the arguments shows whether a source was
// treated as SDR (24) or HDR (22).
X265Arguments x265() {
    X265Arguments t;
    t.config.preset = "medium";
    t.config.sdrCRF = 24;
    t.config.hdrCRF = 22;
    return t;
}

// The value after the first occurrence of a flag, or "(absent)".
std::string valueOf(const Args& args, const std::string& flag) {
    // Stopping one short of the end keeps args[i + 1] in range, so a flag in last place counts as
    // absent. Writing i + 1 < size() instead of i < size() - 1 also avoids unsigned wraparound on
    // an empty list.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag) return args[i + 1];
    return "(absent)";
}
bool has(const Args& args, const std::string& flag) { return std::find(args.begin(), args.end(), flag) != args.end(); }

TEST(X265Arguments, PlainHDSource) {
    // Order matters to ffmpeg: options before -i apply to the input, later ones to the output. The
    // question mark in 0:a? lets a source without audio pass, and the time base 1/600 is rewritten
    // as 1:600.
    auto args = x265().command("/in/clip.mov", "/out/clip.partial.mov", sdr(1920, 1080), {});
    EXPECT_EQ(args, (Args{"-hide_banner", "-nostdin", "-y", "-progress", "pipe:1", "-nostats", "-fflags", "+igndts",
                          "-i", "/in/clip.mov", "-map", "0:v:0", "-map", "0:a?", "-map_metadata", "-1", "-map_chapters", "-1",
                          "-vf", "scale=1920:1080:flags=lanczos", "-c:v", "libx265", "-preset", "medium", "-crf", "24",
                          "-tag:v", "hvc1", "-pix_fmt", "yuv420p", "-x265-params", "info=0", "-color_primaries", "bt709",
                          "-color_trc", "bt709", "-colorspace", "bt709", "-fps_mode:v", "passthrough", "-enc_time_base:v", "1:600", "-c:a",
                          "copy", "-movflags", "+faststart", "/out/clip.partial.mov"}));
}

TEST(X265Arguments, ColourAndDepth) {
    // Expected values for one source. "(absent)" in primaries means that the flag must not be
    // written at all.
    struct Case {
        const char* name;
        ProbeResult source;
        std::string filter, pixelFormat, x265, primaries, crf;
    };
    // The HLG variants share size and depth and differ only in primaries and matrix, so a changed
    // result comes from those tags alone.
    auto hlg = sdr(3840, 2160);
    hlg.colorTransfer = "arib-std-b67";
    hlg.colorPrimaries = "bt2020";
    hlg.colorSpace = "bt2020nc";
    hlg.pixelFormat = "yuv420p10le";
    auto hlgUntagged = hlg;
    hlgUntagged.colorPrimaries = hlgUntagged.colorSpace = "";
    auto hlgUnknown = hlg;
    hlgUnknown.colorPrimaries = hlgUnknown.colorSpace = "unknown";
    // Ten bits alone must not make a source HDR: it keeps its pixel format but still gets CRF 24
    // and no colour fields for x265.
    auto tenBit = sdr(1920, 1080);
    tenBit.pixelFormat = "yuv420p10le";
    auto partlyTagged = sdr(1920, 1080);
    partlyTagged.colorTransfer = "";
    // Expected after the scale filter only where BT.709 was filled in for missing tags; a fully
    // tagged source goes without it.
    const std::string setparams = ",setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709";
    Case cases[] = {
        {"HLG 4K", hlg, "scale=1920:1080:flags=lanczos", "yuv420p10le",
         "info=0:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc", "bt2020", "22"},
        {"HLG with empty tags", hlgUntagged, "scale=1920:1080:flags=lanczos", "yuv420p10le",
         "info=0:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc", "(absent)", "22"},
        // "unknown" is passed to x265 as it stands but never written as a container tag of HDR.
        {"HLG tagged unknown", hlgUnknown, "scale=1920:1080:flags=lanczos", "yuv420p10le",
         "info=0:colorprim=unknown:transfer=arib-std-b67:colormatrix=unknown", "(absent)", "22"},
        {"partly tagged HD completes BT.709", partlyTagged, "scale=1920:1080:flags=lanczos" + setparams, "yuv420p",
         "info=0", "bt709", "24"},
        {"untagged 720p reads as BT.709", sdr(1280, 720, "unknown"), "scale=1280:720:flags=lanczos" + setparams, "yuv420p",
         "info=0", "bt709", "24"},
        {"untagged small stays untagged", sdr(640, 360, ""), "scale=640:360:flags=lanczos", "yuv420p", "info=0", "(absent)", "24"},
        {"unspecified never reads as BT.709", sdr(1920, 1080, "unspecified"), "scale=1920:1080:flags=lanczos", "yuv420p",
         "info=0", "(absent)", "24"},
        {"10-bit SDR keeps 10 bits", tenBit, "scale=1920:1080:flags=lanczos", "yuv420p10le", "info=0", "bt709", "24"},
    };
    for (const auto& c : cases) {
        // Names the failing row, since all rows share the same expectations.
        SCOPED_TRACE(c.name);
        auto args = x265().command("/in.mov", "/out.mov", c.source, {});
        EXPECT_EQ(valueOf(args, "-vf"), c.filter);
        EXPECT_EQ(valueOf(args, "-pix_fmt"), c.pixelFormat);
        EXPECT_EQ(valueOf(args, "-x265-params"), c.x265);
        EXPECT_EQ(valueOf(args, "-color_primaries"), c.primaries);
        EXPECT_EQ(valueOf(args, "-crf"), c.crf);
    }
}

TEST(X265Arguments, ThreadSettingsReachX265InEveryRange) {
    X265Arguments t = x265();
    cpu_set_t six;
    CPU_ZERO(&six);
    // Sets CPUs 2 to 7, six in all. The expected frame-threads=6 therefore follows the number of
    // allowed CPUs, not the highest index or the 8 passed beside the set.
    for (int cpu = 2; cpu < 8; ++cpu) CPU_SET(cpu, &six);
    t.cpus = AllowedCpus(six, 8);
    auto hlg = sdr(1920, 1080);
    hlg.colorTransfer = "arib-std-b67";
    hlg.colorPrimaries = "bt2020";
    hlg.colorSpace = "bt2020nc";
    EXPECT_EQ(valueOf(t.command("/in.mov", "/out.mov", sdr(1920, 1080), {}), "-x265-params"), "info=0:pools=none:frame-threads=6");
    EXPECT_EQ(valueOf(t.command("/in.mov", "/out.mov", hlg, {}), "-x265-params"),
              "info=0:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc:pools=none:frame-threads=6");
    // A small picture gets the frame threads its rows of blocks can use, as many as x265 gives it.
    EXPECT_EQ(valueOf(t.command("/in.mov", "/out.mov", sdr(320, 240), {}), "-x265-params"), "info=0:pools=none:frame-threads=2");
}

TEST(X265Arguments, HDR10KeepsItsMasteringData) {
    auto pq = sdr(3840, 2160);
    pq.colorTransfer = "smpte2084";
    pq.colorPrimaries = "bt2020";
    pq.colorSpace = "bt2020nc";
    // The denominators match x265's units, 1/50000 for chromaticity and 1/10000 for luminance, so
    // the numerators carry over unchanged: 34000/50000 is 0.68 and 10000000/10000 is 1000 cd/m².
    // The output order is green, blue, red, unlike the input.
    auto probe = parseJson(R"({"frames":[{"side_data_list":[
        {"side_data_type":"Mastering display metadata","red_x":"34000/50000","red_y":"16000/50000",
         "green_x":"13250/50000","green_y":"34500/50000","blue_x":"7500/50000","blue_y":"3000/50000",
         "white_point_x":"15635/50000","white_point_y":"16450/50000",
         "max_luminance":"10000000/10000","min_luminance":"50/10000"},
        {"side_data_type":"Content light level metadata","max_content":1000,"max_average":400}]}]})");
    // An assertion that ends the test, because the result is dereferenced next.
    ASSERT_TRUE(probe);
    auto hdr10 = HDR10Metadata::fromFrames(*probe);
    EXPECT_EQ(hdr10.masterDisplay, "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)");
    EXPECT_EQ(hdr10.maxCLL, "1000,400");
    EXPECT_EQ(valueOf(x265().command("/in.mov", "/out.mov", pq, {}, hdr10), "-x265-params"),
              "info=0:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:hdr10=1:master-display="
              "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400");

    // Incomplete or absurd side data is left out rather than passed on.
    auto partial = parseJson(R"({"frames":[{"side_data_list":[
        {"side_data_type":"Mastering display metadata","red_x":"34000/50000"},
        {"side_data_type":"Content light level metadata","max_content":1e300,"max_average":400}]}]})");
    // The first block has red_x but no other coordinate, and 1e300 fits no integer type. Each
    // block is dropped, which leaves the metadata empty.
    EXPECT_TRUE(HDR10Metadata::fromFrames(*partial).empty());
    // A top level that is an array, with no "frames" to look up, gives empty metadata too.
    EXPECT_TRUE(HDR10Metadata::fromFrames(Json::array()).empty());
}

TEST(X265Arguments, FrameRateAndTiming) {
    auto fast = sdr(1920, 1080);
    fast.frameRate = 59.94;
    auto t = x265();
    t.config.output = OutputFormat{.frameRate = FrameRateLimit::fps30};
    auto args = t.command("/in.mov", "/out.mov", fast, {});
    // The limit of 30 turns 59.94 into 30000/1001, about 29.97, which is exactly half the source
    // rate, so every second frame can be kept evenly. The fps filter comes first, so dropped
    // frames are never scaled.
    EXPECT_EQ(valueOf(args, "-vf"), "fps=30000/1001,scale=1920:1080:flags=lanczos");
    EXPECT_FALSE(has(args, "-fps_mode:v"));

    // Keeping slow motion overrides the limit, which is still set in the output format: the fps
    // filter goes and the source's frame timing is passed through again.
    t.config.keeps = VideoKind::slomo;
    args = t.command("/in.mov", "/out.mov", fast, {});
    EXPECT_EQ(valueOf(args, "-vf"), "scale=1920:1080:flags=lanczos");
    EXPECT_EQ(valueOf(args, "-fps_mode:v"), "passthrough");

    // ffmpeg 5.1 writes "use the demuxer's time base" as -1.
    auto untimed = sdr(1920, 1080);
    // Empty, zero numerator, non-numeric denominator and missing denominator: none can be written
    // as a time base.
    for (std::string base : {"", "0/600", "1/x", "1/"}) {
        untimed.videoTimeBase = base;
        EXPECT_EQ(valueOf(x265().command("/in.mov", "/out.mov", untimed, {}), "-enc_time_base:v"), "-1") << base;
    }
    // The builder is reused, so the slow-motion setting must be cleared; the new output format
    // also drops the 30 fps limit.
    t.config.keeps.reset();
    t.config.output = OutputFormat{.resolution = OutputResolution::p720, .scaler = ScalingAlgorithm::bicubic};
    EXPECT_EQ(valueOf(t.command("/in.mov", "/out.mov", sdr(1920, 1080), {}), "-vf"), "scale=1280:720:flags=bicubic");
}

TEST(X265Arguments, RotationFollowsCarriedTimedMetadata) {
    auto phone = sdr(1920, 1080);
    phone.rotation = 90;
    MovieTrack video{.trackID = 1, .handlerType = "vide"};
    // The track describes the video through its cdsc reference to track 1 and carries the
    // orientation key.
    MovieTrack orientation{.trackID = 2, .handlerType = "meta", .sampleEntryType = "mebx",
                           .metadataKeys = {"com.apple.quicktime.video-orientation"}, .references = {{"cdsc", {1}}}};

    // With the orientation track present, ffmpeg must not turn the picture, so the scale keeps the
    // coded 1920x1080.
    auto with = x265().command("/in.mov", "/out.mov", phone, {video, orientation});
    EXPECT_TRUE(has(with, "-noautorotate"));
    EXPECT_EQ(valueOf(with, "-vf"), "scale=1920:1080:flags=lanczos");
    // Without that track ffmpeg rotates the frames before the filters see them, so the scale must
    // already have width and height swapped. Otherwise the upright picture would be squeezed into
    // a landscape frame.
    auto without = x265().command("/in.mov", "/out.mov", phone, {video});
    EXPECT_FALSE(has(without, "-noautorotate"));
    EXPECT_EQ(valueOf(without, "-vf"), "scale=1080:1920:flags=lanczos");
    EXPECT_EQ(x265().targetSize(phone), (FrameSize{1080, 1920}));
}

TEST(X265Arguments, Audio) {
    struct Case {
        AudioMode mode;
        std::optional<int> kbps;
        std::string codec;
        Args expected;
    };
    // A configured bitrate counts only when audio is encoded: copy ignores the 160 in the first
    // row. Without one, PCM sources get 256k and others 192k, and the codec name is matched
    // regardless of case. An empty codec name is still copied.
    Case cases[] = {
        {AudioMode::copy, 160, "aac", {"-c:a", "copy"}},
        {AudioMode::copy, std::nullopt, "pcm_s16le", {"-c:a", "aac", "-b:a", "256k"}},
        {AudioMode::aac, std::nullopt, "aac", {"-c:a", "aac", "-b:a", "192k"}},
        {AudioMode::aac, std::nullopt, "PCM_S24LE", {"-c:a", "aac", "-b:a", "256k"}},
        {AudioMode::aac, 160, "pcm_s16le", {"-c:a", "aac", "-b:a", "160k"}},
        // A QuickTime movie cannot hold Opus or Vorbis: encoded to AAC instead of failing.
        {AudioMode::copy, std::nullopt, "opus", {"-c:a", "aac", "-b:a", "192k"}},
        {AudioMode::copy, std::nullopt, "vorbis", {"-c:a", "aac", "-b:a", "192k"}},
        {AudioMode::copy, std::nullopt, "", {"-c:a", "copy"}},
    };
    for (const auto& c : cases) {
        auto t = x265();
        t.config.audioMode = c.mode;
        t.config.aacBitrateKbps = c.kbps;
        auto p = sdr(1920, 1080);
        p.audioCodec = c.codec;
        EXPECT_EQ(t.audio(p), c.expected) << c.codec;
    }
    auto opus = sdr(1920, 1080);
    opus.audioCodec = "opus";
    // Static, so the answer depends on the source's codec and not on the configured audio mode.
    EXPECT_TRUE(X265Arguments::audioNeedsConversion(opus));
    EXPECT_FALSE(X265Arguments::audioNeedsConversion(sdr(1920, 1080)));
}

} // namespace
} // namespace shrinkwell
