// Saving originals into the layout: folders, stems, numbers, reuse of earlier archives and undo.
#include "archive/OriginalsStore.h"

#include "runtime/Error.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;
using OriginalsStore::Transfer;

namespace {

// The zero offset pins the date to UTC, so the folders come out as 2026/2026-03 on any machine.
// The identifier gives "abcd1234" in the stem.
OriginalFacts photo(std::string name = "IMG_0001.HEIC") {
    OriginalFacts f;
    f.originalName = std::move(name);
    f.creationDate = *fromUtc(2026, 3, 14, 12);
    f.timeZoneOffset = 0;
    f.photosIdentifier = "ABCD1234-0000-0000-0000-000000000000/L0/001";
    return f;
}

OriginalsLayout yearMonth(NameTemplate name = "{name}__{photosID}") {
    OriginalsLayout l;
    l.usesFolders = true;
    l.folders = {"{year}", "{year}-{month}"};
    l.name = std::move(name);
    return l;
}

// Every regular file under a folder, relative to it, sorted.
std::vector<std::string> filesUnder(const fs::path& root) {
    std::vector<std::string> out;
    // A root that was never made counts as empty instead of throwing, so a test can check that a
    // failed store left nothing behind.
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    // Directory iteration has no fixed order, so sorting is what makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// Exports and archive live side by side in one temporary folder. The root itself is not created
// here, so store has to cope with a missing one. The folder must be declared first, because the
// two paths below are built from it.
struct Fixture {
    TempDir dir;
    fs::path root = dir / "Originals";
    fs::path exported = dir / "export";
    Fixture() { fs::create_directories(exported); }
    // Writing the same name again replaces the file, which is how the tests repeat an export.
    fs::path source(const std::string& name, const std::string& contents) {
        writeFile(exported / name, contents);
        return exported / name;
    }
};

} // namespace

TEST(OriginalsStore, CopiesAllFilesUnderOneStemInTheLayoutFolders) {
    Fixture fx;
    Paths sources = {fx.source("IMG_0001.HEIC", "still"), fx.source("IMG_0001.MOV", "motion")};
    Paths stored = OriginalsStore::store(sources, photo(), yearMonth(), fx.root, Transfer::copy);
    const fs::path folder = fx.root / "2026" / "2026-03";
    EXPECT_EQ(stored, (Paths{folder / "IMG_0001__abcd1234.HEIC", folder / "IMG_0001__abcd1234.MOV"}));
    EXPECT_EQ(readFile(stored[1]), "motion");
    EXPECT_TRUE(fs::exists(sources[0])) << "a copy leaves the source in place";

    // The same name again (a different original): all files move on together to "stem 2".
    writeFile(fx.exported / "IMG_0001.MOV", "other motion");
    // The HEIC has the same bytes as the stored one, but no earlier archive is passed in, so
    // nothing is reused. Equal content alone is no reason to merge two originals.
    Paths second = OriginalsStore::store(sources, photo(), yearMonth(), fx.root, Transfer::move);
    EXPECT_EQ(second, (Paths{folder / "IMG_0001__abcd1234 2.HEIC", folder / "IMG_0001__abcd1234 2.MOV"}));
    EXPECT_FALSE(fs::exists(sources[0]));
    EXPECT_EQ(readFile(second[1]), "other motion");
    EXPECT_EQ(readFile(stored[1]), "motion") << "nothing is ever overwritten";
}

TEST(OriginalsStore, ReusesAnIntactEarlierArchiveOfTheSameContent) {
    Fixture fx;
    Paths first =
        OriginalsStore::store({fx.source("IMG_0001.HEIC", "still")}, photo(), yearMonth(), fx.root, Transfer::move);

    // Exported again later: the earlier archive is returned and the new export removed.
    Paths again = {fx.source("IMG_0001.HEIC", "still")};
    // The last argument lists complete earlier archives. The one before it, empty here, names a
    // single archive whose companions may be inferred.
    EXPECT_EQ(OriginalsStore::store(again, photo(), yearMonth(), fx.root, Transfer::move, {}, {first}), first);
    // Under move the caller expects its source to be gone, so it is removed even though the
    // archive already held the bytes.
    EXPECT_FALSE(fs::exists(again[0]));
    EXPECT_EQ(filesUnder(fx.root), std::vector<std::string>{"2026/2026-03/IMG_0001__abcd1234.HEIC"});

    // Once the earlier file was edited it no longer counts: a new archive under a free stem.
    writeFile(first[0], "edited since");
    Paths fresh = {fx.source("IMG_0001.HEIC", "still")};
    // The edited file is offered in both ways and must be refused in both, because its bytes no
    // longer match the source. It still occupies its name, hence the " 2".
    Paths second = OriginalsStore::store(fresh, photo(), yearMonth(), fx.root, Transfer::copy, first, {first});
    EXPECT_EQ(second[0].filename(), "IMG_0001__abcd1234 2.HEIC");
    EXPECT_EQ(readFile(second[0]), "still");
}

TEST(OriginalsStore, RejectsEarlierArchivesOutsideTheRootOrIncomplete) {
    Fixture fx;
    fs::path elsewhere = fx.source("kept.HEIC", "still");
    Paths sources = {fx.source("IMG_0001.HEIC", "still")};
    // The candidate has the right bytes but lies outside the root, so it does not count. Without a
    // layout, files go straight into the root under their own names.
    Paths stored = OriginalsStore::store(sources, photo(), std::nullopt, fx.root, Transfer::copy, {}, {{elsewhere}});
    EXPECT_EQ(stored, Paths{fx.root / "IMG_0001.HEIC"});

    // A link inside the root that points at the right bytes is no archive either.
    fs::create_symlink(elsewhere, fx.root / "link.HEIC");
    EXPECT_EQ(OriginalsStore::store(sources, photo(), std::nullopt, fx.root, Transfer::copy, {},
                                    {{fx.root / "link.HEIC"}}),
              Paths{fx.root / "IMG_0001 2.HEIC"});
    // The same file twice, or a count that differs, never matches.
    Paths two = {sources[0], fx.source("IMG_0001.MOV", "m")};
    // There are two sources. The first candidate names one file twice and the second lists only
    // one, so neither can stand for both.
    Paths third = OriginalsStore::store(two, photo(), std::nullopt, fx.root, Transfer::copy, {},
                                        {{stored[0], stored[0]}, {stored[0]}});
    // Without a layout there is no shared stem: the HEIC moves on to 3 because two names are
    // taken, while the MOV keeps its own.
    EXPECT_EQ(third, (Paths{fx.root / "IMG_0001 3.HEIC", fx.root / "IMG_0001.MOV"}));
}

TEST(OriginalsStore, InfersCompanionsOfAnEarlierFile) {
    Fixture fx;
    Paths sources = {fx.source("IMG_0001.HEIC", "still"), fx.source("IMG_0001.MOV", "motion")};
    Paths first = OriginalsStore::store(sources, photo(), yearMonth(), fx.root, Transfer::copy);
    // Only the main file was journalled: its companion is found beside it under the same stem.
    EXPECT_EQ(OriginalsStore::store(sources, photo(), yearMonth(), fx.root, Transfer::copy, {first[0]}), first);
    // An edited rendering as the main source never matches a plain earlier file.
    Paths edited = {fx.source("IMG_0001.edited.HEIC", "still")};
    // The bytes are equal here, so it is the ".edited" part of the source's name that rules the
    // match out.
    EXPECT_NE(OriginalsStore::store(edited, photo(), yearMonth(), fx.root, Transfer::copy, {first[0]}).front(),
              first[0]);
}

TEST(OriginalsStore, NumbersOriginalsPerFolder) {
    Fixture fx;
    OriginalsLayout numbered;
    numbered.name = "{number}";
    for (const char* name : {"0001.HEIC", "0001.MOV", "0002.jpg", ".DS_Store"}) writeFile(fx.root / name, "x");
    // 0001.HEIC and 0001.MOV share one number and .DS_Store has none, so the next is 3. Counting
    // files would give 5.
    EXPECT_EQ(OriginalsStore::nextNumber(fx.root), 3);
    EXPECT_EQ(OriginalsStore::nextNumber(fx.root / "missing"), 1);

    Paths stored = OriginalsStore::store({fx.source("a.HEIC", "a"), fx.source("a.edited.HEIC", "b")}, photo(),
                                         numbered, fx.root, Transfer::copy);
    // The ".edited" marker is carried over in front of the extension, so the rendering keeps the
    // number of its original and does not use up another.
    EXPECT_EQ(stored, (Paths{fx.root / "0003.HEIC", fx.root / "0003.edited.HEIC"}));
    EXPECT_EQ(OriginalsStore::nextNumber(fx.root), 4) << "an edited rendering counts with its original";
}

TEST(OriginalsStore, ExtensionsNamesAndEmptySources) {
    Fixture fx;
    OriginalsLayout byName;
    byName.name = "{name}";
    // A source without an extension takes the original's; without either, the bare stem.
    EXPECT_EQ(OriginalsStore::store({fx.source("export1", "a")}, photo("Clip.mov"), byName, fx.root, Transfer::copy),
              Paths{fx.root / "Clip.mov"});
    EXPECT_EQ(OriginalsStore::store({fx.source("export2", "b")}, photo("Notes"), byName, fx.root, Transfer::copy),
              Paths{fx.root / "Notes"});
    // Two sources with one extension: the second gets " 2" while the stem stays.
    EXPECT_EQ(OriginalsStore::store({fx.source("x.jpg", "1"), fx.source("y.jpg", "2")}, photo("Pic.jpg"), byName,
                                    fx.root, Transfer::copy),
              (Paths{fx.root / "Pic.jpg", fx.root / "Pic 2.jpg"}));
    // No sources: the folder is made, nothing else.
    EXPECT_TRUE(OriginalsStore::store({}, photo(), yearMonth(), fx.root, Transfer::copy).empty());
    EXPECT_TRUE(fs::is_directory(fx.root / "2026" / "2026-03"));
}

TEST(OriginalsStore, HostileNamesStayInsideTheirFolder) {
    Fixture fx;
    // The name mixes parent steps, a control character, a colon, an invalid byte and far too much
    // length, so the rules of sanitize are tested together through a real store.
    OriginalFacts f = photo(std::string("../..\x01/evil:\xFF") + std::string(300, 'n') + ".jpg");
    f.camera = "../../etc";
    OriginalsLayout l;
    l.usesFolders = true;
    l.folders = {"{camera}"};
    l.name = "{name}";
    Paths stored = OriginalsStore::store({fx.source("a.jpg", "a")}, f, l, fx.root, Transfer::copy);
    ASSERT_EQ(stored.size(), 1u);
    // The slashes become dashes, giving "..-..-etc", and then the leading dots go. What is left is
    // one plain folder name under the root.
    EXPECT_EQ(stored[0].parent_path(), fx.root / "-..-etc");
    EXPECT_LE(stored[0].stem().string().size(), 200u);
    // Thirteen bytes are compared: ten for "-.. -evil-" and three for U+FFFD, which replaces the
    // invalid byte. The control character has become a space.
    EXPECT_EQ(stored[0].stem().string().substr(0, 13), "-.. -evil-\uFFFD");
}

TEST(OriginalsStore, ConcurrentJobsNeverPickTheSameStem) {
    Fixture fx;
    OriginalsLayout numbered;
    numbered.name = "{number}";
    // Sized before the threads start and not resized afterwards, so each job can write its own
    // slot without a lock.
    std::vector<Paths> results(6);
    {
        std::vector<std::jthread> jobs;
        for (size_t i = 0; i < results.size(); ++i) {
            fs::path source = fx.source("job" + std::to_string(i) + ".HEIC", std::to_string(i));
            // The index and the path are captured by value, because the loop changes or ends both
            // while the job may still be running.
            jobs.emplace_back([&, i, source] {
                results[i] = OriginalsStore::store({source}, photo(), numbered, fx.root, Transfer::move);
            });
        }
    }
    std::set<fs::path> distinct;
    for (size_t i = 0; i < results.size(); ++i) {
        ASSERT_EQ(results[i].size(), 1u);
        EXPECT_EQ(readFile(results[i][0]), std::to_string(i));
        distinct.insert(results[i][0]);
    }
    EXPECT_EQ(distinct.size(), results.size());
    // Six distinct results that include 0006 show that the jobs took successive numbers instead of
    // falling back on a counter such as "0001 2".
    EXPECT_TRUE(distinct.count(fx.root / "0006.HEIC"));
}

TEST(OriginalsStore, FailureHalfWayLeavesEverythingAsItWas) {
    for (Transfer transfer : {Transfer::copy, Transfer::move}) {
        SCOPED_TRACE(transfer == Transfer::move ? "move" : "copy");
        Fixture fx;
        // The missing file sits between two good ones, so a store that works in order has already
        // placed the first when it fails and has something to undo.
        Paths sources = {fx.source("IMG_0001.HEIC", "still"), fx.exported / "missing.MOV",
                         fx.source("IMG_0001.AAE", "edit")};
        EXPECT_THROW(OriginalsStore::store(sources, photo(), yearMonth(), fx.root, transfer), Error);
        EXPECT_EQ(filesUnder(fx.root), std::vector<std::string>{});
        EXPECT_EQ(readFile(sources[0]), "still") << "the first source is back in its place";
        EXPECT_FALSE(fs::exists(fx.root / "2026")) << "the layout folders it made are gone again";
    }
}

TEST(OriginalsStore, MovesAcrossFileSystems) {
    Fixture fx;
    struct stat a{}, b{};
    // A rename works only within one file system. Unless the device numbers differ, the move would
    // never need to copy and delete, and the test would prove nothing.
    if (::stat("/dev/shm", &b) != 0 || ::stat(fx.dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "No second file system (/dev/shm) to move across on this machine.";
    // The process id keeps runs at the same time apart. This folder lies outside the fixture, so
    // the test has to remove it itself at the end.
    fs::path shm = fs::path("/dev/shm") / ("shrinkwell-store-" + std::to_string(::getpid()));
    fs::create_directories(shm);
    writeFile(shm / "IMG_0001.HEIC", "still");
    ::chmod((shm / "IMG_0001.HEIC").c_str(), 0640);
    Paths stored = OriginalsStore::store({shm / "IMG_0001.HEIC"}, photo(), std::nullopt, fx.root, Transfer::move);
    EXPECT_FALSE(fs::exists(shm / "IMG_0001.HEIC"));
    EXPECT_EQ(readFile(stored[0]), "still");
    // The expected bits are the 0640 set above. A copy made with default permissions would lose
    // them, so the move must carry them over.
    EXPECT_EQ(fs::status(stored[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::remove_all(shm);
}

TEST(OriginalsStore, NamesNearTheFileSystemLimitStillFit) {
    Fixture fx;
    const std::string longExtension(60, 'e');
    const std::string longStem(250, 'n');
    OriginalsLayout byName;
    byName.name = "{name}";
    // The second round repeats the names of the first, which forces a counter onto names that
    // already have no room for one.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        fs::create_directories(fx.exported / std::to_string(i));
        // A 200-byte layout stem with a 60-byte extension, then the same again (a counter is added).
        fs::path withLayout = fx.exported / std::to_string(i) / ("IMG." + longExtension);
        writeFile(withLayout, "layout");
        // A 200-byte stem, a dot and 60 bytes of extension make 261, over the limit of 255. The
        // stem has to shrink to at most 194, and further once a counter is added, while the
        // extension stays whole.
        OriginalFacts facts = photo(longStem + "." + longExtension);
        Paths stored = OriginalsStore::store({withLayout}, facts, byName, fx.root / "layout", Transfer::move);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_LE(stored[0].filename().string().size(), 255u);
        EXPECT_TRUE(stored[0].filename().string().ends_with("." + longExtension));
        // A 255-byte name kept as it is, without a layout, colliding with the first one.
        fs::path plain = fx.exported / std::to_string(i) / (std::string(251, 'p') + ".MOV");
        // 251 bytes and ".MOV" are exactly 255. In the second round " 2" would make 257, so the
        // stem must give up bytes to make room.
        writeFile(plain, "plain");
        stored = OriginalsStore::store({plain}, photo(), std::nullopt, fx.root / "plain", Transfer::move);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_LE(stored[0].filename().string().size(), 255u);
        EXPECT_EQ(readFile(stored[0]), "plain");
    }
    EXPECT_EQ(filesUnder(fx.root).size(), 4u);
}

// Four processes archiving into one root, as two storage folders sharing an archive would: each
// file a process was told is archived must still be there, whatever the others did meanwhile.
TEST(OriginalsStore, ProcessesSharingOneRootKeepEachOthersFiles) {
    Fixture fx;
    OriginalsLayout numbered;
    numbered.name = "{number}";
    constexpr int processes = 4, filesEach = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must not return into the test. It catches everything and leaves through _exit,
        // because normal unwinding would run the fixture's clean-up and could delete the folder
        // the other processes are using.
        if (pid == 0) {
            int status = 0;
            try {
                std::string reported;
                for (int i = 0; i < filesEach; ++i) {
                    fs::path source = fx.exported / ("p" + std::to_string(p) + "-" + std::to_string(i) + ".HEIC");
                    // Every file has the same bytes, so nothing but its name tells one archived
                    // file from another, and each must still get a place of its own.
                    writeFile(source, "same bytes in every process");
                    reported += OriginalsStore::store({source}, photo(), numbered, fx.root, Transfer::move).at(0).string() + "\n";
                }
                // Written beside the root and not inside it, so the reports do not add to the file
                // count at the end.
                writeFile(fx.dir / ("reported-" + std::to_string(p)), reported);
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    // All children have to finish before any report is read: a file may be there when its process
    // reports it and be lost to another one later.
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> reported;
    for (int p = 0; p < processes; ++p) {
        std::istringstream lines(readFile(fx.dir / ("reported-" + std::to_string(p))));
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(fs::is_regular_file(line)) << line << " was reported archived and is gone";
            reported.insert(line);
        }
    }
    // The set drops duplicates, so 4 x 40 = 160 entries mean that no path was handed out twice.
    EXPECT_EQ(reported.size(), static_cast<size_t>(processes * filesEach));
    // The count on disk must match as well, which would show any leftover or half-finished file
    // that no process reported.
    EXPECT_EQ(filesUnder(fx.root).size(), static_cast<size_t>(processes * filesEach));
}
