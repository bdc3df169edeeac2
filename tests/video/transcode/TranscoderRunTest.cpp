// Running the encoder and the other tools: quiet mode per run, progress, putting copies in place,
// timed metadata through MP4Box (a small script stands in for the real tools).
#include "video/transcode/Transcoder.h"

#include "Boxes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

fs::path script(const fs::path& path, const std::string& body) {
    test::writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

struct RecordingGovernor : EncoderGovernor {
    std::mutex mutex;
    std::vector<std::string> events;
    Token next = 1;
    Token attach(std::shared_ptr<ProcessControl> control) override {
        std::lock_guard lock(mutex);
        events.push_back("attach " + std::to_string(next) + (control ? "" : " without control"));
        return next++;
    }
    void detach(Token token) override {
        std::lock_guard lock(mutex);
        events.push_back("detach " + std::to_string(token));
    }
};

TEST(TranscoderRun, EncoderReportsProgressAndDetachesItsOwnRun) {
    test::TempDir dir;
    Transcoder t;
    t.tools.ffmpeg = script(dir / "ffmpeg", "echo frame=1\necho out_time_us=5000000\necho out_time_us=N/A\n"
                                            "echo progress=end\nexit 3\n");
    auto governor = std::make_shared<RecordingGovernor>();
    t.governor = governor;
    std::vector<TranscodeProgress> reports;
    auto result = t.runEncoder({"-progress", "pipe:1"}, 10.0, "Encoding", [&](const TranscodeProgress& p) { reports.push_back(p); }, {});
    EXPECT_EQ(result.exitCode, 3); // returned, not thrown
    EXPECT_EQ(reports, (std::vector<TranscodeProgress>{{"Encoding 50%", 0.5}}));
    EXPECT_EQ(governor->events, (std::vector<std::string>{"attach 1", "detach 1"}));

    // Two runs at once each detach their own token.
    auto slow = script(dir / "slow", "sleep 0.2\n");
    std::thread other([&] { t.runGoverned(slow, {}, true, {}, {}); });
    t.runGoverned(slow, {}, true, {}, {});
    other.join();
    std::multiset<std::string> events(governor->events.begin() + 2, governor->events.end());
    EXPECT_EQ(events, (std::multiset<std::string>{"attach 2", "attach 3", "detach 2", "detach 3"}));
}

TEST(TranscoderRun, CancelledRunStillDetaches) {
    test::TempDir dir;
    Transcoder t;
    auto governor = std::make_shared<RecordingGovernor>();
    t.governor = governor;
    std::stop_source stop;
    auto waiting = script(dir / "wait", "echo started\nexec sleep 30\n");
    EXPECT_THROW(t.runGoverned(waiting, {}, true, [&](const std::string&) { stop.request_stop(); }, stop.get_token()),
                 CancelledError);
    EXPECT_EQ(governor->events, (std::vector<std::string>{"attach 1", "detach 1"}));
    EXPECT_THROW(t.runGoverned(dir / "missing", {}, true, {}, {}), ShellError);
}

TEST(TranscoderRun, FinishPutsCopiesInPlaceOrAside) {
    test::TempDir dir;
    auto output = dir / "Clip.mov";
    auto partial = Transcoder::partialPath(output);
    EXPECT_EQ(partial.filename(), "Clip.partial.mov");
    EXPECT_EQ(Transcoder::rejectedPath(output).filename(), "Clip.FAILED.mov");

    test::writeFile(output, "old output");
    test::writeFile(dir / "Clip.FAILED.mov", "old rejected");
    test::writeFile(partial, "bad copy");
    ValidationReport failed;
    failed.errors = {"output codec: h264"};
    Transcoder::finish(failed, partial, output);
    EXPECT_EQ(test::readFile(output), "old output");
    EXPECT_EQ(test::readFile(dir / "Clip.FAILED.mov"), "bad copy");
    EXPECT_FALSE(fs::exists(partial));

    test::writeFile(partial, "good copy");
    Transcoder::finish(ValidationReport{}, partial, output);
    EXPECT_EQ(test::readFile(output), "good copy");
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_THROW(Transcoder::finish(ValidationReport{}, partial, output), Error); // nothing to move
}

// An original with a video track and a scene-illuminance and a Live Photo info track, both
// referring to the video, so the plan carries them.
std::string iphoneLikeMovie() {
    using namespace test::boxes;
    auto video = box("trak", tkhd(1) + box("mdia", mdhd(600) + hdlr("vide")));
    auto meta = [](std::uint32_t id, const char* key) {
        return box("trak", tkhd(id) + box("tref", box("cdsc", be32(1))) +
                               box("mdia", mdhd(600) + hdlr("meta") + box("minf", box("stbl", stsd(mebx({key}))))));
    };
    return box("moov", mvhd(600) + video + meta(2, "com.apple.quicktime.scene-illuminance") +
                           meta(3, "com.apple.quicktime.live-photo-info"));
}

TEST(TranscoderRun, TimedMetadataWithoutMP4BoxIsANote) {
    test::TempDir dir;
    test::writeFile(dir / "original.mov", iphoneLikeMovie());
    test::writeFile(dir / "encoded.mov", "encoded");
    Transcoder t;
    bool reported = false;
    auto carried = t.carryTimedMetadata(dir / "encoded.mov", dir / "original.mov", [&](const TranscodeProgress&) { reported = true; }, {});
    EXPECT_TRUE(carried.keys.empty());
    EXPECT_EQ(carried.notes, std::vector<std::string>{"Apple timed metadata not kept (scene illuminance, Live Photo info): "
                                                      "MP4Box was not found"});
    EXPECT_FALSE(reported);
    EXPECT_EQ(test::readFile(dir / "encoded.mov"), "encoded");

    // No timed metadata at all: nothing to say.
    test::writeFile(dir / "plain.mov", test::boxes::box("moov", test::boxes::mvhd(600)));
    auto none = t.carryTimedMetadata(dir / "encoded.mov", dir / "plain.mov", {}, {});
    EXPECT_TRUE(none.keys.empty() && none.notes.empty());
}

TEST(TranscoderRun, TimedMetadataThroughMP4Box) {
    using namespace test::boxes;
    test::TempDir dir;
    test::writeFile(dir / "original.mov", iphoneLikeMovie());
    // The encode: a video and a sound track. The stand-in MP4Box writes a file whose tracks
    // refer correctly, and records its arguments.
    auto encoded = box("moov", mvhd(600) + box("trak", tkhd(1) + box("mdia", mdhd(600) + hdlr("vide"))) +
                                   box("trak", tkhd(2) + box("mdia", mdhd(44100) + hdlr("soun"))));
    test::writeFile(dir / "encoded.mov", encoded);
    test::writeFile(dir / "assembled.mov", iphoneLikeMovie());
    Transcoder t;
    t.tools.mp4box = script(dir / "MP4Box", "echo \"$@\" > '" + (dir / "args").string() + "'\n" +
                                                "for last; do :; done\ncp '" + (dir / "assembled.mov").string() + "' \"$last\"\n");
    std::vector<std::string> stages;
    auto carried = t.carryTimedMetadata(dir / "encoded.mov", dir / "original.mov",
                                        [&](const TranscodeProgress& p) { stages.push_back(p.message); }, {});
    EXPECT_EQ(carried.keys, (std::vector<std::string>{"com.apple.quicktime.scene-illuminance", "com.apple.quicktime.live-photo-info"}));
    EXPECT_TRUE(carried.notes.empty());
    EXPECT_EQ(stages, std::vector<std::string>{"Copying Apple timed metadata"});
    EXPECT_EQ(test::readFile(dir / "encoded.mov"), iphoneLikeMovie());
    auto args = test::readFile(dir / "args");
    EXPECT_NE(args.find("-noprog -add "), std::string::npos) << args;
    EXPECT_NE(args.find("encoded.mov#trackID=1 -add "), std::string::npos) << args;
    EXPECT_NE(args.find("encoded.mov#trackID=2 -add "), std::string::npos) << args;
    EXPECT_NE(args.find("source.mov#trackID=2:keep_refs -add "), std::string::npos) << args;
    EXPECT_NE(args.find("source.mov#trackID=3:keep_refs -new "), std::string::npos) << args;
    EXPECT_EQ(args.find("dvp="), std::string::npos);
    for (auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("Pressbloom-mebx-", 0), std::string::npos) << entry.path();

    // A failing MP4Box ends the step with its message and leaves no work folder or encoded file.
    t.tools.mp4box = script(dir / "MP4Box", "echo 'no such track' >&2\nexit 1\n");
    try {
        t.carryTimedMetadata(dir / "encoded.mov", dir / "original.mov", {}, {});
        FAIL();
    } catch (const TranscodeError& e) {
        EXPECT_STREQ(e.what(), "MP4Box could not assemble the copy: no such track");
    }
    EXPECT_FALSE(fs::exists(dir / "encoded.mov"));
}

TEST(TranscoderRun, ReferenceProblems) {
    MovieTrack video{.trackID = 1, .handlerType = "vide"};
    MovieTrack depth{.trackID = 2, .handlerType = "auxv"};
    MovieTrack meta{.trackID = 3, .handlerType = "meta", .sampleEntryType = "mebx",
                    .references = {{"cdsc", {1, 2}}, {"abcd", {7}}}};
    EXPECT_EQ(Transcoder::referenceProblems({video, depth, meta}),
              (std::vector<std::string>{"track 3 abcd → missing track 7", "track 3 cdsc → non-video track 2"}));
}

} // namespace
} // namespace shrinkwell

namespace shrinkwell {
namespace {

TEST(TranscoderRun, KindChecks) {
    std::optional<Toolchain> tools;
    try {
        tools = Toolchain::discover();
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    auto marked = test::generatedMedia("kind-slomo.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=60:duration=1",
                                                          "-c:v", "libx264", "-movflags", "use_metadata_tags", "-metadata",
                                                          "com.apple.quicktime.full-frame-rate-playback-intent=1"});
    auto plain = test::generatedMedia("kind-plain.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                         "-c:v", "libx264"});
    if (marked.empty() || plain.empty()) GTEST_SKIP() << "ffmpeg could not make the test clips";
    Transcoder t{*tools, {}, nullptr};
    ProbeResult fast, slow;
    fast.frameRate = 240;
    slow.frameRate = 237.6; // exactly 0.99 of the original passes

    EXPECT_EQ(t.kindProblems(VideoKind::slomo, marked, plain, fast, slow, {}),
              std::vector<std::string>{"Slo-mo: full-frame-rate-playback-intent was not copied"});
    slow.frameRate = 237.5;
    EXPECT_EQ(t.kindProblems(VideoKind::slomo, plain, plain, fast, slow, {}),
              std::vector<std::string>{"Slo-mo: frame rate dropped from 240.00 to 237.50 fps"});
    fast.frameRate = 0; // unknown: not checked
    EXPECT_TRUE(t.kindProblems(VideoKind::slomo, plain, plain, fast, slow, {}).empty());

    // Cinematic also compares the structure and every frame's time.
    EXPECT_EQ(t.kindProblems(VideoKind::cinematic, marked, plain, fast, slow, {}),
              (std::vector<std::string>{"Cinematic: full-frame-rate-playback-intent was not copied",
                                        "Cinematic: the copy has 30 video frames instead of 60",
                                        "Cinematic: the original has no depth track",
                                        "Cinematic: the copy has 30 frames instead of 60"}));
    EXPECT_EQ(t.videoPacketTimes(plain, {}).size(), 30u);
    EXPECT_THROW(t.videoPacketTimes("/nonexistent.mov", {}), ToolError);
}

} // namespace
} // namespace shrinkwell
