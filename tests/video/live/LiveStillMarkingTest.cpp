/*
 * Marks copies of Live Photo stills through ExifTool and checks both the good result and what each
 * failure leaves on disk. Successful runs are read back with the real tool and compared with their
 * source in identifier, container and pixels. Failures are provoked with a shell script in
 * ExifTool's place, which spoils the marking run but passes other runs on, so the pipeline's own
 * checks still see real answers. Throughout, a refused copy must raise a LivePhotoError and leave
 * the destination folder as it was.
 */
#include "LiveFixtures.h"
#include "platform/image/ImageFile.h"
#include "runtime/AtomicFile.h"
#include "runtime/Json.h"
#include "tools/Shell.h"
#include "video/live/LivePhotoError.h"
#include "video/live/LivePhotoPipeline.h"
#include "video/live/LiveStillMarking.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

using namespace test;

// Directory order is unspecified, so the names are sorted before they are compared. Hidden files
// are listed too, which lets a forgotten temporary file show up.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The mark as ExifTool reads it back with the namespace declared.
std::string markOf(const fs::path& file, const TempDir& dir) {
    // This leaves read.config in the folder, so a test that lists the same folder must do so
    // before it calls markOf.
    writeFile(dir / "read.config", LivePhotoPipeline::markConfig());
    auto json = Shell::runJSON(liveTools()->exiftool, {"-config", (dir / "read.config").string(), "-j", "-XMP-shrinkwell:Copy", file.string()}, {});
    // ExifTool's JSON is an array with one object per file. A file without the mark gives an empty
    // string, which then fails the comparison.
    return json[0].value("Copy", "");
}

// An ExifTool stand-in: a marking run ("-config" first) does `body` with $4 the output and $7 the
// source; every other run is passed to the real ExifTool.
Toolchain fakeMarker(const TempDir& dir, const std::string& body) {
    // The body depends on the order of the pipeline's ExifTool arguments, so reordering them there
    // means changing $2, $4 and $7 here. A body without an exit of its own reports success, which
    // leaves the pipeline to find the trouble in the output. The tool's path is put between single
    // quotes and so must not contain one.
    Toolchain tools = *liveTools();
    fs::path script = dir / "exiftool";
    writeFile(script, "#!/bin/sh\nif [ \"$1\" = -config ]; then\n" + body + "\nexit 0\nfi\nexec '" +
                          tools.exiftool.string() + "' \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    tools.exiftool = script;
    return tools;
}

// Compares both the error value and its full message. An exception of another type is not caught
// here and fails the test by itself.
void expectNotMarked(const std::function<void()>& mark, const std::string& detail) {
    try {
        mark();
        ADD_FAILURE() << "expected “" << detail << "”";
    } catch (const LivePhotoError& e) {
        EXPECT_EQ(e, LivePhotoError::photoNotMarked(detail));
        EXPECT_EQ(std::string(e.what()), "Could not prepare the Live Photo still: " + detail);
    }
}

TEST(LiveStillMarking, MarksJpegAndHeicStillsKeepingTheirIdentifier) {
    SKIP_WITHOUT_TOOLS();
    for (const char* name : {"live_photo/train.jpg", "heic/IMG_1853.HEIC", "heic/arrow.heic"}) {
        SCOPED_TRACE(name);
        auto source = photoFixture(name);
        if (source.empty()) {
            std::cout << "[ SKIPPED  ] the shared fixture " << name << " is not there\n";
            continue;
        }
        TempDir dir;
        // The extension comes with its dot, which substr(1) removes: ".HEIC" gives "marked.HEIC",
        // so the copy keeps the source's letter case.
        fs::path to = dir / ("marked." + source.extension().string().substr(1));
        writeFile(to, "an older file in the way");
        LivePhotoPipeline::markPhoto(*liveTools(), source, to);

        // Listed before markOf adds its settings file. One name means that the older file was
        // replaced and no working file remains.
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{to.filename().string()});
        EXPECT_EQ(markOf(to, dir), "Pressbloom");
        // For heic/arrow.heic both sides are nullopt: marking must not invent an identifier
        // either.
        EXPECT_EQ(LivePhotoPipeline::contentIdentifierOfPhoto(*liveTools(), to),
                  LivePhotoPipeline::contentIdentifierOfPhoto(*liveTools(), source));
        auto before = ImageFile::open(source), after = ImageFile::open(to);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->container(), before->container());
        EXPECT_EQ(after->decode().pixels, before->decode().pixels); // copied, not re-encoded
    }
}

TEST(LiveStillMarking, NeverWritesOverItsSource) {
    SKIP_WITHOUT_TOOLS();
    auto still = photoFixture("live_photo/train.jpg");
    SKIP_WITHOUT(still, "live_photo/train.jpg");
    TempDir dir;
    fs::copy_file(still, dir / "still.jpg");
    // The extra "." spells the same file differently, so comparing the two paths as text would not
    // notice that source and destination are one.
    expectNotMarked([&] { LivePhotoPipeline::markPhoto(*liveTools(), dir / "still.jpg", dir / "." / "still.jpg"); },
                    "the marked copy cannot replace the original photo");
    EXPECT_TRUE(filesHaveSameContents(still, dir / "still.jpg"));
}

TEST(LiveStillMarking, ASourceThatIsNoImageIsRefusedAndNothingIsWritten) {
    SKIP_WITHOUT_TOOLS();
    TempDir dir;
    writeFile(dir / "notes.jpg", "not a picture");
    for (fs::path source : {dir / "notes.jpg", dir / "missing.jpg"}) {
        SCOPED_TRACE(source.string());
        try {
            LivePhotoPipeline::markPhoto(*liveTools(), source, dir / "out.jpg");
            ADD_FAILURE() << "marked";
        } catch (const LivePhotoError& e) {
            EXPECT_EQ(e, LivePhotoError::photoUnreadable());
        }
        EXPECT_FALSE(fs::exists(dir / "out.jpg"));
    }
}

// A copy that is missing, not an image, the source's bytes again, or without the identifier never
// passes as marked, and the file that was in place stays as it was.
TEST(LiveStillMarking, ACopyThatFailsItsChecksLeavesNothingBehind) {
    SKIP_WITHOUT_TOOLS();
    auto source = photoFixture("live_photo/train.jpg");
    SKIP_WITHOUT(source, "live_photo/train.jpg");
    struct Case {
        const char* name;
        // The shell's ":" does nothing and succeeds, so the first row is a run that reports
        // success without an output. The third row gives a good image with the source's bytes,
        // which is what the missing-marker message stands for. The last row's copy gets no marker
        // either, yet the identifier message is expected for it.
        std::string body;
        std::string detail;
    } cases[] = {
        {"no copy at all", ":", "the marked photo could not be read as an image"},
        {"garbage", "echo garbage > \"$4\"", "the marked photo could not be read as an image"},
        {"the source again", "cp \"$7\" \"$4\"", "the marker was not written"},
        {"identifier dropped", "exec '" + liveTools()->exiftool.string() + "' -o \"$4\" -MakerNotes:All= -- \"$7\"",
         "the marked photo lost its Live Photo identifier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Toolchain tools = fakeMarker(dir, c.body);
        // The script lives in the outer folder, so the destination gets a folder of its own that
        // can be listed exactly.
        fs::create_directory(dir / "out");
        writeFile(dir / "out" / "still.jpg", "the previous still");
        expectNotMarked([&] { LivePhotoPipeline::markPhoto(tools, source, dir / "out" / "still.jpg"); }, c.detail);
        EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"still.jpg"});
        EXPECT_EQ(readFile(dir / "out" / "still.jpg"), "the previous still");
    }
}

// The marker's settings are written beside the destination, never in the shared temporary folder.
TEST(LiveStillMarking, TheMarkerSettingsStayBesideTheDestination) {
    SKIP_WITHOUT_TOOLS();
    auto source = photoFixture("live_photo/train.jpg");
    SKIP_WITHOUT(source, "live_photo/train.jpg");
    TempDir dir;
    fs::create_directory(dir / "out");
    // $2 is the settings file. Its folder is noted outside "out", because the run then fails and
    // the test wants "out" empty. Nothing goes to stderr, hence the "unknown error" text.
    Toolchain tools = fakeMarker(dir, "dirname \"$2\" > '" + (dir / "seen").string() + "'\nexit 1");
    expectNotMarked([&] { LivePhotoPipeline::markPhoto(tools, source, dir / "out" / "still.jpg"); }, "unknown error");
    const std::string seen = readFile(dir / "seen");
    // The noted folder's parent must be "out": for settings at out/x/file, dirname gives out/x and
    // its parent is out. The settings therefore sit in a folder of their own, which is gone again
    // after the failure.
    EXPECT_EQ(fs::path(seen.substr(0, seen.find('\n'))).parent_path(), dir / "out");
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{});
}

TEST(LiveStillMarking, AFailedExifToolRunReportsItsError) {
    SKIP_WITHOUT_TOOLS();
    auto source = photoFixture("live_photo/train.jpg");
    SKIP_WITHOUT(source, "live_photo/train.jpg");
    TempDir dir;
    Toolchain tools = fakeMarker(dir, "echo 'Error: disk full' >&2\nexit 1");
    expectNotMarked([&] { LivePhotoPipeline::markPhoto(tools, source, dir / "still.jpg"); }, "Error: disk full");
    EXPECT_FALSE(fs::exists(dir / "still.jpg"));

    // A tool that cannot be started prints nothing of its own, so the error's kind is compared and
    // its text left open.
    tools.exiftool = dir / "no-such-tool";
    try {
        LivePhotoPipeline::markPhoto(tools, source, dir / "still.jpg");
        ADD_FAILURE() << "a tool that cannot start marks nothing";
    } catch (const LivePhotoError& e) {
        EXPECT_EQ(e.kind(), LivePhotoError::Kind::photoNotMarked) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "still.jpg"));
}

} // namespace
} // namespace shrinkwell
