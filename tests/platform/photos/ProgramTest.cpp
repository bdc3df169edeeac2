// shrinkwell-library as people run it: its commands, its errors, and imports killed half-way.
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/WriteLock.h"

#include "HugeClaim.h"
#include "LibraryFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts the built shrinkwell-library as a child process and checks its exit status, its text and
// the library it leaves on disk. spawn sends the child's output to out.txt and err.txt in the
// test's TempDir, and run waits for the child and copies both files into a ProgramRun. Every start
// truncates those two files, so a test that calls spawn directly must read them before it starts
// another child. Many tests then open the same folder through PhotoLibrary in this process, to
// compare what the program printed with what was really stored.
extern char** environ;

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;

namespace {

fs::path program() { return bundledProgram("shrinkwell-library"); }

struct ProgramRun {
    // Stays -1 when the program did not start or was ended by a signal. Exit codes run from 0 to
    // 255, so -1 cannot be mistaken for one.
    int status = -1;
    std::string out, err;
    // Only text ended by a newline counts as a line: "a\nb" gives just "a", and empty output gives
    // no lines at all. Tests can therefore use the size of the result as the number of listed
    // items.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            result.push_back(out.substr(start, end - start));
        return result;
    }
};

// Returns as soon as the child is started, or -1 when it could not be. The caller has to reap the
// child with waitpid, which run does for tests that don't need to act while the program is
// running.
pid_t spawn(const std::vector<std::string>& arguments, const TempDir& dir) {
    std::vector<std::string> argv{program().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    // These pointers lead into the strings held by argv, so argv must not change from here until
    // the spawn. The closing nullptr is how the child finds the end of its arguments.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input gets end of file at once instead of waiting on the terminal of
    // whoever runs the tests.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // O_TRUNC removes what an earlier run in the same folder wrote, so a test never matches old
    // text. The path is a temporary, which is fine because addopen copies the string.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns its error number rather than setting errno, so success is rc == 0. It
    // takes args[0] as a path and does not search PATH.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

ProgramRun run(const std::vector<std::string>& arguments, const TempDir& dir) {
    ProgramRun result;
    pid_t pid = spawn(arguments, dir);
    EXPECT_GT(pid, 0) << "could not start " << program();
    int status = 0;
    // The pid check comes first because waitpid(-1) would wait for any child of this process. A
    // child ended by a signal has no exit code and is reported as -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(dir / "out.txt");
    result.err = readFile(dir / "err.txt");
    return result;
}

// Splits at tabs and keeps empty fields, so "a\t\tb" gives three. Unlike lines, it also keeps what
// follows the last separator, so the result has at least one element.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find('\t', start)) != std::string::npos; start = end + 1) result.push_back(line.substr(start, end - start));
    result.push_back(line.substr(start));
    return result;
}

class LibraryProgramTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so no test has to check for the
    // program itself.
    void SetUp() override {
        if (!fs::exists(program())) GTEST_SKIP() << "shrinkwell-library is not built at " << program();
    }
    TempDir dir;
    // Must stay below dir, since members are initialised in the order they are declared and this
    // one is built from dir. It is only a path: each test creates the library there in its own
    // way.
    fs::path libraryFolder = dir / "Library";
};

} // namespace

TEST_F(LibraryProgramTest, ImportsFoldersAndListsWhatItMade) {
    auto photo = generatedPhoto();
    auto fast = generatedHighFrameRateVideo();
    auto hlg = generatedHLGVideo();
    SKIP_WITHOUT(photo);
    SKIP_WITHOUT(fast);
    SKIP_WITHOUT(hlg);
    fs::create_directories(dir / "in/nested");
    fs::copy_file(photo, dir / "in/IMG_1.JPG");
    fs::copy_file(fast, dir / "in/nested/slow.mov");
    fs::copy_file(hlg, dir / "in/nested/hdr.mov");
    writeFile(dir / "in/notes.txt", "not a photo");
    const fs::path fixtures = sharedDir().empty() ? fs::path() : sharedDir() / "fixtures/live_photo";
    const bool withLive = fs::exists(fixtures / "train.jpg");
    if (withLive) {
        fs::copy_file(fixtures / "train.jpg", dir / "in/train.jpg");
        fs::copy_file(fixtures / "train.mov", dir / "in/train.mov");
    }

    ASSERT_EQ(run({"create", libraryFolder.string()}, dir).status, 0);
    ProgramRun import = run({"import", libraryFolder.string(), (dir / "in").string()}, dir);
    EXPECT_EQ(import.status, 0) << import.err;
    // A file that cannot be imported is named on the error output, yet the import as a whole still
    // exits with 0.
    EXPECT_NE(import.err.find("Skipped “" + (dir / "in/notes.txt").string() + "”"), std::string::npos) << import.err;
    // The three copied media files make three items. The train pair adds two files but only one
    // item, which gives four, and notes.txt is the one skipped.
    EXPECT_NE(import.out.find(withLive ? "Imported 4 items, skipped 1" : "Imported 3 items, skipped 1"), std::string::npos) << import.out;

    ProgramRun list = run({"list", libraryFolder.string()}, dir);
    ASSERT_EQ(list.status, 0) << list.err;
    // Keyed by the last field, the original file names, because the identifiers in the first field
    // are not known beforehand.
    std::map<std::string, std::vector<std::string>> byName;
    for (const auto& line : list.lines()) {
        auto f = fields(line);
        ASSERT_EQ(f.size(), 4u) << line;
        EXPECT_FALSE(uuidOf(f[0]).empty()) << f[0];
        byName[f[3]] = f;
    }
    // Stops the test here when the name is missing: operator[] would add an empty vector, and
    // reading its element 1 would be out of bounds.
    ASSERT_EQ(byName.count("IMG_1.JPG"), 1u);
    EXPECT_EQ(byName["IMG_1.JPG"][1], "image");
    EXPECT_EQ(byName["slow.mov"][2], "highFrameRate");
    EXPECT_EQ(byName["hdr.mov"][1], "video");
    EXPECT_EQ(byName["hdr.mov"][2], "hdr");
    if (withLive) {
        EXPECT_EQ(byName["train.jpg,train.mov"][2], "live") << "the still and its video are one Live Photo";
    }

    // The first field of a list line is accepted by info as it stands.
    ProgramRun info = run({"info", libraryFolder.string(), byName["IMG_1.JPG"][0]}, dir);
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("size: 320x240"), std::string::npos) << info.out;
    EXPECT_NE(run({"info", libraryFolder.string(), "nope"}, dir).status, 0);

    ProgramRun albums = run({"albums", libraryFolder.string()}, dir);
    EXPECT_EQ(albums.status, 0);
    EXPECT_NE(albums.out.find("Favorites\tsmart album\t0"), std::string::npos) << albums.out;
    EXPECT_TRUE(PhotoLibrary::open(libraryFolder)->verifyIntegrity().empty());
}

// A folder imported again adds only what is new; the same content under another name is no new item.
TEST_F(LibraryProgramTest, ImportingAgainSkipsWhatTheLibraryHas) {
    auto photo = generatedPhoto();
    auto video = generatedVideo();
    auto other = generatedScreenshot();
    SKIP_WITHOUT(photo);
    SKIP_WITHOUT(video);
    SKIP_WITHOUT(other);
    fs::create_directories(dir / "in");
    fs::copy_file(photo, dir / "in/IMG_1.JPG");
    fs::copy_file(video, dir / "in/IMG_2.MOV");
    ASSERT_EQ(run({"create", libraryFolder.string()}, dir).status, 0);
    ASSERT_EQ(run({"import", libraryFolder.string(), (dir / "in").string()}, dir).status, 0);

    fs::copy_file(photo, dir / "in/renamed.JPG");
    fs::copy_file(other, dir / "in/new.png");
    ProgramRun again = run({"import", libraryFolder.string(), (dir / "in").string()}, dir);
    EXPECT_EQ(again.status, 0) << again.err;
    // The second import meets four files. IMG_1.JPG, IMG_2.MOV and renamed.JPG hold content that
    // is already stored, which makes three, and only new.png is new.
    EXPECT_NE(again.out.find("Imported 1 item, 3 already in the library"), std::string::npos) << again.out;
    // Two items from the first import and one from the second.
    EXPECT_EQ(run({"list", libraryFolder.string()}, dir).lines().size(), 3u);
}

TEST_F(LibraryProgramTest, RAWAndJPEGOfOneNameStayTogether) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    const fs::path raw = sharedDir().empty() ? fs::path() : sharedDir() / "fixtures/dng/colorchart.dng";
    if (!fs::exists(raw)) GTEST_SKIP() << "the shared DNG fixture is not here";
    fs::create_directories(dir / "in");
    fs::copy_file(photo, dir / "in/IMG_7.JPG");
    fs::copy_file(raw, dir / "in/IMG_7.DNG");
    ASSERT_EQ(run({"create", libraryFolder.string()}, dir).status, 0);
    ASSERT_EQ(run({"import", libraryFolder.string(), (dir / "in").string()}, dir).status, 0);
    auto lines = run({"list", libraryFolder.string()}, dir).lines();
    // An assertion rather than an expectation, because the next line reads lines[0].
    ASSERT_EQ(lines.size(), 1u);
    // The JPEG comes first although IMG_7.DNG sorts before IMG_7.JPG, so the order does not come
    // from the names.
    EXPECT_EQ(fields(lines[0])[3], "IMG_7.JPG,IMG_7.DNG");
}

TEST_F(LibraryProgramTest, RefusesMissingForeignAndLockedLibraries) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    ProgramRun missing = run({"list", (dir / "nothing").string()}, dir);
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err.find("There is no photo library at"), std::string::npos) << missing.err;

    // An existing folder with other content gets a different message from a path where nothing
    // exists.
    fs::create_directories(dir / "documents");
    writeFile(dir / "documents/a.txt", "text");
    ProgramRun foreign = run({"import", (dir / "documents").string(), photo.string()}, dir);
    EXPECT_NE(foreign.status, 0);
    EXPECT_NE(foreign.err.find("is not a Pressbloom photo library"), std::string::npos) << foreign.err;

    ASSERT_EQ(run({"create", libraryFolder.string()}, dir).status, 0);
    {
        // This process holds the lock while the child asks for it, so the refusal is tested
        // between two processes. The lock object lives only in this block and is gone before the
        // list below.
        auto held = WriteLock::take(libraryFolder, std::chrono::milliseconds(0));
        ProgramRun locked = run({"import", libraryFolder.string(), photo.string()}, dir);
        EXPECT_NE(locked.status, 0);
        EXPECT_NE(locked.err.find("is in use by another program"), std::string::npos) << locked.err;
    }
    EXPECT_TRUE(run({"list", libraryFolder.string()}, dir).out.empty()) << "nothing was half imported";

    // Bad arguments exit with 2, apart from the 1 that an import gives when the disk is full.
    ProgramRun usage = run({"purge", libraryFolder.string(), "--older-than", "soon"}, dir);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("Usage:"), std::string::npos);
}

TEST_F(LibraryProgramTest, AFullDiskStopsTheImportWithNothingHalfImported) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    // Tries the same unshare options with a command that does nothing, since some systems don't
    // let ordinary users create such namespaces.
    if (runCommand({"unshare", "-rm", "true"}) != 0) GTEST_SKIP() << "no private mount namespace for a small file system here";
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "small");
    for (int i = 0; i < 100; ++i) fs::copy_file(photo, dir / "in" / ("IMG_" + std::to_string(i) + ".JPG"));
    // A 600 KB file system, private to this command: the library fills it half-way through the import.
    // What is left is copied out for the checks below.
    const std::string script = "mount -t tmpfs -o size=600k none '" + (dir / "small").string() + "' && '" + program().string() +
                               "' create '" + (dir / "small/Library").string() + "' >/dev/null && { '" + program().string() +
                               "' import '" + (dir / "small/Library").string() + "' '" + (dir / "in").string() + "' 2>'" +
                               (dir / "import-err.txt").string() + "'; echo $? >'" + (dir / "import-status.txt").string() +
                               "'; cp -a '" + (dir / "small/Library").string() + "' '" + libraryFolder.string() + "'; }";
    // The mount ends with this command, so the copy has to happen inside the script. The result is
    // that of the final cp if mount and create succeed. The import's own status does not reach it,
    // which is why the script saves that in a file.
    ASSERT_EQ(runCommand({"unshare", "-rm", "sh", "-c", script}), 0);
    EXPECT_EQ(readFile(dir / "import-status.txt"), "1\n");
    const std::string err = readFile(dir / "import-err.txt");
    EXPECT_NE(err.find("There is not enough free space for the photo library"), std::string::npos) << err;
    auto library = PhotoLibrary::open(libraryFolder);
    for (const auto& problem : library->verifyIntegrity()) ADD_FAILURE() << problem;
    const auto imported = library->fetchAssets({}).size();
    // Fewer than all 100 shows that the space really ran out during the import.
    EXPECT_LT(imported, 100u);
    // Allows 0, 32, 64 or 96 items. A count such as 40 would mean that part of a batch was kept.
    EXPECT_EQ(imported % 32, 0u) << "whole batches only";
}

TEST_F(LibraryProgramTest, PurgeEmptiesRecentlyDeletedByAge) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    auto library = PhotoLibrary::create(libraryFolder);
    auto deleted = addAsset(*library, {{1, photo}});
    addAsset(*library, {{1, photo}});
    // Deleting only moves the asset to the recently deleted ones; it takes a purge to remove it
    // for good.
    library->performChanges([&](LibraryChanges& c) { c.deleteAssets({deleted}); });

    // Without --older-than, an asset deleted a moment ago is too recent to be removed.
    ProgramRun keep = run({"purge", libraryFolder.string()}, dir);
    EXPECT_EQ(keep.status, 0) << keep.err;
    EXPECT_NE(keep.out.find("Removed 0 items"), std::string::npos) << keep.out;
    // An age of 0 makes everything in recently deleted old enough.
    ProgramRun now = run({"purge", libraryFolder.string(), "--older-than", "0"}, dir);
    EXPECT_EQ(now.status, 0) << now.err;
    // The space after "item" matters: without it, "Removed 1 items" would match as well.
    EXPECT_NE(now.out.find("Removed 1 item "), std::string::npos) << now.out;
    // This library object has been open since before the purge, and must still notice what another
    // process removed.
    EXPECT_FALSE(library->asset(deleted));
    EXPECT_EQ(run({"list", libraryFolder.string()}, dir).lines().size(), 1u);
    EXPECT_TRUE(library->verifyIntegrity().empty());
}

TEST_F(LibraryProgramTest, AnImportKilledAtAnyMomentLeavesASoundLibrary) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    // Each run imports 80 photos of its own: content already in the library would be skipped.
    const std::string picture = readFile(photo);
    // The text added after the picture's bytes, such as "run 3 photo 7", makes every file
    // different content while the picture keeps its size. Run 0 is the timed import and the rounds
    // use 1 and up, so no folder is used twice.
    auto folder = [&](int run) {
        const fs::path in = dir / ("in-" + std::to_string(run));
        fs::create_directories(in);
        for (int i = 0; i < 80; ++i)
            writeFile(in / ("IMG_" + std::to_string(i) + ".JPG"), picture + "run " + std::to_string(run) + " photo " + std::to_string(i));
        return in;
    };
    PhotoLibrary::create(libraryFolder);
    // One whole run first: it says how long an import takes on this machine, so the kills below
    // land all over it, whatever the machine's speed.
    const auto first = folder(0);
    const auto started = std::chrono::steady_clock::now();
    // Besides giving the time, this import guarantees the 80 assets that the check at the end
    // counts on.
    ASSERT_EQ(run({"import", libraryFolder.string(), first.string()}, dir).status, 0);
    const auto wholeRun = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // The fixed seed repeats the same random sequence each time, while the delays still scale with
    // the measured import. If that took 400 ms, they fall between 0 and 400 ms.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<long> delay(0, wholeRun.count());
    int killedWhileRunning = 0;
    // Twenty rounds, and more while too few were cut short (the machine's pace changes under load).
    for (int round = 0; round < 20 || (killedWhileRunning < 10 && round < 60); ++round) {
        // The folder is written while the arguments are built, before the child starts, so this
        // work takes nothing from the delay.
        pid_t pid = spawn({"import", libraryFolder.string(), folder(round + 1).string()}, dir);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        // Harmless when the import has already finished: until waitpid below collects the child,
        // its pid cannot pass to another process.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // An import that finished before the kill exits normally and does not count as cut short.
        if (WIFSIGNALED(status)) ++killedWhileRunning;
    }
    EXPECT_GE(killedWhileRunning, 10) << "most runs must be cut short for this test to mean anything";
    auto library = PhotoLibrary::open(libraryFolder);
    auto problems = library->verifyIntegrity();
    for (const auto& problem : problems) ADD_FAILURE() << problem;
    auto assets = library->fetchAssets({});
    EXPECT_GE(assets.size(), 80u);
    std::vector<std::string> identifiers;
    for (const auto& asset : assets) identifiers.push_back(asset.localIdentifier);
    // The loop below pairs resources[i] with assets[i], so it relies on the answer having the
    // order of the identifiers.
    auto resources = library->resources(identifiers);
    for (std::size_t i = 0; i < assets.size(); ++i) {
        // Each asset must have exactly its one imported file: none without a file, and none with a
        // second one from a later round.
        ASSERT_EQ(resources[i].size(), 1u) << assets[i].localIdentifier;
        EXPECT_EQ(assets[i].pixelWidth, 320);
    }
}

// A few dozen bytes claiming a strip of two million rows once kept an import busy for minutes and
// wrote a warning for every missing row. The picture is an asset like any other, without a thumbnail.
TEST_F(LibraryProgramTest, APictureClaimingAStripOfRowsImportsWithoutAThumbnailOrAWarning) {
    fs::create_directories(dir / "in");
    writeFile(dir / "in/strip.png", truncatedPng(1, 2'000'000, 10));
    ASSERT_EQ(run({"create", libraryFolder.string()}, dir).status, 0);
    // Uses spawn rather than run, because run would wait without limit if the import hung.
    const pid_t pid = spawn({"import", libraryFolder.string(), (dir / "in").string()}, dir);
    ASSERT_GT(pid, 0);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended. The
    // successful call also reaps the child and fills status.
    const bool ended = waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60));
    // Kills and reaps before the assertion below can leave the test, so a hung import does not
    // outlive it.
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the import was still running after a minute";
    // WEXITSTATUS has a meaning only after WIFEXITED has said yes, hence the order.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(dir / "err.txt"), "");
    EXPECT_NE(readFile(dir / "out.txt").find("Imported 1 item"), std::string::npos) << readFile(dir / "out.txt");
    const auto assets = PhotoLibrary::open(libraryFolder)->fetchAssets({});
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_FALSE(PhotoLibrary::open(libraryFolder)->thumbnail(assets[0].localIdentifier));
}
