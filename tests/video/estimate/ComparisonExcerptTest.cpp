// Comparison excerpts: real x265 excerpts of a small clip (their CRF read back from the command
// lines ffmpeg was given), hardware excerpts through a recording stand-in, and the notes.
#include "video/estimate/ComparisonExcerpt.h"

#include "EstimateFixtures.h"
#include "video/transcode/TranscodeError.h"

#include <gtest/gtest.h>

#include <sstream>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using test::EstimateTest;

// A fixed search result whose knob and score differ by route, so a test can tell from a note or a
// command line which choice was used. The notes expected below show 93.4 for the 92.5 here and
// 100.0 for the 99.5, so they do not print the sample score as it is: the first is 0.9 higher, and
// the same step on the second would pass 100, the top of the VMAF scale.
QualityChoice choiceOn(QualityRoute route, const QualityTarget& target) {
    QualityChoice c;
    c.route = route;
    c.knob = route == QualityRoute::native ? QualityKnob::hardware(0.58) : QualityKnob::crf(27);
    c.target = target;
    c.sampleVMAF = route == QualityRoute::native ? 92.5 : 99.5;
    c.bytesPerSecond = 100'000;
    c.reachesTarget = true;
    return c;
}

class ExcerptTest : public EstimateTest {
protected:
    // ffmpeg through a stand-in that notes each command line before it runs the real one.
    void SetUp() override {
        // The base runs first because the wrapper is built around the ffmpeg path it leaves in
        // tools. A skip in the base only returns from the base, hence the check before going on.
        EstimateTest::SetUp();
        if (IsSkipped()) return;
        // The script text takes the real path before the assignment replaces it, so the wrapper
        // does not call itself. "$*" puts all arguments of a run on one log line, which
        // encodedAtCRF relies on, and exec lets the real ffmpeg take over the process, so its exit
        // code and any signal are its own.
        tools.ffmpeg = test::script(commands / "ffmpeg", "printf '%s\\n' \"$*\" >> '" + (commands / "log").string() +
                                                             "'\nexec '" + tools.ffmpeg.string() + "' \"$@\"\n");
    }
    // Whether an x265 encode ran at this rate factor.
    bool encodedAtCRF(int crf) const {
        std::istringstream log(test::readFile(commands / "log"));
        for (std::string line; std::getline(log, line);)
            if (line.find("-c:v libx265 ") != std::string::npos && line.find(" -crf " + std::to_string(crf) + " ") != std::string::npos)
                return true;
        return false;
    }
    test::TempDir commands;
    std::vector<std::string> notes;
    CompressionEstimator::NoteHandler collect() {
        return [this](const std::string& note) { notes.push_back(note); };
    }
    // Filled together by scriptedSearch, one entry in each per search, so the same index in both
    // describes the same call.
    std::vector<QualityRoute> searched;
    std::vector<std::optional<media::TimeRange>> ranges;
    // Replaces the VMAF search with an instant answer for whichever route was asked for. The
    // returned function writes to this fixture's vectors, so it must not outlive the test.
    CompressionEstimator::QualitySearchRun scriptedSearch() {
        return [this](const fs::path&, const ProbeResult&, QualityRoute route, const QualityTarget& target,
                      std::optional<media::TimeRange> range, const TranscodeProgressHandler&, std::stop_token) {
            searched.push_back(route);
            ranges.push_back(range);
            return choiceOn(route, target);
        };
    }
    // The estimator with the hardware stand-in and the scripted search.
    CompressionEstimator scripted(FakeHardware& hardware) {
        auto e = estimator();
        e.hardware = hardware.seam();
        e.search = scriptedSearch();
        return e;
    }
};

// The level and the measured flag are both set, yet on an x265 profile the preview must take
// sdrCRF: no search runs, no note is sent, and 30 reaches the command line.
TEST_F(ExcerptTest, X265ProfileWithALevelIsEncodedAtItsOwnCRFWithSound) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    EncodingProfile profile = x265Profile();
    profile.usesMeasuredQuality = true;
    profile.qualityLevel = QualityLevel::high;
    profile.sdrCRF = 30;
    auto e = estimator();
    e.search = scriptedSearch();
    const fs::path output = root / "excerpt.mov";
    // A file already at the output path must be replaced by the new excerpt. The probe below would
    // find no one-second movie in this text.
    test::writeFile(output, "stale");
    EXPECT_EQ(e.preview(source, probe(source), profile, Seconds(0), Seconds(1), output, collect(), {}), output);
    EXPECT_TRUE(searched.empty());
    EXPECT_TRUE(notes.empty());
    const ProbeResult excerpt = probe(output);
    EXPECT_NEAR(excerpt.duration.value_or(Seconds::zero()).count(), 1, 0.1);
    EXPECT_FALSE(excerpt.audioCodec.empty());
    EXPECT_TRUE(encodedAtCRF(30));
    EXPECT_TRUE(leftovers().empty()); // the work folder came and went
}

TEST_F(ExcerptTest, HardwareProfileWithoutALevelExportsAtTheBitRateModel) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    FakeHardware hardware{source};
    const auto e = scripted(hardware);
    // The start is not zero, so a request that ignored it would show. 0.5 and 1 are exact in
    // binary, which allows the plain comparisons below.
    e.preview(source, probe(source), hardwareProfile(), Seconds(0.5), Seconds(1), root / "excerpt.mov", collect(), {});
    ASSERT_EQ(hardware.requests.size(), 1u);
    const auto& r = hardware.requests[0];
    EXPECT_EQ(r.range.start.count(), 0.5);
    EXPECT_EQ(r.range.duration.count(), 1);
    EXPECT_EQ(r.tracks, HardwareExport::Tracks::all); // the excerpt keeps its sound
    // Without a quality level there is no measured setting, so the export is given a bit rate, not
    // a quality.
    EXPECT_TRUE(std::holds_alternative<NativeVideoExporter::BitRate>(r.rate));
    EXPECT_TRUE(searched.empty());
    EXPECT_TRUE(notes.empty());
}

TEST_F(ExcerptTest, MeasuredHardwareExcerptIsSearchedOnItsOwnStretch) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    FakeHardware hardware{source};
    const auto e = scripted(hardware);
    e.preview(source, probe(source), hardwareProfile(QualityLevel::standard), Seconds(0.5), Seconds(1), root / "excerpt.mov",
              collect(), {});
    // Stops the test here if no search ran, since the next lines index the vector.
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0]->start.count(), 0.5);
    EXPECT_EQ(ranges[0]->duration.count(), 1);
    EXPECT_EQ(notes, std::vector<std::string>{"Preview uses Quality 0.58, chosen for this excerpt (VMAF 93.4, target 93). "
                                              "The full video gets its own setting."});
    ASSERT_EQ(hardware.requests.size(), 1u);
    // std::get throws on the wrong alternative, so the kind of rate is asserted first. The value
    // is the 0.58 from choiceOn, passed on unchanged.
    ASSERT_TRUE(std::holds_alternative<NativeVideoExporter::Quality>(hardware.requests[0].rate));
    EXPECT_EQ(std::get<NativeVideoExporter::Quality>(hardware.requests[0].rate).value, 0.58);
}

// The hardware quality chosen for the excerpt means nothing to x265: the excerpt that replaces a
// failed hardware one is measured again on x265, and the notes name the setting it really has.
TEST_F(ExcerptTest, FailedMeasuredHardwareExcerptIsMeasuredAgainOnX265) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    FakeHardware hardware{source, "the encoder went away"};
    const auto e = scripted(hardware);
    const fs::path output = root / "excerpt.mov";
    e.preview(source, probe(source), hardwareProfile(QualityLevel::standard), Seconds(0), Seconds(1), output, collect(), {});
    EXPECT_EQ(searched, (std::vector<QualityRoute>{QualityRoute::native, QualityRoute::x265}));
    EXPECT_EQ(ranges[1]->duration.count(), 1);
    // The order tells the course of events: the hardware choice is announced before its export is
    // tried, then the reason for the fallback, then the x265 choice.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Preview uses Quality 0.58, chosen for this excerpt (VMAF 93.4, target 93). The full video gets "
                         "its own setting.",
                         "Using x265: the encoder went away",
                         "Preview uses CRF 27, chosen for this excerpt (VMAF 100.0, target 93). The full video gets its "
                         "own setting."}));
    // 27 is the CRF of the second search's choice, so the replacement really used it and not a
    // value from the profile.
    EXPECT_TRUE(encodedAtCRF(27));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ExcerptTest, DolbyVisionExcerptWithoutAnAssemblerIsRefusedBeforeAnyWork) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    // Only the probe result is dressed up as Dolby Vision 8.4 (10-bit HEVC, HLG, base layer and
    // RPU, no enhancement layer). The clip itself stays as it is, which is enough because the
    // refusal comes before any encode.
    ProbeResult info = probe(source);
    info.videoCodec = "hevc";
    info.colorTransfer = "arib-std-b67";
    info.colorPrimaries = "bt2020";
    info.pixelFormat = "yuv420p10le";
    info.dolbyVisionProfile = 8;
    info.dolbyVisionCompatibilityID = 4;
    info.dolbyVisionRPUPresent = true;
    info.dolbyVisionBLPresent = true;
    info.dolbyVisionELPresent = false;
    // Guards the setup: if these fields stopped counting as Dolby Vision, the test would go down
    // another route.
    ASSERT_TRUE(info.keepsDolbyVision());
    auto e = estimator();
    e.tools.mp4box.reset();
    try {
        e.preview(source, info, hardwareProfile(), Seconds(0), Seconds(1), root / "excerpt.mov", collect(), {});
        ADD_FAILURE() << "no error";
    } catch (const TranscodeError& error) {
        EXPECT_EQ(error.kind(), TranscodeError::Kind::mp4boxMissing);
    }
    // The route is chosen and announced first, and the missing assembler is found after that, so
    // this one note is still sent.
    EXPECT_EQ(notes, std::vector<std::string>{"Using x265: the hardware encoder cannot carry Dolby Vision 8.4 metadata"});
    EXPECT_TRUE(leftovers().empty());
}


// The phone's Dolby Vision 8.4 clip: its excerpt is x265 with the stretch's RPUs, reassembled as
// Dolby Vision; its estimate samples with the Dolby Vision route's arguments.
TEST_F(ExcerptTest, DolbyVisionClipKeepsDolbyVisionInItsExcerptAndIsEstimated) {
    const fs::path source = test::sharedDir() / "fixtures/dolby_vision/dolbyVision-hdr.MOV";
    if (!fs::exists(source)) GTEST_SKIP() << "The Dolby Vision fixture is not there: " << source;
    // Without the assembler the preview is refused, as the test above shows, so there would be
    // nothing to check.
    if (!tools.mp4box) GTEST_SKIP() << "No movie assembler was found.";
    const ProbeResult info = probe(source);
    ASSERT_TRUE(info.keepsDolbyVision());
    const fs::path output = root / "excerpt.mov";
    estimator().preview(source, info, hardwareProfile(), Seconds(0), Seconds(1), output, collect(), {});
    EXPECT_EQ(notes.front(), "Using x265: the hardware encoder cannot carry Dolby Vision 8.4 metadata");
    // Probing the written file shows that the metadata survived the encode and the reassembly,
    // which the notes alone would not.
    EXPECT_TRUE(probe(output).keepsDolbyVision());
    EXPECT_TRUE(leftovers().empty());

    const auto estimate = estimator().estimate(source, info, info.sizeBytes, x265Profile(), EstimateMode::quick, nullptr, {});
    // One sample covers the whole clip, so exactly one rate is expected.
    EXPECT_TRUE(estimate.isFullEncode);
    ASSERT_EQ(estimate.sampleKbps.size(), 1u);
    EXPECT_GT(estimate.sampleKbps[0], 0);
}

} // namespace
} // namespace shrinkwell
