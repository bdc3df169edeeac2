/*
 * Drives whole-file writes, moves and copies that refuse to replace, keeping a file aside, and
 * byte comparison against real files, each test in a TempDir of its own. The outcome is read back
 * from the disk as contents, mode and modification time, so a call that returns quietly but did
 * the wrong thing still fails. Counting the folder's entries afterwards shows whether a temporary
 * or half-made file stayed behind, after refused operations as well as successful ones.
 */
#include "runtime/AtomicFile.h"
#include "runtime/Error.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {
// Counts what lies directly in the folder, hidden names included, so a leftover temporary shows up
// whatever it is called. Subfolders count as one entry and are not entered.
size_t entryCount(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
struct timespec mtimeOf(const fs::path& p) {
    // Zeroed first, so a file that cannot be read reports time 0 and fails the comparisons with
    // the times set here.
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mtim;
}
void setMtime(const fs::path& p, time_t seconds) {
    // The first entry is the access time, the second the modification time. The odd nanoseconds
    // let a copy that keeps only whole seconds be noticed, and one that mixes up the two times as
    // well.
    struct timespec times[2] = {{seconds, 0}, {seconds, 123456789}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}
} // namespace

TEST(AtomicFile, WriteReplacesWholeAndKeepsPermissions) {
    TempDir dir;
    fs::path file = dir / "queue.json";
    AtomicFile::write(file, "first");
    // Mode 0600 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // that forgets to carry the mode over shows.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    AtomicFile::write(file, "second, longer");
    EXPECT_EQ(readFile(file), "second, longer");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entryCount(dir.path()), 1u) << "no temporary file may stay behind";
}

TEST(AtomicFile, FailedWriteLeavesNothingAndSaysWhy) {
    TempDir dir;
    fs::path missing = dir / "no such folder" / "state.json";
    try {
        AtomicFile::write(missing, "x");
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not save \u201Cstate.json\u201D: No such file or directory. Check that the folder exists.");
    }
    // The folder is still empty, so the failed write neither left a temporary nor created the
    // missing parent.
    EXPECT_EQ(entryCount(dir.path()), 0u);
}

TEST(AtomicFile, MoveNeverReplacesAnExistingFile) {
    TempDir dir;
    writeFile(dir / "a", "A");
    writeFile(dir / "b", "B");
    // A plain POSIX rename would silently replace b here, so both files are read again after the
    // refusal.
    EXPECT_THROW(AtomicFile::moveNoReplace(dir / "a", dir / "b"), Error);
    EXPECT_EQ(readFile(dir / "a"), "A");
    EXPECT_EQ(readFile(dir / "b"), "B");

    AtomicFile::moveNoReplace(dir / "a", dir / "c");
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(readFile(dir / "c"), "A");
}

TEST(AtomicFile, CopyKeepsTimesAndModeAndRefusesToClobber) {
    TempDir dir;
    writeFile(dir / "src.mov", std::string(3 << 20, 'v')); // larger than one copy buffer
    fs::permissions(dir / "src.mov", fs::perms::owner_read | fs::perms::group_read);
    // Set last, because writing the contents would move the modification time again. The file is
    // read-only by now, which does not matter: its owner may still set its times.
    setMtime(dir / "src.mov", 1'000'000'000);

    AtomicFile::copyNoReplace(dir / "src.mov", dir / "copy.mov");
    EXPECT_EQ(readFile(dir / "copy.mov"), readFile(dir / "src.mov"));
    EXPECT_EQ(mtimeOf(dir / "copy.mov").tv_sec, 1'000'000'000);
    EXPECT_EQ(mtimeOf(dir / "copy.mov").tv_nsec, 123456789);
    EXPECT_EQ(fs::status(dir / "copy.mov").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read);

    writeFile(dir / "taken", "keep me");
    // An existing target and a missing source are both refused, and neither may leave a trace: the
    // target keeps its text and the new name is never created.
    EXPECT_THROW(AtomicFile::copyNoReplace(dir / "src.mov", dir / "taken"), Error);
    EXPECT_EQ(readFile(dir / "taken"), "keep me");
    EXPECT_THROW(AtomicFile::copyNoReplace(dir / "vanished", dir / "new"), Error);
    EXPECT_FALSE(fs::exists(dir / "new"));
    // The three are src.mov, copy.mov and taken.
    EXPECT_EQ(entryCount(dir.path()), 3u);
}

TEST(AtomicFile, MoveAcrossFileSystemsCopiesThenRemoves) {
    // /dev/shm is a tmpfs on Linux, a different file system from the temporary folder on most machines.
    struct stat a{}, b{};
    TempDir dir;
    // A rename across file systems fails with EXDEV, and only that makes the move copy and then
    // remove. With equal device numbers the test would pass without reaching that path, so it is
    // skipped.
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "No second file system (/dev/shm) to move across on this machine.";
    // This target lies outside the TempDir, so the process id keeps test programs running at once
    // apart, and the test removes the file itself at the end.
    fs::path target = fs::path("/dev/shm") / ("shrinkwell-move-test-" + std::to_string(::getpid()));
    writeFile(dir / "clip.mov", "movie bytes");
    fs::permissions(dir / "clip.mov", fs::perms::owner_read | fs::perms::owner_write);
    setMtime(dir / "clip.mov", 1'500'000'000);

    AtomicFile::moveNoReplace(dir / "clip.mov", target);
    EXPECT_FALSE(fs::exists(dir / "clip.mov"));
    EXPECT_EQ(readFile(target), "movie bytes");
    EXPECT_EQ(mtimeOf(target).tv_sec, 1'500'000'000);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // The refusal must hold on the copying path too, and the source may not be removed when
    // nothing was moved.
    writeFile(dir / "other.mov", "other");
    EXPECT_THROW(AtomicFile::moveNoReplace(dir / "other.mov", target), Error);
    EXPECT_EQ(readFile(target), "movie bytes");
    EXPECT_EQ(readFile(dir / "other.mov"), "other");
    fs::remove(target);
}

TEST(AtomicFile, KeepAsideNeverReplacesAFileKeptEarlier) {
    TempDir dir;
    writeFile(dir / "queue.json.bad", "first");
    writeFile(dir / "queue.json.bad-2", "second");
    writeFile(dir / "queue.json", "third");
    // With .bad and .bad-2 taken, the first free name is .bad-3. The number starts at 2 because
    // the plain suffix counts as the first.
    EXPECT_EQ(AtomicFile::keepAside(dir / "queue.json", ".bad"), dir / "queue.json.bad-3");
    EXPECT_EQ(readFile(dir / "queue.json.bad"), "first");
    EXPECT_EQ(readFile(dir / "queue.json.bad-2"), "second");
    EXPECT_EQ(readFile(dir / "queue.json.bad-3"), "third");
    EXPECT_FALSE(fs::exists(dir / "queue.json"));
    EXPECT_THROW(AtomicFile::keepAside(dir / "queue.json", ".bad"), Error) << "nothing left to keep";

    // Written aside, the file itself stays and nothing kept earlier is replaced.
    writeFile(dir / "queue.json", "fourth");
    // The given text goes to the next free name, .bad-4, while queue.json keeps its own contents.
    // keepAside would have moved the file away.
    EXPECT_EQ(AtomicFile::writeAside(dir / "queue.json", ".bad", "part"), dir / "queue.json.bad-4");
    EXPECT_EQ(readFile(dir / "queue.json.bad-4"), "part");
    EXPECT_EQ(readFile(dir / "queue.json.bad-3"), "third");
    EXPECT_EQ(readFile(dir / "queue.json"), "fourth");
    // Five are queue.json and the four kept under .bad, .bad-2, .bad-3 and .bad-4.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5) << "no temporary left";
}

TEST(AtomicFile, SameContentsComparesEveryByte) {
    TempDir dir;
    // The size is 3,145,735 bytes, seven past a whole number of MiB, so the last piece read is a
    // short one. The changed copy has the same size and differs only in its final byte, which a
    // comparison by size or by full blocks would miss.
    const std::string big(3 * 1024 * 1024 + 7, 'x');
    std::string bigChangedAtEnd = big;
    bigChangedAtEnd.back() = 'y';
    writeFile(dir / "a", big);
    writeFile(dir / "b", big);
    writeFile(dir / "c", bigChangedAtEnd);
    writeFile(dir / "short", "xx");
    writeFile(dir / "empty1", "");
    writeFile(dir / "empty2", "");
    fs::create_directory(dir / "folder");

    EXPECT_TRUE(filesHaveSameContents(dir / "a", dir / "b"));
    EXPECT_TRUE(filesHaveSameContents(dir / "empty1", dir / "empty2"));
    EXPECT_FALSE(filesHaveSameContents(dir / "a", dir / "c"));
    EXPECT_FALSE(filesHaveSameContents(dir / "a", dir / "short"));
    EXPECT_FALSE(filesHaveSameContents(dir / "a", dir / "missing"));
    // A folder is not equal even to itself: only files that can be read compare as the same, just
    // as a missing one does not.
    EXPECT_FALSE(filesHaveSameContents(dir / "folder", dir / "folder"));
}
