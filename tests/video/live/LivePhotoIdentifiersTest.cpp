/*
 * Checks how the pairing identifier is read from stills and movies, and how the two values decide
 * what the video must carry. The decision test is a plain table over optional strings and touches
 * no file. Stills are read through ExifTool, so those tests need the toolchain; movies are read
 * without it, from real fixtures or from small movies built in a temporary folder. On both sides
 * an input that cannot be read must give nullopt and not an exception.
 */
#include "LiveFixtures.h"
#include "video/live/LivePhotoPipeline.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

using namespace test;
using LivePhotoPipeline::Pairing;
using LivePhotoPipeline::LiveVersion;

TEST(LivePhotoPairing, DecidesWhatTheVideoMustCarry) {
    const std::string editedReason = "Edited Live Photo — kept as is: the edited photo has no Live Photo identifier, "
                                     "so the library would not pair it with the video.";
    // The photo's value leads: photo "A" with video "B" must give setIdentifier("A"), never the
    // reverse. An empty string counts as absent on either side. The edited flag matters just where
    // the photo has no identifier: there it turns noChange into keepAsIs, while an edited pair
    // that already agrees still needs no change.
    struct Case {
        const char* name;
        std::optional<std::string> photo, video;
        bool edited;
        Pairing expected;
    } cases[] = {
        {"photo absent, video present", std::nullopt, "A", false, Pairing::noChange()},
        {"photo absent, edited", std::nullopt, "A", true, Pairing::keepAsIs(editedReason)},
        {"photo empty, edited", "", std::nullopt, true, Pairing::keepAsIs(editedReason)},
        {"photo empty, not edited", "", "A", false, Pairing::noChange()},
        {"equal", "A", "A", false, Pairing::noChange()},
        {"equal, edited", "A", "A", true, Pairing::noChange()},
        {"video absent", "A", std::nullopt, false, Pairing::setIdentifier("A")},
        {"video empty", "A", "", true, Pairing::setIdentifier("A")},
        {"different", "A", "B", false, Pairing::setIdentifier("A")},
        {"letter case differs", "abc", "ABC", false, Pairing::setIdentifier("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LivePhotoPipeline::pairing(c.photo, c.video, c.edited ? LiveVersion::edited : LiveVersion::original), c.expected);
    }
}

TEST(LivePhotoIdentifiers, ReadsTheStillsMakerNoteInJpegAndHeic) {
    SKIP_WITHOUT_TOOLS();
    struct Case {
        const char* file;
        std::optional<std::string> expected;
    } cases[] = {
        {"live_photo/train.jpg", "E905E6C6-C747-4805-942F-9904A0281F02"},
        {"heic/IMG_1853.HEIC", "DC121C25-1A7C-4FEC-BB42-99FB89A4719D"},
        {"heic/arrow.heic", std::nullopt}, // an Apple still that is no Live Photo
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto path = photoFixture(c.file);
        // A missing fixture drops its own row alone; a gtest skip here would leave the test and
        // lose the rows after it.
        if (path.empty()) {
            std::cout << "[ SKIPPED  ] the shared fixture " << c.file << " is not there\n";
            continue;
        }
        EXPECT_EQ(LivePhotoPipeline::contentIdentifierOfPhoto(*liveTools(), path), c.expected);
    }
}

TEST(LivePhotoIdentifiers, AStillThatCannotBeReadHasNone) {
    SKIP_WITHOUT_TOOLS();
    TempDir dir;
    writeFile(dir / "notes.jpg", "not a picture");
    // The last path is the folder itself, which exists but is no regular file.
    for (fs::path p : {dir / "notes.jpg", dir / "missing.jpg", dir.path()}) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(LivePhotoPipeline::contentIdentifierOfPhoto(*liveTools(), p), std::nullopt);
    }
    // A pipe or a device named like a photo is never handed to ExifTool, which reads a device such
    // as /dev/zero until its deadline; a stand-in tells whether it was run.
    Toolchain tools = *liveTools();
    // In the script $0 is its own path, so a run leaves "exiftool.ran" beside it. That file stays
    // once made, which is why the runs that must not happen come before the one that must.
    tools.exiftool = script(dir / "exiftool", "touch \"$0.ran\"\nexit 0\n");
    // This has to succeed, or the check below would merely see a missing file. Opening a pipe that
    // has no writer blocks the reader.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "device.jpg");
    for (fs::path p : {dir / "pipe.jpg", dir / "device.jpg"}) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(LivePhotoPipeline::contentIdentifierOfPhoto(tools, p), std::nullopt);
        EXPECT_FALSE(fs::exists(dir / "exiftool.ran"));
    }
    // The control for the loop above: without it, a script that could never start would also leave
    // no trace and the checks would pass for the wrong reason.
    LivePhotoPipeline::contentIdentifierOfPhoto(tools, dir / "notes.jpg");
    EXPECT_TRUE(fs::exists(dir / "exiftool.ran")) << "the stand-in runs for a regular file";
}

TEST(LivePhotoIdentifiers, ReadsTheRealVideosIdentifier) {
    auto video = photoFixture("live_photo/train.mov");
    SKIP_WITHOUT(video, "live_photo/train.mov");
    // The same value as the one expected from train.jpg above, since the two files form one pair.
    EXPECT_EQ(LivePhotoPipeline::contentIdentifierOfVideo(video), "E905E6C6-C747-4805-942F-9904A0281F02");
}

TEST(LivePhotoIdentifiers, TakesTheFirstMatchingItemThatHoldsText) {
    const std::string key = "com.apple.quicktime.content.identifier";
    struct Case {
        const char* name;
        // Each item is a key, a type code and the raw value. Code 1 marks text; 21 and 22 mark
        // integers, so their bytes are passed over even when they happen to be digits, as in
        // "1234". The binary value is given its length because a plain literal would end at its
        // first zero byte.
        std::vector<KeyItem> items;
        std::optional<std::string> expected;
    } cases[] = {
        {"one item", {{"com.apple.quicktime.make", 1, "Apple"}, {key, 1, "ID-1"}}, "ID-1"},
        {"first is a number", {{key, 21, std::string("\x00\x01", 2)}, {key, 1, "ID-2"}}, "ID-2"},
        {"first of two texts", {{key, 1, "ID-1"}, {key, 1, "ID-2"}}, "ID-1"},
        {"empty text is a value", {{key, 1, ""}}, ""},
        {"only a number", {{key, 22, "1234"}}, std::nullopt},
        {"no such item", {{"com.apple.quicktime.make", 1, "Apple"}}, std::nullopt},
        {"a key that merely starts alike", {{key + ".other", 1, "X"}}, std::nullopt},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "clip.mov", movieWithKeys(c.items));
        EXPECT_EQ(LivePhotoPipeline::contentIdentifierOfVideo(dir / "clip.mov"), c.expected);
    }
}

TEST(LivePhotoIdentifiers, AVideoThatCannotBeReadHasNone) {
    TempDir dir;
    writeFile(dir / "notes.mov", "plain text, no boxes");
    auto still = photoFixture("live_photo/train.jpg");
    for (fs::path p : {dir / "notes.mov", dir / "missing.mov", dir.path(), still}) {
        // The fixture path is empty when the still is not there; the other three inputs need no
        // fixture.
        if (p.empty()) continue;
        SCOPED_TRACE(p.string());
        EXPECT_EQ(LivePhotoPipeline::contentIdentifierOfVideo(p), std::nullopt);
    }
}

} // namespace
} // namespace shrinkwell
