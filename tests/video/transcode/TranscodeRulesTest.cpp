// Rules of the transcoder that need no tool: progress lines, error texts, the timed-metadata plan,
// the colour, ambient-viewing, frame-count and kind comparisons.
#include "video/transcode/CopyChecks.h"
#include "video/transcode/FFmpegProgress.h"
#include "video/transcode/TimedMetadataPlan.h"
#include "video/transcode/TranscodeError.h"
#include "video/transcode/VideoKindRules.h"

#include "Boxes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// Exercises rules that mostly need no media: each test builds plain values, passes them to a rule
// and compares the verdict or the list of sentences exactly. ruleTrack and probe supply the tracks
// and stream facts, and two tests write small box files into a temporary folder because the rules
// they check read files. The larger tests walk a table of cases, and most of them trace the row's
// text or name so that a failure says which row broke. Nothing is shared between tests. Since
// whole sentences are compared, rewording a message in the rules means changing it here too.
MovieTrack ruleTrack(std::int64_t id, std::string handler, std::string entry = "", std::vector<std::string> keys = {},
                 std::map<std::string, std::vector<std::int64_t>> refs = {}, std::int64_t samples = 0) {
    // Fields without a parameter, such as the duration, keep MovieTrack's own defaults. Tests that
    // need them set them on the returned track.
    MovieTrack t;
    t.trackID = id;
    t.handlerType = std::move(handler);
    t.sampleEntryType = std::move(entry);
    t.metadataKeys = std::move(keys);
    t.references = std::move(refs);
    t.sampleCount = samples;
    return t;
}

TEST(FFmpegProgress, ReadsOutTimeLines) {
    struct Case {
        const char* line;
        std::optional<double> duration;
        std::optional<double> fraction;
    };
    // The value is in microseconds: 5000000 is 5 s, half of a 10 s clip. 20 s is clamped to 1.0
    // and -5 to 0.0. Spaces and tabs around key and value are ignored, but a trailing carriage
    // return makes the line unreadable.
    Case cases[] = {
        {"out_time_us=5000000", 10, 0.5},
        {"  out_time_us\t=  5000000 ", 10, 0.5},
        {"out_time_us=20000000", 10, 1.0},
        {"out_time_us=-5", 10, 0.0},
        {"out_time_us=N/A", 10, std::nullopt},
        {"out_time_us=5000000\r", 10, std::nullopt},
        {"out_time_us=", 10, std::nullopt},
        {"=5000000", 10, std::nullopt},
        {"frame=12", 10, std::nullopt},
        {"progress=end", 10, std::nullopt},
        {"out_time_us 5000000", 10, std::nullopt},
        {"out_time_us=5000000", std::nullopt, std::nullopt},
        {"out_time_us=5000000", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Rows hold plain numbers, so an unknown duration must stay nullopt here instead of
        // becoming zero seconds. The last two rows show that unknown and zero durations both give
        // no fraction.
        const auto duration = c.duration ? std::optional<Seconds>(*c.duration) : std::nullopt;
        EXPECT_EQ(FFmpegProgress::fraction(c.line, duration), c.fraction);
    }
    EXPECT_EQ(FFmpegProgress::message("Encoding", 0.5), "Encoding 50%");
    EXPECT_EQ(FFmpegProgress::message("Encoding", 0.424), "Encoding 42%");
}

TEST(TranscodeError, SaysWhatHappened) {
    // The wrapper joins the reason and the text of the inner error with ". Software export failed:
    // ". The inner text names just the last part of the path, in curly quotes.
    EXPECT_STREQ(TranscodeError::softwareRetryFailed("Using libx265 instead of Hardware (VAAPI): x",
                                                     TranscodeError::ffmpegFailed(1, "/v/IMG_1.MOV").what())
                     .what(),
                 "Using libx265 instead of Hardware (VAAPI): x. Software export failed: ffmpeg stopped with code 1 while "
                 "compressing \u201CIMG_1.MOV\u201D, which a damaged or cut-short movie causes. Check that the file plays "
                 "from start to end; the original was not changed.");
    EXPECT_STREQ(TranscodeError::mp4boxMissing(true).what(),
                 "Software export of Dolby Vision or Cinematic requires MP4Box, which was not found. Reinstall "
                 "Pressbloom to restore it. Then process this clip again.");
    EXPECT_STREQ(TranscodeError::muxFailed("x").what(), "MP4Box could not assemble the copy: x");
    // The exit code stays available as a number, so callers need not parse it out of the sentence.
    EXPECT_EQ(TranscodeError::ffmpegFailed(3, "/v/IMG_1.MOV").exitCode(), 3);
}

TEST(TimedMetadataPlan, CarriesOnlyKnownTracksReferringToTheVideo) {
    const std::string face = "com.apple.quicktime.detected-face";
    auto video = ruleTrack(1, "vide");
    // An "auxv" track is outside this plan: depth ends up in neither the carried nor the dropped
    // list below.
    auto depth = ruleTrack(2, "auxv");
    auto illuminance = ruleTrack(3, "meta", "mebx", {"com.apple.quicktime.scene-illuminance"}, {{"cdsc", {1}}});
    // This key is the known one plus ".bounds", which counts as known. The track refers to no
    // other track, and that alone does not stop it from being carried when the movie has a video.
    auto faceSub = ruleTrack(4, "meta", "mebx", {face + ".bounds"});
    // The key begins with the known text but goes on without a dot, so it is a different key and
    // must not be carried.
    auto faceLike = ruleTrack(5, "meta", "mebx", {face + "x"});
    auto noKeys = ruleTrack(6, "meta", "mebx");
    // The key is known, but the reference points at track 2, the depth track, so the track would
    // describe something the copy lacks.
    auto onDepth = ruleTrack(7, "meta", "mebx", {"com.apple.quicktime.cinematic-video"}, {{"cdsc", {2}}});

    auto plan = TimedMetadataPlan::make({video, depth, illuminance, faceSub, faceLike, noKeys, onDepth});
    EXPECT_EQ(plan.carried, (std::vector<MovieTrack>{illuminance, faceSub}));
    EXPECT_EQ(plan.dropped, (std::vector<MovieTrack>{faceLike, noKeys, onDepth}));
    // Dropped tracks are grouped by reason, one sentence for each. The title is looser than the
    // carrying rule: faceLike is dropped as unknown and still called face detection, while noKeys
    // becomes unidentified metadata.
    EXPECT_EQ(plan.notes, (std::vector<std::string>{
                              "Apple timed metadata not kept (face detection, unidentified metadata): its meaning is not known",
                              "Apple timed metadata not kept (Cinematic focus): it refers to a track that is not carried over"}));

    // With no video track nothing can be carried: illuminance refers to a track that is absent,
    // and faceSub is dropped although it refers to none.
    auto noVideo = TimedMetadataPlan::make({illuminance, faceSub});
    EXPECT_TRUE(noVideo.carried.empty());
    EXPECT_EQ(noVideo.dropped.size(), 2u);
    auto none = TimedMetadataPlan::make({video, depth});
    EXPECT_TRUE(none.carried.empty() && none.dropped.empty() && none.notes.empty());
    // Keys without a friendly title are listed as they are, joined by a comma.
    EXPECT_EQ(TimedMetadataPlan::title(ruleTrack(9, "meta", "mebx", {"a.b", "c.d"})), "a.b, c.d");
}

TEST(TimedMetadataPlan, KeepsEveryTrackTheEncodeDoesNotMakeAsItIs) {
    // An Android motion photo: the clip, a still in a second video track, sound, two "mett" tracks.
    auto clip = ruleTrack(1, "vide"), still = ruleTrack(2, "vide"), sound = ruleTrack(3, "soun");
    auto imageMeta = ruleTrack(4, "meta", "mett"), streamMeta = ruleTrack(5, "meta", "mett");
    auto illuminance = ruleTrack(6, "meta", "mebx", {"com.apple.quicktime.scene-illuminance"}, {{"cdsc", {1}}});
    auto subtitles = ruleTrack(7, "sbtl", "tx3g"), hint = ruleTrack(8, "hint");
    auto plan = TimedMetadataPlan::make({clip, still, sound, imageMeta, streamMeta, illuminance, subtitles, hint});
    // Left out are the first video and the sound, which the encode makes, the hint track, and
    // illuminance, which goes through the carried list instead. The second video track is kept as
    // it is.
    EXPECT_EQ(plan.asTheyAre, (std::vector<MovieTrack>{still, imageMeta, streamMeta, subtitles}));
    // Tracks kept as they are come first and carried timed metadata last, so illuminance follows
    // the subtitles although it precedes them in the input.
    EXPECT_EQ(plan.assembled(), (std::vector<MovieTrack>{still, imageMeta, streamMeta, subtitles, illuminance}));
    // Leaving out the hint track is not worth a note.
    EXPECT_TRUE(plan.notes.empty());
}

// The strings go in the order transfer, primaries, matrix. All three have the same type, so
// swapped arguments would compile and quietly test something else.
ProbeResult probe(int w, int h, std::string trc, std::string prim, std::string space) {
    ProbeResult p;
    p.width = w;
    p.height = h;
    p.colorTransfer = std::move(trc);
    p.colorPrimaries = std::move(prim);
    p.colorSpace = std::move(space);
    return p;
}

TEST(CopyChecks, ColourProblems) {
    struct Case {
        const char* name;
        ProbeResult source, output;
        std::vector<std::string> texts;
    };
    // Takes the probe by value, so marking hlg as Dolby Vision for one row leaves the shared hlg
    // untouched for the others.
    auto dv = [](ProbeResult p, int profile, std::optional<int> compat) {
        p.dolbyVisionProfile = profile;
        p.dolbyVisionCompatibilityID = compat;
        return p;
    };
    auto hlg = probe(3840, 2160, "arib-std-b67", "bt2020", "bt2020nc");
    // Starting from hlg keeps the size and colour tags equal, so the row that loses Dolby Vision
    // yields that one text and no colour change.
    auto dv84 = hlg;
    dv84.videoCodec = "hevc";
    dv84.pixelFormat = "yuv420p10le";
    dv84.dolbyVisionRPUPresent = dv84.dolbyVisionBLPresent = true;
    dv84.dolbyVisionELPresent = false;
    // The messages write profile and compatibility ID side by side: 8 and 4 read as 84, and 8 and
    // 1 in the table as 81.
    dv84 = dv(dv84, 8, 4);
    // "unknown", "unspecified" and an empty tag all mean untagged. At 1920x1080 that is read as
    // bt709, so a bt709 copy matches; at 640x480 it stays unspecified and each of the three tags
    // is reported. The bt470bg and smpte170m matrices count as equal. The lost-HDR text prints the
    // copy's tag as it is, so an empty one leaves nothing after the arrow.
    Case cases[] = {
        {"untagged HD reads as bt709", probe(1920, 1080, "unknown", "", "unspecified"), probe(1920, 1080, "bt709", "bt709", "bt709"), {}},
        {"untagged small stays unspecified", probe(640, 480, "unknown", "", "unspecified"), probe(640, 480, "bt709", "bt709", "bt709"),
         {"colour transfer changed: unspecified -> bt709", "colour primaries changed: unspecified -> bt709",
          "colour matrix changed: unspecified -> bt709"}},
        {"interchangeable matrices", probe(720, 576, "bt709", "bt709", "bt470bg"), probe(720, 576, "bt709", "bt709", "smpte170m"), {}},
        {"PQ to HLG", probe(3840, 2160, "smpte2084", "bt2020", "bt2020nc"), hlg, {"HDR10 (PQ) became HLG: smpte2084 -> arib-std-b67"}},
        {"HDR lost", hlg, probe(1920, 1080, "", "bt2020", "bt2020nc"),
         {"HDR transfer characteristic not preserved: arib-std-b67 -> "}},
        {"xvYCC", probe(1920, 1080, "iec61966-2-4", "bt709", "bt709"), probe(1920, 1080, "bt709", "bt709", "bt709"),
         {"xvYCC transfer changed (brightness differs): iec61966-2-4 -> bt709"}},
        {"gained Dolby Vision", hlg, dv(hlg, 8, 1), {"copy gained Dolby Vision 81 the original did not have"}},
        {"lost Dolby Vision", dv84, hlg, {"Dolby Vision 84 lost"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CopyChecks::colourProblems(c.source, c.output), c.texts);
    }
}

TEST(CopyChecks, AmbientViewing) {
    ProbeResult without, a, b;
    a.ambientViewingEnvironment = "314,3,16";
    b.ambientViewingEnvironment = "5,3,16";
    // The check is one-sided: a copy may gain the ambient viewing data, but may not lose or change
    // it.
    EXPECT_TRUE(CopyChecks::ambientViewingProblems(without, a).empty());
    EXPECT_TRUE(CopyChecks::ambientViewingProblems(a, a).empty());
    EXPECT_EQ(CopyChecks::ambientViewingProblems(a, without), std::vector<std::string>{"ambient viewing environment (amve) lost"});
    EXPECT_EQ(CopyChecks::ambientViewingProblems(a, b),
              std::vector<std::string>{"ambient viewing environment (amve) changed: 314,3,16 -> 5,3,16"});
}

TEST(CopyChecks, FrameCountAllowsAFrameShownInPart) {
    test::TempDir dir;
    // The original's edit window starts between two frames: five frames, one shown only in part.
    test::boxes::Movie original;
    original.edts = test::boxes::elst(0, 1, 0, 150);
    test::boxes::Movie fourFrames;
    // The three sample tables have to agree. Here stsz gives one size of 10 bytes for 4 samples,
    // stts one run of 4 samples lasting 100 units each, and stsc 2 samples per chunk, so the
    // samples fill two chunks.
    fourFrames.stbl["stsz"] = test::boxes::fullBox("stsz", 0, test::boxes::be32(10) + test::boxes::be32(4));
    fourFrames.stbl["stts"] = test::boxes::fullBox("stts", 0, test::boxes::be32(1) + test::boxes::table32({4, 100}));
    fourFrames.stbl["stsc"] = test::boxes::fullBox("stsc", 0, test::boxes::be32(1) + test::boxes::table32({1, 2, 1}));
    test::writeFile(dir / "a.mov", original.file());
    test::writeFile(dir / "b.mov", fourFrames.file());
    // The counts being compared come from these track lists; the files serve to explain a
    // difference between them.
    std::vector<MovieTrack> five{ruleTrack(1, "vide", "hvc1", {}, {}, 5)}, four{ruleTrack(1, "vide", "hvc1", {}, {}, 4)};

    // Three frames inside the original's window plus the partial one cover a copy of four.
    EXPECT_EQ(CopyChecks::frameCountProblem(dir / "a.mov", dir / "b.mov", five, four), std::nullopt);
    // The partly shown frame is allowed for in both directions, whichever side has the extra
    // frame.
    EXPECT_EQ(CopyChecks::frameCountProblem(dir / "b.mov", dir / "a.mov", four, five), std::nullopt);
    // Equal counts in the lists settle the matter, even though the file itself holds four frames.
    EXPECT_EQ(CopyChecks::frameCountProblem(dir / "b.mov", dir / "b.mov", five, five), std::nullopt);
    // Without a readable original no edit window can explain the missing frame, so the plain
    // difference is reported.
    EXPECT_EQ(CopyChecks::frameCountProblem(dir / "none.mov", dir / "b.mov", five, four), "frame count changed: 5 -> 4");
    // An empty track list on either side gives no count to compare, and so no problem.
    EXPECT_EQ(CopyChecks::frameCountProblem(dir / "a.mov", dir / "b.mov", {}, four), std::nullopt);
    EXPECT_EQ(CopyChecks::frameCountProblem(dir / "a.mov", dir / "b.mov", five, {}), std::nullopt);
}

TEST(CopyChecks, EachTrackShowsAsLongAsTheOriginalsWithinAFrame) {
    // Every track gets ID 1 on purpose or not at no cost: tracks are paired by handler, so the IDs
    // play no part here.
    auto timed = [](std::string handler, std::optional<double> seconds) {
        auto t = ruleTrack(1, std::move(handler));
        t.duration = seconds;
        return t;
    };
    const std::vector<MovieTrack> original{timed("vide", 3.0), timed("soun", 3.0), timed("meta", 3.0)};
    struct Case {
        const char* name;
        std::vector<MovieTrack> copy;
        std::vector<std::string> texts;
    } cases[] = {
        {"exact", {timed("vide", 3.0), timed("soun", 2.99)}, {}},
        {"a frame shown in part", {timed("vide", 3.02), timed("soun", 3.0)}, {}},
        {"the last frame lost",
         {timed("vide", 2.95), timed("soun", 3.0)},
         {"the video track ends 0.050 s earlier than the original's (2.950 s instead of 3.000 s)"}},
        {"sound past the picture",
         {timed("vide", 3.0), timed("soun", 3.04)},
         {"the sound track runs 0.040 s longer than the original's (3.040 s instead of 3.000 s)"}},
        {"lengths unknown or tracks absent", {timed("vide", std::nullopt), timed("meta", 1.0)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One frame at 30 per second is about 0.033 s. A video 0.02 s longer and a sound 0.01 s
        // shorter pass, while 0.050 s and 0.040 s are reported. The metadata track lasting 1 s
        // instead of 3 s gives no text, nor does an absent track or an unknown length.
        EXPECT_EQ(CopyChecks::trackDurationProblems(original, c.copy, 1.0 / 30), c.texts);
    }
}

TEST(CopyChecks, TracksKeepTheirDatesLanguageAndHandlerName) {
    // One date fills both the creation and the modification field, so a changed date shows up as a
    // single sentence about both.
    auto track = [](std::string handler, std::uint64_t date, std::uint16_t language, std::string name) {
        return TrackHeaders{std::move(handler), date, date, language, std::move(name)};
    };
    // A language code packs three letters into 5 bits each, counting a as 1. For "und" that is 21,
    // 14 and 4: 21 * 1024 + 14 * 32 + 4 = 21956, or 0x55C4.
    const std::uint16_t und = 0x55C4, eng = 0x15C7;
    // QuickTime handler names begin with a length byte, here 0x10 for 16 letters. The literal is
    // split after it because the C of "Core" is a hexadecimal digit and would become part of the
    // escape.
    const std::vector<TrackHeaders> original{track("vide", 3700896240, und, "\x10" "Core Media Video"),
                                             track("soun", 3700896240, und, "\x10" "Core Media Audio"),
                                             track("meta", 1, 0, "")};
    EXPECT_TRUE(CopyChecks::trackHeaderProblems(original, original).empty());
    // The other form of name ends in a zero byte. The explicit length of 13 keeps that byte, 12
    // letters and the zero, which a plain C string would drop.
    const std::vector<TrackHeaders> encoded{track("vide", 0, und, std::string("VideoHandler\0", 13)),
                                            track("soun", 3700896240, eng, "\x10" "Core Media Audio")};
    // Names are shown without their length byte or closing zero. The original's metadata track is
    // absent from the copy and gives no text, since lost tracks belong to trackListProblems.
    EXPECT_EQ(CopyChecks::trackHeaderProblems(original, encoded),
              (std::vector<std::string>{"the video track's creation and modification dates differ from the original's",
                                        "the video track's handler name changed: “Core Media Video” -> “VideoHandler”",
                                        "the sound track's language changed: und -> eng"}));

    // A second sound track answers for the original's second, not for its first.
    const std::uint16_t fra = 0x1A41;
    auto twoSounds = original;
    // Inserted right after the first sound track, so the new one has index 2, which the change to
    // lost[2] below relies on.
    twoSounds.insert(twoSounds.begin() + 2, track("soun", 3700896300, fra, "\x0a" "Commentary"));
    EXPECT_TRUE(CopyChecks::trackHeaderProblems(twoSounds, twoSounds).empty());
    auto lost = twoSounds;
    lost[2] = track("soun", 0, und, std::string("SoundHandler\0", 13));
    // The ordinal appears because the original has two sound tracks; with one, the text above says
    // just "the sound track".
    EXPECT_EQ(CopyChecks::trackHeaderProblems(twoSounds, lost),
              (std::vector<std::string>{"the second sound track's creation and modification dates differ from the original's",
                                        "the second sound track's language changed: fra -> und",
                                        "the second sound track's handler name changed: “Commentary” -> “SoundHandler”"}));
}

TEST(CopyChecks, TheCopyKeepsEveryTrackKindByKind) {
    const std::vector<MovieTrack> original{ruleTrack(1, "vide"), ruleTrack(2, "vide"), ruleTrack(3, "soun"),
                                           ruleTrack(4, "soun"), ruleTrack(5, "meta", "mett"), ruleTrack(6, "sbtl"),
                                           ruleTrack(7, "tmcd"), ruleTrack(8, "hint")};
    struct Case {
        const char* name;
        std::vector<std::int64_t> kept;
        std::vector<std::int64_t> excused;
        std::vector<std::string> texts;
    } cases[] = {
        {"every track but the hint track", {1, 2, 3, 4, 5, 6, 7}, {}, {}},
        {"only the first video and sound, as the encoder maps them",
         {1, 3},
         {},
         {"the metadata track was lost", "1 of 2 sound tracks were lost", "the subtitle track was lost",
          "the timecode track was lost", "1 of 2 video tracks were lost"}},
        {"a track left out with a note", {1, 2, 3, 4, 6, 7}, {5}, {}},
        {"no tracks at all", {}, {}, {"the metadata track was lost", "2 of 2 sound tracks were lost",
                                      "the subtitle track was lost", "the timecode track was lost",
                                      "2 of 2 video tracks were lost"}},
    };
    auto pick = [&](const std::vector<std::int64_t>& ids) {
        std::vector<MovieTrack> tracks;
        // Works because the original's IDs run from 1 to 8 in list order, so the ID less one is
        // the index. A new track has to keep to that.
        for (auto id : ids) tracks.push_back(original[std::size_t(id - 1)]);
        return tracks;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Texts are sorted by the name of the kind, metadata, sound, subtitle, timecode, video,
        // and not by track order. A kind with one track "was lost"; one with more gives a count
        // such as "1 of 2". Excused tracks count as kept, and a missing hint track is never
        // reported here.
        EXPECT_EQ(CopyChecks::trackListProblems(original, pick(c.kept), pick(c.excused)), c.texts);
    }
}

TEST(CopyChecks, TheLibraryReadsTheCopysCaptureDateAndZoneAsTheOriginals) {
    // A missing argument leaves that field unset, which is how a file without a capture date or
    // zone is represented.
    auto facts = [](std::optional<long long> unixSeconds, std::optional<std::int64_t> offset) {
        photos::FileFacts f;
        if (unixSeconds) f.creationDate = dateFromUnixSeconds(*unixSeconds);
        f.timeZoneOffset = offset;
        return f;
    };
    const long long taken = 1485972000; // 2017-02-01 18:00:00 UTC, 10:00 at -08:00
    // The table around this value shows that a date one second off still matches, but the same
    // instant in another zone does not: the local time would move from 10:00 to 18:00.
    const auto original = facts(taken, -8 * 3600);
    struct Case {
        const char* name;
        photos::FileFacts copy;
        std::optional<std::string> text;
    } cases[] = {
        {"the same", facts(taken + 1, -8 * 3600), std::nullopt},
        {"lost", facts(std::nullopt, std::nullopt), "the capture date the library reads was lost"},
        {"the same instant in another zone", facts(taken, 0),
         "the capture date the library reads changed: 2017:02:01 10:00:00-08:00 -> 2017:02:01 18:00:00+00:00"},
        {"another day", facts(1578700800, 0),
         "the capture date the library reads changed: 2017:02:01 10:00:00-08:00 -> 2020:01:11 00:00:00+00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CopyChecks::libraryDateProblem(original, c.copy), c.text);
    }
    // An original without a capture date has nothing to lose, so a copy that has one is accepted.
    EXPECT_EQ(CopyChecks::libraryDateProblem(facts(std::nullopt, std::nullopt), original), std::nullopt);
}

TEST(CopyChecks, TimedMetadataKeys) {
    // Track 3 has the "meta" handler but a "text" sample entry. Its key does not count as timed
    // metadata, so c.other is reported missing although it is there.
    std::vector<MovieTrack> copy{ruleTrack(1, "vide"), ruleTrack(2, "meta", "mebx", {"b.present"}), ruleTrack(3, "meta", "text", {"c.other"})};
    // Missing keys are listed in alphabetical order, and z.missing appears once although it was
    // asked for twice.
    EXPECT_EQ(CopyChecks::timedMetadataProblem({"z.missing", "b.present", "a.missing", "z.missing", "c.other"}, copy),
              "timed metadata missing: a.missing, c.other, z.missing");
    EXPECT_EQ(CopyChecks::timedMetadataProblem({}, {}), std::nullopt);
}

TEST(CopyChecks, FrameTiming) {
    std::vector<double> original{0, 0.1, 0.2, 0.3};
    // Each frame is 0.5 s late by the same amount. Times are compared relative to the start, so a
    // constant shift is no problem.
    std::vector<double> shifted{0.5, 0.6, 0.7, 0.8};
    EXPECT_EQ(CopyChecks::frameTimingProblem(original, shifted, 0.002), std::nullopt);
    // Moves one frame by 0.0021 s, just past the tolerance of 0.002 s, so exactly one of the four
    // is reported.
    shifted[2] += 0.0021;
    EXPECT_EQ(CopyChecks::frameTimingProblem(original, shifted, 0.002), "1 of 4 frames are not at the original's time");
    // Differing counts are reported by themselves, without comparing times frame by frame.
    EXPECT_EQ(CopyChecks::frameTimingProblem(std::vector<double>(300), std::vector<double>(299), 0.002),
              "the copy has 299 frames instead of 300");
    EXPECT_EQ(CopyChecks::frameTimingProblem({}, {}, 0.002), std::nullopt);
}

TEST(CinematicStructure, FindsWhatTheCopyLost) {
    // The "vmap" reference ties the video to its depth tracks. It has to name each of them, and
    // here it names 2 but leaves out 3.
    auto video = ruleTrack(1, "vide", "hvc1", {}, {{"vmap", {2}}}, 300);
    auto depth = ruleTrack(2, "auxv", "hvc1", {}, {}, 300);
    auto depth2 = ruleTrack(3, "auxv", "hvc1", {}, {}, 300);
    // The key is there twice on purpose: when the track is lost, the expected text below lists it
    // twice, unlike the timed metadata check above.
    auto focus = ruleTrack(4, "meta", "mebx", {"com.apple.quicktime.cinematic-video", "com.apple.quicktime.cinematic-video"});
    std::vector<MovieTrack> source{video, depth, depth2, focus};

    EXPECT_EQ(CinematicStructure::problems(source, {video, depth, depth2, focus}),
              std::vector<std::string>{"the video is not linked to its depth track"}); // links 2 but not 3
    auto linked = video;
    linked.references["vmap"] = {2, 3};
    EXPECT_TRUE(CinematicStructure::problems(source, {linked, depth, depth2, focus}).empty());

    auto fewer = video;
    fewer.sampleCount = 299;
    auto shortDepth = ruleTrack(7, "auxv", "avc1", {}, {}, 10);
    // Independent faults are all collected in one pass. Depth track 7 is wrong in both codec and
    // sample count, yet gets a single text that shows both values.
    EXPECT_EQ(CinematicStructure::problems(source, {fewer, shortDepth}),
              (std::vector<std::string>{"the copy has 299 video frames instead of 300",
                                        "the copy has 1 depth tracks instead of 2",
                                        "depth track 7 differs from the original (avc1, 10 samples)",
                                        "the video is not linked to its depth track",
                                        "timed metadata missing: com.apple.quicktime.cinematic-video, "
                                        "com.apple.quicktime.cinematic-video"}));
    EXPECT_EQ(CinematicStructure::problems({depth}, {video}), std::vector<std::string>{"the original has no video track"});
    // The missing video in the copy is reported alone, although this original has no depth track
    // either: the checks for a video track come first and end the comparison.
    EXPECT_EQ(CinematicStructure::problems({video}, {depth}), std::vector<std::string>{"the copy has no video track"});
    auto plain = ruleTrack(1, "vide", "hvc1", {}, {}, 300);
    EXPECT_EQ(CinematicStructure::problems({plain}, {linked}), std::vector<std::string>{"the original has no depth track"});
}

TEST(VideoKindTransfer, DecidesHowAnItemIsCarried) {
    using Case = VideoKindTransfer::Mode::Case;
    struct Row {
        std::uint64_t subtypes;
        std::set<int> types;
        Case expected;
        std::string reason;
    };
    const auto slomo = VideoKindTransfer::slomoSubtype, cinematic = VideoKindTransfer::cinematicSubtype;
    // For slo-mo, type 2 alone means unedited, 2 and 6 without 7 is kept as is, and 2, 6 and 7
    // together count as edited. Type 12 does no harm, while type 9 makes the item kept as is, and
    // so does lacking type 2. Only the keptAsIs rows carry a reason.
    Row rows[] = {
        {0, {2}, Case::plain, ""},
        {slomo, {2}, Case::unedited, ""},
        {slomo, {2, 6}, Case::keptAsIs, "Slo-mo — kept as is: the library has not finished preparing its edit yet."},
        {slomo | cinematic, {2, 6, 7, 12}, Case::edited, ""},
        {cinematic, {2, 6, 7, 9}, Case::keptAsIs, "Cinematic — kept as is: the library keeps extra files for it that cannot be copied."},
        {cinematic, {6, 7}, Case::keptAsIs, "Cinematic — kept as is: the library has no original video for it."},
    };
    for (const auto& r : rows) {
        auto mode = VideoKindTransfer::mode(r.subtypes, r.types);
        EXPECT_EQ(mode.kind, r.expected);
        EXPECT_EQ(mode.reason, r.reason);
    }
    // An item with both subtypes is treated as Cinematic, not as Slo-mo.
    EXPECT_EQ(VideoKindTransfer::mode(slomo | cinematic, {2}).videoKind, VideoKind::cinematic);
    EXPECT_EQ(VideoKindTransfer::subtypeIssue(VideoKind::slomo, slomo), std::nullopt);
    EXPECT_EQ(VideoKindTransfer::subtypeIssue(VideoKind::slomo, cinematic), "the library does not show the copy as Slo-mo");
    // With no problems passed in, nothing stands between the colon and the full stop, so this
    // checks just the fixed wording.
    EXPECT_EQ(VideoKindTransfer::failureMessage(VideoKind::cinematic, {}),
              "The Cinematic copy in the library is not right: . The original is untouched and stays out of the deletion "
              "album. Delete the copy from the library; its files stay in the Compressed folder.");
}

TEST(VideoKind, RecognisesCinematicFilesByTheirBoxes) {
    using namespace test::boxes;
    test::TempDir dir;
    // Builds a metadata box with one key and one value. An entry in "keys" has the layout of a
    // box, size, namespace and name, so box() can make it. The item in "ilst" has the number 1 as
    // its type, which is the key's position counted from 1.
    auto meta = [](bool cinematic) {
        std::string key = cinematic ? "com.apple.quicktime.cinematic-video" : "com.apple.quicktime.make";
        return box("meta", hdlr("mdta") + fullBox("keys", 0, be32(1) + box("mdta", key)) +
                               box("ilst", box(be32(1), box("data", be32(0) + be32(0) + "x"))));
    };
    // The tracks have just a header and a handler, with no sample tables, so the recognition can
    // rest on nothing but the handler and the key.
    auto depthTrack = box("trak", tkhd(2) + box("mdia", hdlr("auxv")));
    auto videoTrack = box("trak", tkhd(1) + box("mdia", hdlr("vide")));
    test::writeFile(dir / "cinematic.mov", box("moov", mvhd(600) + videoTrack + depthTrack + meta(true)));
    // This file and the next each lack one of the two signs, the depth track or the Cinematic key,
    // and neither is enough alone.
    test::writeFile(dir / "nodepth.mov", box("moov", mvhd(600) + videoTrack + meta(true)));
    test::writeFile(dir / "nokey.mov", box("moov", mvhd(600) + videoTrack + depthTrack + meta(false)));
    EXPECT_EQ(videoKindOf(dir / "cinematic.mov"), VideoKind::cinematic);
    EXPECT_EQ(videoKindOf(dir / "nodepth.mov"), std::nullopt);
    EXPECT_EQ(videoKindOf(dir / "nokey.mov"), std::nullopt);
    // A file that does not exist gives no kind and does not throw.
    EXPECT_EQ(videoKindOf(dir / "missing.mov"), std::nullopt);
    EXPECT_EQ(VideoKindKeys::shortName("mdta/com.apple.quicktime.cinematic-video-intent"), "cinematic-video-intent");
}

} // namespace
} // namespace shrinkwell
