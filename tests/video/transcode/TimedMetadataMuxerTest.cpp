// Timed metadata put back through MP4Box (a small script stands in for the real MP4Box).
#include "video/transcode/TimedMetadataMuxer.h"

#include "Boxes.h"
#include "TestSupport.h"
#include "video/transcode/TranscodeError.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

using test::script;

std::vector<MovieTrack> tracks(const fs::path& file) { return MovieStructure::tracks(file); }

// An original with a video track and a scene-illuminance and a Live Photo info track, both
// referring to the video, so the plan carries them.
std::string iphoneLikeMovie() {
    using namespace test::boxes;
    // Headers alone are enough here: these tests read the track structure and never decode a
    // picture.
    auto video = box("trak", tkhd(1) + box("mdia", mdhd(600) + hdlr("vide")));
    // Builds a metadata track with one key and a cdsc reference to track 1, the video. The number
    // passed in becomes the track's own.
    auto meta = [](std::uint32_t id, const char* key) {
        return box("trak", tkhd(id) + box("tref", box("cdsc", be32(1))) +
                               box("mdia", mdhd(600) + hdlr("meta") + box("minf", box("stbl", stsd(mebx({key}))))));
    };
    return box("moov", mvhd(600) + video + meta(2, "com.apple.quicktime.scene-illuminance") +
                           meta(3, "com.apple.quicktime.live-photo-info"));
}

TEST(TimedMetadataMuxer, TimedMetadataWithoutMP4BoxIsANote) {
    test::TempDir dir;
    test::writeFile(dir / "original.mov", iphoneLikeMovie());
    test::writeFile(dir / "encoded.mov", "encoded");
    // No tool is set, so the muxer has no MP4Box to run. The step then returns with a note and
    // does not throw.
    TimedMetadataMuxer t;
    bool reported = false;
    auto carried = t.carry(dir / "encoded.mov", dir / "original.mov", tracks(dir / "original.mov"),
                           [&](const TranscodeProgress&) { reported = true; }, {});
    EXPECT_TRUE(carried.keys.empty());
    // The note uses readable names rather than the full keys, in the order of the original's
    // tracks.
    EXPECT_EQ(carried.notes, std::vector<std::string>{"Apple timed metadata not kept (scene illuminance, Live Photo info): "
                                                      "MP4Box was not found"});
    EXPECT_FALSE(reported);
    // The text is not even a movie, so finding it unchanged shows that the encode was left alone.
    EXPECT_EQ(test::readFile(dir / "encoded.mov"), "encoded");

    // No timed metadata at all: nothing to say.
    test::writeFile(dir / "plain.mov", test::boxes::box("moov", test::boxes::mvhd(600)));
    // MP4Box is still missing here, but an original with nothing to carry gives no note about it.
    auto none = t.carry(dir / "encoded.mov", dir / "plain.mov", tracks(dir / "plain.mov"), {}, {});
    EXPECT_TRUE(none.keys.empty() && none.notes.empty());
}

TEST(TimedMetadataMuxer, TimedMetadataThroughMP4Box) {
    using namespace test::boxes;
    test::TempDir dir;
    test::writeFile(dir / "original.mov", iphoneLikeMovie());
    // The encode: a video and a sound track. The stand-in MP4Box writes a file whose tracks
    // refer correctly, and records its arguments.
    auto encoded = box("moov", mvhd(600) + box("trak", tkhd(1) + box("mdia", mdhd(600) + hdlr("vide"))) +
                                   box("trak", tkhd(2) + box("mdia", mdhd(44100) + hdlr("soun"))));
    test::writeFile(dir / "encoded.mov", encoded);
    test::writeFile(dir / "assembled.mov", iphoneLikeMovie());
    TimedMetadataMuxer t;
    // The empty loop leaves the last argument in $last, and the script copies the prepared movie
    // there. This works because the output path comes last in the muxer's command.
    t.tools.mp4box = script(dir / "MP4Box", "echo \"$@\" > '" + (dir / "args").string() + "'\n" +
                                                "for last; do :; done\ncp '" + (dir / "assembled.mov").string() + "' \"$last\"\n");
    std::vector<std::string> stages;
    auto carried = t.carry(dir / "encoded.mov", dir / "original.mov", tracks(dir / "original.mov"),
                           [&](const TranscodeProgress& p) { stages.push_back(p.message); }, {});
    EXPECT_EQ(carried.keys, (std::vector<std::string>{"com.apple.quicktime.scene-illuminance", "com.apple.quicktime.live-photo-info"}));
    EXPECT_TRUE(carried.notes.empty());
    EXPECT_EQ(stages, std::vector<std::string>{"Copying Apple timed metadata"});
    // The encoded file now holds exactly what the script wrote, so the result of the assembly has
    // replaced the encode.
    EXPECT_EQ(test::readFile(dir / "encoded.mov"), iphoneLikeMovie());
    auto args = test::readFile(dir / "args");
    // The checks from here on pin the order: both encoded tracks first, then the two metadata
    // tracks with keep_refs. Their kept references name track 1, which is right only while the
    // encoded video is added first.
    EXPECT_NE(args.find("-noprog -add "), std::string::npos) << args;
    EXPECT_NE(args.find("encoded.mov#trackID=1 -add "), std::string::npos) << args;
    EXPECT_NE(args.find("encoded.mov#trackID=2 -add "), std::string::npos) << args;
    // The original was written as original.mov but reaches MP4Box as source.mov, a name the muxer
    // chooses itself.
    EXPECT_NE(args.find("source.mov#trackID=2:keep_refs -add "), std::string::npos) << args;
    EXPECT_NE(args.find("source.mov#trackID=3:keep_refs -new "), std::string::npos) << args;
    // Nothing here is Dolby Vision, so no dvp= option may be passed.
    EXPECT_EQ(args.find("dvp="), std::string::npos);
    for (auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("Pressbloom-mebx-", 0), std::string::npos) << entry.path();

    // A failing MP4Box ends the step with its message and leaves no work folder or encoded file.
    t.tools.mp4box = script(dir / "MP4Box", "echo 'no such track' >&2\nexit 1\n");
    try {
        // encoded.mov still exists at this point, left by the first carry, so its absence after
        // the failure shows that this call removed it.
        t.carry(dir / "encoded.mov", dir / "original.mov", tracks(dir / "original.mov"), {}, {});
        FAIL();
    } catch (const TranscodeError& e) {
        // The script's error output becomes the end of the message, without its line break.
        EXPECT_STREQ(e.what(), "MP4Box could not assemble the copy: no such track");
    }
    EXPECT_FALSE(fs::exists(dir / "encoded.mov"));
}

// MP4Box reads "#" and ":" as its own syntax: an output folder whose name holds them must still
// work, its name kept out of every argument.
TEST(TimedMetadataMuxer, AFolderNameWithMP4BoxSyntaxStaysOutOfItsArguments) {
    using namespace test::boxes;
    test::TempDir top;
    // The name holds a space, a colon and a number sign. The script, its record and the prepared
    // movie stay in top, so they do not add to the file count at the end.
    const fs::path dir = top / "Videos 12:30 #2";
    fs::create_directories(dir);
    test::writeFile(dir / "original.mov", iphoneLikeMovie());
    test::writeFile(dir / "encoded.mov", box("moov", mvhd(600) + box("trak", tkhd(1) + box("mdia", mdhd(600) + hdlr("vide")))));
    test::writeFile(top / "assembled.mov", iphoneLikeMovie());
    TimedMetadataMuxer t;
    t.tools.mp4box = script(top / "MP4Box", "echo \"$@\" > '" + (top / "args").string() + "'\n" +
                                                "for last; do :; done\ncp '" + (top / "assembled.mov").string() + "' \"$last\"\n");
    auto carried = t.carry(dir / "encoded.mov", dir / "original.mov", tracks(dir / "original.mov"), {}, {});
    EXPECT_EQ(carried.keys.size(), 2u);
    EXPECT_TRUE(carried.notes.empty()) << ::testing::PrintToString(carried.notes);
    EXPECT_EQ(test::readFile(dir / "encoded.mov"), iphoneLikeMovie());
    const auto args = test::readFile(top / "args");
    // The script records the arguments as it got them, so a folder path in any of them would show
    // up here.
    EXPECT_EQ(args.find("12:30"), std::string::npos) << args;
    EXPECT_NE(args.find("source.mov#trackID=3:keep_refs -new "), std::string::npos) << args;
    // The two entries left are original.mov and encoded.mov.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir), {}).size(), 2u) << "no work folder stays";
}

TEST(TimedMetadataMuxer, ReferenceProblems) {
    MovieTrack video{.trackID = 1, .handlerType = "vide"};
    MovieTrack depth{.trackID = 2, .handlerType = "auxv"};
    // Reference cdsc to track 1 is fine because that is a video; track 2 exists but is a depth
    // track, and no track has number 7. So three references give two problems.
    MovieTrack meta{.trackID = 3, .handlerType = "meta", .sampleEntryType = "mebx",
                    .references = {{"cdsc", {1, 2}}, {"abcd", {7}}}};
    // The abcd problem is expected before the cdsc one although cdsc is written first above: the
    // messages follow the sorted reference names.
    EXPECT_EQ(TimedMetadataMuxer::referenceProblems({video, depth, meta}),
              (std::vector<std::string>{"track 3 abcd → missing track 7", "track 3 cdsc → non-video track 2"}));
}

} // namespace
} // namespace shrinkwell
