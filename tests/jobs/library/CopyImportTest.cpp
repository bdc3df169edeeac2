// A job's copy imported into a real library built in a temporary folder: the properties, albums,
// name and journal lines it gets, an earlier copy that is or is not still there, a failed import,
// and a Slo-mo wait that a cancelled job stops at once.
#include "jobs/library/CopyImport.h"

#include "library/ImportCopy.h"
#include "library/ImportReadBack.h"
#include "library/PhotoLibraryService.h"
#include "queue/Journal.h"

#include "../../library/LibraryServiceFixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;
using Extras = MediaJobProcessor::SuccessExtras;

namespace {

// Each test adds an original to the library, puts a copy file in Compressed, calls run and then
// compares the library, the extras and the journal. The jobs of one test share a journal file,
// which is how a later run learns of an earlier import.
class CopyImportTest : public SharedLibraryTest {
protected:
    // The media paths are set by the member initialisers, before SetUp runs, and an empty one
    // means that generating it failed. Skipping here keeps the test body from running.
    void SetUp() override {
        SharedLibraryTest::SetUp();
        if (photo.empty() || video.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
    }

    // A copy file in the Compressed folder, as a job leaves it.
    fs::path compressed(const fs::path& from, const std::string& name) {
        // Both calls accept what is already there, so a test can ask for the same copy twice.
        fs::create_directories(dir / "Compressed");
        fs::copy_file(from, dir / "Compressed" / name, fs::copy_options::overwrite_existing);
        return dir / "Compressed" / name;
    }
    std::string addOriginal(const fs::path& file, int type, const std::string& name,
                            const std::function<void(photos::AssetCreation&)>& configure = {}) {
        // The name is set before configure runs, so a test may still change it there. An empty
        // std::function throws when called, hence the check. The types passed in this file are 1
        // for a photo and 2 for a video.
        return addAsset(*library, {{type, file}}, [&](photos::AssetCreation& c) {
            c.resources[0].originalFilename = name;
            if (configure) configure(c);
        });
    }
    // Hidden and trashed assets count too, so a second copy that was put out of sight would still
    // change the number.
    std::int64_t assetCount() { return library->countAssets({.includeHidden = true, .includeTrashed = true}); }

    // The snapshot's filename is IMG_0001 for every job, even when the test's original has another
    // name. The album and the keyword set here are the ones the photo test looks for on the
    // imported copy.
    EncodeJob job(const std::string& identifier, MediaKind kind) const {
        JobOptions o;
        o.journalPath = (dir / "journal.jsonl").string();
        o.albumName = "Pressbloom";
        o.copyKeywords = std::vector<std::string>{"Compressed"};
        SourceSnapshot snapshot;
        snapshot.filename = "IMG_0001";
        return EncodeJob::create(MediaSource::photos(identifier), snapshot, EncodingProfile{}, o, kind, IgnoreJournal::no);
    }
    std::vector<std::string> journalStatuses() {
        std::vector<std::string> statuses;
        for (const auto& r : JournalCache::shared().records(dir / "journal.jsonl")) statuses.push_back(r.status);
        return statuses;
    }
    // Runs the import and returns the stages it sent.
    std::vector<std::string> run(const fs::path& copy, const std::string& original, const EncodeJob& job, Extras& extras,
                                 std::optional<VideoKind> kind = std::nullopt, const CopyImport::Waits& waits = {}) {
        // The original is fetched anew for each run, so changes made since the last one are seen.
        // If the import throws, the stages are lost with the call, and a test has to look at the
        // clock and the journal instead.
        std::vector<std::string> stages;
        CopyImport::importCopy(copy, fetch(original), original, job, extras,
                               [&](const JobUpdate& u) { stages.push_back(u.stage); }, std::nullopt, std::nullopt, kind,
                               waits);
        return stages;
    }

    fs::path photo = generatedPhoto();
    fs::path video = generatedVideo();
};

} // namespace

TEST_F(CopyImportTest, PhotoCopyLandsAfterItsOriginalWithItsFactsAndFields) {
    auto original = addOriginal(photo, 1, "IMG_0001.HEIC", [](photos::AssetCreation& c) {
        c.isFavorite = true;
        c.title = "Dawn";
        c.keywords = std::vector<std::string>{"Beach"};
    });
    auto other = addOriginal(photo, 1, "IMG_0002.JPG");
    // The second member makes the position visible: a copy appended to the album would give
    // original, other, copy, while the check below wants the copy directly after its original.
    auto trip = makeAlbum("Trip", {original, other});
    auto processed = makeAlbum("Pressbloom", {original});
    auto copy = compressed(photo, "IMG_0001__Pressbloom.jpg");

    Extras extras;
    VirtualClock clock;
    // The braces fill the waits with an empty stop token, which can never ask for a stop, and with
    // the test's own clock.
    auto stages = run(copy, original, job(original, MediaKind::photo), extras, std::nullopt, {{}, &clock});

    EXPECT_EQ(stages, (std::vector<std::string>{"Importing the copy into the library", "Setting the time zone of the copy",
                                                "Checking the imported copy", "Copying title, caption and keywords"}));
    ASSERT_TRUE(extras.importedAssetIdentifier);
    const auto& id = *extras.importedAssetIdentifier;
    EXPECT_EQ(membersOf(trip), (std::vector<std::string>{original, id, other}));
    EXPECT_EQ(membersOf(processed), (std::vector<std::string>{original})) << "the album of processed items is not copied";
    auto imported = fetch(id);
    EXPECT_TRUE(imported.isFavorite);
    EXPECT_EQ(imported.title, "Dawn");
    // "Beach" comes from the original and "Compressed" from the job's copyKeywords, so the job's
    // keywords are added to the original's and do not replace them.
    EXPECT_EQ(imported.keywords, (std::vector<std::string>{"Beach", "Compressed"}));
    // The original is IMG_0001.HEIC and the copy file ends in .jpg, which gives IMG_0001.JPG: the
    // "__Pressbloom" of the copy file does not reach the library.
    EXPECT_EQ(PhotoLibraryService::importFacts(imported).filename, "IMG_0001.JPG") << "the original's stem, the copy's type";
    EXPECT_EQ(extras.importVerified, true);
    EXPECT_EQ(extras.fieldsCopied, true);
    EXPECT_EQ(extras.warnings, std::vector<std::string>{});
    EXPECT_EQ(journalStatuses(), (std::vector<std::string>{"imported", "fields_copied"}));
    EXPECT_TRUE(fs::exists(copy)) << "the copy file stays in Compressed";
}

TEST_F(CopyImportTest, AnEarlierCopyStillInTheLibraryIsNotImportedAgain) {
    auto original = addOriginal(photo, 1, "IMG_0001.JPG");
    auto copy = compressed(photo, "IMG_0001__Pressbloom.jpg");
    auto theJob = job(original, MediaKind::photo);
    // With titles off no "fields_copied" line is written, so the journal checks below deal with
    // "imported" lines alone.
    theJob.options.copyTitles = false;
    Extras first;
    run(copy, original, theJob, first);
    ASSERT_TRUE(first.importedAssetIdentifier);

    Extras again;
    // Counted after the first import, so the number already includes the earlier copy and any
    // further one would raise it.
    const auto before = assetCount();
    auto stages = run(copy, original, theJob, again);
    EXPECT_EQ(stages, std::vector<std::string>{"Importing the copy into the library"});
    EXPECT_EQ(again.warnings, std::vector<std::string>{std::string(Journal::notImportedAgainPhotoWarning) +
                                                       " This run's output stays in Compressed."});
    // The identifier stays unset, so the caller cannot take the earlier copy for the result of
    // this run.
    EXPECT_EQ(again.importedAssetIdentifier, std::nullopt);
    EXPECT_EQ(assetCount(), before);
    EXPECT_EQ(journalStatuses(), std::vector<std::string>{"imported"});

    // The same job killed after its import: the re-run goes on with the copy it had imported.
    auto killed = theJob;
    // This flag is the one difference from the run before. It makes the job accept the journal's
    // "imported" line as its own: the later stages run on that asset and its identifier is
    // returned, while neither an asset nor a journal line is added.
    killed.run.wasInterrupted = true;
    Extras resumed;
    stages = run(copy, original, killed, resumed);
    EXPECT_EQ(stages, (std::vector<std::string>{"Importing the copy into the library", "Setting the time zone of the copy",
                                                "Checking the imported copy"}));
    EXPECT_EQ(resumed.importedAssetIdentifier, first.importedAssetIdentifier);
    EXPECT_EQ(resumed.importVerified, true);
    EXPECT_EQ(resumed.warnings, std::vector<std::string>{});
    EXPECT_EQ(assetCount(), before);
    EXPECT_EQ(journalStatuses(), std::vector<std::string>{"imported"});
    // A line of an earlier job of the same photo is no run of this one.
    killed.addedAt = Clock::now() + std::chrono::hours(1);
    Extras later;
    // The job still says it was interrupted, but its addedAt now lies an hour after the journal
    // line, so the line is not accepted as its own.
    run(copy, original, killed, later);
    EXPECT_EQ(later.importedAssetIdentifier, std::nullopt);

    // Once the earlier copy is gone, the copy goes in as if there had been none.
    library->performChanges([&](photos::LibraryChanges& c) { c.deleteAssets({*first.importedAssetIdentifier}); });
    // The journal still holds the line of the first import, so the decision has to rest on whether
    // that asset is in the library and not on the line alone.
    Extras third;
    run(copy, original, theJob, third);
    ASSERT_TRUE(third.importedAssetIdentifier);
    EXPECT_NE(*third.importedAssetIdentifier, *first.importedAssetIdentifier);
    EXPECT_EQ(third.fieldsCopied, std::nullopt) << "titles are not copied when the job says so";
}

TEST_F(CopyImportTest, AFailedImportWarnsAndLeavesTheLibraryAsItWas) {
    auto original = addOriginal(photo, 1, "IMG_0001.JPG");
    const auto before = assetCount();
    Extras extras;
    run(dir / "Compressed/missing.jpg", original, job(original, MediaKind::photo), extras);
    // The failure arrives as a warning and not as an exception, so run returns normally. Stopping
    // here on a wrong count protects the index below.
    ASSERT_EQ(extras.warnings.size(), 1u);
    EXPECT_TRUE(extras.warnings[0].starts_with("Could not import the copy into the library: ")) << extras.warnings[0];
    EXPECT_EQ(extras.importedAssetIdentifier, std::nullopt);
    // Unset differs from false: there was no copy to check, whereas a copy that was checked and
    // rejected gives false, as in the Slo-mo test.
    EXPECT_EQ(extras.importVerified, std::nullopt);
    EXPECT_EQ(assetCount(), before);
    // A line for a failed import could make a later run believe that a copy exists.
    EXPECT_EQ(journalStatuses(), std::vector<std::string>{});
}

namespace {
// A test clock whose pauses end early without time passing once the job is cancelled, as a real
// pause cut short by the cancellation would; after `cutShortLimit` such pauses it jumps past any
// deadline so that a wait which ignores the cancellation still ends.
class CancellingClock final : public PollClock {
public:
    TimePoint now() override { return time; }
    void sleep(Duration duration) override {
        ++sleeps;
        // sleeps is at least 1 here, so the default cancelAfter of 0 never matches and the clock
        // does not cancel. The pause that requests the stop is itself cut short: the test below
        // sees it and adds no time.
        if (sleeps == cancelAfter) stop.request_stop();
        if (!stop.stop_requested()) {
            time += duration;
        } else if (++cutShort == cutShortLimit) {
            // With cancelAfter at 3, cutShort is 1 at the third pause and reaches 1000 at pause
            // 1002. A wait that ignored the cancellation would thus fail the count of 3 rather
            // than hang the test.
            time += std::chrono::hours(1);
        }
    }
    TimePoint time{};
    int sleeps = 0, cutShort = 0, cancelAfter = 0;
    static constexpr int cutShortLimit = 1000;
    std::stop_source stop;
};
} // namespace

TEST_F(CopyImportTest, TheSloMoWaitEndsAtItsDeadlineOrWhenTheJobIsCancelled) {
    {
        SCOPED_TRACE("not cancelled: polls every half second for 20 s, then judges the copy");
        auto original = addOriginal(video, 2, "IMG_0003.MOV");
        auto copy = compressed(video, "IMG_0003__Pressbloom.mov");
        CancellingClock clock;
        Extras extras;
        run(copy, original, job(original, MediaKind::video), extras, VideoKind::slomo, {clock.stop.get_token(), &clock});
        // 20 s in steps of half a second make 40 pauses. The generated clip is not Slo-mo, so the
        // wait runs to its deadline.
        EXPECT_EQ(clock.sleeps, 40);
        ASSERT_TRUE(extras.importedAssetIdentifier);
        EXPECT_TRUE(PhotoLibraryService::importedFacts(*extras.importedAssetIdentifier));
        EXPECT_EQ(extras.kindIssues, std::vector<std::string>{"the library does not show the copy as Slo-mo"});
        EXPECT_EQ(extras.importVerified, false);
        // A rejected copy does not reach the step that copies titles and keywords, so the field
        // stays unset.
        EXPECT_EQ(extras.fieldsCopied, std::nullopt);
        EXPECT_TRUE(fs::exists(copy));
        EXPECT_EQ(journalStatuses(), (std::vector<std::string>{"imported", "import_rejected"}));
    }
    {
        // Cancelled during the wait: it stops polling and leaves the copy unjudged but on record,
        // so the retry finds it rather than importing a second one.
        SCOPED_TRACE("cancelled during the wait");
        auto original = addOriginal(video, 2, "IMG_0004.MOV");
        auto copy = compressed(video, "IMG_0004__Pressbloom.mov");
        CancellingClock clock;
        clock.cancelAfter = 3;
        Extras extras;
        // The stop token comes from the same clock that requests the stop, so the cancellation
        // falls inside the wait, after the copy is already in the library.
        EXPECT_THROW(run(copy, original, job(original, MediaKind::video), extras, VideoKind::slomo,
                         {clock.stop.get_token(), &clock}),
                     CancelledError);
        EXPECT_EQ(clock.sleeps, 3);
        // The first two lines belong to the block above, which uses the same journal. This
        // original adds "imported" and no "import_rejected", since its copy was not judged.
        EXPECT_EQ(journalStatuses(), (std::vector<std::string>{"imported", "import_rejected", "imported"}));

        const auto before = assetCount();
        Extras retry;
        // The retry is a new job without the interrupted flag, so it meets the "imported" line as
        // an earlier copy and warns instead of going on with it.
        run(copy, original, job(original, MediaKind::video), retry, VideoKind::slomo);
        EXPECT_EQ(assetCount(), before) << "no second copy";
        ASSERT_EQ(retry.warnings.size(), 1u);
        EXPECT_TRUE(retry.warnings[0].starts_with("Not imported again: a copy of this clip is already in the library"))
            << retry.warnings[0];
    }
}
