#include "QueueingTestSupport.h"

#include <gtest/gtest.h>

#include "queue/QueueStore.h"

#include <future>

namespace shrinkwell {
namespace {

using test::QueueingModel;

std::vector<std::string> queuedSources(const QueueManager& queue) {
    std::vector<std::string> out;
    for (const auto& job : queue.jobs()) out.push_back(job.source.value);
    return out;
}

TEST(Enqueue, VideosAreQueuedAtOnceAndPhotosAfterTheirCheckWithoutBeingCounted) {
    QueueingModel h;
    h.main.pump();
    const std::vector<MediaItem> items{MediaItem(test::jpegPhoto("photo-1")), test::photosVideo("video-1"),
                                       test::localVideo("/videos/a.mov")};
    EXPECT_EQ(h.model->enqueuer().enqueue(items), 2);
    EXPECT_EQ(queuedSources(h.model->queue()), (std::vector<std::string>{"video-1", "/videos/a.mov"}));

    ASSERT_TRUE(h.settled(3));
    EXPECT_EQ(queuedSources(h.model->queue()), (std::vector<std::string>{"video-1", "/videos/a.mov", "photo-1"}));
    EXPECT_EQ(h.model->enqueuer().enqueue({MediaItem(test::jpegPhoto("photo-2"))}), 0) << "photos are never counted";
}

TEST(Enqueue, NothingToQueueReturnsZeroAndLeavesTheQueueStopped) {
    QueueingModel h;
    h.settings.setStartQueueAutomatically(true);
    EXPECT_EQ(h.model->enqueuer().enqueue({}), 0);
    EXPECT_EQ(h.model->enqueuer().enqueue({test::photosVideo("copy", "IMG_1__Pressbloom.MOV")}), 0);
    EXPECT_FALSE(h.model->queue().isActive());
    EXPECT_FALSE(h.model->queueRunStartedAt());

    EXPECT_EQ(h.model->enqueuer().enqueue({test::photosVideo("video-1")}), 1);
    EXPECT_TRUE(h.model->queue().isActive()) << "the settings ask to start at once";
    EXPECT_TRUE(h.model->queueRunStartedAt());
}

TEST(Enqueue, ProcessedItemsAreMatchedByTheirJournalKeyOnly) {
    QueueingModel h;
    h.journal(Journal::validated, "done-photo");
    h.journal(Journal::validated, "file:/videos/done.mov");
    h.journal(Journal::validated, "photos:prefixed");
    h.journal(Journal::imported, "original", std::string("copy-in-library"));
    h.readJournal("copy-in-library");

    struct Case {
        MediaItem item;
        bool processed;
    };
    for (const auto& c : {Case{test::photosVideo("done-photo"), true}, Case{test::localVideo("/videos/done.mov"), true},
                          Case{test::photosVideo("copy-in-library"), true}, Case{test::photosVideo("prefixed"), false},
                          Case{test::localVideo("done-photo"), false},
                          Case{test::localVideo("/videos/b__Pressbloom.mov"), true},
                          Case{test::photosVideo("fresh"), false}}) {
        SCOPED_TRACE(c.item.id());
        EXPECT_EQ(h.model->enqueuer().isProcessedEarlier(c.item), c.processed);
        EXPECT_EQ(h.model->enqueuer().enqueue({c.item}), c.processed ? 0 : 1);
    }
}

TEST(Enqueue, PhotoJobsAreMadeFromWhatWasReadAndNeverFromAPlaceholder) {
    QueueingModel h;
    h.main.pump();
    auto stub = [](std::string id) {
        PhotoStub s;
        s.id = std::move(id);
        s.uniformTypeIdentifier = "public.jpeg";
        return PhotoCandidate::pending(s);
    };
    // The list was published while both were placeholders; one has been read since.
    h.model->photoList().setPhotoIndex(PhotoIndex({test::jpegPhoto("read", 3'000'000), stub("unread")}));
    std::optional<EnqueueOutcome> outcome;
    h.model->enqueuer().enqueue({MediaItem(stub("read")), MediaItem(stub("unread"))}, std::nullopt, std::nullopt,
                     [&](const EnqueueOutcome& o) { outcome = o; });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return outcome.has_value(); }));
    ASSERT_EQ(h.jobCount(), 1u);
    const auto& job = h.model->queue().jobs().front();
    EXPECT_EQ(job.source.value, "read");
    EXPECT_EQ(job.snapshot.filename, "read.JPG");
    EXPECT_EQ(job.snapshot.sizeBytes, 3'000'000);
    EXPECT_EQ(outcome->unread, 1);
    EXPECT_EQ(outcome->unreadSentence(),
              "1 photo was not added to the queue because its files are still being read. Add it again in a moment.");
}

// Only a verdict on the file itself settles a photo; a failure for any other reason (a full disk,
// a tool, the library), or one from a journal that did not say, lets it be queued again.
TEST(Enqueue, OnlyAVerdictOnTheFileSettlesAPhoto) {
    QueueingModel h;
    h.main.pump();
    auto line = [&](const std::string& status, const std::string& asset, MediaKind kind,
                    std::optional<bool> fileVerdict = std::nullopt) {
        std::filesystem::create_directories(h.settings.journalPath().parent_path());
        Journal::Record r;
        r.status = status;
        r.assetIdentifier = asset;
        r.filename = asset;
        r.kind = rawValue(kind);
        r.fileVerdict = fileVerdict;
        Journal(h.settings.journalPath()).append(r);
    };
    line(Journal::skipped, "kept", MediaKind::photo);
    line(Journal::error, "unreadable", MediaKind::livePhoto, true);
    line(Journal::error, "disk-full", MediaKind::photo);
    line(Journal::error, "said-not", MediaKind::photo, false);
    line(Journal::error, "retried", MediaKind::photo, true);
    line(Journal::archived, "retried", MediaKind::photo); // a later run got further
    line(Journal::error, "video", MediaKind::video, true);
    line(Journal::validated, "done", MediaKind::photo);
    h.readJournal("done");

    // Waited for by the request's answer, not by a count of jobs: a photo wrongly settled never comes.
    std::optional<EnqueueOutcome> outcome;
    EXPECT_EQ(h.model->enqueuer().enqueue({MediaItem(test::jpegPhoto("kept")), MediaItem(test::jpegPhoto("unreadable")),
                                           MediaItem(test::jpegPhoto("disk-full")), MediaItem(test::jpegPhoto("said-not")),
                                           MediaItem(test::jpegPhoto("retried")), test::photosVideo("video")},
                                          std::nullopt, std::nullopt, [&](const EnqueueOutcome& o) { outcome = o; }),
              1);
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return outcome.has_value(); }));
    EXPECT_EQ(queuedSources(h.model->queue()), (std::vector<std::string>{"video", "disk-full", "said-not", "retried"}));
    for (const char* settled : {"kept", "unreadable"})
        EXPECT_EQ(h.model->enqueuer().addToQueueAction({MediaItem(test::jpegPhoto(settled))}, SelectionList::photos).count, 0)
            << settled;
}

TEST(Enqueue, JobOptionsCarryTheSettingsAndTheRequestsPhotoQuality) {
    QueueingModel h;
    h.settings.setKeepOriginals(false);
    h.settings.setCopyLocalOriginals(true);
    h.settings.setCopyKeywords(" Trip, , Trip ,Summer ");
    h.settings.setPhotoQuality(PhotoQuality::high);
    const auto options = h.model->enqueuer().jobOptions();
    EXPECT_EQ(options.copyLocalOriginals, false) << "false, not absent, without originals kept";
    EXPECT_EQ(options.copyKeywords, (std::vector<std::string>{"Trip", "Summer"}));
    EXPECT_EQ(options.photoQuality, 0.85);
    EXPECT_EQ(options.photoMaxPixels, std::nullopt);
    EXPECT_EQ(options.journalPath, h.settings.journalPath().string());
    EXPECT_EQ(options.temporaryDirectory, h.settings.temporaryDirectory().string());

    struct Case {
        PhotoQuality quality;
        PhotoResolution resolution;
        double heic;
        std::optional<std::int64_t> maxPixels;
    };
    int n = 0;
    for (const auto& c : {Case{PhotoQuality::balanced, PhotoResolution::automatic, 0.75, 24'000'000},
                          Case{PhotoQuality::balanced, PhotoResolution::original, 0.75, std::nullopt},
                          Case{PhotoQuality::smaller, PhotoResolution::automatic, 0.6, 12'000'000},
                          Case{PhotoQuality::high, PhotoResolution::automatic, 0.85, std::nullopt}}) {
        SCOPED_TRACE(rawValue(c.quality) + "/" + rawValue(c.resolution));
        h.settings.setPhotoResolution(c.resolution);
        const auto id = "photo-" + std::to_string(n++);
        h.model->enqueuer().enqueue({MediaItem(test::jpegPhoto(id))}, std::nullopt, c.quality);
        ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.jobCount() == std::size_t(n); }));
        const auto& job = h.model->queue().jobs().back();
        EXPECT_EQ(job.options.photoQuality, c.heic);
        EXPECT_EQ(job.options.photoMaxPixels, c.maxPixels);
    }
}

TEST(Enqueue, AVideosOwnQualityAppliesUnlessTheRequestNamesAProfile) {
    QueueingModel h;
    const auto own = test::photosVideo("own");
    const auto plain = test::photosVideo("plain");
    int changes = 0;
    auto counted = h.model->enqueuer().videoQualitiesChanged.connect([&] { ++changes; });
    h.model->enqueuer().selectVideoQuality(QualityLevel::low, {own, MediaItem(test::jpegPhoto("still"))});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(h.model->enqueuer().videoQualities().size(), 1u) << "stills have no video quality";
    EXPECT_EQ(h.model->enqueuer().videoQuality(own.source), QualityLevel::low);
    EXPECT_EQ(h.model->enqueuer().videoQuality(plain.source), h.settings.qualityLevel());

    const auto base = h.settings.encodingProfile();
    const auto low = base.withVideoQuality(QualityLevel::low);
    ASSERT_NE(low, base);
    EXPECT_EQ(h.model->enqueuer().videoProfile(own), low);
    EXPECT_EQ(h.model->enqueuer().enqueue({own, plain}), 2);
    EXPECT_EQ(h.model->queue().jobs()[0].profile, low);
    EXPECT_EQ(h.model->queue().jobs()[1].profile, base);

    auto explicitProfile = base.withVideoQuality(QualityLevel::high);
    h.model->queue().remove({h.model->queue().jobs()[0].id});
    EXPECT_EQ(h.model->enqueuer().enqueue({own}, explicitProfile), 1);
    EXPECT_EQ(h.model->queue().jobs().back().profile, explicitProfile);
}

TEST(Enqueue, ADoneVideoIsQueuedAgainOnlyOnPurposeAndACopyNever) {
    QueueingModel h;
    const auto video = test::photosVideo("video-1");
    EXPECT_EQ(h.model->enqueuer().enqueue({video}), 1);
    EXPECT_EQ(h.model->enqueuer().enqueue({video}), 0) << "already waiting in the queue";

    // The job ran and the journal says so.
    h.model->queue().remove({h.model->queue().jobs()[0].id});
    h.journal(Journal::validated, "video-1");
    h.readJournal("video-1");
    EXPECT_EQ(h.model->enqueuer().enqueue({video}), 0);
    EXPECT_TRUE(h.model->enqueuer().canReencodeVideo(video));
    EXPECT_EQ(h.model->enqueuer().enqueueVideoAgain(video, h.settings.encodingProfile()), 1);
    EXPECT_TRUE(h.model->queue().jobs().back().ignoreJournal);

    // A copy the journal knows, though the sets were not read since.
    h.journal(Journal::imported, "original", std::string("copy-1"));
    const auto copy = test::photosVideo("copy-1");
    EXPECT_TRUE(h.model->enqueuer().canReencodeVideo(copy));
    EXPECT_EQ(h.model->enqueuer().enqueueVideoAgain(copy, h.settings.encodingProfile()), 0);
    EXPECT_TRUE(h.model->enqueuer().importedCopyIdentifiers().contains("copy-1"));
    EXPECT_FALSE(h.model->enqueuer().canReencodeVideo(copy));

    for (const auto& never : {test::localVideo("/v/a__Pressbloom.mov"), MediaItem(test::jpegPhoto("still"))}) {
        SCOPED_TRACE(never.id());
        EXPECT_FALSE(h.model->enqueuer().canReencodeVideo(never));
        EXPECT_EQ(h.model->enqueuer().enqueueVideoAgain(never, h.settings.encodingProfile()), 0);
    }
    EXPECT_TRUE(h.model->enqueuer().canReencodeVideo(test::localVideo("/v/b.mov")));
}

TEST(RefreshProcessed, RunsAtStartAndWhenTheNumberOfCompletedJobsChanges) {
    QueueingModel h;
    h.journal(Journal::validated, "at-start");
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.model->enqueuer().processedIdentifiers().contains("at-start"); }));

    EncodeJob done = EncodeJob::create(MediaSource::photos("x"), {}, {}, {}, MediaKind::video, IgnoreJournal::no);
    h.model->queue().enqueue({done});
    h.journal(Journal::validated, "later");
    // A completed job comes back from a run; here it is written into the list as the queue reloads it.
    auto jobs = h.model->queue().jobs().copies();
    jobs.back().run.status = JobStatus::completed;
    h.model.reset();
    QueueStore{h.folder / "storage" / "queue.json"}.save(jobs);
    h.model = h.start(h.options());
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.model->enqueuer().processedIdentifiers().contains("later"); }));

    h.journal(Journal::validated, "after-clearing");
    h.model->queue().clearCompleted();
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.model->enqueuer().processedIdentifiers().contains("after-clearing"); }));
}

// A photo its job kept as it is is known as such as soon as the job ends, with no other job
// completing: a second Add of the same selection must not queue it again.
TEST(RefreshProcessed, APhotoKeptAsItIsIsSettledAsSoonAsItsJobEnds) {
    QueueingModel h;
    h.main.pump();
    const MediaItem kept(test::jpegPhoto("kept"));
    Journal::Record line;
    line.status = Journal::skipped;
    line.assetIdentifier = "kept";
    line.filename = "kept.JPG";
    line.kind = rawValue(MediaKind::photo);
    std::filesystem::create_directories(h.settings.journalPath().parent_path());
    Journal(h.settings.journalPath()).append(line);
    // Whoever offers Add to Queue hears that the photo is settled.
    int heard = 0;
    const Connection heeding = h.model->enqueuer().processedIdentifiersChanged.connect([&] { ++heard; });
    // The job comes back from its run kept as it is; nothing else in the queue changes.
    auto job = EncodeJob::create(kept.source, kept.snapshot(), h.settings.encodingProfile(), h.model->enqueuer().jobOptions(),
                                 kept.kind, IgnoreJournal::no);
    job.run.status = JobStatus::skipped;
    ASSERT_EQ(h.model->queue().enqueue({job}), 1);

    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.model->enqueuer().isSettledPhoto(kept); }));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(h.model->enqueuer().addToQueueAction({kept}, SelectionList::photos).count, 0);
    std::optional<EnqueueOutcome> outcome;
    h.model->enqueuer().enqueue({kept}, std::nullopt, std::nullopt, [&](const EnqueueOutcome& o) { outcome = o; });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->queued, 0);
    EXPECT_EQ(h.jobCount(), 1u);
}

// Two reads of the journal that overlap, each of the journal the settings named when it started:
// the older one is held back until the newer one has been applied.
TEST(RefreshProcessed, AnOlderReadFinishingLastDoesNotOverwriteANewerOne) {
    QueueingModel h;
    ManualMainQueue main;
    std::promise<void> release;
    auto released = release.get_future().share();
    const auto olderJournal = h.settings.journalPath();
    Enqueuer enqueuer(h.settings, h.model->queue(), main, [&](const std::filesystem::path& journal) {
        Enqueuer::JournalSets sets;
        if (journal == olderJournal) {
            released.wait_for(std::chrono::seconds(60));
            sets.processed = {"old"};
        } else {
            sets.processed = {"old", "new"};
            sets.importedCopies = {"new"};
        }
        return sets;
    });
    enqueuer.refreshProcessed();
    h.settings.setOutputRootPath((h.folder / "elsewhere").string());
    enqueuer.refreshProcessed();
    ASSERT_TRUE(test::pumpUntil(main, [&] { return enqueuer.processedIdentifiers().size() == 2; }));

    release.set_value();
    ASSERT_TRUE(test::waitPosted(main, 1));
    main.pump();
    EXPECT_EQ(enqueuer.processedIdentifiers(), (KeySet{"old", "new"}));
    EXPECT_EQ(enqueuer.importedCopyIdentifiers(), (KeySet{"new"}));
}

} // namespace
} // namespace shrinkwell
