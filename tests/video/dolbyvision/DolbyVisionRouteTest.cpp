/*
 * Checks the Dolby Vision route from its ffmpeg arguments to the finished copy. The first tests
 * need no tools. The RealDolbyVisionCopy tests share one encode of the real clip, made when a test
 * first asks for it, and compare the copy with its source or rebuild it with something removed or
 * changed to see that validation objects. Tests that call only shared() do not trigger that
 * encode. All of them skip when the clip or the tools are missing.
 */
#include "video/dolbyvision/DolbyVisionRoute.h"

#include "DiscoveredTools.h"
#include "HevcConfiguration.h"
#include "ProbeFixtures.h"
#include "TestSupport.h"
#include "platform/mp4/DolbyVisionConfiguration.h"
#include "platform/mp4/MovieAssembler.h"
#include "runtime/AllowedCpus.h"
#include "runtime/MappedFile.h"
#include "tools/MediaProbe.h"
#include "video/dolbyvision/DolbyVisionComparison.h"
#include "video/dolbyvision/DolbyVisionContainerReader.h"
#include "video/dolbyvision/DolbyVisionRPUCarrier.h"
#include "video/dolbyvision/DolbyVisionValidation.h"
#include "video/movie/MovieSampleTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

using Args = std::vector<std::string>;
using DolbyVisionContainerReader::ExtensionBlocks;
using Bytes = std::vector<std::uint8_t>;

// Gives the argument after the first match. A flag that is missing or stands last gives
// "(absent)", so the caller's comparison fails with readable text.
std::string flagValue(const Args& args, const std::string& flag) {
    auto it = std::find(args.begin(), args.end(), flag);
    return it == args.end() || it + 1 == args.end() ? "(absent)" : *(it + 1);
}

bool anyDVFolder(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("Shrinkwell-DV-")) return true;
    return false;
}

TEST(DolbyVisionRoute, X265ParametersGrowWithThePictureUpToFourTimesFullHD) {
    const std::string base = "vbv-maxrate=20000:vbv-bufsize=40000:hrd=1:open-gop=0:info=0";
    // Up to 1.05 times the 2,073,600 pixels of 1920x1080 the base rates hold. Above that, maxrate
    // is 20000 times the pixel ratio, rounded to the nearest hundred: 2560x1440 has a ratio of
    // 1.778, so 35556 becomes 35600. The ratio is capped at 4, and bufsize is twice maxrate.
    struct Case {
        int width, height;
        std::string expected;
    } cases[] = {
        {1920, 1080, base},
        {1080, 1920, base},
        {1920, 1088, base},
        {1512, 1440, base}, // 2,177,280 pixels: the last of the base
        {1513, 1440, "vbv-maxrate=21000:vbv-bufsize=42000:hrd=1:open-gop=0:info=0"},
        {2048, 1080, "vbv-maxrate=21300:vbv-bufsize=42600:hrd=1:open-gop=0:info=0"},
        {2560, 1440, "vbv-maxrate=35600:vbv-bufsize=71200:hrd=1:open-gop=0:info=0"},
        {3840, 2160, "vbv-maxrate=80000:vbv-bufsize=160000:hrd=1:open-gop=0:info=0"},
        {7680, 4320, "vbv-maxrate=80000:vbv-bufsize=160000:hrd=1:open-gop=0:info=0"},
    };
    for (auto& c : cases) EXPECT_EQ(DolbyVisionRoute::x265Parameters(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST(DolbyVisionRoute, ArgumentsSuitFFmpeg51) {
    Transcoder t;
    t.config.hdrCRF = 19;
    // Differs from hdrCRF so that the -crf check shows which of the two settings the route used.
    t.config.sdrCRF = 30;
    t.config.keepsResolution = true;
    auto info = test::dolbyVision84Probe();
    // With a rotation set, the scale filter must still name the stored 3840:2160, not the turned
    // size, and -noautorotate must be there so ffmpeg does not turn the picture itself.
    info.rotation = -90;
    auto args = DolbyVisionRoute{t}.arguments("/in/a.mov", "/work/encoded.mov", info);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-dolbyvision"), 0);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-noautorotate"), 1);
    EXPECT_EQ(flagValue(args, "-i"), "/in/a.mov");
    EXPECT_EQ(flagValue(args, "-vf"), "scale=3840:2160:flags=lanczos,format=yuv420p10le"); // as stored
    EXPECT_EQ(flagValue(args, "-crf"), "19");
    // Inside a narrower CPU set (taskset, a container) the encoder's thread settings follow.
    const std::string threads = AllowedCpus::ofThisProcess().x265Threads(2160);
    // The thread text is empty when the process needs no limit, and then no ":" may be added after
    // info=0.
    EXPECT_EQ(flagValue(args, "-x265-params"),
              "vbv-maxrate=80000:vbv-bufsize=160000:hrd=1:open-gop=0:info=0" + (threads.empty() ? "" : ":" + threads));
    EXPECT_EQ(flagValue(args, "-color_trc"), "arib-std-b67");
    EXPECT_EQ(flagValue(args, "-enc_time_base:v"), "1:600");
    EXPECT_EQ(flagValue(args, "-progress"), "pipe:1");
    EXPECT_EQ(flagValue(args, "-c:a"), "copy");
    EXPECT_EQ(args.back(), "/work/encoded.mov");
    // A time base with a zero numerator is unusable, so the route passes -1 in place of a
    // fraction.
    info.videoTimeBase = "0/600";
    EXPECT_EQ(flagValue(DolbyVisionRoute{t}.arguments("/in/a.mov", "/e.mov", info), "-enc_time_base:v"), "-1");
}

TEST(DolbyVisionRoute, WithoutMP4BoxFailsBeforeMakingAnything) {
    test::TempDir dir;
    Transcoder t;
    // Neither this tool nor the source exists. Getting mp4boxMissing and not some other failure
    // shows that MP4Box is checked for before ffmpeg is run.
    t.tools.ffmpeg = "/nonexistent/ffmpeg";
    try {
        DolbyVisionRoute{t}.transcode("/in/a.mov", dir / "out.mov", dir / "out.partial.mov", test::dolbyVision84Probe(), {}, {});
        FAIL() << "no error";
    } catch (const TranscodeError& e) {
        EXPECT_EQ(e.kind(), TranscodeError::Kind::mp4boxMissing);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The real iPhone clip through the whole route, once per test process.
class RealDolbyVisionCopy : public ::testing::Test {
protected:
    struct Shared {
        std::string skip;
        Transcoder transcoder;
        std::unique_ptr<test::TempDir> dir;
        fs::path source, copy;
        ValidationReport report;
        std::vector<TranscodeProgress> progress;
    };
    // The source and the tools, or why the tests cannot run.
    static Shared& shared() {
        // Built once per process on first use. The early returns set the skip reason and then move
        // s out; the explicit move is needed because the result of a comma expression is not moved
        // by itself, and the unique_ptr member rules out a copy.
        static Shared s = [] {
            Shared s;
            s.source = test::sharedDir() / "fixtures/dolby_vision/dolbyVision-hdr.MOV";
            if (!fs::exists(s.source)) return s.skip = "the shared Dolby Vision clip is absent", std::move(s);
            auto tools = test::discoveredTools();
            if (auto* missing = std::get_if<std::string>(&tools)) return s.skip = *missing, std::move(s);
            s.transcoder.tools = std::get<Toolchain>(tools);
            if (!s.transcoder.tools.mp4box) return s.skip = "no MP4Box or shrinkwell-mp4box was found", std::move(s);
            s.transcoder.config.encoder = Encoder::libx265;
            s.transcoder.config.preset = "ultrafast";
            s.transcoder.config.hdrCRF = 40; // a clip this short must still come out smaller
            s.transcoder.config.keepsResolution = true;
            s.transcoder.config.maxDurationDifference = Seconds(0.25);
            return s;
        }();
        return s;
    }
    // The copy the route makes of the clip, made on first use.
    static Shared& encoded() {
        // The static makes the encode run once. If it throws, the static stays uninitialised and
        // the next test that calls encoded() tries again.
        static bool done = [] {
            Shared& s = shared();
            // Held in the shared state so that the copy outlives the test that made it; later
            // tests read it and write their variants beside it.
            s.dir = std::make_unique<test::TempDir>();
            s.copy = *s.dir / "copy.mov";
            s.report = s.transcoder.transcode(s.source, s.copy, [&](const TranscodeProgress& p) { s.progress.push_back(p); }, {});
            return true;
        }();
        (void)done;
        return shared();
    }
    void SetUp() override {
        // Guards the test bodies, which use the source and the tools without checking them again.
        if (!shared().skip.empty()) GTEST_SKIP() << shared().skip;
    }

    // A copy of the good copy whose video samples went through `edit`, declaring Dolby Vision as
    // the good copy does.
    fs::path doctored(const std::string& name, const MovieAssembler::SampleHook& edit) {
        fs::path out = *encoded().dir / name;
        std::vector<MovieAssembler::TrackInput> inputs;
        // Rebuilds the movie track by track from the good copy. Only video tracks get the hook;
        // sound and metadata pass through without one, so a validation error can be traced to the
        // edit.
        for (const auto& t : MovieStructure::tracks(encoded().copy)) {
            MovieAssembler::TrackInput input{encoded().copy, t.trackID, MovieAssembler::References::keep};
            if (t.handlerType == "vide") input.onSample = edit;
            inputs.push_back(std::move(input));
        }
        MovieAssembler::assemble(inputs, out);
        return out;
    }

    std::vector<std::string> dolbyVisionErrors(const fs::path& copy) {
        const auto& s = shared();
        MediaProbe probe{s.transcoder.tools};
        ValidationReport report;
        DolbyVisionValidation::validate(s.transcoder, s.source, copy, probe.probe(s.source, {}), probe.probe(copy, {}),
                                        DolbyVisionExpectation{}, report, {}, {});
        return report.errors;
    }
};

TEST_F(RealDolbyVisionCopy, IsAcceptedAndKeepsEveryRPUTheRotationAndTheTimedMetadata) {
    const auto& s = encoded();
    // Comparing with an empty list, not just testing for emptiness, prints the errors when the
    // check fails.
    EXPECT_EQ(s.report.errors, std::vector<std::string>{});
    ASSERT_TRUE(fs::exists(s.copy));
    EXPECT_FALSE(anyDVFolder(s.dir->path()));
    EXPECT_EQ(s.progress.front(), (TranscodeProgress{"Encoding Dolby Vision with libx265", 0.0}));
    EXPECT_NE(std::find(s.progress.begin(), s.progress.end(), TranscodeProgress{"Assembling Dolby Vision", 1.0}),
              s.progress.end());

    auto probed = MediaProbe{s.transcoder.tools}.probe(s.copy, {});
    EXPECT_EQ(probed.dolbyVisionProfile, 8);
    EXPECT_EQ(probed.dolbyVisionCompatibilityID, 4);
    EXPECT_EQ(probed.dolbyVisionRPUPresent, true);
    // The C++ remainder keeps the sign, so -90 and -450 match here but 270 does not.
    EXPECT_EQ(probed.rotation % 360, -90);
    EXPECT_TRUE(probed.keepsDolbyVision());
    // The parameter sets and, as the rate limits' timing messages need, which of them are active;
    // not the encoder's option text.
    EXPECT_EQ(test::configurationUnits(s.copy), (std::vector<int>{32, 33, 34, 39}));

    // Extension blocks are included, so the digests cover the whole content the decoder reports
    // and not just the lines ffprobe would print.
    auto original = DolbyVisionContainerReader::read(s.source, ExtensionBlocks::included);
    auto copy = DolbyVisionContainerReader::read(s.copy, ExtensionBlocks::included);
    std::set<std::string> copied;
    for (const auto& f : copy.frames) copied.insert(f.digest);
    // Looks digests up without regard to time or count: each original digest has to turn up
    // somewhere in the copy. Matching by time is left to the validation that made the report.
    for (const auto& f : original.frames) EXPECT_TRUE(copied.count(f.digest)) << "pts " << f.pts;

    // A multiset, so a key that occurs in two source tracks has to occur twice in the copy too.
    std::multiset<std::string> sourceKeys, copyKeys;
    for (const auto& t : MovieStructure::tracks(s.source))
        if (t.sampleEntryType == "mebx") sourceKeys.insert(t.metadataKeys.begin(), t.metadataKeys.end());
    for (const auto& t : MovieStructure::tracks(s.copy))
        if (t.sampleEntryType == "mebx") copyKeys.insert(t.metadataKeys.begin(), t.metadataKeys.end());
    // Without this, two empty sets would compare equal and the next check would prove nothing.
    EXPECT_FALSE(sourceKeys.empty());
    EXPECT_EQ(copyKeys, sourceKeys);

    // The phone's edit list shows its last frame in part, and the sound ends 2 ms before the picture.
    auto shown = [](const fs::path& file, const std::string& handler) {
        for (const auto& t : MovieStructure::tracks(file))
            if (t.handlerType == handler) return t.duration.value_or(-1);
        return -1.0;
    };
    EXPECT_NEAR(shown(s.copy, "vide"), shown(s.source, "vide"), 0.002);
    EXPECT_NEAR(shown(s.copy, "soun"), shown(s.source, "soun"), 0.002);

    // The ambient viewing environment travels in the sample entry, byte for byte.
    auto amve = [](const fs::path& file) {
        auto text = test::readFile(file);
        auto at = text.find("amve");
        // An MP4 box starts with a 4-byte size before its 4-letter type, so the box begins 4 bytes
        // before the match. The 16 bytes are that 8-byte header and 8 bytes of content.
        return at == std::string::npos ? std::string() : text.substr(at - 4, 16);
    };
    EXPECT_FALSE(amve(s.source).empty());
    EXPECT_EQ(amve(s.copy), amve(s.source));
}

TEST_F(RealDolbyVisionCopy, IsRejectedWithoutItsRPUsOrWithOneChanged) {
    const auto table = MovieSampleTable::video(encoded().copy);
    const int lengthSize = int(table.nalLengthSize);
    // The copy's RPU units, and one whose digest differs from the first frame's.
    MappedFile mapped(encoded().copy);
    std::vector<Bytes> units;
    for (const auto& sample : table.samples) {
        auto unit = DolbyVisionContainerReader::lastRPUUnit(
            mapped.bytes().subspan(std::size_t(sample.offset), std::size_t(sample.size)), lengthSize);
        ASSERT_TRUE(unit);
        // Copied out of the mapping, so the hooks below work on bytes of their own while the
        // assembler reads the same file.
        units.emplace_back(unit->begin(), unit->end());
    }
    const auto digests = DolbyVisionContainerReader::read(encoded().copy, ExtensionBlocks::included).frames; // decode order, as the units
    auto other = std::find_if(digests.begin(), digests.end(), [&](auto& f) { return f.digest != digests.front().digest; });
    // Needs a frame with a different digest; putting back an equal RPU would leave nothing for
    // validation to find.
    ASSERT_NE(other, digests.end());
    const Bytes& replacement = units[std::size_t(other - digests.begin())];

    auto withoutRPUs = doctored("without.mov", [&](std::uint64_t i, Bytes& sample) {
        // The RPU is the last unit of the sample, so cutting its bytes and its length field from
        // the end leaves the picture data as it was.
        sample.resize(sample.size() - lengthSize - units[i].size());
    });
    auto errors = dolbyVisionErrors(withoutRPUs);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "4 of 4 frames lost their Dolby Vision RPU"), errors.end())
        << errors.size();

    auto changed = doctored("changed.mov", [&](std::uint64_t i, Bytes& sample) {
        if (i != 0) return;
        sample.resize(sample.size() - lengthSize - units[0].size());
        // The length field is big-endian and lengthSize bytes wide: with 4 bytes, a unit of 300
        // bytes is written as 0, 0, 1, 44. It must be the new unit's size, which can differ from
        // the old one's.
        for (int k = lengthSize - 1; k >= 0; --k) sample.push_back(std::uint8_t(replacement.size() >> (8 * k)));
        sample.insert(sample.end(), replacement.begin(), replacement.end());
    });
    EXPECT_EQ(dolbyVisionErrors(changed), std::vector<std::string>{"Dolby Vision RPU differs from the original in 1 of 4 frames"});
}

// A reassembly that fell back to no timed metadata reports nothing carried; the copy must still be
// held to what the original has, as any other copy is.
TEST_F(RealDolbyVisionCopy, IsRejectedWhenItLostItsTimedMetadata) {
    const auto& s = encoded();
    const fs::path bare = *s.dir / "bare.mov";
    std::vector<MovieAssembler::TrackInput> inputs;
    // Leaves out just the timed metadata tracks; the picture, its RPUs and the sound are carried
    // over from the good copy.
    for (const auto& t : MovieStructure::tracks(s.copy))
        if (t.sampleEntryType != "mebx") inputs.push_back({s.copy, t.trackID, MovieAssembler::References::keep});
    MovieAssembler::assemble(inputs, bare);
    auto report = s.transcoder.validator().validate(s.source, bare, DolbyVisionExpectation{}, std::nullopt, {}, {});
    const auto missing = std::find_if(report.errors.begin(), report.errors.end(),
                                      [](const std::string& e) { return e.starts_with("timed metadata missing: "); });
    EXPECT_NE(missing, report.errors.end()) << ::testing::PrintToString(report.errors);
    // The first check finds the message and this one counts it, so the same loss must not be
    // reported by two separate checks.
    EXPECT_EQ(std::count_if(report.errors.begin(), report.errors.end(),
                            [](const std::string& e) { return e.starts_with("timed metadata missing"); }),
              1)
        << "said once";
}

// Only the base layer and its RPUs may be declared: an enhancement layer, or no word on one, is refused.
TEST_F(RealDolbyVisionCopy, IsRejectedWhenItsConfigurationDoesNotDenyAnEnhancementLayer) {
    const auto& s = encoded();
    MediaProbe probe{s.transcoder.tools};
    const auto source = probe.probe(s.source, {});
    // An explicit false is the one value not tried here, since the good copy already passes with
    // what it declares.
    for (const auto layer : {std::optional<bool>(true), std::optional<bool>()}) {
        SCOPED_TRACE(layer ? "declared" : "not said");
        auto copy = probe.probe(s.copy, {});
        // Changes only the probed value; the file is the good copy. The single expected error
        // therefore comes from this field alone. Probing again on each turn keeps the first change
        // out of the second.
        copy.dolbyVisionELPresent = layer;
        ValidationReport report;
        DolbyVisionValidation::validate(s.transcoder, s.source, s.copy, source, copy, DolbyVisionExpectation{}, report, {}, {});
        EXPECT_EQ(report.errors, std::vector<std::string>{"Dolby Vision configuration declares unexpected layers"});
    }
}

TEST_F(RealDolbyVisionCopy, LeavesNoWorkFolderWhenTheEncodeFails) {
    // A copy, because changing the preset in the shared transcoder would break the encode that
    // other tests rely on.
    Transcoder t = shared().transcoder;
    t.config.preset = "no-such-preset";
    test::TempDir dir;
    auto info = MediaProbe{t.tools}.probe(shared().source, {});
    try {
        DolbyVisionRoute{t}.transcode(shared().source, dir / "out.mov", dir / "out.partial.mov", info, {}, {});
        FAIL() << "no error";
    } catch (const TranscodeError& e) {
        EXPECT_EQ(e.kind(), TranscodeError::Kind::ffmpegFailed);
    }
    // The folder was empty before, so this covers the output and the partial file as well as the
    // work folder.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(RealDolbyVisionCopy, AfterAFrameRateCutEachFrameTakesTheRPUOfAnOriginalFrameNearIt) {
    test::TempDir dir;
    const auto& s = shared();
    // Makes a plain HEVC copy of the clip at the given rate, without sound, and returns ffmpeg's
    // exit status. The carrier then has to supply the RPUs.
    auto encodeAt = [&](const std::string& rate, const fs::path& out) {
        return test::runCommand({s.transcoder.tools.ffmpeg.string(), "-v", "error", "-nostdin", "-y", "-i", s.source.string(),
                                 "-an", "-vf", "fps=" + rate, "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                 "log-level=error", "-tag:v", "hvc1", out.string()});
    };
    ASSERT_EQ(encodeAt("15", dir / "half.mov"), 0);
    auto result = DolbyVisionRPUCarrier::carry(s.source, dir / "half.mov", dir / "carried.mov", 15.0, {});
    EXPECT_GT(result.frames, 0u);
    EXPECT_EQ(result.framesWithRPU, result.frames);
    auto original = DolbyVisionContainerReader::read(s.source, ExtensionBlocks::included);
    auto copy = DolbyVisionContainerReader::read(dir / "carried.mov", ExtensionBlocks::included);
    // Each list is passed with its own time base, since the pts of the two files may count in
    // different units. The rate given is the one the frames were cut to.
    EXPECT_EQ(DolbyVisionComparison::errors(original.frames, original.timeBase, copy.frames, copy.timeBase, 15.0),
              std::vector<std::string>{});

    // A copy of something else finds no original frame: nothing is carried.
    ASSERT_EQ(test::runCommand({s.transcoder.tools.ffmpeg.string(), "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=64x64:rate=30:duration=1", "-c:v", "libx265", "-preset", "ultrafast",
                                "-x265-params", "log-level=error", "-tag:v", "hvc1", (dir / "other.mov").string()}),
              0);
    ASSERT_EQ(encodeAt("30", dir / "same.mov"), 0);
    // The roles are changed here: the generated clip is the source of RPUs, and the re-encoded
    // real clip is the copy that would receive them.
    auto none = DolbyVisionRPUCarrier::carry(dir / "other.mov", dir / "same.mov", dir / "none.mov", std::nullopt, {});
    EXPECT_EQ(none.framesWithRPU, 0u);
    // Reads the written file as well, so the result does not rest on the carrier's own count.
    for (const auto& f : DolbyVisionContainerReader::read(dir / "none.mov", ExtensionBlocks::excluded).frames) EXPECT_FALSE(f.hasRPU);
}

} // namespace
} // namespace shrinkwell
