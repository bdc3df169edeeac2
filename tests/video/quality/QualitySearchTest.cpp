// The search arithmetic, targets, knobs, outcome texts and retry rule: pure values.
#include "runtime/AllowedCpus.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/quality/MeasuredCopy.h"
#include "video/quality/QualityChoice.h"
#include "video/quality/QualityChooser.h"
#include "video/quality/QualityOutcome.h"
#include "video/quality/QualitySamples.h"
#include "video/quality/QualitySearch.h"
#include "video/quality/SampleWindows.h"
#include "video/quality/VMAFScore.h"
#include "model/settings/TranscodeConfig.h"
#include "video/dolbyvision/DolbyVisionRoute.h"
#include "runtime/AtomicFile.h"
#include "video/transcode/TranscodeError.h"
#include "video/transcode/Transcoder.h"

#include "ProbeFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>

namespace shrinkwell {
namespace {

using Probe = QualitySearch::Probe;

// A probe is {search value, VMAF, bytes per second}. On the x265 scale the search value is the CRF
// with its sign turned, so on both scales a larger value means higher quality and a larger file.
// An absent cap means no size limit.
QualitySearch x265Search(double target, std::vector<Probe> probes = {}, std::optional<double> cap = std::nullopt) {
    QualitySearch s;
    s.target = target;
    s.scale = QualitySearch::Scale::x265();
    s.maxBytesPerSecond = cap;
    s.probes = std::move(probes);
    return s;
}

QualitySearch hardwareSearch(double target, std::vector<Probe> probes = {}, std::optional<double> cap = std::nullopt) {
    QualitySearch s = x265Search(target, std::move(probes), cap);
    s.scale = QualitySearch::Scale::hardware();
    return s;
}

TEST(QualitySearch, FirstProbeIsTheSnappedClampedStart) {
    EXPECT_DOUBLE_EQ(*hardwareSearch(92.1).next(0.95), 0.9);
    EXPECT_DOUBLE_EQ(*hardwareSearch(92.1).next(0.1), 0.2);
    EXPECT_DOUBLE_EQ(*x265Search(92.1).next(-22), -22);
}

TEST(QualitySearch, ProbeWithinTheToleranceEndsTheSearch) {
    EXPECT_FALSE(x265Search(92.1, {{-24, 92.6, 1000}}).next(-24));
    EXPECT_TRUE(x265Search(92.1, {{-24, 92.6 + 1e-6, 1000}}).next(-24));
}

// Each probe is pushed by hand where real code would encode and score a sample, so every decision
// of next() can be followed from the probe list alone. The start value passed in matters while the
// list is empty.
TEST(QualitySearch, WorkedX265Search) {
    QualitySearch s = x265Search(92.1);
    EXPECT_DOUBLE_EQ(*s.next(-24), -24);
    s.probes.push_back({-24, 90.5, 1000});
    EXPECT_DOUBLE_EQ(*s.next(-24), -22); // the step is raised to two grid steps
    s.probes.push_back({-22, 93.4, 1400});
    // The target now lies between two probes, so the next setting is interpolated: (92.1 − 90.5) ÷
    // (93.4 − 90.5) × 2 is about 1.1 steps above −24, which lands on −23.
    EXPECT_DOUBLE_EQ(*s.next(-24), -23);

    // Copies of the search let both possible results of the third probe start from the same two
    // probes.
    QualitySearch within = s;
    within.probes.push_back({-23, 92.3, 1200});
    EXPECT_FALSE(within.next(-24));
    EXPECT_DOUBLE_EQ(within.choice()->x, -23);
    EXPECT_TRUE(within.choice()->reachesTarget);

    // Here −23 falls short at 91.9, so the bracket is −23 to −22 with no grid value between them.
    // The search ends and takes the upper side, because the lower one misses the target.
    QualitySearch narrow = s;
    narrow.probes.push_back({-23, 91.9, 1200});
    EXPECT_FALSE(narrow.next(-24));
    EXPECT_DOUBLE_EQ(narrow.choice()->x, -22);
}

// Neither probe is within the tolerance, as 93.0 is more than 0.5 above 92.1, yet the search ends:
// neighbouring CRF values leave nothing between them to try.
TEST(QualitySearch, BracketOneStepWideEndsWithTheUpperProbe) {
    QualitySearch s = x265Search(92.1, {{-24, 91.0, 1000}, {-23, 93.0, 1200}});
    EXPECT_FALSE(s.next(-24));
    EXPECT_DOUBLE_EQ(s.choice()->x, -23);
    EXPECT_TRUE(s.choice()->reachesTarget);
}

// A hardware bracket may be settled by calculation: choice() can return a setting that was not
// probed, with a score estimated from the probes on either side.
TEST(QualitySearch, HardwareBracketInterpolatesOnlyWithTwoProbes) {
    QualitySearch s = hardwareSearch(92.1, {{0.5, 91.0, 1000}, {0.6, 95.0, 2000}});
    // (92.1 − 91.0) ÷ (95.0 − 91.0) × 0.1 puts the target at 0.5275, which goes up to 0.53 on the
    // grid, so that the estimate does not fall below the target.
    EXPECT_NEAR(*s.next(0.58), 0.53, 1e-12);
    auto choice = *s.choice();
    EXPECT_NEAR(choice.x, 0.53, 1e-12);
    // The estimate is taken at the snapped setting, not at the exact crossing: 91.0 + 0.3 × 4.0 =
    // 92.2.
    EXPECT_NEAR(choice.vmaf, 92.2, 1e-9);
    EXPECT_TRUE(choice.reachesTarget);
    s.probes.push_back({0.7, 97.0, 3000});
    // With a third probe in the list the search ends, although 0.53 inside the bracket was not
    // tried.
    EXPECT_FALSE(s.next(0.58));
}

// The cap is in bytes per second, like the third value of a probe. It wins over the target: the
// search settles for the best setting that fits and reports the target as missed.
TEST(QualitySearch, WorkedHardwareSearchUnderACap) {
    QualitySearch s = hardwareSearch(92.1, {}, 1'000'000);
    EXPECT_DOUBLE_EQ(*s.next(0.58), 0.58);
    s.probes.push_back({0.58, 90.0, 800'000});
    // The first probe is below both the target and the cap, so the search moves up. The size at
    // 0.61 is unknown until that setting is tried.
    EXPECT_NEAR(*s.next(0.58), 0.61, 1e-12);
    s.probes.push_back({0.61, 92.0, 1'200'000});
    // The second probe breaks the cap, so the limit now sets the next value. Size is interpolated
    // on a logarithmic scale: ln(1.0 ÷ 0.8) ÷ ln(1.2 ÷ 0.8) × 0.03 is about 0.0165, giving 0.5965.
    // This is snapped down to 0.59, since rounding up could exceed the cap.
    EXPECT_NEAR(*s.next(0.58), 0.59, 1e-12);
    auto choice = *s.choice();
    EXPECT_NEAR(choice.x, 0.59, 1e-12);
    // Quality is interpolated linearly: a third of the way from 90.0 to 92.0 is 90.67.
    EXPECT_NEAR(choice.vmaf, 90.67, 0.005);
    // Size grows by a constant factor for each step: 800,000 × 1.5 to the power of one third is
    // about 915,771. A linear estimate would give 933,333 and fail here.
    EXPECT_NEAR(choice.bytesPerSecond, 915'771, 10);
    EXPECT_FALSE(choice.reachesTarget);
}

TEST(QualitySearch, StopsWhenProgressStallsOrRepeats) {
    // Two probes below the target that gained less than 0.25.
    EXPECT_FALSE(hardwareSearch(92.1, {{0.5, 90.0, 1}, {0.6, 90.2, 1}}).next(0.5));
    // Every probe below: within 0.25 the lower setting wins.
    auto choice = *hardwareSearch(92.1, {{0.5, 90.0, 1}, {0.6, 90.2, 1}}).choice();
    EXPECT_DOUBLE_EQ(choice.x, 0.5);
    EXPECT_FALSE(choice.reachesTarget);
    // Below the target at the top of the range: nothing is left to try.
    EXPECT_FALSE(x265Search(99, {{-14, 90, 1}, {-12, 95, 2}}).next(-14));
    // Without probes there is no choice at all, so a caller has to test the result before reading
    // it.
    EXPECT_FALSE(x265Search(92.1).choice());
}

TEST(QualitySearch, ExtrapolatesDownwardFromAProbeAboveTheTarget) {
    // (95.7 − 92.1) ÷ 1.2 × 1.15 = 3.45 → CRF 27.
    EXPECT_DOUBLE_EQ(*x265Search(92.1, {{-24, 95.7, 1}}).next(-24), -27);
    // A probe above the target at −40 ends the search, because the x265 scale has no lower setting
    // to go to.
    EXPECT_FALSE(x265Search(92.1, {{-40, 95.7, 1}}).next(-40));
}

// The screen follows from both sides of the picture whichever way it is held: 1080 by 1920 counts
// as HD, while 1920 by 1200 already counts as UHD because its short side exceeds 1080. The
// automatic level has the same target as standard, and high asks for 97 on HD but 95 on UHD.
TEST(QualityTarget, LevelsAndScreens) {
    struct Case {
        QualityLevel level;
        int w, h;
        double vmaf;
        QualityTarget::Screen screen;
    } cases[] = {
        {QualityLevel::automatic, 3840, 2160, 93, QualityTarget::Screen::hd},
        {QualityLevel::low, 1920, 1080, 88, QualityTarget::Screen::hd},
        {QualityLevel::standard, 1280, 720, 93, QualityTarget::Screen::hd},
        {QualityLevel::high, 1080, 1920, 97, QualityTarget::Screen::hd},
        {QualityLevel::high, 1920, 1200, 95, QualityTarget::Screen::uhd},
        {QualityLevel::high, 2160, 3840, 95, QualityTarget::Screen::uhd},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto t = QualityTarget::forLevel(c.level, c.w, c.h);
        EXPECT_EQ(t.vmaf, c.vmaf);
        EXPECT_EQ(t.screen, c.screen);
    }
    const QualityTarget hd{QualityLevel::standard, 93, QualityTarget::Screen::hd};
    const QualityTarget uhd{QualityLevel::high, 95, QualityTarget::Screen::uhd};
    // The subsample is the distance between scored frames and grows with the frame rate, so the
    // number of frames scored per second stays roughly level: HD takes every 2nd frame at 30 fps
    // and every 4th at 59.94.
    EXPECT_EQ(hd.fullSubsample(30), 2);
    EXPECT_EQ(uhd.fullSubsample(30), 4);
    EXPECT_EQ(hd.fullSubsample(59.94), 4);
    EXPECT_EQ(hd.fullSubsample(24), 2);
    EXPECT_EQ(uhd.fullSubsample(24), 3);
    // A frame rate of zero or NaN gives the same result as 30 fps, so an unreadable rate cannot
    // lead to a zero step or a division by zero.
    EXPECT_EQ(hd.fullSubsample(0), 2);
    EXPECT_EQ(uhd.fullSubsample(NAN), 4);
}

TEST(QualityKnob, TitlesAndRouteMapping) {
    EXPECT_EQ(QualityKnob::crf(28).title(), "CRF 28");
    EXPECT_EQ(QualityKnob::hardware(0.6).title(), "Quality 0.60");
    // The search value is rounded to what the encoder is given: 0.5849 becomes 0.58, and −23.6
    // becomes CRF 24. Reading the search value back gives −24, the rounded setting and not the
    // original number.
    EXPECT_EQ(knobFor(QualityRoute::native, 0.5849), QualityKnob::hardware(0.58));
    EXPECT_EQ(knobFor(QualityRoute::x265, -23.6), QualityKnob::crf(24));
    EXPECT_EQ(knobFor(QualityRoute::x265, -23.6).searchValue(), -24);
}

// Without a block check the note depends on the mean against the target less one; with a check its
// own flag decides. The texts are compared whole, so a change of wording has to be made here too.
TEST(QualityOutcome, TextsAndNotes) {
    QualityOutcome o;
    o.target = {QualityLevel::automatic, 93, QualityTarget::Screen::hd};
    o.vmaf = 92.0;
    o.reachesTarget = true;
    EXPECT_EQ(o.vmafText(), "92.0");
    EXPECT_FALSE(o.note()); // exactly one below the target: no note
    // The comparison uses the unrounded score: 91.94 is more than one below 93 and brings the
    // note, and the text then shows it as 91.9.
    o.vmaf = 91.94;
    EXPECT_EQ(*o.note(), "Copy measured VMAF 91.9, below the Medium target of 93 on a 1080p screen.");

    VMAFBlockCheck::Result check;
    check.low = 90.5;
    // 92.25 lies exactly halfway between two printable values and is expected as 92.2, not 92.3.
    check.high = 92.25;
    check.belowNote = true;
    o.check = check;
    // A missed target adds the second sentence, which names the original's size as the reason.
    o.reachesTarget = false;
    o.target = {QualityLevel::high, 95, QualityTarget::Screen::uhd};
    EXPECT_EQ(o.vmafText(), "91.9 (90.5\u201392.2)");
    EXPECT_EQ(*o.note(), "Copy measured VMAF 91.9 (90.5\u201392.2), below the High target of 95 on a 4K screen. "
                         "The size limit of the original did not allow more.");
    o.check->belowNote = false; // the check decides, not the mean
    EXPECT_FALSE(o.note());
}

TEST(AdaptiveQualityError, Descriptions) {
    EXPECT_STREQ(AdaptiveQualityError::measurement("Missing duration.").what(),
                 "Could not verify video quality: Missing duration.");
    EXPECT_STREQ(AdaptiveQualityError::keepOriginal().what(), "Every tested encoding exceeded the original file size.");
    EXPECT_STREQ(AdaptiveQualityError::farBelowTarget(0, 93, 10).what(),
                 "The copy does not show the original's picture (the copy measured VMAF 0.0, more than 10 below the "
                 "target of 93), so it was discarded and the original kept; check that the file plays as a video.");
}

// The result is the lowest mean over a run of scores. The pairs 90, 80 and 100, 70 each average
// 85, as does the whole list, so lengths 2, 0 and 4 agree; a length of 1 gives the lowest single
// score, and an empty list gives 0.
TEST(VMAFScore, WorstWindow) {
    const std::vector<double> v{90, 80, 100, 70};
    EXPECT_DOUBLE_EQ(VMAFScore::worstWindow(v, 2), 85);
    EXPECT_DOUBLE_EQ(VMAFScore::worstWindow(v, 0), 85);
    EXPECT_DOUBLE_EQ(VMAFScore::worstWindow(v, 4), 85);
    EXPECT_DOUBLE_EQ(VMAFScore::worstWindow(v, 1), 70);
    EXPECT_DOUBLE_EQ(VMAFScore::worstWindow({}, 2), 0);
}

TEST(QualitySamples, StartsAndSampleLists) {
    // Ten seconds are split into four slots of 2.5 seconds with a 2-second sample centred in each:
    // the first starts at (2.5 − 2) ÷ 2 = 0.25 and the others follow 2.5 seconds apart.
    EXPECT_EQ(*QualitySamples::starts(Seconds{10}, 4, Seconds{2}), (std::vector<double>{0.25, 2.75, 5.25, 7.75}));
    // Four samples would take just 8 of these 9.4 seconds, yet the source is refused: the samples
    // need some room between them. An infinite duration gives no starts either.
    EXPECT_FALSE(QualitySamples::starts(Seconds{9.4}, 4, Seconds{2}));
    EXPECT_FALSE(QualitySamples::starts(Seconds{INFINITY}, 4, Seconds{2}));
    using Sample = QualityChooser::Sample;
    // A source too short for separate samples is used whole. The absent start marks that case,
    // which differs from a sample that starts at 0.
    EXPECT_EQ(QualityChooser::samples(Seconds{9}, std::nullopt), (std::vector<Sample>{{std::nullopt, 9}}));
    // With a chosen range the sample sits in its middle: 30 + (10 − 2) ÷ 2 = 34. A range shorter
    // than 2 seconds becomes the sample itself.
    EXPECT_EQ(QualityChooser::samples(Seconds{100}, media::TimeRange{Seconds{30}, Seconds{10}}), (std::vector<Sample>{{34, 2}}));
    EXPECT_EQ(QualityChooser::samples(Seconds{100}, media::TimeRange{Seconds{30}, Seconds{1}}), (std::vector<Sample>{{30, 1}}));
    // A start of zero or less gives 0 even though the file does not exist, and a negative start is
    // not handed back.
    EXPECT_EQ(QualitySamples::frameStart("/nonexistent.mov", 0), 0);
    EXPECT_EQ(QualitySamples::frameStart("/nonexistent.mov", -3), 0);
}

// The x265 start is the configured CRF with its sign turned, taken from the HDR setting when the
// transfer is HLG. The hardware start depends on the target and on bit depth: a 10-bit source
// begins at 0.46 where an 8-bit one begins at 0.62.
TEST(QualityChooser, StartValuesAndSearchSetUp) {
    TranscodeConfig config;
    config.sdrCRF = 24;
    config.hdrCRF = 22;
    ProbeResult sdr, hlg, deep;
    hlg.colorTransfer = "arib-std-b67";
    deep.pixelFormat = "yuv420p10le";
    const QualityTarget standard{QualityLevel::standard, 93, QualityTarget::Screen::hd};
    const QualityTarget high4K{QualityLevel::high, 95, QualityTarget::Screen::uhd};
    EXPECT_EQ(QualityChooser::startValue(QualityRoute::x265, config, sdr, standard), -24);
    EXPECT_EQ(QualityChooser::startValue(QualityRoute::x265, config, hlg, standard), -22);
    EXPECT_EQ(QualityChooser::startValue(QualityRoute::native, config, sdr, high4K), 0.62);
    EXPECT_EQ(QualityChooser::startValue(QualityRoute::native, config, deep, high4K), 0.46);
    EXPECT_EQ(QualityChooser::startValue(QualityRoute::native, config, sdr, standard), 0.58);

    ProbeResult info;
    info.duration = Seconds{10};
    info.sizeBytes = 10'000'000;
    auto search = QualityChooser::search(QualityRoute::x265, standard, info);
    // The search aims 0.9 below the target: 93 becomes 92.1.
    EXPECT_DOUBLE_EQ(search.target, 92.1);
    // 10,000,000 bytes over 10 seconds are 1,000,000 per second, and the cap is 93% of that. With
    // an unknown size of 0 there must be no cap, since a cap of zero would rule out every setting.
    EXPECT_DOUBLE_EQ(*search.maxBytesPerSecond, 930'000);
    info.sizeBytes = 0;
    EXPECT_FALSE(QualityChooser::search(QualityRoute::x265, standard, info).maxBytesPerSecond);
}

// A sample must be encoded as the copy will be: for a kept Dolby Vision source that is its own
// route's command (its rate limits and passthrough timing), at the knob's CRF.
TEST(QualityChooser, DolbyVisionSamplesUseTheDolbyVisionCommand) {
    Transcoder transcoder;
    // This differs from the knob's 27 on purpose: the check of -crf below fails if the configured
    // value reaches the command.
    transcoder.config.hdrCRF = 19;
    transcoder.config.keepsResolution = true;
    const QualityChooser chooser(transcoder);
    const auto info = test::dolbyVision84Probe();
    const auto args = chooser.x265SampleArguments("/in/a.mov", info, QualityKnob::crf(27), {4.0, 2.0}, "/s/one.mov", {});
    // Returns the argument after a flag, or a marker when the flag is missing or last, so a failed
    // check prints a readable value instead of reading past the end.
    auto valueOf = [&](const std::string& flag) {
        auto it = std::find(args.begin(), args.end(), flag);
        return it == args.end() || it + 1 == args.end() ? std::string("(absent)") : *(it + 1);
    };
    // Inside a narrower CPU set (taskset, a container) the encoder's thread settings follow.
    const std::string threads = AllowedCpus::ofThisProcess().x265Threads(info.height);
    EXPECT_EQ(valueOf("-x265-params"),
              DolbyVisionRoute::x265Parameters(info.width, info.height) + (threads.empty() ? "" : ":" + threads));
    EXPECT_EQ(valueOf("-enc_time_base:v"), "1:600");
    EXPECT_EQ(valueOf("-crf"), "27");
    EXPECT_EQ(valueOf("-ss"), "3.999999"); // just before the sample's frame, as its score starts
    EXPECT_EQ(args.back(), "/s/one.mov");

    // Reading the sample's decoded window: the same command, the window whole in place of the cut.
    auto expected = args;
    // Each flag is erased together with its value. The assertion has to come first, because
    // erasing from end() is undefined.
    for (const char* cut : {"-ss", "-t"}) {
        auto at = std::find(expected.begin(), expected.end(), cut);
        ASSERT_NE(at, expected.end()) << cut;
        expected.erase(at, at + 2);
    }
    std::replace(expected.begin(), expected.end(), std::string("/in/a.mov"), std::string("/s/window-1.mov"));
    EXPECT_EQ(chooser.x265SampleArguments("/in/a.mov", info, QualityKnob::crf(27), {4.0, 2.0}, "/s/one.mov", {},
                                          std::filesystem::path("/s/window-1.mov")),
              expected);
}

// Only pictures that a window keeps exactly get one; the rest are read from the original. Raw
// windows carry neither range nor turn, so they serve only where neither is lost.
TEST(SampleWindows, HoldsWhatItKeepsExactly) {
    struct Case {
        std::string pixelFormat;
        int width, height;
        bool held;
    };
    const Case cases[] = {
        {"yuv420p", 1920, 1080, true},      {"yuvj420p", 1920, 1080, true}, // full range kept
        {"yuv420p10le", 3840, 2160, true},  {"yuv422p10le", 1920, 1080, true},
        {"yuv420p", 1919, 1080, false},     {"yuv444p", 1919, 1079, true}, // odd sides need whole chroma
        {"yuv420p12le", 1920, 1080, false}, {"yuva444p10le", 1920, 1080, false},
        {"", 1920, 1080, false},
    };
    // A window is refused for an odd width with halved chroma, for 12-bit samples, for an alpha
    // plane and for an unread pixel format. In each of these cases the encoder must read the
    // original.
    for (const auto& c : cases) {
        ProbeResult info;
        info.pixelFormat = c.pixelFormat;
        info.width = c.width;
        info.height = c.height;
        EXPECT_EQ(SampleWindows::holds(info), c.held) << c.pixelFormat << " " << c.width << "x" << c.height;
    }

    struct RawCase {
        std::string pixelFormat;
        int rotation;
        FrameOrientation frames;
        std::string range;
        bool raw;
    };
    const RawCase rawCases[] = {
        {"yuv420p10le", 0, FrameOrientation::asStored, "tv", true},
        {"yuv420p", -90, FrameOrientation::turnedUpright, "unknown", true},
        {"yuv420p", -90, FrameOrientation::asStored, "tv", false},   // the encode needs the turn
        {"yuv420p", 180, FrameOrientation::asStored, "tv", false},
        {"yuv420p", 0, FrameOrientation::turnedUpright, "pc", false}, // the range would be lost
        {"yuv420p", 0, FrameOrientation::turnedUpright, "", false},   // the range was not read
        {"yuvj420p", 0, FrameOrientation::turnedUpright, "unknown", false},
    };
    // The word "unknown" and an empty range are different answers: the first was read from the
    // file and is accepted for yuv420p, the second means nothing was read and is refused. A turn
    // is harmless once the frames are already upright.
    for (const auto& c : rawCases) {
        ProbeResult info;
        info.pixelFormat = c.pixelFormat;
        info.rotation = c.rotation;
        EXPECT_EQ(SampleWindows::rawKeeps(info, c.frames, c.range), c.raw)
            << c.pixelFormat << " " << c.rotation << " " << c.range;
    }

    // Windows that would crowd the disk are not made: four 2-second 4K windows of 10-bit 60 fps
    // take gigabytes, more than any disk has room for here but the largest.
    ProbeResult uhd;
    uhd.pixelFormat = "yuv420p10le";
    uhd.width = 3840;
    uhd.height = 2160;
    uhd.frameRate = 60;
    // Three bytes per pixel: 4:2:0 has 1.5 samples for each pixel, and a 10-bit sample takes two
    // bytes. Eight seconds come to about 11.9 GB.
    EXPECT_NEAR(SampleWindows::estimatedBytes(uhd, 8), 8.0 * 60 * 3840 * 2160 * 3, 1);
    test::TempDir dir;
    const Transcoder transcoder;
    const auto free = static_cast<double>(std::filesystem::space(dir.path()).available);
    // Dividing the free space by the bytes of one second gives a length whose windows would fill
    // the disk exactly, so the refusal is tested on a disk of whatever size.
    EXPECT_FALSE(SampleWindows(transcoder, "in.mov", uhd, dir.path(), free / SampleWindows::estimatedBytes(uhd, 1), 0)
                     .decodesOnce());
    // A hundredth of a second needs about 15 MB, but the check is skipped on a nearly full disk,
    // where a refusal would be correct.
    if (free > 2e9) {
        EXPECT_TRUE(SampleWindows(transcoder, "in.mov", uhd, dir.path(), 0.01, 0).decodesOnce());
    }
}

// A window that cannot be written for want of disk space says so, whatever ffmpeg's exit code;
// after any other failure, an exit 0 that left no whole window included, the search reads the
// original instead.
TEST(SampleWindows, FailuresLeaveNoWindow) {
    test::TempDir dir;
    const auto ffmpeg = dir.path() / "ffmpeg";
    // The loop leaves the last argument in $last, which is the output path. The script thus leaves
    // a partial file each time, and the environment chooses the disk message and the exit code.
    test::writeFile(ffmpeg, "#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\n"
                            "if [ -n \"$FULL\" ]; then echo \"$last: No space left on device\" >&2; fi\nexit $CODE\n");
    std::filesystem::permissions(ffmpeg, std::filesystem::perms::owner_all);
    Transcoder transcoder;
    transcoder.tools.ffmpeg = ffmpeg;
    ProbeResult info;
    info.pixelFormat = "yuv420p";
    info.width = 640;
    info.height = 360;
    for (const char* code : {"1", "0"}) {
        SCOPED_TRACE(std::string("exit ") + code);
        test::ScopedEnv exitCode("CODE", code);
        SampleWindows windows(transcoder, dir.path() / "in.mov", info, dir.path(), 2, 0);
        ASSERT_TRUE(windows.decodesOnce());
        {
            // FULL is set for this inner block alone, so the second call below meets the same
            // partial file without the disk message.
            test::ScopedEnv full("FULL", "1");
            try {
                windows.window(0, 4.0, 2, {});
                ADD_FAILURE() << "no error";
            } catch (const AdaptiveQualityError& e) {
                EXPECT_EQ(std::string(e.what()), "Could not verify video quality: There is not enough free disk space in the "
                                                 "temporary folder " + dir.path().parent_path().string() +
                                                 " for the decoded samples of the original. Free some disk space and try again.");
            }
        }
        // An ordinary failure is not an error for the caller: it gets no window, decodesOnce()
        // turns false so that the original is read from then on, and the partial file is removed.
        EXPECT_EQ(windows.window(0, 4.0, 2, {}), std::nullopt);
        EXPECT_FALSE(windows.decodesOnce());
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "window-1.mov"));
    }
}

// A sample that ffmpeg did not finish, though it exits 0, fails the search with the full-disk or
// the failure sentence; no size or score is read from what it left.
TEST(QualityChooser, ASampleFfmpegLeftIncompleteFailsTheSearch) {
    test::TempDir dir;
    // The decoded window fails too, and the sample is then cut from the original; only the
    // sample's own encode (x265) says the disk is full.
    Transcoder transcoder;
    // The pattern needs both FULL=1 and libx265 in the arguments. If the window's decode printed
    // the message too, the window would raise its own disk error and the sample's encode would not
    // be reached.
    transcoder.tools.ffmpeg = test::script(dir.path() / "ffmpeg", "for last; do :; done\necho partial > \"$last\"\n"
                                                                  "case \"$FULL $*\" in 1*libx265*) echo \"Error writing "
                                                                  "trailer of $last: No space left on device\" >&2;; esac\n"
                                                                  "exit 0\n");
    ProbeResult info;
    info.pixelFormat = "yuv420p";
    info.width = 640;
    info.height = 360;
    info.duration = Seconds{2};
    const QualityChooser chooser(transcoder);
    const auto target = QualityTarget::forLevel(QualityLevel::standard, 640, 360);
    const std::filesystem::path source = dir.path() / "in.mov";
    try {
        chooser.choose(source, info, QualityRoute::x265, target, std::nullopt, nullptr, {});
        ADD_FAILURE() << "no error";
    } catch (const TranscodeError& e) {
        // The expected text is built with exit code 0: the incomplete output makes this a failure,
        // not the code ffmpeg returned.
        EXPECT_STREQ(e.what(), TranscodeError::ffmpegFailed(0, source).what());
    }
    test::ScopedEnv full("FULL", "1");
    try {
        chooser.choose(source, info, QualityRoute::x265, target, std::nullopt, nullptr, {});
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOSPC) << e.what();
    }
}

TEST(MeasuredCopy, RetryKnob) {
    QualityChoice choice;
    choice.route = QualityRoute::x265;
    choice.knob = QualityKnob::crf(24);
    choice.target = {QualityLevel::standard, 93, QualityTarget::Screen::hd};
    choice.slope = 1.2;
    // The gap of 3 divided by the slope of 1.2 is 2.5 CRF steps. 21.5 then goes to 21, the side of
    // higher quality, so that the retry does not fall short by rounding.
    EXPECT_EQ(MeasuredCopy::retryKnob(90, choice), QualityKnob::crf(21));
    EXPECT_FALSE(MeasuredCopy::retryKnob(91.5, choice)); // a gap of 1.5 is close enough
    EXPECT_EQ(MeasuredCopy::retryKnob(92.9 - 1.5, {choice.route, QualityKnob::crf(24), choice.target, 0, 0,
                                                      false, 0, NAN}),
              QualityKnob::crf(22)); // no slope: two grid steps
    choice.knob = QualityKnob::crf(12);
    // CRF 12 is the best setting the scale allows, so there is no retry however low the score.
    // From 13 the large gap is cut to the single step that is left.
    EXPECT_FALSE(MeasuredCopy::retryKnob(80, choice));
    choice.knob = QualityKnob::crf(13);
    EXPECT_EQ(MeasuredCopy::retryKnob(80, choice), QualityKnob::crf(12));

    QualityChoice hardware = choice;
    hardware.route = QualityRoute::native;
    hardware.knob = QualityKnob::hardware(0.58);
    hardware.slope = 80;
    EXPECT_EQ(MeasuredCopy::retryKnob(90, hardware), QualityKnob::hardware(0.62)); // 0.58 + 3 ÷ 80, up to the grid

    struct Case {
        const char* name;
        double knob, measured, slope;
        std::optional<double> retry;
    } cases[] = {
        {"gap 2.4 over slope 80", 0.55, 90.6, 80, 0.58},
        {"a flat slope still steps twice the grid", 0.55, 90.6, 200, 0.57},
        {"a large gap steps at most 0.06", 0.55, 83, 80, 0.61},
        {"no step above the ceiling", 0.89, 80, 80, 0.9},
        {"no room at the ceiling", 0.9, 80, 80, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hardware.knob = QualityKnob::hardware(c.knob);
        hardware.slope = c.slope;
        const auto retry = MeasuredCopy::retryKnob(c.measured, hardware);
        ASSERT_EQ(retry.has_value(), c.retry.has_value());
        if (retry) {
            EXPECT_EQ(retry->kind, QualityKnob::Kind::hardware);
            EXPECT_NEAR(retry->value, *c.retry, 1e-9);
        }
    }
}

// The one retry of a measured copy: which copy is kept, how many full encodes were made, and
// that the other copy is gone.
class MeasuredRetry : public ::testing::Test {
protected:
    struct Copy {
        std::filesystem::path file;
        std::optional<VMAFBlockCheck::Result> check;
    };
    // Stands in for an encode and its measurement. A real file is written because the tests check
    // which copy remains on disk; the mean decides between two copies, and belowRetry lets the
    // first one ask for a retry.
    Copy copy(const std::string& name, double mean, bool belowRetry) {
        std::ofstream(dir / name) << name;
        VMAFBlockCheck::Result check;
        check.mean = mean;
        check.belowRetry = belowRetry;
        return {dir / name, check};
    }
    // A first copy at 90.6 with this plan leads to a retry at 0.55 + (93 − 90.6) ÷ 80 = 0.58.
    MeasuredCopy plan() const {
        MeasuredCopy p;
        p.choice.route = QualityRoute::native;
        p.choice.knob = QualityKnob::hardware(0.55);
        p.choice.target = {QualityLevel::standard, 93, QualityTarget::Screen::hd};
        p.choice.slope = 80;
        return p;
    }
    test::TempDir dir;
    std::vector<QualityKnob> retried;
};

// keepOrRetry() calls back with the new knob and a file name, compares the means and deletes the
// loser. An equal score keeps the first copy, as the retry used a higher setting and gained
// nothing.
TEST_F(MeasuredRetry, KeepsTheRetryOnlyWhenItMeasuresStrictlyBetter) {
    struct Case {
        const char* name;
        double first, retry;
        bool keepsRetry;
    } cases[] = {{"better", 90.6, 92.5, true}, {"equal", 90.6, 90.6, false}, {"worse", 90.6, 89, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and is shared by the cases, so it has to be emptied
        // before each one.
        retried.clear();
        auto [kept, encodes] = plan().keepOrRetry(copy("full.mov", c.first, true), [&](const QualityKnob& knob, const std::string& name) {
            retried.push_back(knob);
            return copy(name, c.retry, false);
        });
        EXPECT_EQ(encodes, 2);
        EXPECT_EQ(retried, std::vector<QualityKnob>{QualityKnob::hardware(0.58)});
        EXPECT_EQ(kept.file.filename(), c.keepsRetry ? "retry.mov" : "full.mov");
        EXPECT_TRUE(std::filesystem::exists(kept.file));
        EXPECT_FALSE(std::filesystem::exists(dir / (c.keepsRetry ? "full.mov" : "retry.mov")));
    }
}

// Two separate conditions stop the retry: at 92 the check does not ask for one, and at 0.9 the
// check asks but there is no higher setting. Both count one encode. The 85 is also above the floor
// of 83, so that copy is kept.
TEST_F(MeasuredRetry, NoRetryCloseToTheTargetOrAtTheCeiling) {
    auto never = [&](const QualityKnob& knob, const std::string&) -> Copy {
        retried.push_back(knob);
        return {};
    };
    auto [close, closeEncodes] = plan().keepOrRetry(copy("full.mov", 92, false), never);
    EXPECT_EQ(closeEncodes, 1);
    MeasuredCopy atCeiling = plan();
    atCeiling.choice.knob = QualityKnob::hardware(0.9);
    auto [top, topEncodes] = atCeiling.keepOrRetry(copy("full.mov", 85, true), never);
    EXPECT_EQ(topEncodes, 1);
    EXPECT_TRUE(retried.empty());
    EXPECT_TRUE(std::filesystem::exists(top.file));
}

// A still read as a one-frame movie scores 0 against a target of 93: no note can pass that off as
// a copy, with or without the retry. Where the original's size held the setting below the target,
// the samples already showed the lower score: the copy is kept with its note unless it falls far
// below what the samples measured.
TEST_F(MeasuredRetry, ACopyStillFarBelowItsTargetFailsAndIsDeleted) {
    struct Case {
        const char* name;
        double first, retry;
        std::optional<double> heldAt; // the samples' score when the size held the setting back
        const char* kept;             // the copy kept, or the one deleted when it fails
        bool fails;
    } cases[] = {
        {"scored 0, the retry no better", 0, 0, std::nullopt, "full.mov", true},
        {"the retry 10.5 below", 80, 82.5, std::nullopt, "retry.mov", true},
        {"the retry at the floor passes", 80, 83, std::nullopt, "retry.mov", false},
        {"held by size at 86.4, a copy at 79.7 stays", 79.7, 79, 86.4, "full.mov", false},
        {"held by size at 86.4, a copy at 76 fails", 76, 75, 86.4, "full.mov", true},
        {"held by size above the target, the target counts", 80, 82.5, 95, "retry.mov", true},
    };
    // The floor is 10 below the target, or below the samples' score if the size held the setting
    // back and that score is lower. At 93 it is 83, so 82.5 fails and 83 passes; at 86.4 it is
    // 76.4, so 79.7 stays and 76 fails. A held score of 95 does not raise the floor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeasuredCopy held = plan();
        if (c.heldAt) {
            held.choice.heldBySize = true;
            // The 0.9 is the same distance the search keeps below its target (93 against 92.1).
            // Samples at 85.5 thus count as 86.4, the number the message must show.
            held.choice.sampleVMAF = *c.heldAt - 0.9;
        }
        auto encode = [&](const QualityKnob&, const std::string& name) { return copy(name, c.retry, false); };
        if (!c.fails) {
            EXPECT_EQ(held.keepOrRetry(copy("full.mov", c.first, true), encode).first.file.filename(), c.kept);
            continue;
        }
        try {
            held.keepOrRetry(copy("full.mov", c.first, true), encode);
            ADD_FAILURE() << "the copy passed";
        } catch (const AdaptiveQualityError& e) {
            EXPECT_EQ(e.kind(), AdaptiveQualityError::Kind::farBelowTarget);
            EXPECT_NE(std::string(e.what()).find(c.heldAt && *c.heldAt < 93 ? "86.4 its samples measured" : "target of 93"),
                      std::string::npos) << e.what();
        }
        // The better of the two copies is deleted as well when it fails, so no rejected file is
        // left to be taken for a result.
        EXPECT_FALSE(std::filesystem::exists(dir / c.kept));
    }
    MeasuredCopy atCeiling = plan();
    atCeiling.choice.knob = QualityKnob::hardware(0.9);
    auto none = [](const QualityKnob&, const std::string&) -> Copy { return {}; };
    // The floor applies without a retry too: 82 is below 83, and at the ceiling the callback has
    // nothing to encode.
    EXPECT_THROW(atCeiling.keepOrRetry(copy("full.mov", 82, true), none), AdaptiveQualityError); // no retry to make
}

TEST_F(MeasuredRetry, ARetryLargerThanTheOriginalIsDroppedOtherFailuresArePassedOn) {
    auto [kept, encodes] = plan().keepOrRetry(copy("full.mov", 88, true), [](const QualityKnob&, const std::string&) -> Copy {
        throw AdaptiveQualityError::keepOriginal();
    });
    EXPECT_EQ(encodes, 2); // the dropped retry was still encoded
    EXPECT_EQ(kept.file.filename(), "full.mov");
    EXPECT_TRUE(std::filesystem::exists(kept.file));

    // Both callbacks throw the same type, so the kind of error decides: a retry that is too large
    // is dropped for the first copy, while a failed measurement reaches the caller. The first
    // copy's 88 is above the floor and cannot cause this error itself.
    EXPECT_THROW(plan().keepOrRetry(copy("full.mov", 88, true),
                                    [](const QualityKnob&, const std::string&) -> Copy {
                                        throw AdaptiveQualityError::measurement("The copy has no video frames.");
                                    }),
                 AdaptiveQualityError);
}

} // namespace
} // namespace shrinkwell
