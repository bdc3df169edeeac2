// Temporaries beside their targets, and the removal of those a crash left behind.
#include "runtime/AtomicFile.h"
#include "runtime/ScratchFolder.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/Uuid.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {
// Files a test has just written are too young for the default sweep, so the tests that expect
// removals set the minimum age to zero.
const TemporaryFiles::Sweep anyAge{.minimumAge = Seconds(0)};
}

TEST(TemporaryFiles, OnlyOurTemporaryNamesCount) {
    const std::string uuid = makeUuid();
    EXPECT_TRUE(TemporaryFiles::isTemporaryName(TemporaryFiles::beside("/a/queue.json").filename().native()));
    for (auto kind : {TemporaryFiles::Kind::copy, TemporaryFiles::Kind::movie})
        EXPECT_TRUE(TemporaryFiles::isTemporaryName(TemporaryFiles::beside("/a/clip.mov", kind).filename().native()));
    EXPECT_EQ(TemporaryFiles::beside("/a/queue.json").parent_path(), fs::path("/a"));
    // Each name misses the pattern in its own way: an extension after .tmp, no leading dot, no
    // UUID, no suffix, another suffix, a lower-case prefix, or nothing but the suffix.
    const std::vector<std::string> others = {".Shrinkwell-" + uuid + ".tmp.mov", "Shrinkwell-" + uuid + ".tmp",
                                             ".Shrinkwell-notauuid.tmp", ".Shrinkwell-" + uuid,
                                             ".Shrinkwell-" + uuid + ".part", ".shrinkwell-" + uuid + ".tmp", "clip.tmp"};
    for (const auto& name : others)
        EXPECT_FALSE(TemporaryFiles::isTemporaryName(name)) << name;
}

TEST(TemporaryFiles, LeftoversGoWhileWritesUnderWayAndEverythingElseStay) {
    TempDir dir;
    const fs::path leftover = TemporaryFiles::beside(dir / "queue.json");
    const fs::path copy = TemporaryFiles::beside(dir / "clip.mov", TemporaryFiles::Kind::copy);
    // This file's 1000 bytes and the copy's 24 make up the 1024 that the first effective sweep
    // must report.
    writeFile(leftover, std::string(1000, 'x'));
    writeFile(copy, std::string(24, 'y'));
    const fs::path deeper = TemporaryFiles::beside(dir / "Originals" / "2024" / "clip.mov");
    writeFile(deeper, "z");
    // Being written here, or in another process: locked.
    const fs::path writing = TemporaryFiles::beside(dir / "state.json");
    // The open descriptor is what marks the file as being written, so writer and comparer must
    // stay alive until the sweeps that should pass over their files are done.
    UniqueFd writer = TemporaryFiles::create(writing);
    ASSERT_TRUE(writer.valid());
    const fs::path copying = TemporaryFiles::beside(dir / "other.mov", TemporaryFiles::Kind::copy);
    writeFile(copying, "being compared");
    UniqueFd comparer = TemporaryFiles::hold(copying);
    // Not ours, or not a plain file.
    const std::vector<fs::path> foreign = {dir / "notes.tmp", dir / ".Shrinkwell-notauuid.tmp"};
    for (const auto& f : foreign) writeFile(f, "mine");
    writeFile(dir / "target.mov", "the user's movie");
    // The link and the folder below carry well-formed temporary names, so a sweep that went by the
    // name alone would take them. The movie behind the link is read back afterwards to show that
    // it was not touched.
    const fs::path link = TemporaryFiles::beside(dir / "x");
    fs::create_symlink(dir / "target.mov", link);
    const fs::path folder = TemporaryFiles::beside(dir / "y");
    fs::create_directories(folder);

    EXPECT_EQ(TemporaryFiles::removeLeftovers(dir.path()).files, 0) << "nothing is old enough yet";
    auto removed = TemporaryFiles::removeLeftovers(dir.path(), anyAge);
    EXPECT_EQ(removed.files, 2);
    EXPECT_EQ(removed.bytes, 1024u);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(deeper)) << "only the folder itself";
    EXPECT_TRUE(fs::exists(writing));
    EXPECT_TRUE(fs::exists(copying));
    for (const auto& f : foreign) EXPECT_EQ(readFile(f), "mine");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(dir / "target.mov"), "the user's movie");
    EXPECT_TRUE(fs::is_directory(folder));

    // With the whole tree in reach only the deeper file is left to take: the link and the folder
    // are no plain files, and the two held files are still locked.
    auto tree = TemporaryFiles::Sweep{.depth = TemporaryFiles::Depth::tree, .minimumAge = Seconds(0)};
    EXPECT_EQ(TemporaryFiles::removeLeftovers(dir.path(), tree).files, 1);
    EXPECT_FALSE(fs::exists(deeper));
    writer.reset();
    comparer.reset();
    // The two are the files that writer and comparer held: closing the descriptors turns them into
    // leftovers.
    EXPECT_EQ(TemporaryFiles::removeLeftovers(dir.path(), anyAge).files, 2) << "done with, never put in place";
    // A folder that does not exist counts as empty and raises no error.
    EXPECT_EQ(TemporaryFiles::removeLeftovers(dir / "missing", tree).files, 0);
}

TEST(TemporaryFiles, AWriterThatDiedLeavesALeftoverAndOneAliveDoesNot) {
    TempDir dir;
    const fs::path temporary = TemporaryFiles::beside(dir / "queue.json");
    // Over the first pipe the child says that it holds the file; the second keeps it alive until
    // the parent has swept once.
    int ready[2], finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        UniqueFd fd = TemporaryFiles::create(temporary);
        (void)!write(ready[1], "r", 1);
        char byte;
        (void)!read(finish[0], &byte, 1);
        // Leaving this way also runs no destructors and none of the test program's own exit work
        // in the child; the kernel closes the descriptor, and the lock goes with it.
        _exit(0); // a crash: the temporary is never renamed or removed
    }
    char byte = 0;
    // Blocks until the child has created its file; a sweep before that would find nothing and
    // prove nothing.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(TemporaryFiles::removeLeftovers(dir.path(), anyAge).files, 0);
    EXPECT_TRUE(fs::exists(temporary));
    (void)!write(finish[1], "f", 1);
    int status = 0;
    // The child must be gone before the next sweep, or it might still hold its file.
    waitpid(pid, &status, 0);
    EXPECT_EQ(TemporaryFiles::removeLeftovers(dir.path(), anyAge).files, 1);
    EXPECT_FALSE(fs::exists(temporary));
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) close(fd);
}

// A kill leaves a job's scratch folder (timed metadata beside a copy, quality windows in the work
// folder); the sweep takes it, in the tree too, while one still in use, a link and other folders stay.
TEST(TemporaryFiles, ScratchFoldersAKillLeftGoAndOnesInUseStay) {
    TempDir dir;
    const std::string uuid = makeUuid();
    const fs::path compressed = dir / "Videos/Compressed";
    // One folder lies at the top, one two levels down, and one deeper still with a leading dot, so
    // only a sweep of the tree finds them all.
    const std::vector<fs::path> left = {compressed / ("Pressbloom-mebx-" + uuid), compressed / ("sub/.Pressbloom-Measured-" + uuid),
                                        dir / ("Pressbloom-Quality-" + uuid)};
    for (const auto& folder : left) writeFile(folder / "encoded.mov", std::string(1000, 'x'));
    // Without its first character the UUID is one short, so the folder's name no longer counts as
    // a scratch name.
    const std::vector<fs::path> kept = {compressed / ("Pressbloom-mebx-" + uuid.substr(1)), compressed / "Holiday"};
    for (const auto& folder : kept) writeFile(folder / "clip.mov", "mine");
    writeFile(dir / "elsewhere/clip.mov", "mine");
    // The link's name would qualify; following it would delete the clip in elsewhere.
    fs::create_directory_symlink(dir / "elsewhere", compressed / ("Pressbloom-export-" + makeUuid()));
    {
        // Has to live across the sweep: the object is what keeps the folder in use.
        ScratchFolder inUse(compressed, "Pressbloom-mebx-");
        writeFile(inUse / "encoded.mov", "being muxed");
        auto removed = TemporaryFiles::removeLeftovers(dir.path(), {.depth = TemporaryFiles::Depth::tree, .minimumAge = Seconds(0)});
        // The three abandoned folders hold one file of 1000 bytes each; the folder in use adds
        // nothing to either number.
        EXPECT_EQ(removed.files, 3);
        EXPECT_EQ(removed.bytes, 3000u);
        EXPECT_EQ(readFile(inUse / "encoded.mov"), "being muxed");
    }
    for (const auto& folder : left) EXPECT_FALSE(fs::exists(folder)) << folder;
    for (const auto& folder : kept) EXPECT_EQ(readFile(folder / "clip.mov"), "mine") << folder;
    EXPECT_EQ(readFile(dir / "elsewhere/clip.mov"), "mine");
}
