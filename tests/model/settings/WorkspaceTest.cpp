/*
 * Checks where Workspace places its files, how it names them and how it copies a finished file
 * into place, using real folders inside a temporary directory. The root comes from the stored
 * default when that is an absolute path, and otherwise from the XDG videos folder or the home
 * folder. Scratch folders and temporary names live in Temp below that root. The VerifiedCopy tests
 * also count what is left in the destination folder, because a failed or cancelled copy must leave
 * neither a partial file nor a changed destination.
 */
#include "model/settings/Workspace.h"

#include "platform/defaults/UserDefaults.h"
#include "runtime/Error.h"
#include "runtime/FileWrites.h"
#include "runtime/Uuid.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::readFile;
using test::writeFile;

TEST(Workspace, DefaultRootIsTheXdgVideosFolderOrHomeVideos) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path().string());
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "cfg").string());
    // No user-dirs.dirs exists yet, so the answer falls back to Videos below HOME.
    EXPECT_EQ(Workspace::defaultRoot(), dir / "Videos" / "Pressbloom");

    writeFile(dir / "cfg" / "user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                              "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    EXPECT_EQ(Workspace::defaultRoot(), dir / "Filme" / "Pressbloom");
    // Each call reads the file afresh, so rewriting it is enough to change the answer. The
    // trailing slash must not leave an empty path element.
    writeFile(dir / "cfg" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"/srv/media/\"\n");
    EXPECT_EQ(Workspace::defaultRoot(), fs::path("/srv/media/Pressbloom"));
    // An entry that is the home folder itself counts as no videos folder: the result is
    // Videos/Pressbloom, not Pressbloom directly in HOME.
    writeFile(dir / "cfg" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/\"\n"); // disabled
    EXPECT_EQ(Workspace::defaultRoot(), dir / "Videos" / "Pressbloom");
}

TEST(Workspace, AnEmptyOrRelativeRootCountsAsUnset) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path().string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    UserDefaults defaults(dir / "defaults.json");
    EXPECT_EQ(Workspace::current(defaults).root, Workspace::defaultRoot()) << "nothing stored";
    // The tilde is expanded by shells, not by fs::path, so "~/Videos" is a relative path like the
    // others.
    for (const char* text : {"", "Movies/Out", "./x", "~/Videos"}) {
        defaults.setString("outputRoot", text);
        EXPECT_EQ(Workspace::current(defaults).root, Workspace::defaultRoot()) << text;
    }
    // fs::path treats "/data/out/" and "/data/out" as different, so the slash has to be removed
    // before the comparison below can hold.
    defaults.setString("outputRoot", "/data/out/");
    EXPECT_EQ(Workspace::current(defaults).root, fs::path("/data/out"));
    EXPECT_EQ(Workspace::current(defaults).temporaryDirectory(), fs::path("/data/out/Temp"));
}

TEST(Workspace, FreePathNumbersTheStemBeforeTheLastExtension) {
    TempDir dir;
    for (const char* existing : {"clip.mov", "clip 2.mov", "Notes", "archive.tar.gz", "only 2.mov"})
        writeFile(dir / existing, "x");
    // fs::exists follows links and reports this one as absent, yet its name is taken. freePath
    // must look at the link itself.
    fs::create_symlink(dir / "nowhere", dir / "dangling.txt");
    struct Case { const char* name; const char* expected; };
    // "clip 2.mov" is taken as well, so clip.mov moves on to 3. "only.mov" is free and comes back
    // unchanged, although "only 2.mov" exists.
    for (auto [name, expected] : {Case{"clip.mov", "clip 3.mov"}, Case{"Notes", "Notes 2"},
                                  Case{"archive.tar.gz", "archive.tar 2.gz"}, Case{"only.mov", "only.mov"},
                                  Case{"dangling.txt", "dangling 2.txt"}})
        EXPECT_EQ(Workspace::freePath(dir.path(), name), dir / expected) << name;
}

TEST(Workspace, ScratchFoldersAndTemporaryFileNames) {
    TempDir dir;
    Workspace workspace(dir / "root");
    fs::path scratch = workspace.makeScratch("Estimate");
    EXPECT_TRUE(fs::is_directory(scratch));
    EXPECT_EQ(scratch.parent_path(), dir / "root" / "Temp");
    std::string name = scratch.filename();
    EXPECT_EQ(name.substr(0, 9), "Estimate-");
    EXPECT_TRUE(isUuid(name.substr(9)));

    fs::path movie = workspace.temporaryFile("Preview", "mov");
    std::string movieName = movie.filename();
    // "Preview-" is 8 characters, the UUID 36 and ".mov" 4, 48 in all, so the extension starts at
    // 44. The assertion stops the test before substr could throw on a shorter name.
    ASSERT_EQ(movieName.size(), 8 + 36 + 4);
    EXPECT_EQ(movieName.substr(0, 8), "Preview-");
    EXPECT_TRUE(isUuid(movieName.substr(8, 36)));
    EXPECT_EQ(movieName.substr(44), ".mov");
    // Only a name is handed out; creating the file is left to the caller.
    EXPECT_FALSE(fs::exists(movie));
    // An empty extension still leaves the dot at the end.
    EXPECT_EQ(workspace.temporaryFile("Preview", "").filename().string().back(), '.');

    writeFile(dir / "file", "x"); // a root below a regular file cannot be created
    Workspace blocked(dir / "file" / "root");
    EXPECT_THROW(blocked.makeScratch("Estimate"), Error);
    EXPECT_THROW(blocked.temporaryFile("Preview", "mov"), Error);
}

class VerifiedCopy : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(source, "original bytes");
        ::chmod(source.c_str(), 0640);
        // An old time and an unusual mode make the source differ from a freshly written file, so a
        // copy that failed to carry them over would show.
        fs::last_write_time(source, fs::file_time_type::clock::now() - std::chrono::hours(48));
    }
    // Counts hidden entries too, which is how a leftover temporary would be noticed. The folder
    // must exist, or the iterator throws.
    size_t entriesIn(const fs::path& folder) {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    // Must stay declared before the two paths, whose initializers use it.
    TempDir dir;
    fs::path source = dir / "in" / "clip.mov";
    fs::path destination = dir / "out" / "clip.mov";
};

TEST_F(VerifiedCopy, CopiesBytesModificationTimeAndPermissions) {
    fs::create_directories(dir / "out");
    // Copying through a link must produce a regular file with the target's bytes, not another
    // link.
    fs::create_symlink(source, dir / "link.mov");
    Workspace::writeVerifiedCopy(dir / "link.mov", destination, Workspace::Destination::mustBeNew);
    EXPECT_EQ(readFile(destination), "original bytes");
    EXPECT_FALSE(fs::is_symlink(destination));
    EXPECT_EQ(fs::last_write_time(destination), fs::last_write_time(source));
    EXPECT_EQ(fs::status(destination).permissions(), fs::status(source).permissions());
    EXPECT_EQ(entriesIn(dir / "out"), 1u) << "no temporary left beside it";
}

TEST_F(VerifiedCopy, NeverReplacesWithoutOverwriteAndReplacesWithIt) {
    writeFile(destination, "someone else's");
    EXPECT_THROW(Workspace::writeVerifiedCopy(source, destination, Workspace::Destination::mustBeNew), Error);
    EXPECT_EQ(readFile(destination), "someone else's");
    EXPECT_EQ(entriesIn(dir / "out"), 1u);

    Workspace::writeVerifiedCopy(source, destination, Workspace::Destination::mayBeReplaced);
    EXPECT_EQ(readFile(destination), "original bytes");
    EXPECT_EQ(entriesIn(dir / "out"), 1u);
}

TEST_F(VerifiedCopy, CancelledAfterComparingLeavesTheDestinationAlone) {
    writeFile(destination, "previous");
    std::stop_source stop;
    // The stop is requested before the call, and replacing is allowed, so only the cancellation
    // can keep "previous" in place.
    stop.request_stop();
    EXPECT_THROW(Workspace::writeVerifiedCopy(source, destination, Workspace::Destination::mayBeReplaced, stop.get_token()), CancelledError);
    EXPECT_EQ(readFile(destination), "previous");
    EXPECT_EQ(entriesIn(dir / "out"), 1u);
}

TEST_F(VerifiedCopy, AMissingSourceOrFolderIsAClearError) {
    try {
        // "gone.mov" does not occur in the destination path, so finding it in the message proves
        // that the source was named.
        Workspace::writeVerifiedCopy(dir / "in" / "gone.mov", destination, Workspace::Destination::mustBeNew);
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("gone.mov"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Workspace::writeVerifiedCopy(source, dir / "missing" / "clip.mov", Workspace::Destination::mustBeNew), Error);
    // The copy must not create a missing destination folder, which is why other tests make it
    // themselves.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A full disk is told with the original's name and the folder, never the hidden temporary's.
TEST_F(VerifiedCopy, AFullDiskNamesTheOriginalAndTheFolder) {
    fs::create_directories(dir / "out");
    // Write failures last until the end of the test, so the cleanup checked at the end has to
    // succeed while the disk still counts as full.
    FileWrites::ScopedFailure full(ENOSPC);
    try {
        Workspace::writeVerifiedCopy(source, destination, Workspace::Destination::mustBeNew);
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not copy \u201Cclip.mov\u201D into \u201C" + (dir / "out").string() +
                                             "\u201D: No space left on device. Free some disk space and try again.");
    }
    EXPECT_EQ(entriesIn(dir / "out"), 0u);
}

} // namespace
} // namespace shrinkwell

