// The rules of the video inspector's column and sections: density, what the column shows, the
// shared quality, stream facts, encoding summary and plan, estimates and destination.
#include "appmodel/inspector/CopySizeTexts.h"
#include "appmodel/inspector/EncodingSettingsTexts.h"
#include "appmodel/inspector/InspectorDensity.h"
#include "appmodel/inspector/InspectorSelection.h"
#include "appmodel/inspector/OutputTexts.h"
#include "appmodel/inspector/VideoEncoderPlan.h"
#include "appmodel/inspector/VideoInfoTexts.h"
#include "lists/MediaRowContext.h"
#include "model/settings/TranscodeConfig.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// Makes a library video of 100 MB and 65 seconds, round figures the totals below are worked out
// from. The item's own width and height are separate from those in the probe, so a test can make
// the two disagree and see which one is used. Leaving the probe out stands for a video whose
// stream details are not known yet.
MediaItem inspVideo(std::string id, int width = 1920, int height = 1080, std::optional<ProbeResult> probe = std::nullopt) {
    MediaItem item;
    item.source = MediaSource::photos(std::move(id));
    item.kind = MediaKind::video;
    item.width = width;
    item.height = height;
    item.sizeBytes = 100'000'000;
    item.duration = Seconds{65};
    item.probe = std::move(probe);
    return item;
}

// Only the source differs from inspVideo, so a different result for a local file can come from
// nothing else. The id "x" is gone once the source is replaced.
MediaItem inspLocal(std::string path) {
    auto item = inspVideo("x");
    item.source = MediaSource::file(std::move(path));
    return item;
}

// Keeps the size and duration of the video helper and changes the kind alone, so selection rules
// are tested on the kind and not on missing data.
MediaItem inspPhoto(std::string id) {
    auto item = inspVideo(std::move(id));
    item.kind = MediaKind::photo;
    return item;
}

// Sets no audio codec and no Dolby Vision fields; tests that depend on those fill them in
// afterwards. Width and height are the stored frame, before the rotation is applied.
ProbeResult inspProbe(int width, int height, int rotation = 0, double fps = 30) {
    ProbeResult p;
    p.width = width;
    p.height = height;
    p.rotation = rotation;
    p.frameRate = fps;
    p.videoCodec = "hevc";
    return p;
}

TEST(InspectorDensity, FollowsTheColumnSize) {
    struct Case { double w, h; InspectorDensity::Level level; };
    using L = InspectorDensity::Level;
    // Both sides must reach a threshold, and the cases sit right at the edges. A column 299 wide
    // stays compact even at 2000 high, and 300 by 719 is one point too short for regular. At 379
    // by 2000 the height is ample, but the width misses spacious by one.
    for (auto c : {Case{299, 2000, L::compact}, Case{300, 719, L::compact}, Case{300, 720, L::regular},
                   Case{380, 920, L::spacious}, Case{379, 2000, L::regular}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(InspectorDensity::forColumn(c.w, c.h).level, c.level);
    }
    EXPECT_EQ(InspectorDensity{}.gridColumns(), 1) << "the default width 340 is below 360";
    EXPECT_EQ(InspectorDensity::forColumn(360, 800).gridColumns(), 2);
}

TEST(InspectorSelection, ChoosesWhatTheColumnShows) {
    using C = InspectorSelection::Content;
    // Emptiness is decided before the loading flag: the same flag gives loading with one item and
    // empty with none. Below, a single video among photos is enough to switch the column to the
    // video content.
    EXPECT_EQ(InspectorSelection::content({inspVideo("a")}, true), C::loading);
    EXPECT_EQ(InspectorSelection::content({}, true), C::empty);
    EXPECT_EQ(InspectorSelection::content({inspPhoto("p"), inspPhoto("q")}, false), C::photos);
    EXPECT_EQ(InspectorSelection::content({inspPhoto("p"), inspVideo("v")}, false), C::videos);
}

TEST(InspectorSelection, SharedQualityComparesVideosOnly) {
    // Sources without an entry fall back to automatic, which is what the photo "p" gets further
    // down. Comparing it with the high of "a" would wrongly give two different qualities.
    std::map<std::string, QualityLevel> chosen{{"a", QualityLevel::high}, {"b", QualityLevel::low}};
    auto qualityOf = [&](const MediaSource& s) {
        auto it = chosen.find(s.value);
        return it == chosen.end() ? QualityLevel::automatic : it->second;
    };
    // No videos and disagreeing videos both come back as nullopt, and the headline reads nullopt
    // as Mixed. Code that shows the headline therefore has to deal with an empty selection
    // beforehand.
    EXPECT_EQ(InspectorSelection::selectedQuality({}, qualityOf), std::nullopt);
    EXPECT_EQ(InspectorSelection::selectedQuality({inspVideo("a"), inspVideo("b")}, qualityOf), std::nullopt);
    // A photo keeps the default quality whatever is chosen for the videos; it must not make the
    // selection read as mixed once the video has its own choice.
    EXPECT_EQ(InspectorSelection::selectedQuality({inspPhoto("p"), inspVideo("a")}, qualityOf), QualityLevel::high);
    EXPECT_EQ(InspectorSelection::qualityHeadline(QualityLevel::high), "Video Quality");
    EXPECT_EQ(InspectorSelection::qualityHeadline(std::nullopt), "Video Quality \u00B7 Mixed");
}

TEST(VideoInfoTexts, ResolutionAndFrameRate) {
    // The item claims 1 by 1, so these results can only come from the probe. A quarter turn swaps
    // the sides, and -270 degrees is the same turn as 90, so the sign and size of the angle must
    // be normalised before the swap is decided.
    EXPECT_EQ(VideoInfoTexts::resolution(inspVideo("a", 1, 1, inspProbe(1920, 1080, 90))), "1080\u00D71920");
    EXPECT_EQ(VideoInfoTexts::resolution(inspVideo("a", 1, 1, inspProbe(1920, 1080, -270))), "1080\u00D71920");
    EXPECT_EQ(VideoInfoTexts::resolution(inspVideo("a", 640, 480, inspProbe(0, 0))), "640\u00D7480") << "probe without width";
    EXPECT_EQ(VideoInfoTexts::resolution(inspVideo("a", 0, 0)), "\u2014");
    struct Case { double fps; std::optional<std::string> text; };
    // Rates are rounded to two decimals and trailing zeros are dropped, so 29.995 reads as 30
    // while 29.97 keeps its digits. A rate of 0 means unknown and yields no text at all, rather
    // than "0 fps".
    for (auto c : {Case{29.97, "29.97 fps"}, Case{29.995, "30 fps"}, Case{30, "30 fps"}, Case{0, std::nullopt}}) {
        SCOPED_TRACE(c.fps);
        EXPECT_EQ(VideoInfoTexts::frameRate(inspVideo("a", 1, 1, inspProbe(10, 10, 0, c.fps))), c.text);
    }
    // The two missing values are treated differently: an unknown rate drops out of the line
    // together with its separator, while an unknown size keeps its place as a dash.
    auto item = inspVideo("a", 1, 1, inspProbe(3840, 2160, 0, 0));
    item.sizeBytes = 0;
    EXPECT_EQ(VideoInfoTexts::summary(item), "3840\u00D72160 \u00B7 \u2014") << "no rate, no size";
}

TEST(VideoInfoTexts, PairsNameTheSourceOfLibraryVideosOnly) {
    auto library = VideoInfoTexts::pairs(inspVideo("a"));
    EXPECT_EQ(library.back(), (VideoInfoTexts::Pair{"Source", "Photos library"}));
    auto local = VideoInfoTexts::pairs(inspLocal("/v/a.mov"));
    // Positions matter here: the codec is the third pair and stays in the list as a dash when
    // there is no probe, so the rows do not shift while details are missing. Source comes last,
    // and only for library items.
    EXPECT_EQ(local.size(), 5u);
    EXPECT_EQ(local[2], (VideoInfoTexts::Pair{"Codec", "\u2014"}));
}

TEST(VideoInfoTexts, CompressedCopiesOldestFirst) {
    auto item = inspVideo("a");
    // Builds a finished job that is tied to the item only through its source. The quality is read
    // from the profile stored in the job, so it tells how that copy was made whatever is chosen
    // now.
    auto job = [&](QualityLevel level, std::optional<TimePoint> finished, std::string id = "a") {
        EncodeJob j;
        j.source = MediaSource::photos(id);
        j.kind = MediaKind::video;
        j.profile = EncodingProfile{}.withVideoQuality(level);
        j.run.status = JobStatus::completed;
        j.run.finishedAt = finished;
        return j;
    };
    auto now = std::chrono::system_clock::now();
    // The list is deliberately not in the expected order: low finished now and high a week ago,
    // yet the text reads "High, Low". The order has to come from finishedAt. The standard job
    // belongs to another source and must not appear.
    std::vector<EncodeJob> completed{job(QualityLevel::low, now), job(QualityLevel::high, now - std::chrono::hours(24 * 7)),
                                     job(QualityLevel::standard, now, "other")};
    EXPECT_EQ(VideoInfoTexts::compressedQualities(item, completed), "High, Low");
    EXPECT_EQ(VideoInfoTexts::compressedQualities(inspVideo("none"), completed), std::nullopt);
}

TEST(VideoInfoTexts, MetadataStatusOffersRetryForLocalFilesOnly) {
    auto failing = inspLocal("/v/a.mov");
    failing.metadata = MediaItem::MetadataState::failed("bad header");
    auto status = VideoInfoTexts::metadataStatus(failing, false);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, "Could not read this file: bad header");
    EXPECT_TRUE(status->canRetry);
    // The failure stays the same and only the source changes, which shows that the retry offer
    // depends on where the item lives and not on the error.
    failing.source = MediaSource::photos("p");
    EXPECT_FALSE(VideoInfoTexts::metadataStatus(failing, false)->canRetry);
    auto notRead = inspVideo("a");
    notRead.metadata = MediaItem::MetadataState::notRead();
    // The second argument tells whether reading is under way. The item's state is notRead in both
    // calls, so the state alone cannot choose between the two sentences.
    EXPECT_EQ(VideoInfoTexts::metadataStatus(notRead, true)->text, "Frame rate and colour are being read\u2026");
    EXPECT_EQ(VideoInfoTexts::metadataStatus(notRead, false)->text, "Frame rate and colour not read yet");
}

TEST(VideoInfoTexts, SelectionSumsEveryItem) {
    std::vector<MediaItem> items;
    for (int i = 0; i < 7; ++i) items.push_back(inspVideo(std::to_string(i)));
    // Of these risks only dolbyVision counts as a lost layer: dolbyVisionKept on the next item and
    // plain HDR do not, so the note says 1. The totals cover all seven items: 7 × 100 MB is 700
    // MB, and 7 × 65 s is 455 s, shown as 7:35.
    items[2].risks = {MediaRisk::dolbyVision(5), MediaRisk::hdr()};
    items[3].risks = {MediaRisk::dolbyVisionKept(8)};
    auto facts = VideoInfoTexts::selection(items);
    EXPECT_EQ(facts.count, "7 videos");
    EXPECT_EQ(facts.totalSize, "700 MB");
    EXPECT_EQ(facts.totalDuration, "7:35");
    EXPECT_EQ(facts.dolbyVisionNote, "1 clips will lose their Dolby Vision layer");
}

TEST(EncodingSettingsTexts, SummaryNamesResolutionAndRateLimit) {
    EncodingProfile p1080, original, custom;
    p1080.output.resolution = OutputResolution::p1080;
    original.output.resolution = OutputResolution::original;
    custom.output.resolution = OutputResolution::custom;
    custom.output.customShortSide = 900;
    OutputFormat settings;
    // The resolution comes from the profiles and the frame rate from the output settings. Two
    // profiles that disagree give Mixed for the resolution only; the rate part is still written
    // out.
    EXPECT_EQ(EncodingSettingsTexts::summary({p1080, original}, settings), "Mixed \u00B7 source fps");
    settings.frameRate = FrameRateLimit::custom;
    struct Case { double rate; std::string text; };
    // A custom resolution is named by its short side, here 900. The custom rate is rounded to two
    // decimals, 23.976 to 23.98, and a rate of 0 shows a dash so that no limit of zero frames is
    // announced.
    for (auto c : {Case{20, "900p \u00B7 \u226420 fps"}, Case{23.976, "900p \u00B7 \u226423.98 fps"},
                   Case{0, "900p \u00B7 \u2264\u2014 fps"}}) {
        settings.customFrameRate = c.rate;
        EXPECT_EQ(EncodingSettingsTexts::summary({custom}, settings), c.text);
    }
    // customFrameRate is still 0 from the last case above. The text shows 30 all the same, so the
    // custom value must be ignored as soon as a fixed limit is chosen.
    settings.frameRate = FrameRateLimit::fps30;
    EXPECT_EQ(EncodingSettingsTexts::summary({p1080}, settings), "1080p \u00B7 \u226430 fps");
}

TEST(EncodingSettingsTexts, DolbyVisionNotesOnceEachMP4BoxFirst) {
    // Describes a profile 8 stream with base layer and RPU, no enhancement layer, and 10-bit HLG
    // colour in BT.2020. The copies made from it below differ in one respect, so the enhancement
    // layer flag alone decides their outcome.
    ProbeResult keepable = inspProbe(1920, 1080);
    keepable.dolbyVisionProfile = 8;
    keepable.dolbyVisionCompatibilityID = 4;
    keepable.dolbyVisionRPUPresent = keepable.dolbyVisionBLPresent = true;
    keepable.dolbyVisionELPresent = false;
    keepable.colorTransfer = "arib-std-b67";
    keepable.colorPrimaries = "bt2020";
    keepable.pixelFormat = "yuv420p10le";
    ProbeResult unknownEL = keepable;
    unknownEL.dolbyVisionELPresent.reset(); // not known either way: not keepable
    ProbeResult five = inspProbe(1920, 1080);
    five.dolbyVisionProfile = 5;
    std::vector<MediaItem> items{inspVideo("a", 1, 1, keepable), inspVideo("b", 1, 1, five), inspVideo("c", 1, 1, unknownEL)};
    // Three clips give two notes. Clip "a" could keep its layer but lacks the tool, which makes
    // the MP4Box note; "b" with profile 5 and "c" with the unknown layer share the second one. The
    // next check shows that having MP4Box does not help a clip like "c".
    auto notes = EncodingSettingsTexts::compatibilityNotes(items, {.hasMP4Box = false, .shipsTools = true});
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("requires MP4Box"), std::string::npos);
    EXPECT_NE(notes[0].find("Reinstall Pressbloom"), std::string::npos);
    EXPECT_NE(notes[1].find("will be skipped (see Settings \u2192 General)"), std::string::npos);
    EXPECT_TRUE(EncodingSettingsTexts::compatibilityNotes({inspVideo("d", 1, 1, unknownEL)}, {.hasMP4Box = true}).size() == 1);
    EXPECT_TRUE(EncodingSettingsTexts::compatibilityNotes({inspVideo("e")}, {}).empty());
}

TEST(EncodingSettingsTexts, ResultNeverUpscalesAndKeepsWhatTheKindNeeds) {
    EncodingProfile p1080;
    p1080.output.resolution = OutputResolution::p1080;
    p1080.output.frameRate = FrameRateLimit::fps30;
    // The rotation is applied first: 3840 by 2160 turned by 90 degrees is 2160 by 3840. The 1080
    // limit applies to the short side, so both sides are halved to 1080 by 1920, and 60 fps is cut
    // to the limit of 30.
    auto portrait = EncodingSettingsTexts::resultSummary(inspVideo("a", 1, 1, inspProbe(3840, 2160, 90, 60)), p1080);
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->from, "2160\u00D73840 \u00B7 60 fps");
    EXPECT_EQ(portrait->to, "1080\u00D71920 \u00B7 30 fps");
    // The cinematic risk overrides the profile's resolution: the result stays at 2160 on the short
    // side although the profile asks for 1080. The rate of 29.97 is already under the limit and
    // must not be raised to 30.
    auto cinematic = inspVideo("c", 1, 1, inspProbe(3840, 2160, 0, 29.97));
    cinematic.risks = {MediaRisk::cinematic()};
    EXPECT_EQ(EncodingSettingsTexts::resultSummary(cinematic, p1080)->to, "3840\u00D72160 \u00B7 29.97 fps");
    // This source is already 1080 high, so the case is about the rate: 240 fps must get past the
    // limit of 30, since slow motion is made from those extra frames.
    auto slomo = inspVideo("s", 1, 1, inspProbe(1920, 1080, 0, 240));
    slomo.risks = {MediaRisk::slomo()};
    EXPECT_EQ(EncodingSettingsTexts::resultSummary(slomo, p1080)->to, "1920\u00D71080 \u00B7 240 fps");
    // Without a probe the item's own size is scaled, and the rate is left out of the text because
    // it is unknown. When the item has no size either, as on the next line, there is no summary at
    // all.
    EXPECT_EQ(EncodingSettingsTexts::resultSummary(inspVideo("n", 3840, 2160), p1080)->to, "1920\u00D71080") << "no probe";
    EXPECT_FALSE(EncodingSettingsTexts::resultSummary(inspVideo("z", 0, 0), p1080));
}

TEST(VideoEncoderPlan, HardwareUnlessSoftwareIsChosenOrNeeded) {
    EncodingProfile x265, hardware;
    hardware.encoder = Encoder::hardware;
    auto needsSoftware = inspProbe(1920, 1080);
    // PCM audio together with the AAC mode set on the hardware profile is what sends a clip to
    // x265 in the checks below. When x265 is the chosen encoder, the title carries no fallback
    // remark, because nothing was overridden.
    needsSoftware.audioCodec = "pcm_s16le";
    hardware.audioMode = AudioMode::aac;
    EXPECT_EQ(VideoEncoderPlan::summary({inspVideo("a", 1, 1, needsSoftware)}, x265).title, "x265");
    EXPECT_EQ(VideoEncoderPlan::summary({}, hardware).title, "Hardware (VAAPI) preferred");
    // Clip "a" has no probe, so nothing speaks against hardware and it counts as such. With "b"
    // and "c" needing x265 the title names both encoders; with those two alone it becomes a
    // fallback. An empty selection can only state the preference.
    std::vector<MediaItem> three{inspVideo("a"), inspVideo("b", 1, 1, needsSoftware), inspVideo("c", 1, 1, needsSoftware)};
    auto mixed = VideoEncoderPlan::summary(three, hardware);
    EXPECT_EQ(mixed.title, "Hardware (VAAPI) / x265");
    ASSERT_TRUE(mixed.reason);
    EXPECT_EQ(VideoEncoderPlan::summary({three[1], three[2]}, hardware).title, "x265 (fallback)");
    EXPECT_EQ(VideoEncoderPlan::hardwareTitle(), "Hardware (VAAPI)");
}

// A computer without a VAAPI node: the hardware choice and the plan under it both say so, whatever
// is selected, while a chosen x265 stays plain.
TEST(VideoEncoderPlan, WithoutHardwareTheChoiceAndThePlanAgree) {
    // Replaces the device lookup, so the result does not depend on the machine that runs the
    // tests.
    HardwareEncoder::setCheck([] { return false; });
    EncodingProfile x265, hardware;
    hardware.encoder = Encoder::hardware;
    const auto probed = inspVideo("a", 1920, 1080, inspProbe(1920, 1080));
    // Covers no items, an item without a probe and one with a probe, because the missing device
    // must be reported before any clip details are looked at. The first element spells out the
    // vector type since the loop's list type is deduced from it.
    for (const auto& items : {std::vector<MediaItem>{}, {inspVideo("a")}, {probed}}) {
        const auto route = VideoEncoderPlan::summary(items, hardware);
        EXPECT_EQ(route.title, "x265 (no VAAPI device)");
        ASSERT_TRUE(route.reason);
        EXPECT_NE(route.reason->find("no hardware HEVC encoder"), std::string::npos);
    }
    EXPECT_EQ(VideoEncoderPlan::summary({probed}, x265).title, "x265");
    EXPECT_EQ(VideoEncoderPlan::hardwareTitle(), VideoEncoderPlan::summary({probed}, hardware).title);
    // The check is set through a static call and outlives this test. Left in place, it would make
    // the titles of later tests report a missing device.
    HardwareEncoder::setCheck({});
}

TEST(CopySizeTexts, SingleShowsTheEstimateOrTheGuess) {
    // A missing guess and a guess of 0 are different inputs: the first reads as Unknown, the
    // second as an approximate value with a dash in place of the number.
    EXPECT_EQ(CopySizeTexts::summary(std::nullopt, std::nullopt), "Unknown");
    EXPECT_EQ(CopySizeTexts::summary(std::nullopt, 0), "\u2248 \u2014");
    // The bounds are 40.01 MB and 40.02 MB, which both read as 40 MB. The saving is measured
    // against the original: 40 of 100 MB remain, so 60% or 60 MB is saved, and again one figure
    // stands for both bounds.
    CompressionEstimate e{.originalBytes = 100'000'000, .estimatedBytes = 40'000'000, .lowBytes = 40'010'000,
                          .highBytes = 40'020'000};
    EXPECT_EQ(CopySizeTexts::range(e), "40 MB") << "bounds that read the same show one size";
    auto single = CopySizeTexts::single(inspVideo("a"), e, std::nullopt);
    EXPECT_EQ(single.rows[1].text, "60% \u00B7 60 MB");
    EXPECT_EQ(single.rows[1].tone, CopySizeTexts::Row::Tone::green);
    EXPECT_FALSE(single.mayNotBeSmaller);
    // The bounds lie on both sides of the original. The low one, 90 of 100, saves 10%; the high
    // one, 120, would save -20% and is held at 0%. The estimate equals the original, so there are
    // no saved bytes to show and a dash takes their place.
    CompressionEstimate larger{.originalBytes = 100, .estimatedBytes = 100, .lowBytes = 90, .highBytes = 120};
    single = CopySizeTexts::single(inspVideo("a"), larger, std::nullopt);
    EXPECT_EQ(single.rows[1].text, "0%\u201310% \u00B7 \u2014");
    EXPECT_EQ(single.rows[1].tone, CopySizeTexts::Row::Tone::orange);
    EXPECT_TRUE(single.mayNotBeSmaller);
    // With no estimate the guess is set against the item's own size: 25 of 100 MB remain, which is
    // 75% saved. The sign for approximate marks it as a guess.
    auto rough = CopySizeTexts::single(inspVideo("a"), std::nullopt, 25'000'000);
    ASSERT_EQ(rough.rows.size(), 2u);
    EXPECT_EQ(rough.rows[1].text, "\u2248 75%");
}

// What the list counts as nothing to compress, the inspector and the viewer show as such: a copy
// (by its name, or imported and so known from the journal) shows its own size and why, a file that
// could not be read says why, and neither gets an estimate of a copy.
TEST(CopySizeTexts, AnItemThatIsNeverCompressedShowsWhyInsteadOfAnEstimate) {
    MediaRowContext context;
    auto named = inspVideo("named");
    named.filename = "clip2__Pressbloom.mov";
    named.sizeBytes = 998'000;
    auto imported = inspVideo("imported");
    imported.filename = "clip2.mov";
    imported.sizeBytes = 998'000;
    // The file name gives no hint that this is a copy, so the journal key in the context is the
    // only thing that identifies it.
    context.processed.insert(imported.source.journalKey());
    auto broken = inspLocal("/clips/broken.mp4");
    broken.metadata = MediaItem::MetadataState::failed("\u201Cbroken.mp4\u201D could not be read as a video.");
    const struct {
        const char* name;
        MediaItem item;
        std::string title, summary, noteStart;
        bool warning;
    } cases[] = {
        {"a copy by its name", named, "Size", "998 KB", "This is a compressed copy", false},
        {"an imported copy", imported, "Size", "998 KB", "Pressbloom has already compressed this video", false},
        {"a file that cannot be read", broken, "Estimated Copy Size", "Cannot be read", "\u201Cbroken.mp4\u201D could not", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reason = context.notCompressedReason(c.item);
        ASSERT_TRUE(reason);
        const auto texts = CopySizeTexts::notCompressed(c.item, *reason);
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.summary, c.summary);
        EXPECT_TRUE(texts.note.starts_with(c.noteStart)) << texts.note;
        EXPECT_EQ(texts.isWarning, c.warning);
        for (const auto& row : texts.rows) EXPECT_EQ(row.text.find("\u2248"), std::string::npos) << "no estimate";
    }
    EXPECT_TRUE(context.row(named)->status.leavesNoSaving());
    EXPECT_TRUE(context.row(imported)->status.leavesNoSaving());
    EXPECT_FALSE(context.notCompressedReason(inspVideo("plain"))) << "an original still offers its estimate";
    // Compress Again puts an original compressed earlier back in the queue: it is being compressed.
    for (const JobStatus status : {JobStatus::pending, JobStatus::running}) {
        EncodeJob again;
        again.source = imported.source;
        again.run.status = status;
        // The job is filed under the item's id while the journal entry stays in place, so an
        // active job must outrank the journal. insert_or_assign matters on the second pass: a
        // plain insert would keep the pending job and running would go untested.
        context.jobs.insert_or_assign(imported.id(), again);
        EXPECT_FALSE(context.notCompressedReason(imported));
    }
    EXPECT_TRUE(context.notCompressedReason(named)) << "a copy by its name never is";
}

TEST(CopySizeTexts, MultipleTotalsOnlyTheMeasuredItems) {
    std::vector<CompressionEstimate> three(3, CompressionEstimate{.originalBytes = 100'000'000, .estimatedBytes = 50'000'000,
                                                                 .lowBytes = 40'000'000, .highBytes = 60'000'000});
    // Three of twelve items are measured, and the sums cover just those: 300 MB before, 120 to 180
    // MB after. The saving range runs the other way round: the larger result of 180 MB gives the
    // lower 40%, and 120 MB gives 60%.
    auto rows = CopySizeTexts::multiple(12, three, {});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text, "3 of 12");
    EXPECT_EQ(rows[1].text, "300 MB");
    EXPECT_EQ(rows[2].text, "120 MB\u2013180 MB");
    EXPECT_EQ(rows[3].text, "40%\u201360%");
    // Without estimates the guesses are added up, skipping the unknown ones. If all are unknown
    // there are no rows, rather than a total of zero.
    EXPECT_TRUE(CopySizeTexts::multiple(2, {}, {std::nullopt, std::nullopt}).empty());
    EXPECT_EQ(CopySizeTexts::multiple(2, {}, {5'000'000, std::nullopt})[0].text, "\u2248 5 MB");
}

TEST(OutputTexts, DestinationFollowsSettingsAndLocalFiles) {
    OutputTexts::Destinations photosOnly{.importIntoPhotos = true, .keepCompressedCopies = false, .keepOriginals = true};
    EXPECT_EQ(OutputTexts::destination({inspVideo("a")}, photosOnly), "Photos");
    // One local file is enough to change the answer, even though the settings keep no compressed
    // copies: the import into Photos is for library items, and the local file's copy still needs a
    // folder.
    EXPECT_EQ(OutputTexts::destination({inspVideo("a"), inspLocal("/v/b.mov")}, photosOnly), "Compressed");
    EXPECT_EQ(OutputTexts::destination({inspVideo("a")}, {.importIntoPhotos = true, .keepCompressedCopies = true}),
              "Photos + Compressed");
    EXPECT_EQ(OutputTexts::destination({inspVideo("a")}, {}), "Compressed");
    // The offer takes a library item next to the local one as well as suitable settings. A local
    // file alone does not get it, and neither does the mixed selection under the default
    // destinations.
    EXPECT_FALSE(OutputTexts::offersCopyLocalOriginals({inspLocal("/v/b.mov")}, photosOnly));
    EXPECT_TRUE(OutputTexts::offersCopyLocalOriginals({inspVideo("a"), inspLocal("/v/b.mov")}, photosOnly));
    EXPECT_FALSE(OutputTexts::offersCopyLocalOriginals({inspVideo("a"), inspLocal("/v/b.mov")}, {}));
    EXPECT_EQ(OutputTexts::folderName("/Volumes/Media/Encodes"), "Encodes");
    // A trailing slash must not leave an empty name, which is what taking everything after the
    // last slash would give.
    EXPECT_EQ(OutputTexts::folderName("/Volumes/Media/Encodes/"), "Encodes");
}

} // namespace
} // namespace shrinkwell
