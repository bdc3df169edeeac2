// Estimates and choices of hardware profiles with a measured quality level: a scripted quality
// search for the routes, fallbacks and arithmetic, and one real search on a small clip.
#include "video/estimate/MeasuredEstimate.h"

#include "EstimateFixtures.h"
#include "video/estimate/EstimateError.h"
#include "video/estimate/MeasuredChoice.h"
#include "video/quality/AdaptiveQualityError.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using test::EstimateTest;

QualityChoice hardwareChoice(double vmaf = 92.1, bool wholeClip = false) {
    QualityChoice c;
    c.route = QualityRoute::native;
    c.knob = QualityKnob::hardware(0.58);
    c.target = {QualityLevel::standard, 93, QualityTarget::Screen::hd};
    c.sampleVMAF = vmaf;
    c.bytesPerSecond = 250'000;
    c.reachesTarget = true;
    c.wholeClip = wholeClip;
    return c;
}

// A quality search that records its calls and answers from a script.
struct ScriptedSearch {
    // What one search was asked for. A missing range means that no stretch of the source was
    // singled out.
    struct Call {
        QualityRoute route;
        QualityTarget target;
        std::optional<media::TimeRange> range;
    };
    // Filled in call order, so index 0 is the first route tried and index 1 the repeat. There is
    // no lock, so one object serves one search at a time.
    std::vector<Call> calls;
    // Gives the result for a route, or throws to play a failed search. It must be set before the
    // seam runs, because calling an empty std::function throws std::bad_function_call.
    std::function<QualityChoice(QualityRoute)> answer;

    // The returned function captures `this` and looks up `answer` at each call. A test may
    // therefore swap the answer after handing the seam over, but must not move or destroy the
    // object while an estimator still uses it.
    CompressionEstimator::QualitySearchRun seam() {
        return [this](const fs::path&, const ProbeResult&, QualityRoute route, const QualityTarget& target,
                      std::optional<media::TimeRange> range, const TranscodeProgressHandler& onProgress, std::stop_token) {
            // Recorded before the answer is asked for, so a search that throws still counts as a
            // call.
            calls.push_back({route, target, range});
            // The reports carry no fraction, so a caller that wants a progress value has to work
            // it out from the reports themselves.
            for (int i = 0; i < 3; ++i) reportProgress(onProgress, "Testing Quality 0.58 on samples", std::nullopt);
            reportProgress(onProgress, "Scoring", std::nullopt);
            QualityChoice c = answer(route);
            // The route and target of the request replace those in the scripted choice, so a
            // result agrees with its request even when hardwareChoice() named another route.
            c.route = route;
            c.target = target;
            return c;
        };
    }
};

// Video gives 250,000 × 60 = 15,000,000 bytes and sound 192 × 125 × 60 = 1,440,000, together
// 16,440,000. The expected total is 131,351 bytes higher, so the formula counts more than the two
// streams. The exact figure pins truncation: rounding to the nearest byte would give one more.
TEST(MeasuredEstimateBytes, WorkedExampleTruncatesJustBelowTheWholeByte) {
    EXPECT_EQ(MeasuredEstimate::bytes(Seconds{60}, 192, 250'000, 1), 16'571'351);
}

// The two scores differ from their printed form on purpose. A raw 92.1 must read 93.0, which fails
// if the raw score is printed, and 99.6 must stop at 100.0. The second half also switches the knob
// and the screen, to cover the CRF and 4K wording.
TEST(MeasuredEstimateNotes, ShowTheSampleVMAFOnTheTargetsScaleCappedAt100) {
    QualityChoice choice = hardwareChoice(92.1);
    EXPECT_EQ(MeasuredEstimate::note(choice), "Quality 0.58 on samples: VMAF 93.0, target 93 on a 1080p screen. Size is "
                                              "predicted from the same samples.");
    choice.sampleVMAF = 99.6;
    choice.knob = QualityKnob::crf(20);
    choice.target = {QualityLevel::high, 95, QualityTarget::Screen::uhd};
    EXPECT_EQ(MeasuredEstimate::note(choice), "CRF 20 on samples: VMAF 100.0, target 95 on a 4K screen. Size is "
                                              "predicted from the same samples.");
}

TEST_F(EstimateTest, QuickMeasuredEstimateTakesTheSearchsRate) {
    const fs::path source = longClip();
    if (source.empty()) return;
    ProbeResult info = probe(source);
    // The clip really lasts 20 seconds. The expected sizes below use 60, which shows that they
    // come from the probe's duration and the search's rate and not from the file.
    info.duration = Seconds{60};
    // reachesTarget is cleared so that the second note, about keeping the best measured setting,
    // has to appear.
    ScriptedSearch search{{}, [](QualityRoute) { QualityChoice c = hardwareChoice(); c.reachesTarget = false; return c; }};
    auto e = estimator();
    e.search = search.seam();
    std::vector<double> progress;
    const auto estimate = e.estimate(source, info, 50'000'000, hardwareProfile(QualityLevel::standard), EstimateMode::quick,
                                     [&](double f) { progress.push_back(f); }, {});
    ASSERT_EQ(search.calls.size(), 1u);
    EXPECT_EQ(search.calls[0].route, QualityRoute::native);
    // Quick mode leaves the range unset.
    EXPECT_FALSE(search.calls[0].range);
    EXPECT_EQ(estimate.sampleCount, 4);
    // The search's rate in kilobits: 250,000 bytes × 8 / 1000 = 2000.
    EXPECT_EQ(estimate.sampleKbps, std::vector<double>{2000});
    EXPECT_FALSE(estimate.isFullEncode);
    // The audio rate is 0 because the long clip is made without a sound track. The low and high
    // bounds use the same formula with the video rate scaled by 0.85 and 1.15.
    EXPECT_EQ(estimate.estimatedBytes, MeasuredEstimate::bytes(Seconds{60}, 0, 250'000, 1));
    EXPECT_EQ(estimate.lowBytes, MeasuredEstimate::bytes(Seconds{60}, 0, 250'000, 0.85));
    EXPECT_EQ(estimate.highBytes, MeasuredEstimate::bytes(Seconds{60}, 0, 250'000, 1.15));
    EXPECT_EQ(estimate.notes,
              (std::vector<std::string>{"Quality 0.58 on samples: VMAF 93.0, target 93 on a 1080p screen. Size is predicted "
                                        "from the same samples.",
                                        "The target is not reached below the bitrate of the original; the copy keeps the "
                                        "best measured setting."}));
    // Four reports without a fraction must still come out as rising steps that end at exactly 1.
    EXPECT_EQ(progress, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
}

// The same source is estimated twice. If the search covered only samples, ten extra pieces are
// encoded to measure the size; if it covered the whole clip, its rate is already the real one, so
// no export may be requested and the upper margin shrinks from 1.1 to 1.03.
TEST_F(EstimateTest, AccurateMeasuredEstimateEncodesTenSizeSamplesUnlessTheClipWasSearchedWhole) {
    const fs::path source = longClip(), movie = shortClip();
    if (source.empty() || movie.empty()) return;
    const ProbeResult info = probe(source);
    for (bool wholeClip : {false, true}) {
        SCOPED_TRACE(wholeClip);
        ScriptedSearch search{{}, [&](QualityRoute) { return hardwareChoice(92.1, wholeClip); }};
        FakeHardware hardware{movie};
        auto e = estimator();
        e.search = search.seam();
        e.hardware = hardware.seam();
        std::vector<double> progress;
        const auto estimate = e.estimate(source, info, info.sizeBytes, hardwareProfile(QualityLevel::standard),
                                         EstimateMode::accurate, [&](double f) { progress.push_back(f); }, {});
        // Only the final value may pass 0.95, so a caller never sees a finished bar while work is
        // still going on.
        for (double f : progress) EXPECT_LE(f, f == progress.back() ? 1.0 : 0.95);
        EXPECT_EQ(progress.back(), 1.0);
        EXPECT_EQ(estimate.isFullEncode, wholeClip);
        if (wholeClip) {
            EXPECT_TRUE(hardware.requests.empty());
            EXPECT_EQ(estimate.sampleCount, 1);
            EXPECT_EQ(estimate.highBytes, MeasuredEstimate::bytes(Seconds{20}, 0, 250'000, 1.03));
            continue;
        }
        ASSERT_EQ(hardware.requests.size(), 10u);
        for (const auto& r : hardware.requests) {
            EXPECT_EQ(r.range.duration.count(), 2);
            // The samples must be encoded with the quality setting that the search found, not with
            // a bitrate, or their size would say nothing about the copy.
            EXPECT_TRUE(std::holds_alternative<NativeVideoExporter::Quality>(r.rate));
        }
        EXPECT_EQ(estimate.sampleCount, 10);
        ASSERT_EQ(estimate.sampleKbps.size(), 10u);
        // The mean of ten equal rates is that rate, so the first sample is enough to work out the
        // expected bound.
        const double rate = estimate.sampleKbps[0] * 1000 / 8; // every size sample is the same movie
        EXPECT_EQ(estimate.highBytes, MeasuredEstimate::bytes(Seconds{20}, 0, rate, 1.1));
    }
    // Runs after both rounds, so neither the samples nor the search may leave anything in Temp.
    EXPECT_TRUE(leftovers().empty());
}

// An error of the encoder or of launching a tool leads to a second search on x265. A verdict to
// keep the original, a failed measurement and a cancellation must reach the caller after one call,
// since another encoder would not change them or the user has asked to stop.
TEST_F(EstimateTest, FailedHardwareSearchIsRepeatedOnX265OnlyForOtherErrors) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool repeated;
    } cases[] = {
        {"launch failure", [] { throw ShellError("ffmpeg", "No such file or directory"); }, true},
        {"export failure", [] { throw std::runtime_error("the encoder went away"); }, true},
        {"keep original", [] { throw AdaptiveQualityError::keepOriginal(); }, false},
        {"measurement", [] { throw AdaptiveQualityError::measurement("No frames were compared."); }, false},
        {"cancelled", [] { throw CancelledError(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string firstError;
        ScriptedSearch search{{}, [&](QualityRoute route) {
                                  if (route == QualityRoute::native) {
                                      try {
                                          c.fail();
                                      } catch (const std::exception& e) {
                                          // The text is taken from the thrown error itself, so the
                                          // note can be compared without repeating how each error
                                          // type words its message. The bare `throw` keeps the
                                          // error's dynamic type, which decides whether the search
                                          // is repeated.
                                          firstError = e.what();
                                          throw;
                                      }
                                  }
                                  QualityChoice x265 = hardwareChoice();
                                  // A CRF knob tells the second answer apart from a hardware one.
                                  x265.knob = QualityKnob::crf(26);
                                  return x265;
                              }};
        auto e = estimator();
        e.search = search.seam();
        if (!c.repeated) {
            EXPECT_ANY_THROW(MeasuredChoice::find(e, source, info, hardwareProfile(QualityLevel::standard), std::nullopt,
                                                  nullptr, {}));
            EXPECT_EQ(search.calls.size(), 1u);
            continue;
        }
        const auto measured =
            MeasuredChoice::find(e, source, info, hardwareProfile(QualityLevel::standard), std::nullopt, nullptr, {});
        ASSERT_EQ(search.calls.size(), 2u);
        EXPECT_EQ(search.calls[1].route, QualityRoute::x265);
        EXPECT_EQ(measured.choice.knob, QualityKnob::crf(26));
        EXPECT_EQ(measured.note, "Using x265: " + firstError);
    }
}

// Asking for AAC rules the hardware route out before any search, so x265 is the first and only
// route. Its failure has no fallback left and must come through after a single call.
TEST_F(EstimateTest, SourceTheHardwareEncoderCannotTakeIsSearchedOnX265Once) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    EncodingProfile profile = hardwareProfile(QualityLevel::standard);
    profile.audioMode = AudioMode::aac;
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not convert to the `answer` type.
    ScriptedSearch search{{}, [](QualityRoute) -> QualityChoice { throw std::runtime_error("x265 failed"); }};
    auto e = estimator();
    e.search = search.seam();
    EXPECT_THROW(MeasuredChoice::find(e, source, info, profile, std::nullopt, nullptr, {}), std::runtime_error);
    ASSERT_EQ(search.calls.size(), 1u);
    EXPECT_EQ(search.calls[0].route, QualityRoute::x265);

    // The estimator still holds the earlier seam; the new answer takes effect because the seam
    // reads it through the object.
    search.answer = [](QualityRoute) { return hardwareChoice(); };
    EXPECT_EQ(MeasuredChoice::find(e, source, info, profile, std::nullopt, nullptr, {}).note,
              "Using x265: the audio track requires AAC encoding");
}

// Only the high level looks at the frame size: up to 1080p, in either orientation, it asks for 97
// on the HD screen, and beyond that for 95 on the UHD one. 1920x1200 is too large by its short
// side alone. Standard and low stay on the HD screen even at 3840x2160.
TEST_F(EstimateTest, MeasuredTargetFollowsLevelAndOutputSize) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    struct Case {
        QualityLevel level;
        int width, height;
        double vmaf;
        QualityTarget::Screen screen;
    } cases[] = {
        {QualityLevel::high, 1920, 1080, 97, QualityTarget::Screen::hd},
        {QualityLevel::high, 1080, 1920, 97, QualityTarget::Screen::hd},
        {QualityLevel::high, 1920, 1200, 95, QualityTarget::Screen::uhd},
        {QualityLevel::standard, 3840, 2160, 93, QualityTarget::Screen::hd},
        {QualityLevel::low, 3840, 2160, 88, QualityTarget::Screen::hd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ProbeResult info = probe(source);
        // Only the probe result is changed. The file stays 320x240, which does not matter because
        // the scripted search never opens it.
        info.width = c.width;
        info.height = c.height;
        ScriptedSearch search{{}, [](QualityRoute) { return hardwareChoice(); }};
        auto e = estimator();
        e.search = search.seam();
        EncodingProfile profile = hardwareProfile(c.level);
        MeasuredChoice::find(e, source, info, profile, std::nullopt, nullptr, {});
        ASSERT_EQ(search.calls.size(), 1u);
        EXPECT_EQ(search.calls[0].target.vmaf, c.vmaf);
        EXPECT_EQ(search.calls[0].target.screen, c.screen);
    }
}

// Both conditions are needed, so each profile lacks one: the first has the flag but the x265
// encoder, the second has the hardware encoder but no flag. The path and the empty probe are
// placeholders, as the refusal has to come before either is used.
TEST_F(EstimateTest, ProfilesWithoutAMeasuredHardwareLevelHaveNoMeasuredChoice) {
    EncodingProfile x265 = x265Profile();
    x265.usesMeasuredQuality = true;
    for (const auto& profile : {x265, hardwareProfile()}) {
        try {
            MeasuredChoice::find(estimator(), "/any.mov", {}, profile, std::nullopt, nullptr, {});
            ADD_FAILURE() << "no error";
        } catch (const EstimateError& e) {
            EXPECT_STREQ(e.what(), "Sample encoding failed: this profile has no quality level");
        }
    }
}

// One real search: the short clip is searched whole on x265 (the hardware route refuses AAC audio).
TEST_F(EstimateTest, RealSearchEstimatesAShortClipWhole) {
    // The score tool is optional in the toolchain, so its absence skips the test instead of
    // failing it.
    if (!tools.vmaf) GTEST_SKIP() << "shrinkwell-vmaf is not in the tool folder.";
    const fs::path source = shortClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    EncodingProfile profile = hardwareProfile(QualityLevel::low);
    profile.audioMode = AudioMode::aac;
    const auto estimate = estimator().estimate(source, info, info.sizeBytes, profile, EstimateMode::accurate, nullptr, {});
    EXPECT_TRUE(estimate.isFullEncode);
    EXPECT_EQ(estimate.sampleCount, 1);
    ASSERT_GE(estimate.notes.size(), 2u);
    // The reason for the fallback comes first and the measured setting after it.
    EXPECT_EQ(estimate.notes[0], "Using x265: the audio track requires AAC encoding");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(estimate.notes[1].rfind("CRF ", 0), 0u) << estimate.notes[1];
    EXPECT_GT(estimate.estimatedBytes, 49152);
    EXPECT_LT(estimate.lowBytes, estimate.highBytes);
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
} // namespace shrinkwell
