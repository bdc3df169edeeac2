// Moving originals of finished jobs to Recently Deleted: every refusal, the user's confirmation, the
// queue and journal records, and the automatic move at the end of a run.
#include "DeletionTestSupport.h"

#include "library/PhotoLibraryError.h"
#include "model/media/Format.h"
#include "queue/QueueStore.h"
#include "runtime/Utf8.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::LibraryModelTest;
using test::pumpUntil;

const std::string unknownAsset = "00000000-1111-4222-8333-444444444444/L0/001";

class OriginalsDeletionTest : public LibraryModelTest {
protected:
    void SetUp() override {
        LibraryModelTest::SetUp();
        std::ofstream(plist) << "<plist/>";
        PhotoLibraryService::setDeletionConfirmation([this](const std::vector<photos::Asset>& assets) {
            for (const auto& asset : assets) asked.push_back(asset.localIdentifier);
            return !declining;
        });
    }

    // A finished job whose run wrote its lines to the journal as a run does (its copy's import, the
    // archiving of each file, the archive, the validated result), then `adjust`ed as the queue file has it.
    std::string finished(const std::string& original, const std::string& copy, MediaKind kind, int archived,
                         const std::function<void(EncodeJob&)>& adjust = {}, const std::string& filename = "IMG_0001.MOV") {
        auto id = LibraryModelTest::finished(original, ownCopy(original, copy), kind, archived, {}, filename);
        recordRun(jobs.back());
        if (adjust) adjust(jobs.back());
        return id;
    }
    // The same job with no line of its run in the journal.
    std::string unrecorded(const std::string& original, const std::string& copy, MediaKind kind, int archived,
                           const std::function<void(EncodeJob&)>& adjust = {}) {
        return LibraryModelTest::finished(original, ownCopy(original, copy), kind, archived, adjust);
    }
    // A copy in the library is one item's alone (a queue file whose jobs of two items name one is not
    // loaded): `copy`, or a new one like it where a job of another item names it already.
    std::string ownCopy(const std::string& original, const std::string& copy) {
        for (const auto& j : jobs)
            if (!copy.empty() && j.result.importedAssetIdentifier == copy && j.source.value != original) return add({{1, photo}});
        return copy;
    }
    std::optional<std::string> move(const std::set<std::string>& ids, const std::set<std::string>& withoutCopy = {}) {
        bool done = false;
        std::optional<std::string> answer;
        model->originalsDeletion().move(ids, withoutCopy, [&](const std::optional<std::string>& refusal) {
            answer = refusal;
            done = true;
        });
        EXPECT_TRUE(pumpUntil(h.main, [&] { return done; }));
        return answer;
    }
    std::string trashedCopy() {
        auto copy = add({{1, photo}});
        library->performChanges([&](photos::LibraryChanges& c) { c.deleteAssets({copy}); });
        return copy;
    }
    static void withoutArchive(EncodeJob& job) { std::filesystem::remove(*job.result.originalPath); }
    static auto named(const char* name) {
        return [name](photos::AssetCreation& c) { c.resources.front().originalFilename = name; };
    }

    // A job, the original it names (none: not in the library) and the sentence its move is refused with.
    struct Refused {
        const char* name;
        std::string original;
        std::string job;
        std::string refusal;
    };
    // Each job's move alone is refused with its sentence: nothing moved, the library never asked, no line written.
    void expectEachRefused(const std::vector<Refused>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(move({c.job}), c.refusal);
            EXPECT_FALSE(job(c.job).result.originalDeletedAt.has_value());
            if (!c.original.empty()) {
                EXPECT_FALSE(trashed(c.original));
            }
        }
        EXPECT_TRUE(asked.empty()) << "the library is never asked while a check fails";
        EXPECT_TRUE(written().empty());
    }

    std::filesystem::path photo = test::generatedPhoto();
    std::filesystem::path video = test::generatedVideo();
    std::filesystem::path slomo = test::generatedHighFrameRateVideo();
    std::filesystem::path plist = h.folder / "Adjustments.plist";
    std::vector<std::string> asked;
    bool declining = false;
};

TEST_F(OriginalsDeletionTest, EachRefusalNamesItsReasonAndDeletesNothing) {
    SKIP_WITHOUT(photo);
    SKIP_WITHOUT(video);
    SKIP_WITHOUT(slomo);
    const auto copy = add({{1, photo}});
    std::vector<Refused> cases;
    auto refusing = [&](const char* name, std::string original, std::string job, std::string refusal) {
        cases.push_back({name, std::move(original), std::move(job), std::move(refusal)});
    };
    {
        auto p = add({{1, photo}});
        refusing("the copy left the library", p, finished(p, trashedCopy(), MediaKind::photo, 1), OriginalsDeletion::copyMissing);
    }
    refusing("the original is not in the library", "", finished(unknownAsset, copy, MediaKind::photo, 1),
             OriginalsDeletion::unreadableOriginal);
    {
        auto p = add({{1, photo}});
        auto id = finished(p, copy, MediaKind::photo, 1, [](EncodeJob& j) { j.run.startedAt = Clock::now() - std::chrono::hours(1); });
        refusing("the photo changed after the job started", p, id, OriginalsDeletion::changedOriginal);
    }
    {
        auto v = add({{2, video}});
        auto id = finished(v, copy, MediaKind::video, 1, [](EncodeJob& j) { j.run.startedAt = Clock::now() - std::chrono::hours(1); });
        refusing("the clip changed after the job started", v, id, OriginalsDeletion::changedOriginal);
    }
    // An archive whole on disk that lacks a file the camera made was made so by the job's road (the
    // edit road of a Live Photo with an alternate archives its still and video alone): the asset stays
    // for its missing files. A file gone from the archive is Originals' to answer for.
    const auto notCarried = [](const char* name) {
        return "Pressbloom keeps " + std::string(name) +
               " in the library because its copy does not carry all of its files and Originals does not hold the "
               "others. Nothing was moved; select the other originals without it to move them.";
    };
    {
        auto p = add({{1, photo}, {4, photo}}, named("IMG_0002.JPG"));
        refusing("a RAW pair with only its main file archived", p, finished(p, copy, MediaKind::photo, 1),
                 notCarried("IMG_0002.JPG"));
    }
    {
        auto p = add({{1, photo}, {4, photo}, {9, video}}, named("IMG_0004.JPG"));
        refusing("a Live Photo with an alternate whose road archived two of its three files", p,
                 finished(p, copy, MediaKind::livePhoto, 2), notCarried("IMG_0004.JPG"));
    }
    {
        auto p = add({{1, photo}, {4, photo}, {9, video}}, named("IMG_0005.JPG"));
        refusing("a Live Photo with an alternate whose archived still is gone", p,
                 finished(p, copy, MediaKind::livePhoto, 3, withoutArchive),
                 "Pressbloom could not confirm the complete archive for IMG_0005.JPG. Check Originals and process the photo again.");
    }
    {
        auto p = add({{1, photo}, {5, photo}, {7, plist}}, named("IMG_0003.JPG"));
        auto id = finished(p, copy, MediaKind::photo, 1, [](EncodeJob& j) { j.result.originalPaths.reset(); });
        refusing("an edited photo without the archive's manifest", p, id,
                 "Pressbloom could not confirm the complete archive for IMG_0003.JPG. Check Originals and process the photo again.");
    }
    {
        auto v = add({{2, video}, {6, video}, {7, plist}});
        refusing("an edited clip with one archived file", v, finished(v, copy, MediaKind::video, 1),
                 "Pressbloom could not confirm that Originals has both the edited version and the camera original of "
                 "IMG_0001.MOV. Process the clip again to save both.");
    }
    {
        auto v = add({{2, video}});
        refusing("an unedited clip whose archived original is gone", v, finished(v, copy, MediaKind::video, 1, withoutArchive),
                 "Pressbloom could not confirm the complete archive for IMG_0001.MOV. Check Originals and process the clip again.");
    }
    {
        auto v = add({{2, slomo}});
        refusing("a Slo-mo clip whose archived original is gone", v, finished(v, copy, {}, 1, withoutArchive),
                 "Pressbloom could not confirm the complete archive for IMG_0001.MOV. Check Originals and process the clip again.");
    }
    start();

    expectEachRefused(cases);
}

// The queue file only claims a job's copy and archive; the journal is what the runs recorded. Each row
// passes every check of the library and the disk, and only the journal can tell it from a sound job.
TEST_F(OriginalsDeletionTest, AnOriginalGoesOnlyOnWhatTheJournalRecordedForThatItem) {
    SKIP_WITHOUT(photo);
    const auto copy = add({{1, photo}});
    const auto otherCopy = add({{1, photo}});
    const auto other = add({{1, photo}});
    finished(other, otherCopy, MediaKind::photo, 1);
    const EncodeJob otherRun = jobs.back();
    jobs.pop_back(); // its run is in the journal; the queue file lost it
    const auto noImport = [](const std::string& name) {
        return "Nothing was moved: the job journal has no verified import of the copy this job names for " + name +
               " (the queue file may be damaged). Process the photo again to make a checked copy.";
    };
    const auto notArchived = [](const std::string& path, const std::string& name) {
        return "Nothing was moved: the job journal does not record " + quotedName(path) + " in Originals for " + name +
               " (the queue file may be damaged). Check Originals and process the photo again.";
    };
    std::vector<Refused> cases;
    {
        auto p = add({{1, photo}});
        auto id = finished(p, copy, MediaKind::photo, 1,
                           [&](EncodeJob& j) { j.result.importedAssetIdentifier = otherRun.result.importedAssetIdentifier; });
        cases.push_back({"a job that claims another item's import", p, id, noImport("IMG_0001.MOV")});
    }
    {
        auto p = add({{1, photo}});
        auto id = finished(p, copy, MediaKind::photo, 1, [&](EncodeJob& j) {
            j.result.originalPath = otherRun.result.originalPath;
            j.result.originalPaths = otherRun.result.originalPaths;
        });
        cases.push_back({"a job that claims another item's archive", p, id,
                         notArchived(*otherRun.result.originalPath, "IMG_0001.MOV")});
    }
    {
        auto p = add({{1, photo}});
        auto id = unrecorded(p, copy, MediaKind::photo, 1);
        recordRun(jobs.back(), false);
        cases.push_back({"a verified import in the queue file with no import line", p, id, noImport("IMG_0001.MOV")});
    }
    {
        auto p = add({{1, photo}});
        cases.push_back({"a journal without the item", p, unrecorded(p, copy, MediaKind::photo, 0), noImport("IMG_0001.MOV")});
    }
    {
        auto p = add({{1, photo}});
        auto id = finished(p, copy, MediaKind::photo, 1);
        auto rejected = JobJournal::record(jobs.back(), Journal::importRejected);
        rejected.importedAssetIdentifier = jobs.back().result.importedAssetIdentifier;
        JobJournal::of(jobs.back()).append(rejected);
        ++recordedLines;
        cases.push_back({"an import the check rejected after the run", p, id, noImport("IMG_0001.MOV")});
    }
    {
        auto p = add({{1, photo}});
        auto id = finished(p, copy, MediaKind::photo, 1);
        const auto path = *jobs.back().result.originalPath;
        std::ofstream(path, std::ios::trunc) << "another file at the archive's name";
        cases.push_back({"an archived file whose size changed", p, id,
                         "Nothing was moved: " + quotedName(path) + " in Originals is no longer the file archived for "
                         "IMG_0001.MOV (it is gone or its size changed). Check Originals and process the photo again."});
    }
    {
        // Every line of its run stands in the journal it names, a copy of the program's own.
        auto p = add({{1, photo}});
        auto id = finished(p, copy, MediaKind::photo, 1);
        const std::filesystem::path own = jobs.back().options.journalPath;
        const std::filesystem::path elsewhere = h.folder / "elsewhere" / "journal.jsonl";
        std::filesystem::create_directories(elsewhere.parent_path());
        std::filesystem::copy_file(own, elsewhere);
        jobs.back().options.journalPath = elsewhere.string();
        cases.push_back({"a job whose record names another journal holding its lines", p, id,
                         "Nothing was moved: IMG_0001.MOV was processed into " + quotedPath(elsewhere.parent_path()) +
                             ", but the output folder in Settings is now " + quotedPath(own.parent_path()) +
                             ". Set the output folder back to move its original, or process the photo again."});
    }
    start();

    expectEachRefused(cases);
}

// A queue file that lost the bytes from inside one job's options to the same place in the next job's
// (the options' paths are alike in every job): the first job's beginning, a photo never compressed,
// stands on the second's finished end, its copy and its archive.
TEST_F(OriginalsDeletionTest, AJobWithAnotherJobsEndNeverSendsItsOriginalAway) {
    SKIP_WITHOUT(photo);
    const auto waiting = add({{1, photo}});
    const auto done = add({{1, photo}});
    const auto copy = add({{1, photo}});
    const auto a = unrecorded(waiting, "", MediaKind::photo, 0, [](EncodeJob& j) {
        j.run = {};
        j.result = {};
    });
    const auto b = finished(done, copy, MediaKind::photo, 1);
    const std::filesystem::path queueFile = h.folder / "storage" / "queue.json";
    std::filesystem::create_directories(queueFile.parent_path());
    QueueStore{queueFile}.save(jobs);
    std::string text;
    {
        std::ifstream in(queueFile);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto middleOfJournalPath = [&](const std::string& id) {
        const auto at = text.find("\"journalPath\"", text.find(id));
        EXPECT_NE(at, std::string::npos);
        return at + 24;
    };
    const auto from = middleOfJournalPath(a), to = middleOfJournalPath(b);
    ASSERT_LT(from, to);
    text.erase(from, to - from);
    std::ofstream(queueFile, std::ios::trunc) << text;
    {
        model = std::make_unique<AppModel>(h.main, test::emptyLibrary(), h.options());
        EXPECT_EQ(move({a}), std::nullopt) << "the job does not load as finished";
        for (const auto& loaded : model->queue().jobs()) {
            if (loaded.id == a) {
                EXPECT_NE(loaded.run.status, JobStatus::completed);
            }
        }
        EXPECT_FALSE(trashed(waiting));
        model.reset();
    }
    // Whatever the queue file says: here it holds the first job whole with the second's end.
    EncodeJob spliced = jobs.front();
    spliced.run = jobs.back().run;
    spliced.result = jobs.back().result;
    jobs = {spliced};
    start();
    ASSERT_TRUE(job(a).canDeleteOriginal());
    EXPECT_EQ(move({a}), "Nothing was moved: the job journal has no verified import of the copy this job names for "
                         "IMG_0001.MOV (the queue file may be damaged). Process the photo again to make a checked copy.");
    EXPECT_FALSE(trashed(waiting));
    EXPECT_TRUE(asked.empty());
}

TEST_F(OriginalsDeletionTest, OneDoubtfulJobHoldsBackTheWholeRequest) {
    SKIP_WITHOUT(photo);
    const auto copy = add({{1, photo}});
    const auto good = add({{1, photo}});
    const auto raw = add({{1, photo}, {4, photo}});
    auto goodJob = finished(good, copy, MediaKind::photo, 1);
    auto rawJob = finished(raw, copy, MediaKind::photo, 1);
    start();
    EXPECT_NE(move({goodJob, rawJob}), std::nullopt);
    EXPECT_FALSE(trashed(good));
    EXPECT_FALSE(job(goodJob).result.originalDeletedAt.has_value());
}

TEST_F(OriginalsDeletionTest, SafeOriginalsGoTogetherAndTheJournalRecordsEach) {
    SKIP_WITHOUT(photo);
    SKIP_WITHOUT(video);
    SKIP_WITHOUT(slomo);
    const auto copy = add({{1, photo}});
    const auto plain = add({{1, photo}});
    const auto rawPair = add({{1, photo}, {4, photo}});
    const auto rawNotKept = add({{1, photo}, {4, photo}});
    const auto liveWithRaw = add({{1, photo}, {4, photo}, {9, video}});
    const auto editedClip = add({{2, video}, {6, video}, {7, plist}});
    const auto editedSlomo = add({{2, slomo}, {6, slomo}, {7, plist}});
    const auto copyGone = add({{1, photo}});
    const auto unverified = add({{1, photo}});
    const std::vector<std::string> moved{
        finished(plain, copy, MediaKind::photo, 1, {}, "IMG_0010.JPG"),
        finished(rawPair, copy, MediaKind::photo, 2),
        finished(rawNotKept, copy, MediaKind::photo, 0),
        finished(liveWithRaw, copy, MediaKind::livePhoto, 3),
        finished(editedClip, copy, MediaKind::video, 2),
        finished(editedSlomo, copy, MediaKind::video, 1),
        finished(copyGone, trashedCopy(), MediaKind::photo, 1),
    };
    const auto skipped = finished(unverified, copy, MediaKind::photo, 1, [](EncodeJob& j) { j.result.importVerified = false; });
    start();

    std::set<std::string> ids(moved.begin(), moved.end());
    ids.insert(skipped);
    std::vector<DeletionSummary> told;
    auto heard = model->originalsDeletion().moved.connect([&](const DeletionSummary& summary) { told.push_back(summary); });
    EXPECT_EQ(move(ids, {moved.back()}), std::nullopt);
    ASSERT_EQ(told.size(), 1u) << "the screens hear once what went, with the unverified job left out";
    EXPECT_EQ(told.front().count(), 7);
    EXPECT_EQ(told.front().movedText().rfind("Moved 7 originals", 0), 0u);

    const std::vector<std::string> originals{plain, rawPair, rawNotKept, liveWithRaw, editedClip, editedSlomo, copyGone};
    EXPECT_EQ(asked, originals) << "one confirmation for every original, in queue order";
    for (const auto& original : originals) EXPECT_TRUE(trashed(original)) << original;
    EXPECT_FALSE(trashed(unverified));
    EXPECT_FALSE(job(skipped).result.originalDeletedAt.has_value());

    const auto deletedAt = job(moved.front()).result.originalDeletedAt;
    ASSERT_TRUE(deletedAt.has_value());
    for (const auto& id : moved) EXPECT_EQ(job(id).result.originalDeletedAt, deletedAt);

    const auto lines = written();
    ASSERT_EQ(lines.size(), moved.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        Journal::Record expected;
        expected.timestamp = lines.front().timestamp;
        expected.status = "original_deleted";
        expected.assetIdentifier = originals[i];
        expected.filename = i == 0 ? "IMG_0010.JPG" : "IMG_0001.MOV";
        expected.message = i + 1 == lines.size() ? "moved to Recently Deleted; the imported copy was no longer in the library"
                                                 : "moved to Recently Deleted";
        expected.importedAssetIdentifier = job(moved[i]).result.importedAssetIdentifier;
        EXPECT_EQ(lines[i], expected);
    }
    EXPECT_NEAR(lines.front().timestamp, std::chrono::duration<double>(deletedAt->time_since_epoch()).count(), 1.0);
}

TEST_F(OriginalsDeletionTest, DecliningIsSilentAndALibraryFailureIsReported) {
    SKIP_WITHOUT(photo);
    const auto copy = add({{1, photo}});
    const auto original = add({{1, photo}});
    const auto id = finished(original, copy, MediaKind::photo, 1);
    const auto notVerified = finished(original, copy, MediaKind::photo, 1, [](EncodeJob& j) { j.result.importVerified = false; });
    start();

    EXPECT_EQ(move({notVerified}), std::nullopt);
    EXPECT_TRUE(asked.empty()) << "a request with no job that may lose its original asks nothing";

    declining = true;
    EXPECT_EQ(move({id}), std::nullopt);
    EXPECT_EQ(asked, std::vector<std::string>{original});

    declining = false;
    library->faults().failNextChange("The library's disk is full.");
    EXPECT_EQ(move({id}), "Could not move the originals to Recently Deleted: The library's disk is full.");

    EXPECT_FALSE(trashed(original));
    EXPECT_FALSE(job(id).result.originalDeletedAt.has_value());
    EXPECT_TRUE(written().empty());
}

// What Recently Deleted holds is read again once originals went there: the held line names them.
TEST_F(OriginalsDeletionTest, RecentlyDeletedIsReadAgainAfterAMove) {
    SKIP_WITHOUT(photo);
    const auto copy = add({{1, photo}});
    const auto original = add({{1, photo}});
    const auto id = finished(original, copy, MediaKind::photo, 1);
    start();
    auto holds = [&] { return model->recentlyDeleted().contents().since.contains(original); };
    h.main.pump();
    ASSERT_FALSE(holds());

    EXPECT_EQ(move({id}), std::nullopt);
    // One read of the fake library: a stale line fails here in seconds, not at the general limit.
    EXPECT_TRUE(pumpUntil(h.main, holds, std::chrono::seconds(30)));
}

// Another program emptying Recently Deleted changes the library: once the change has settled, what
// Recently Deleted holds is read again and the held line names nothing.
TEST_F(OriginalsDeletionTest, RecentlyDeletedIsReadAgainAfterALibraryChange) {
    SKIP_WITHOUT(photo);
    const auto copy = trashedCopy();
    start();
    auto holds = [&] { return model->recentlyDeleted().contents().since.contains(copy); };
    ASSERT_TRUE(pumpUntil(h.main, holds));

    photos::PhotoLibrary::open(h.folder / "Library")->purgeRecentlyDeleted(std::chrono::seconds(0));
    model->libraryFollower().libraryDidChange();
    h.main.advance(LibraryChangeFollower::changePause);
    // One read of the library: a stale line fails here in seconds, not at the general limit.
    EXPECT_TRUE(pumpUntil(h.main, [&] { return !holds(); }, std::chrono::seconds(30)));
}

TEST_F(OriginalsDeletionTest, AQueueOwnedByAnotherProcessRefusesBeforeTheLibraryIsAsked) {
    SKIP_WITHOUT(photo);
    const auto copy = add({{1, photo}});
    const auto original = add({{1, photo}});
    const auto id = finished(original, copy, MediaKind::photo, 1);
    start();
    AppModel second(h.main, test::emptyLibrary(), h.options());
    ASSERT_TRUE(second.queue().isReadOnly());

    std::optional<std::string> answer;
    bool done = false;
    second.originalsDeletion().move({id}, {}, [&](const std::optional<std::string>& r) {
        answer = r;
        done = true;
    });
    ASSERT_TRUE(pumpUntil(h.main, [&] { return done; }));
    EXPECT_EQ(answer, second.queue().readOnlyReason());
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(trashed(original));
}

// The stop hook of a run: what it moves, what it leaves, and where a refusal goes.
class FinishedOriginalsTest : public OriginalsDeletionTest {
protected:
    // A job of this run (or of an earlier one) that did or did not ask to lose its original.
    std::string finishedAt(const std::string& original, const std::string& copy, TimePoint at, bool asked, int archived = 1) {
        return finished(original, copy, MediaKind::photo, archived, [&](EncodeJob& j) {
            j.run.startedAt = j.run.finishedAt = at;
            j.options.deleteOriginalWhenDone = asked;
        });
    }
    AppModel& startAt(bool authorized = true) {
        auto access = test::emptyLibrary();
        access.isAuthorized = [authorized] { return authorized; };
        auto options = h.options();
        options.now = [this] { return runStart; };
        std::filesystem::create_directories(h.folder / "storage");
        QueueStore{h.folder / "storage" / "queue.json"}.save(jobs);
        model = std::make_unique<AppModel>(h.main, std::move(access), std::move(options));
        return *model;
    }
    // A run starts and ends, as the queue reports it through its hooks.
    void runEnds() {
        model->queue().willStart();
        model->queue().didStop();
    }

    // The run starts after the test's photos were added, on a whole second as the queue file keeps
    // times: its jobs then finish after their originals last changed however slowly the photos were added.
    void runStartsNow() { runStart = std::chrono::ceil<std::chrono::seconds>(Clock::now()); }

    TimePoint runStart;
};

TEST_F(FinishedOriginalsTest, MovesOnlyThisRunsJobsThatAskedForIt) {
    SKIP_WITHOUT(photo);
    const auto copy = add({{1, photo}});
    const auto mine = add({{1, photo}}), earlier = add({{1, photo}}), unasked = add({{1, photo}}), copyGone = add({{1, photo}});
    runStartsNow();
    const auto moved = finishedAt(mine, copy, runStart + std::chrono::seconds(1), true);
    finishedAt(earlier, copy, runStart - std::chrono::minutes(1), true);
    finishedAt(unasked, copy, runStart + std::chrono::seconds(1), false);
    const auto left = finishedAt(copyGone, trashedCopy(), runStart + std::chrono::seconds(1), true);
    startAt();
    runEnds();

    // A refusal ends the wait too, so that it shows at once instead of as a timeout.
    ASSERT_TRUE(pumpUntil(h.main, [&] {
        return job(moved).result.originalDeletedAt.has_value() || model->originalsDeletion().error().has_value();
    }));
    EXPECT_EQ(model->originalsDeletion().error(), std::nullopt);
    EXPECT_TRUE(job(moved).result.originalDeletedAt.has_value());
    EXPECT_EQ(asked, std::vector<std::string>{mine});
    EXPECT_FALSE(job(left).result.originalDeletedAt.has_value()) << "a job whose copy is gone is left for the user";
}

TEST_F(FinishedOriginalsTest, ARefusalIsPublishedAndLimitedAccessMovesNothing) {
    SKIP_WITHOUT(photo);
    const auto copy = add({{1, photo}});
    const auto original = add({{1, photo}});
    runStartsNow();
    const auto id = finishedAt(original, copy, runStart + std::chrono::seconds(1), true);
    std::filesystem::remove(*jobs.back().result.originalPath);
    {
        startAt(false);
        runEnds();
        // Each refusal below takes a turn through the same worker; the hook's own work would take two,
        // so by the second answer anything it might have started has ended.
        EXPECT_NE(move({id}), std::nullopt);
        EXPECT_NE(move({id}), std::nullopt);
        EXPECT_TRUE(asked.empty());
        EXPECT_FALSE(model->originalsDeletion().error().has_value());
        model.reset();
    }
    startAt(true);
    int published = 0;
    auto watching = model->originalsDeletion().errorChanged.connect([&] { ++published; });
    runEnds();
    ASSERT_TRUE(pumpUntil(h.main, [&] { return model->originalsDeletion().error().has_value(); }));
    EXPECT_EQ(*model->originalsDeletion().error(),
              "Pressbloom could not confirm the complete archive for library-photo.jpg. Check Originals and process the photo again.");
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(trashed(original));
}

// At RAW on, a RAW pair's and a Live Photo's RAW file is carried by no copy: when Originals does not
// keep it either, the note after the move at the end of the run and the question before Recently
// Deleted is emptied name it, and name no file that Originals keeps.
TEST_F(FinishedOriginalsTest, TheMoveAndTheEmptyQuestionNameEachFileNoCopyCarries) {
    SKIP_WITHOUT(photo);
    SKIP_WITHOUT(video);
    const auto copy = add({{1, photo}});
    struct Shape {
        const char* name;
        std::vector<std::pair<int, std::filesystem::path>> files; // the RAW file last
        MediaKind kind;
    };
    const Shape shapes[] = {{"P", {{1, photo}, {4, photo}}, MediaKind::photo},
                            {"L", {{1, photo}, {9, video}, {4, photo}}, MediaKind::livePhoto}};
    runStartsNow();
    std::vector<std::string> originals;
    for (const bool keep : {true, false})
        for (const auto& shape : shapes) {
            const std::string stem = std::string(shape.name) + (keep ? "_KEPT" : "_GONE");
            const auto original = add(shape.files, [&](photos::AssetCreation& a) {
                a.resources.front().originalFilename = stem + ".JPG";
                a.resources.back().originalFilename = stem + ".DNG";
            });
            const int files = static_cast<int>(shape.files.size());
            finished(original, copy, shape.kind, keep ? files : 0, [&](EncodeJob& j) {
                j.run.startedAt = j.run.finishedAt = runStart + std::chrono::seconds(1);
                j.options.deleteOriginalWhenDone = true;
                j.snapshot.filename = stem + ".JPG";
                j.snapshot.sizeBytes = 2'000'000;
                j.snapshot.hasRAWPair = true;
                j.snapshot.alternateFilename = stem + ".DNG";
            });
            originals.push_back(original);
        }
    startAt();
    std::optional<DeletionSummary> moved;
    auto watching = model->originalsDeletion().moved.connect([&](const DeletionSummary& summary) { moved = summary; });
    runEnds();
    ASSERT_TRUE(pumpUntil(h.main, [&] { return moved || model->originalsDeletion().error(); }));
    ASSERT_EQ(model->originalsDeletion().error(), std::nullopt);
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()), std::set<std::string>(originals.begin(), originals.end()));
    const std::string named = "No copy carries P_GONE.DNG and L_GONE.DNG, and Originals does not keep them: they are "
                              "gone for good once they leave Recently Deleted.";
    EXPECT_EQ(moved->movedText(), "Moved 4 originals \u00b7 8 MB. " + named);

    bool read = false;
    model->recentlyDeleted().refresh([&] { read = true; });
    ASSERT_TRUE(pumpUntil(h.main, [&] { return read; }));
    const auto& held = model->recentlyDeleted();
    ASSERT_EQ(held.contents().count, 4);
    EXPECT_EQ(held.confirmationMessage(), "All 4 items in Recently Deleted (" + Format::byteCount(held.contents().bytes) +
                                              ") will be removed from the library for good, and the space they take "
                                              "is freed. " + named + " This cannot be undone.");
}

} // namespace
} // namespace shrinkwell
