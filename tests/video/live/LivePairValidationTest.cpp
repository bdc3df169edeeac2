/*
 * Checks how a re-encoded Live Photo video is judged against its original and its still. The
 * verdict is first tested as a plain function of collected facts: a pair that passes is spoiled in
 * one way per case, and the exact texts are compared. The readers and the full validation then run
 * on a real pair from the shared fixtures, on stills that do not belong to it and on copies
 * assembled with links missing or pointing elsewhere. Those tests skip when the fixtures or the
 * tools are absent, while the verdict table needs neither.
 */
#include "LiveFixtures.h"
#include "video/live/LivePairValidation.h"

#include "platform/mp4/MovieAssembler.h"
#include "platform/mp4/MovieStructure.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <tuple>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

using namespace test;
using LivePhotoPipeline::PairFacts;
using LivePhotoPipeline::Verdict;
using LivePhotoPipeline::VideoFacts;

const std::string liveInfo = "com.apple.quicktime.live-photo-info";
const std::string stillTime = "com.apple.quicktime.still-image-time";
const std::string face = "com.apple.quicktime.detected-face";

// As a phone links its Live Photo metadata to the picture: what each track describes (cdsc), and
// what the Live Photo information depends on (cdep).
LivePhotoPipeline::MetadataLinks phoneLinks() {
    // Read as metadata key, then type of link, then the tracks it names. A track is named by its
    // kind and its place among that kind, so "vide 1" stays the same when the track numbers
    // change.
    return {{liveInfo, {{"cdsc", {"vide 1"}}, {"cdep", {"vide 1"}}}}, {stillTime, {{"cdsc", {"vide 1"}}}}};
}

// The original and the copy are built alike except for their size, so a difference in a case comes
// only from what the case changes.
VideoFacts videoFacts(std::int64_t bytes) {
    VideoFacts v;
    v.identifier = "A";
    v.duration = Seconds{3.0};
    // The last four bytes stand in the ambient viewing field. Their meaning plays no part, as they
    // are only compared: one case turns the 4 into a 5 and must fail.
    v.format = LiveVideoFormat{"hvc1", 1920, 1440, std::vector<std::uint8_t>{1, 2, 3, 4}};
    v.timedMetadataKeys = {liveInfo, stillTime};
    v.metadataLinks = phoneLinks();
    v.stillImageTime = 1.5;
    v.audioTracks = 1;
    v.bytes = bytes;
    return v;
}

// What ffprobe reads of a 1920×1440 video's colour, with this matrix.
ProbeResult colourProbe(const std::string& matrix) {
    // Two probes made here differ in nothing but the matrix, so no other colour check can be the
    // one that speaks up.
    ProbeResult p;
    p.width = 1920, p.height = 1440;
    p.colorPrimaries = p.colorTransfer = "bt709";
    p.colorSpace = matrix;
    return p;
}

// A pair that passes every check with a copy half the original's size.
PairFacts goodPair() {
    // The colour probes, the decoding problems and the pair refusal stay unset, which counts as
    // nothing to report.
    PairFacts f;
    f.photoIdentifier = "A";
    f.original = videoFacts(1000);
    f.video = videoFacts(500);
    return f;
}

TEST(LivePairVerdict, EachCheckReportsItsOwnText) {
    struct Case {
        const char* name;
        // Edits a passing pair in place. Cases with several edits test how checks affect each
        // other, such as an unreadable format silencing the rest.
        std::function<void(PairFacts&)> change;
        Verdict expected;
    } cases[] = {
        {"all good", [](PairFacts&) {}, Verdict::ok()},
        {"identifier missing", [](PairFacts& f) { f.video.identifier.reset(); },
         Verdict::failed({"the video lost the Live Photo identifier (missing instead of A)"})},
        {"identifier different", [](PairFacts& f) { f.video.identifier = "B"; },
         Verdict::failed({"the video lost the Live Photo identifier (B instead of A)"})},
        {"photo without identifier: neither identifier nor pairing checked",
         [](PairFacts& f) { f.photoIdentifier.reset(), f.video.identifier.reset(), f.pairRefusal = "not checked"; },
         Verdict::ok()},
        {"duration within 0.1 s", [](PairFacts& f) { f.video.duration = Seconds{3.05}; }, Verdict::ok()},
        {"duration off", [](PairFacts& f) { f.video.duration = Seconds{3.2}; },
         Verdict::failed({"the video is 3.20 s instead of 3.00 s"})},
        {"amve lost", [](PairFacts& f) { f.video.format->ambientViewing.reset(); },
         Verdict::failed({"the Live Photo video lost or changed its ambient viewing environment (amve)"})},
        {"amve changed", [](PairFacts& f) { f.video.format->ambientViewing = std::vector<std::uint8_t>{1, 2, 3, 5}; },
         Verdict::failed({"the Live Photo video lost or changed its ambient viewing environment (amve)"})},
        {"amve only in the copy", [](PairFacts& f) { f.original.format->ambientViewing.reset(); }, Verdict::ok()},
        {"frame size", [](PairFacts& f) { f.video.format->width = 1440, f.video.format->height = 1080; },
         Verdict::failed({"the video frame is 1440×1080 instead of 1920×1440"})},
        {"colour matrix changed", [](PairFacts& f) { f.original.probe = colourProbe("smpte170m"), f.video.probe = colourProbe("bt709"); },
         Verdict::failed({"colour matrix changed: smpte170m -> bt709"})},
        {"the same matrix under another name",
         [](PairFacts& f) { f.original.probe = colourProbe("smpte170m"), f.video.probe = colourProbe("bt470bg"); }, Verdict::ok()},
        {"colour not read: nothing compared", [](PairFacts& f) { f.original.probe = colourProbe("smpte170m"); }, Verdict::ok()},
        {"metadata keys lost, sorted; new keys no problem",
         [](PairFacts& f) { f.original.timedMetadataKeys.insert(face), f.video.timedMetadataKeys = {stillTime, "x.new"}; },
         Verdict::failed({"the video lost metadata tracks: " + face + ", " + liveInfo})},
        {"metadata no longer linked to the picture", [](PairFacts& f) { f.video.metadataLinks.erase(liveInfo); },
         Verdict::failed({"the video's metadata tracks are no longer linked as the original's are: " + liveInfo +
                          " (cdep → vide 1), " + liveInfo + " (cdsc → vide 1)"})},
        {"a link of another type than cdsc lost", [](PairFacts& f) { f.video.metadataLinks[liveInfo].erase("cdep"); },
         Verdict::failed({"the video's metadata tracks are no longer linked as the original's are: " + liveInfo + " (cdep → vide 1)"})},
        {"a link that names another track", [](PairFacts& f) { f.video.metadataLinks[stillTime]["cdsc"] = {"soun 1"}; },
         Verdict::failed({"the video's metadata tracks are no longer linked as the original's are: " + stillTime + " (cdsc → vide 1)"})},
        {"a link that names one more track", [](PairFacts& f) { f.video.metadataLinks[stillTime]["cdsc"].insert("soun 1"); },
         Verdict::failed({"the video's metadata tracks are no longer linked as the original's are: " + stillTime + " (cdsc → vide 1)"})},
        {"a lost track is not also named unlinked",
         [](PairFacts& f) { f.video.timedMetadataKeys = {stillTime}, f.video.metadataLinks.erase(liveInfo); },
         Verdict::failed({"the video lost metadata tracks: " + liveInfo})},
        {"links only the original had are required",
         [](PairFacts& f) { f.original.metadataLinks = {{stillTime, {{"cdsc", {"vide 1"}}}}}, f.video.metadataLinks.clear(); },
         Verdict::failed({"the video's metadata tracks are no longer linked as the original's are: " + stillTime + " (cdsc → vide 1)"})},
        {"types of link only the copy has are no problem",
         [](PairFacts& f) { f.original.metadataLinks[liveInfo].erase("cdep"), f.video.metadataLinks[stillTime]["cdep"] = {"vide 1"}; },
         Verdict::ok()},
        {"an original without links requires none", [](PairFacts& f) { f.original.metadataLinks.clear(), f.video.metadataLinks.clear(); },
         Verdict::ok()},
        {"key photo within 0.02 s", [](PairFacts& f) { f.video.stillImageTime = 1.51; }, Verdict::ok()},
        {"key photo moved", [](PairFacts& f) { f.video.stillImageTime = 1.55; },
         Verdict::failed({"the key photo mark moved from 1.50 s to 1.55 s"})},
        {"key photo lost", [](PairFacts& f) { f.video.stillImageTime.reset(); },
         Verdict::failed({"the video lost the key photo mark"})},
        {"original without key photo", [](PairFacts& f) { f.original.stillImageTime.reset(), f.video.stillImageTime = 9; },
         Verdict::ok()},
        {"sound lost: decoding texts first",
         [](PairFacts& f) { f.video.audioTracks = 0, f.decodeProblems = {"The system sees no audio track"}; },
         Verdict::failed({"The system sees no audio track", "the video lost its sound"})},
        {"sound gained", [](PairFacts& f) { f.original.audioTracks = 0; },
         Verdict::failed({"the video has 1 sound tracks instead of 0"})},
        {"pair refused", [](PairFacts& f) { f.pairRefusal = "the video has no key photo track"; },
         Verdict::failed({"the system does not accept the photo and the new video as one Live Photo: the video has no key photo track"})},
        {"96 % of the size", [](PairFacts& f) { f.video.bytes = 960; },
         Verdict::notWorthIt("would not save space: the copy is only 4% smaller (at least 5% needed)")},
        {"95 % of the size", [](PairFacts& f) { f.video.bytes = 950; }, Verdict::ok()},
        {"empty original", [](PairFacts& f) { f.original.bytes = 0; }, Verdict::notWorthIt("the original is empty")},
        {"unreadable format drops everything else",
         [](PairFacts& f) { f.video.format.reset(), f.video.identifier.reset(), f.video.duration = Seconds{9}, f.pairRefusal = "not checked"; },
         Verdict::failed({"the system could not read the Live Photo video format"})},
        {"unreadable original format", [](PairFacts& f) { f.original.format.reset(); },
         Verdict::failed({"the system could not read the Live Photo video format"})},
        {"several problems in order, saving not consulted",
         [](PairFacts& f) {
             // The expected texts come in the order of the checks, not of these assignments:
             // identifier, duration, frame size, metadata tracks, key photo, decoding, sound,
             // pairing.
             f.video.identifier = "B", f.video.duration = Seconds{4}, f.video.format->width = 10, f.video.timedMetadataKeys.clear();
             // The sound count is wrong as well as the decoding, to show that the decoding text
             // comes first and does not replace the other.
             f.video.stillImageTime.reset(), f.decodeProblems = {"The system decoded no audio"}, f.video.audioTracks = 2;
             // Five times the original's size, yet no text mentions it: saving is weighed only
             // once nothing has failed.
             f.pairRefusal = "the video cannot be read", f.video.bytes = 5000;
         },
         Verdict::failed({"the video lost the Live Photo identifier (B instead of A)", "the video is 4.00 s instead of 3.00 s",
                          "the video frame is 10×1440 instead of 1920×1440",
                          "the video lost metadata tracks: " + liveInfo + ", " + stillTime,
                          "the video lost the key photo mark", "The system decoded no audio",
                          "the video has 2 sound tracks instead of 1",
                          "the system does not accept the photo and the new video as one Live Photo: the video cannot be read"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so no change carries over into the next one.
        PairFacts facts = goodPair();
        c.change(facts);
        EXPECT_EQ(LivePhotoPipeline::verdict(facts), c.expected);
    }
}

// Tests on a real still and its video. A skip in SetUp keeps the test body from running, so the
// bodies can use both paths and dereference the tools without checking again.
struct RealPair : ::testing::Test {
    fs::path still = photoFixture("live_photo/train.jpg");
    fs::path video = photoFixture("live_photo/train.mov");
    void SetUp() override {
        if (still.empty() || video.empty()) GTEST_SKIP() << "the shared fixtures live_photo/train.jpg and train.mov are not there";
        if (!liveTools()) GTEST_SKIP() << "ffmpeg, ffprobe or ExifTool is not installed";
    }
};

TEST_F(RealPair, ReadersFindTheTimedMetadataKeyPhotoAndSound) {
    // The parentheses around the set are needed: the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ(LivePhotoPipeline::timedMetadataKeys(video), (std::set<std::string>{liveInfo, stillTime}));
    EXPECT_EQ(LivePhotoPipeline::metadataLinks(video), phoneLinks());
    auto mark = LivePhotoPipeline::stillImageTime(video);
    ASSERT_TRUE(mark);
    EXPECT_NEAR(*mark, 0.48, 0.001); // after the edit list, as players show it
    EXPECT_EQ(LivePhotoPipeline::audioTrackCount(video), 1);
    auto format = LiveVideoFormat::read(video);
    ASSERT_TRUE(format);
    EXPECT_EQ((std::tuple(format->sampleEntryType, format->width, format->height)), std::tuple("avc1", 1440, 1080));
    // This pair has no ambient viewing box, so validating copies of it asks for none; only the
    // table above covers that check.
    EXPECT_FALSE(format->ambientViewing);
    EXPECT_TRUE(format->cleanAperture);
}

TEST_F(RealPair, ThePairIsAcceptedOnlyWithItsOwnStill) {
    EXPECT_TRUE(LivePhotoPipeline::isValidPair(*liveTools(), still, video));
    auto otherStill = photoFixture("heic/IMG_1853.HEIC");
    // The second still is optional: without it the test loses this one comparison and still runs
    // the others.
    if (!otherStill.empty()) {
        EXPECT_FALSE(LivePhotoPipeline::isValidPair(*liveTools(), otherStill, video));
    }
    // The still carries the right identifier by definition, but it is a picture and cannot stand
    // in for the video.
    EXPECT_FALSE(LivePhotoPipeline::isValidPair(*liveTools(), still, still));
}

// A refused pair says what it lacks.
TEST_F(RealPair, ARefusedPairNamesWhatItLacks) {
    TempDir dir;
    writeFile(dir / "notes.txt", "not a picture");
    // No value means the pair is accepted. The calls after it each break one side, and the text
    // names the side that could not be read.
    EXPECT_EQ(LivePhotoPipeline::pairProblem(*liveTools(), still, video), std::nullopt);
    EXPECT_EQ(LivePhotoPipeline::pairProblem(*liveTools(), dir / "notes.txt", video), "the photo cannot be read");
    EXPECT_EQ(LivePhotoPipeline::pairProblem(*liveTools(), still, dir / "missing.mov"), "the video cannot be read");
    auto otherStill = photoFixture("heic/IMG_1853.HEIC");
    if (!otherStill.empty()) {
        EXPECT_EQ(LivePhotoPipeline::pairProblem(*liveTools(), otherStill, video),
                  "the video does not carry the photo's Live Photo identifier");
    }
}

TEST_F(RealPair, TheOriginalAgainstItselfPassesEveryCheckButSavesNothing) {
    // Any failed check would win over the question of size, so getting the verdict about size
    // shows that all the others passed on a real file.
    EXPECT_EQ(LivePhotoPipeline::validate(*liveTools(), still, video, video, {}),
              Verdict::notWorthIt("would not save space: the copy is the same size as the original"));
}

TEST_F(RealPair, AStillOfAnotherLivePhotoIsRefused) {
    auto otherStill = photoFixture("heic/IMG_1853.HEIC");
    SKIP_WITHOUT(otherStill, "heic/IMG_1853.HEIC");
    // The photo sets the identifier to expect, not the original video: both videos here are the
    // same file and agree with each other. The mismatch is reported twice, once by comparing
    // identifiers and once by the pairing check.
    EXPECT_EQ(LivePhotoPipeline::validate(*liveTools(), otherStill, video, video, {}),
              Verdict::failed({"the video lost the Live Photo identifier (E905E6C6-C747-4805-942F-9904A0281F02 instead of "
                               "DC121C25-1A7C-4FEC-BB42-99FB89A4719D)",
                               "the system does not accept the photo and the new video as one Live Photo: the video does "
                               "not carry the photo's Live Photo identifier"}));
}

// The same tracks without their links: a reader no longer ties the key photo mark to the picture.
TEST_F(RealPair, ACopyWhoseMetadataIsNotLinkedToItsPictureFails) {
    TempDir dir;
    const fs::path unlinked = dir / "unlinked.mov";
    std::vector<MovieAssembler::TrackInput> tracks;
    // Nothing is said about references here, and the assembler then leaves them out. Keeping them
    // has to be asked for, as the reordered movie further down does.
    for (const auto& t : MovieStructure::tracks(video)) tracks.push_back({.file = video, .trackID = t.trackID});
    MovieAssembler::assemble(tracks, unlinked);
    // Makes sure the metadata tracks themselves survived. Otherwise the verdict would name lost
    // tracks and leave their links unmentioned.
    EXPECT_EQ(LivePhotoPipeline::timedMetadataKeys(unlinked), LivePhotoPipeline::timedMetadataKeys(video));
    EXPECT_TRUE(LivePhotoPipeline::metadataLinks(unlinked).empty());
    const auto verdict = LivePhotoPipeline::validate(*liveTools(), still, video, unlinked, {});
    // Only this text is looked for, as the copy may have other problems too. The links are listed
    // in sorted order: by key, then cdep before cdsc.
    EXPECT_THAT(verdict.texts, ::testing::Contains("the video's metadata tracks are no longer linked as the original's are: " +
                                                   liveInfo + " (cdep → vide 1), " + liveInfo + " (cdsc → vide 1), " +
                                                   stillTime + " (cdsc → vide 1)"));
}

// Every type of link the original's metadata tracks hold must survive, each naming the same track.
TEST_F(RealPair, ACopyKeepsEveryLinkOfItsMetadataTracks) {
    const auto original = MovieStructure::tracks(video);
    const auto audio = std::find_if(original.begin(), original.end(), [](const auto& t) { return t.handlerType == "soun"; });
    ASSERT_NE(audio, original.end());
    using Link = std::tuple<std::int64_t, std::string, std::int64_t>; // from track, type, to track
    // The links as a flat list of track numbers, so that a case can drop or redirect one before
    // they are written into a copy.
    std::vector<Link> links;
    for (const auto& t : original)
        for (const auto& [type, ids] : t.references)
            for (const auto id : ids) links.emplace_back(t.trackID, type, id);
    // The cases below are derived from these three links, so the test stops here if the fixture
    // holds anything else.
    ASSERT_EQ(links.size(), 3u) << "the fixture links its two metadata tracks by cdsc and one of them by cdep";
    // Works on a copy of the list, so the full set stays whole for the other cases.
    const auto without = [&](const std::string& type) {
        auto kept = links;
        std::erase_if(kept, [&](const Link& l) { return std::get<1>(l) == type; });
        return kept;
    };
    auto pointedAway = links;
    // Takes the first cdsc link in track order. The expected text names the Live Photo
    // information, so that track has to come before the still image one in the fixture.
    const auto described = std::find_if(pointedAway.begin(), pointedAway.end(), [](const Link& l) { return std::get<1>(l) == "cdsc"; });
    // The link still exists and has the right type, but now reads "soun 1". Counting links or
    // comparing their types would miss it.
    std::get<2>(*described) = audio->trackID;
    const std::string problem = "the video's metadata tracks are no longer linked as the original's are: ";
    struct Case {
        const char* name;
        std::vector<Link> links;
        // No value means that no link may be reported; other problems are still allowed.
        std::optional<std::string> problem;
    } cases[] = {
        {"every link kept", links, std::nullopt},
        {"cdep lost", without("cdep"), problem + liveInfo + " (cdep → vide 1)"},
        {"a link that names the sound track", pointedAway, problem + liveInfo + " (cdsc → vide 1)"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = dir / (std::string(c.name) + ".mov");
        std::vector<MovieAssembler::TrackInput> tracks;
        // The copy starts without any links, and the case's own are added afterwards, so it holds
        // exactly those listed.
        for (const auto& t : original) tracks.push_back({.file = video, .trackID = t.trackID});
        MovieAssembler::assemble(tracks, copy);
        // The track numbers are the original's. This relies on the assembler numbering the copy's
        // tracks alike when they are added in the same order.
        for (const auto& [from, type, to] : c.links) MovieAssembler::addReference(copy, from, type, to);
        const auto texts = LivePhotoPipeline::validate(*liveTools(), still, video, copy, {}).texts;
        // Counts by the common beginning, so a link problem is found whichever link it names, and
        // texts about size or anything else do not disturb the case.
        const auto linkProblems = std::count_if(texts.begin(), texts.end(), [&](const auto& t) { return t.starts_with(problem); });
        if (c.problem) EXPECT_THAT(texts, ::testing::Contains(*c.problem));
        else EXPECT_EQ(linkProblems, 0) << ::testing::PrintToString(texts);
    }
    // Links compare by the tracks they name, not by their numbers: the same movie with its tracks in
    // another order keeps them.
    const fs::path reordered = dir / "reordered.mov";
    std::vector<MovieAssembler::TrackInput> tracks;
    // Going backwards gives the tracks other places in the file, and the assembler has to carry
    // their links along.
    for (auto t = original.rbegin(); t != original.rend(); ++t)
        tracks.push_back({.file = video, .trackID = t->trackID, .references = MovieAssembler::References::keep});
    MovieAssembler::assemble(tracks, reordered);
    // Equal only because a link is read as kind and place: the one video track is "vide 1" in
    // either order.
    EXPECT_EQ(LivePhotoPipeline::metadataLinks(reordered), LivePhotoPipeline::metadataLinks(video));
}

TEST_F(RealPair, BrokenOrForeignVideosFail) {
    TempDir dir;
    std::string bytes = readFile(video);
    // Cut to half its bytes, the copy would easily pass the size check, so the verdict must come
    // from reading it.
    writeFile(dir / "truncated.mov", bytes.substr(0, bytes.size() / 2));
    writeFile(dir / "empty.mov", "");
    // The third file is never written, which covers a copy that does not exist at all.
    for (fs::path copy : {dir / "truncated.mov", dir / "empty.mov", dir / "missing.mov"}) {
        SCOPED_TRACE(copy.filename().string());
        // Unreadable input has to come back as a verdict. An exception leaving this call would
        // fail the test.
        auto verdict = LivePhotoPipeline::validate(*liveTools(), still, video, copy, {});
        // The kind matters: a broken copy must count as failed, not as merely not worth keeping.
        EXPECT_EQ(verdict.kind, Verdict::Kind::failed);
        EXPECT_FALSE(verdict.texts.empty());
    }
}

} // namespace
} // namespace shrinkwell
