// Saving a Photos original into the archive: facts, earlier archives found through the journal,
// the "archiving" and "archived" lines, an archive a kill interrupted, and a failing store.
#include "jobs/OriginalSaving.h"

#include "archive/OriginalsStore.h"
#include "jobs/JobJournal.h"
#include "runtime/Uuid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

using namespace shrinkwell;
namespace fs = std::filesystem;

namespace {

// Every path here is built from folder, which is declared first because members are initialised in
// declaration order. The fresh UUID in its name keeps one test's journal and archive apart from
// another's, so counts of lines and files start from zero.
class OriginalSavingTest : public ::testing::Test {
protected:
    fs::path folder = fs::path(::testing::TempDir()) / ("original-saving-" + makeUuid());
    fs::path journal = folder / "journal.jsonl";
    fs::path work = folder / "work";
    fs::path root = folder / "Originals";
    // The identifier equals the one in job()'s default source, so lines filed under the asset's
    // key and lookups made through the job meet on the same item.
    photos::Asset asset{.localIdentifier = "A1/L0/001", .mediaType = photos::AssetMediaType::video};

    // Creating work also creates its parent folder. The archive root and the journal are left
    // absent, which lets one test put a plain file where the archive folder would go.
    void SetUp() override { fs::create_directories(work); }
    void TearDown() override { fs::remove_all(folder); }

    EncodeJob job(MediaSource source = MediaSource::photos("A1/L0/001")) const {
        EncodeJob j;
        j.source = std::move(source);
        j.snapshot.filename = "IMG_0001.MOV";
        j.options.journalPath = journal.string();
        j.options.originalsDirectory = root.string();
        return j;
    }

    // The temporary stream closes at the end of its statement, so the contents are on disk before
    // the path is returned. An existing file of that name is overwritten, which lets a test export
    // the same name twice.
    fs::path exported(const std::string& name, const std::string& contents) const {
        const fs::path file = work / name;
        std::ofstream(file) << contents;
        return file;
    }

    void appendLine(Journal::Record line) const { Journal(journal).append(line); }

    // Nothing is filtered out here: "archiving" lines count too, so the sizes the tests expect
    // include one for each file moved.
    std::vector<Journal::Record> lines() const { return JournalCache::shared().records(journal); }
};

// An absent originalPaths and an empty list are different inputs: previousGroups passes over the
// first and returns an empty group for the second.
Journal::Record line(const std::string& status, const std::string& key, std::optional<std::string> originalPath,
                     std::optional<std::vector<std::string>> originalPaths = {}) {
    Journal::Record r;
    r.status = status;
    r.assetIdentifier = key;
    r.filename = "IMG_0001.MOV";
    r.originalPath = std::move(originalPath);
    r.originalPaths = std::move(originalPaths);
    return r;
}

// The temporary input stream lives until the end of the full expression, so its buffer is still
// valid while it is copied. An empty file gives an empty string.
std::string contentsOf(const fs::path& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

} // namespace

TEST_F(OriginalSavingTest, MovesTheOriginalsIntoTheArchiveAndWritesTheArchivedLine) {
    const auto original = exported("IMG_0001.MOV", "movie"), companion = exported("IMG_0001.AAE", "edit");
    const auto stored = OriginalSaving::storeOriginal({original, companion}, asset, asset.localIdentifier, job());
    // The stored paths keep the order of the exports. This has to be an ASSERT, since the lines
    // below index both elements.
    ASSERT_EQ(stored, (std::vector<fs::path>{root / "IMG_0001.MOV", root / "IMG_0001.AAE"}));
    EXPECT_FALSE(fs::exists(original));
    EXPECT_EQ(contentsOf(stored[0]), "movie");
    const auto written = lines();
    // Two files give two "archiving" lines, and the archive as a whole gives one "archived" line
    // after them.
    ASSERT_EQ(written.size(), 3u);
    // Each file is filed before it takes its name, so that a kill mid-archive leaves none unknown.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(written[i].status, "archiving");
        EXPECT_EQ(written[i].originalPath, stored[i].string());
        EXPECT_TRUE(written[i].placedFile);
    }
    EXPECT_EQ(written[2].status, "archived");
    EXPECT_EQ(written[2].assetIdentifier, "A1/L0/001");
    EXPECT_EQ(written[2].kind, "video");
    EXPECT_EQ(written[2].message, std::nullopt);
    EXPECT_EQ(written[2].originalPaths, (std::vector<std::string>{stored[0].string(), stored[1].string()}));
}

// A run killed while it moved the originals into the archive, before its second file or before its
// "archived" line, leaves files the job's next run knows from their lines: it removes them and
// archives under the same names again, never "… 2".
TEST_F(OriginalSavingTest, AnArchiveAKillInterruptedIsMadeAgainUnderTheSameNames) {
    // The first value stops the child with the movie moved and the companion filed but not yet
    // moved. The second matches no file name, so both files are moved and the child ends with no
    // "archived" line written.
    for (const std::string killedBefore : {"IMG_0001.AAE", "the archived line"}) {
        SCOPED_TRACE(killedBefore);
        auto j = job();
        j.addedAt = Clock::now() - std::chrono::seconds(1);
        // Each round has its own journal and archive folder; otherwise files of the first round
        // would already hold the names the second one expects to get.
        j.options.journalPath = (folder / (killedBefore + ".jsonl")).string();
        j.options.originalsDirectory = (folder / killedBefore).string();
        // A function rather than a list, because storing moves the files away: the child and the
        // later run each need exports of their own.
        const auto exports = [&] { return std::vector{exported("IMG_0001.MOV", "movie"), exported("IMG_0001.AAE", "edit")}; };
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child works on its copy of j, with the same id and paths, so the lines it files
        // belong to the job the parent cleans up after.
        if (child == 0) {
            const auto record = OriginalSaving::archivingRecorder(j);
            OriginalsStore::store(exports(), OriginalFacts{.originalName = "IMG_0001.MOV"}, std::nullopt,
                                  j.options.originalsDirectory, OriginalsStore::Transfer::move, {}, {},
                                  [&](const fs::path& file, const fs::path& destination) {
                                      // Filing comes before the exit, so the journal already names
                                      // the companion when the process ends, though the file never
                                      // reached the archive.
                                      record(file, destination);
                                      // _exit ends the child without unwinding or running
                                      // TearDown, which would delete the folder the parent is
                                      // about to examine.
                                      if (destination.filename() == killedBefore) ::_exit(0);
                                  });
            ::_exit(0);
        }
        int status = 0;
        // The parent waits for the child to end, so the archive and the journal no longer change
        // while it reads them.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const fs::path archive = j.options.originalsDirectory;
        ASSERT_TRUE(fs::exists(archive / "IMG_0001.MOV")) << "the kill came after the first file";

        JobJournal::removeUnfinishedPlacings(j, j.addedAt); // what the job's next run does first
        const auto stored = OriginalSaving::storeOriginal(exports(), asset, asset.localIdentifier, j);
        EXPECT_EQ(stored, (std::vector<fs::path>{archive / "IMG_0001.MOV", archive / "IMG_0001.AAE"}));
        // Exactly two entries shows that no leftover or numbered file remains beside the expected
        // names.
        EXPECT_EQ(std::distance(fs::directory_iterator(archive), fs::directory_iterator()), 2);
    }
}

TEST_F(OriginalSavingTest, WithALayoutTheNameComesFromTheAssetsFacts) {
    auto j = job();
    j.options.originalsLayout = OriginalsLayout{.usesFolders = true, .folders = {"{year}"}, .name = "{rating}"};
    asset.creationDate = fromUtc(2021, 6, 1, 12);
    asset.rating = 3;
    asset.timeZoneOffset = 0;
    const auto stored = OriginalSaving::storeOriginal({exported("export.mov", "m")}, asset, asset.localIdentifier, j);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].parent_path(), root / "2021");
    // A rating of 3 becomes three stars, and the extension is that of the exported file, not the
    // ".MOV" of the job's snapshot.
    EXPECT_EQ(stored[0].filename(), "★★★.mov");
}

TEST_F(OriginalSavingTest, AnIdenticalEarlierArchiveIsReusedAndTheExportRemoved) {
    const auto first = OriginalSaving::storeOriginal({exported("IMG_0001.MOV", "same")}, asset, asset.localIdentifier, job());
    // The first export was moved away, so this writes a new file at the same path with the same
    // bytes.
    const auto again = exported("IMG_0001.MOV", "same");
    const auto second = OriginalSaving::storeOriginal({again}, asset, asset.localIdentifier, job());
    EXPECT_EQ(second, first);
    EXPECT_FALSE(fs::exists(again));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
    const auto written = lines();
    ASSERT_EQ(written.size(), 3u) << "the first archive's two lines, and the reuse's line";
    // The reuse files no "archiving" line, as nothing moves into the archive; its one line points
    // to the file stored the first time.
    EXPECT_EQ(written.back().originalPaths, (std::vector<std::string>{first[0].string()}));
}

TEST_F(OriginalSavingTest, AFailingStoreThrowsLeavesTheOriginalAndWritesNoLine) {
    // A regular file at the archive's path makes it impossible to create or fill a folder there,
    // so the store fails before any move.
    std::ofstream(root) << "a file where the folder should be";
    const auto original = exported("IMG_0001.MOV", "movie");
    EXPECT_THROW(OriginalSaving::storeOriginal({original}, asset, asset.localIdentifier, job()), std::exception);
    EXPECT_TRUE(fs::exists(original));
    EXPECT_TRUE(lines().empty());
}

// Of the seven lines, the one without a path, the other item's and the "archived" one are left out
// for the Photos job, and a.mov, filed twice, is returned once.
TEST_F(OriginalSavingTest, PreviousOriginalsComeFromValidatedLinesOfTheItemOnlyWhenTheJournalIsIgnored) {
    appendLine(line("validated", "A1/L0/001", "/o/a.mov"));
    appendLine(line("validated", "A1/L0/001", std::nullopt));
    appendLine(line("validated", "B2/L0/001", "/o/other.mov"));
    appendLine(line("archived", "A1/L0/001", "/o/archived.mov"));
    appendLine(line("validated", "A1/L0/001", "/o/b.mov"));
    appendLine(line("validated", "A1/L0/001", "/o/a.mov"));
    appendLine(line("validated", "file:/v/clip.mov", "/o/clip.mov"));
    auto j = job();
    // The matching lines are already in the journal, so the empty result comes from ignoreJournal
    // being off.
    EXPECT_TRUE(OriginalSaving::previousOriginals(j).empty());
    j.ignoreJournal = true;
    EXPECT_EQ(OriginalSaving::previousOriginals(j), (std::vector<fs::path>{"/o/a.mov", "/o/b.mov"}));
    // A local file matches only with the "file:" prefix on its path.
    auto local = job(MediaSource::file("/v/clip.mov"));
    local.ignoreJournal = true;
    EXPECT_EQ(OriginalSaving::previousOriginals(local), (std::vector<fs::path>{"/o/clip.mov"}));
}

// Status plays no part: the "error" line counts because it has a list, while the "validated" one
// with only a single originalPath does not. The helper sets no timestamps, so newest means last
// appended.
TEST_F(OriginalSavingTest, PreviousGroupsAreEveryLineWithPathsNewestFirst) {
    appendLine(line("archived", "A1/L0/001", std::nullopt, std::vector<std::string>{"/o/1.heic", "/o/1.mov"}));
    appendLine(line("validated", "A1/L0/001", "/o/x.mov"));
    appendLine(line("error", "A1/L0/001", std::nullopt, std::vector<std::string>{}));
    appendLine(line("archived", "B2/L0/001", std::nullopt, std::vector<std::string>{"/o/b.mov"}));
    appendLine(line("archived", "A1/L0/001", std::nullopt, std::vector<std::string>{"/o/2.heic"}));
    EXPECT_EQ(OriginalSaving::previousGroups(job()),
              (std::vector<std::vector<fs::path>>{{"/o/2.heic"}, {}, {"/o/1.heic", "/o/1.mov"}}));
}

TEST(JobJournal, RecordFillsTheKeyNameAndKind) {
    EncodeJob job;
    job.source = MediaSource::file("/v/clip.mov");
    job.snapshot.filename = "clip.mov";
    const auto now = fromUtc(2024, 1, 2).value();
    auto r = JobJournal::record(job, "skipped", "Kept as is.", now);
    EXPECT_EQ(r.assetIdentifier, "file:/v/clip.mov");
    EXPECT_EQ(r.filename, "clip.mov");
    EXPECT_EQ(r.kind, "video"); // a job without a kind
    EXPECT_EQ(r.message, "Kept as is.");
    // Midnight UTC on 2 January 2024 is 19724 days after the epoch, and 19724 × 86400 = 1704153600
    // seconds.
    EXPECT_DOUBLE_EQ(r.timestamp, 1704153600.0);
    job.kind = MediaKind::livePhoto;
    job.source = MediaSource::photos("X/L0/001");
    // Message and time can be omitted. A Photos item is keyed by its bare identifier, without the
    // "file:" prefix of a local path.
    r = JobJournal::record(job, "error");
    EXPECT_EQ(r.assetIdentifier, "X/L0/001");
    EXPECT_EQ(r.kind, "livePhoto");
}
