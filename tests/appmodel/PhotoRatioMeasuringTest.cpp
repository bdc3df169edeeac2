#include "QueueingTestSupport.h"
#include "runtime/Uuid.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace shrinkwell {
namespace {

using test::jpegPhoto;
using test::ModelHarness;

// The library finds every photo asked for.
std::map<std::string, photos::Asset> everyAssetFound(const std::vector<std::string>& ids) {
    std::map<std::string, photos::Asset> found;
    for (const auto& id : ids) found[id].localIdentifier = id;
    return found;
}

// Samples every photo at half its size and notes the quality of each measuring run.
class QualityLog {
public:
    PhotoSampler::Source source() {
        return {.assets = everyAssetFound,
                .measure = [this](const PhotoCandidate& photo, const photos::Asset&, const PhotoSampler::Job& job,
                                  std::stop_token) -> std::optional<PhotoSampler::Sample> {
                    std::lock_guard lock(mutex_);
                    // The samples of one run share its quality; runs of a chain never repeat one.
                    if (runs_.empty() || runs_.back() != job.quality) runs_.push_back(job.quality);
                    return PhotoSampler::Sample{photo.id, 1000, 500};
                }};
    }
    std::vector<PhotoQuality> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(runs_, {});
    }

private:
    std::mutex mutex_;
    std::vector<PhotoQuality> runs_;
};

// A model showing a fully scanned photo library of three photos; access can be taken away and
// every question about it is counted.
struct MeasuringModel : ModelHarness {
    QualityLog log;
    bool authorized = true;
    int accessAsked = 0;
    std::unique_ptr<AppModel> model;

    MeasuringModel() {
        settings.setLibraryKind(MediaKind::photo);
        settings.setPhotoQuality(PhotoQuality::balanced);
        auto opts = options();
        opts.photoSampleSource = log.source();
        PhotoLibraryAccess access;
        access.isAuthorized = [this] {
            ++accessAsked;
            return authorized;
        };
        model = std::make_unique<AppModel>(main, std::move(access), std::move(opts));
        main.pump();
    }
    void adoptScan(std::vector<PhotoCandidate> photos) {
        model->scan().adoptPhotos(PhotoScanPlan::Reconciled{PhotoIndex(std::move(photos)), {}, {}});
        main.pump();
    }
    void adoptScan() { adoptScan({jpegPhoto("a"), jpegPhoto("b"), jpegPhoto("c")}); }
    // Runs the measuring chain to its end; the qualities measured, in order.
    std::vector<PhotoQuality> chain() {
        EXPECT_TRUE(test::pumpUntil(main, [&] { return !model->photoEstimates().isMeasuring(); }));
        return log.take();
    }
};

// Samples that run until the test lets them through, or until they are stopped.
class HeldSamples {
public:
    PhotoSampler::Source source() {
        return {.assets = everyAssetFound,
                .measure = [this](const PhotoCandidate& photo, const photos::Asset&, const PhotoSampler::Job&,
                                  std::stop_token token) -> std::optional<PhotoSampler::Sample> {
                    std::unique_lock lock(mutex_);
                    // As a sample program is never launched for a stopped sample: a run winding down
                    // may hand one its stop just before it begins.
                    if (token.stop_requested()) return std::nullopt;
                    started_.push_back(photo.id);
                    changed_.notify_all();
                    if (!changed_.wait_for(lock, token, std::chrono::seconds(60), [&] { return open_; })) {
                        ++ended_;
                        changed_.notify_all();
                        return std::nullopt;
                    }
                    ++ended_;
                    return PhotoSampler::Sample{photo.id, 1000, 500};
                }};
    }
    // Waits until `done(started, ended)` holds for the counts of samples started and ended. A sample
    // is stopped within milliseconds on a quiet machine: a wait for stops is bounded at half a
    // sample's own hold, which a machine loaded many times over its cores still meets, while a sample
    // left running fails the wait instead of ending as if stopped.
    template <typename Done>
    bool waitUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(started_.size(), ended_); });
    }
    static constexpr std::chrono::seconds stopLimit{30};
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // The photos of the samples started since the last call.
    std::set<std::string> takeStarted() {
        std::lock_guard lock(mutex_);
        std::set<std::string> ids(started_.begin() + std::ptrdiff_t(taken_), started_.end());
        taken_ = started_.size();
        return ids;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::string> started_;
    std::size_t taken_ = 0;
    std::size_t ended_ = 0;
    bool open_ = false;
};

struct HeldMeasuringModel : ModelHarness {
    HeldSamples samples;
    std::unique_ptr<AppModel> model;

    explicit HeldMeasuringModel(std::vector<PhotoCandidate> photos = {jpegPhoto("a"), jpegPhoto("b"), jpegPhoto("c")}) {
        settings.setLibraryKind(MediaKind::photo);
        settings.setStartQueueAutomatically(false);
        auto opts = options();
        opts.photoSampleSource = samples.source();
        model = std::make_unique<AppModel>(main, test::emptyLibrary(), std::move(opts));
        main.pump();
        model->scan().adoptPhotos(PhotoScanPlan::Reconciled{PhotoIndex(std::move(photos)), {}, {}});
        main.pump();
        measurer().measureIfNeeded(MeasureAgain::no);
    }
    // A sample a broken rule left running ends with the test, not after its hold.
    ~HeldMeasuringModel() { samples.open(); }
    PhotoRatioMeasurer& measurer() { return model->photoRatioMeasurer(); }
    bool measuring() { return model->photoEstimates().isMeasuring(); }
    void settle(const std::string& id, JobStatus status) {
        const MediaItem item(jpegPhoto(id));
        auto job = EncodeJob::create(item.source, item.snapshot(), settings.encodingProfile(), {}, item.kind,
                                     IgnoreJournal::no);
        job.run.status = status;
        ASSERT_EQ(model->queue().enqueue({job}), 1);
    }
    // A run of the queue on a job of a file that is not there: it ends once its failure is pumped.
    void startQueue() {
        EncodeJob job;
        job.id = makeUuid();
        job.source = MediaSource::file((folder / "missing.mov").string());
        ASSERT_EQ(model->queue().enqueue({job}), 1);
        model->queue().start();
        ASSERT_TRUE(model->queue().isActive());
    }
    bool queueEnded() {
        return test::pumpUntil(main, [&] {
            return !model->queue().isActive() && model->queue().count(JobStatus::running) == 0;
        });
    }
};

using Qualities = std::vector<PhotoQuality>;
constexpr auto high = PhotoQuality::high;
constexpr auto balanced = PhotoQuality::balanced;
constexpr auto smaller = PhotoQuality::smaller;

TEST(PhotoRatioMeasuring, TheCurrentQualityComesFirstThenTheFirstOfHighBalancedSmallerStillToMeasure) {
    struct Case {
        const char* name;
        PhotoQuality current;
        std::set<PhotoQuality> tried;
        bool force;
        std::set<PhotoQuality> needed;
        std::optional<PhotoQuality> expected;
    };
    const std::set<PhotoQuality> all{high, balanced, smaller};
    for (const auto& c : {
             Case{"nothing measured yet", smaller, {}, false, all, smaller},
             Case{"current measured", smaller, {}, false, {high, balanced}, high},
             Case{"current and high measured", smaller, {}, false, {balanced}, balanced},
             Case{"current still needed but tried", balanced, {balanced}, false, all, high},
             Case{"tried ones are skipped", balanced, {balanced, high}, false, all, smaller},
             Case{"everything measured", balanced, {}, false, {}, std::nullopt},
             Case{"forced, measured", balanced, {}, true, {}, balanced},
             Case{"forced, current tried", balanced, {balanced}, true, {}, high},
             Case{"forced, all but one tried", balanced, {balanced, high}, true, {}, smaller},
             Case{"forced, all tried", balanced, all, true, all, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        auto needs = [&](PhotoQuality q) { return c.needed.contains(q); };
        const auto again = c.force ? MeasureAgain::yes : MeasureAgain::no;
        EXPECT_EQ(PhotoRatioMeasurer::next(c.current, c.tried, again, needs), c.expected);
    }
}

TEST(PhotoRatioMeasuring, NothingIsMeasuredUnlessShownScannedCompleteAuthorisedAndNotEmpty) {
    struct Case {
        const char* name;
        std::function<void(MeasuringModel&)> arrange;
        bool accessAsked;
        Qualities measured;
    };
    for (const auto& c : {
             Case{"all hold", [](MeasuringModel& h) { h.adoptScan(); }, true, {balanced, high, smaller}},
             Case{"videos shown",
                  [](MeasuringModel& h) {
                      h.adoptScan();
                      h.settings.setLibraryKind(MediaKind::video);
                  },
                  false,
                  {}},
             Case{"photo scan incomplete",
                  [](MeasuringModel& h) {
                      h.adoptScan();
                      h.model->scan().setPhotoScanComplete(false);
                  },
                  false,
                  {}},
             Case{"limited access",
                  [](MeasuringModel& h) {
                      h.adoptScan();
                      h.authorized = false;
                  },
                  true,
                  {}},
             Case{"photos never scanned",
                  [](MeasuringModel& h) { h.model->photoList().setPhotoIndex(PhotoIndex({jpegPhoto("a")})); },
                  true,
                  {}},
             Case{"no photos", [](MeasuringModel& h) { h.adoptScan({}); }, true, {}},
             Case{"every photo done or kept as is",
                  [](MeasuringModel& h) {
                      h.adoptScan();
                      for (const auto& [id, status] : {std::pair("a", JobStatus::completed), std::pair("b", JobStatus::skipped),
                                                       std::pair("c", JobStatus::completed)}) {
                          const MediaItem item(jpegPhoto(id));
                          auto job = EncodeJob::create(item.source, item.snapshot(), h.settings.encodingProfile(), {},
                                                       item.kind, IgnoreJournal::no);
                          job.run.status = status;
                          ASSERT_EQ(h.model->queue().enqueue({job}), 1);
                      }
                  },
                  true,
                  {}},
         }) {
        SCOPED_TRACE(c.name);
        MeasuringModel h;
        c.arrange(h);
        h.accessAsked = 0;
        h.model->photoRatioMeasurer().measureIfNeeded(MeasureAgain::no);
        // The cheap checks come first: the library is not asked while they fail.
        EXPECT_EQ(h.accessAsked > 0, c.accessAsked);
        EXPECT_EQ(h.chain(), c.measured);
        EXPECT_EQ(h.model->photoEstimates().ratios().size(), c.measured.size());
    }
}

TEST(PhotoRatioMeasuring, AChangedQualityIsMeasuredFirstThenEachOtherInOrderAndForceMeasuresAllAgain) {
    MeasuringModel h;
    h.adoptScan();
    h.settings.setPhotoQuality(smaller);
    EXPECT_EQ(h.chain(), (Qualities{smaller, high, balanced}));

    // Everything has ratios now: neither a call nor a change of quality measures anything.
    h.model->photoRatioMeasurer().measureIfNeeded(MeasureAgain::no);
    h.settings.setPhotoQuality(balanced);
    EXPECT_EQ(h.chain(), Qualities{});

    h.model->photoRatioMeasurer().measureIfNeeded(MeasureAgain::yes);
    EXPECT_EQ(h.chain(), (Qualities{balanced, high, smaller}));
}

TEST(PhotoRatioMeasuring, ShowingPhotosSyncingWithTheLibraryAndFinishingTheResolutionEachStartMeasuring) {
    struct Case {
        const char* name;
        std::function<void(MeasuringModel&)> act;
    };
    for (const auto& c : {
             Case{"showing the photo library",
                  [](MeasuringModel& h) {
                      h.settings.setLibraryKind(MediaKind::video);
                      h.model->setLibraryKind(MediaKind::photo);
                  }},
             Case{"syncing with the library",
                  [](MeasuringModel& h) {
                      h.model->scan().setPhotoChangeToken("token-1");
                      h.model->scan().syncWithLibrary();
                  }},
             Case{"the end of the photo resolution",
                  [](MeasuringModel& h) {
                      h.model->photoResolver().finish(PhotoStubResolver::Outcome::nothingResolved);
                  }},
         }) {
        SCOPED_TRACE(c.name);
        MeasuringModel h;
        h.adoptScan();
        c.act(h);
        EXPECT_TRUE(h.model->photoEstimates().isMeasuring());
        EXPECT_EQ(h.chain(), (Qualities{balanced, high, smaller}));
    }
}

// While the queue compresses no sample runs: the samples running stop, the chain waits and says
// so, and once the queue's last job has ended it goes on with the photos still to compress; with
// none left, or stopped, it ends without a word.
TEST(PhotoRatioMeasuring, TheQueuesWorkStopsTheSamplesAndTheChainGoesOnAfterItWithPhotosStillToCompress) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, JobStatus>> settled; // while the queue runs
        std::set<std::string> sampledAfter;
        bool stopped = false; // Stop pressed while the chain waits
    };
    for (const auto& c : {
             Case{"one photo done, one kept as is", {{"a", JobStatus::completed}, {"b", JobStatus::skipped}}, {"c"}},
             Case{"every photo done",
                  {{"a", JobStatus::completed}, {"b", JobStatus::completed}, {"c", JobStatus::skipped}},
                  {}},
             Case{"stopped while waiting", {}, {}, true},
         }) {
        SCOPED_TRACE(c.name);
        HeldMeasuringModel h;
        ASSERT_TRUE(h.measuring());
        ASSERT_TRUE(h.samples.waitUntil([](std::size_t started, std::size_t) { return started > 0; }));

        h.startQueue();
        EXPECT_FALSE(h.measuring());
        EXPECT_TRUE(h.measurer().waits());
        ASSERT_TRUE(h.samples.waitUntil([](std::size_t started, std::size_t ended) { return ended == started; },
                                        HeldSamples::stopLimit))
            << "the samples running were not stopped";
        h.measurer().measureIfNeeded(MeasureAgain::no);
        EXPECT_FALSE(h.measuring()) << "asked again, the chain still waits";

        for (const auto& [id, status] : c.settled) h.settle(id, status);
        if (c.stopped) h.measurer().stop();
        h.samples.takeStarted();
        h.samples.open();
        ASSERT_TRUE(h.queueEnded());
        ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.measuring(); }));
        EXPECT_FALSE(h.measurer().waits());
        EXPECT_EQ(h.samples.takeStarted(), c.sampledAfter);
        EXPECT_EQ(h.model->photoEstimates().ratios().size(), c.sampledAfter.empty() ? 0u : 3u);
    }
}

// A pause lets the running job finish: until it has, the queue still works, so no sample runs
// beside it, asked or resumed by the pause; once it has ended the chain goes on.
TEST(PhotoRatioMeasuring, AJobStillRunningAfterAPauseKeepsTheSamplesWaiting) {
    HeldMeasuringModel h;
    ASSERT_TRUE(h.samples.waitUntil([](std::size_t started, std::size_t) { return started > 0; }));
    h.settle("z", JobStatus::pending); // a photo the chain does not measure: its job fails at once
    QueueManager& queue = h.model->queue();
    std::optional<bool> measuringBesideTheJob;
    // Paused the moment its job runs, before the job's end can reach the queue.
    auto pauseAtStart = queue.jobsChanged.connect([&](const JobListChange&) {
        if (measuringBesideTheJob || !queue.isActive() || queue.count(JobStatus::running) == 0) return;
        queue.pause();
        h.measurer().measureIfNeeded(MeasureAgain::no);
        measuringBesideTheJob = h.measuring();
        EXPECT_TRUE(h.measurer().waits());
    });
    queue.start();
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return measuringBesideTheJob.has_value(); }));
    EXPECT_FALSE(*measuringBesideTheJob) << "a sample run started beside the job still running";
    ASSERT_TRUE(h.samples.waitUntil([](std::size_t started, std::size_t ended) { return ended == started; },
                                    HeldSamples::stopLimit))
        << "the samples running were not stopped";
    h.samples.takeStarted();

    h.samples.open();
    ASSERT_TRUE(h.queueEnded());
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.measuring() && !h.measurer().waits(); }));
    EXPECT_EQ(h.samples.takeStarted(), (std::set<std::string>{"a", "b", "c"})) << "the chain went on after the job";
}

// Photos of no group give a run nothing to sample: no chain waits for the queue over them.
TEST(PhotoRatioMeasuring, NoChainWaitsOverPhotosARunCannotSample) {
    PhotoCandidate gif = jpegPhoto("g", 100);
    gif.filename = "g.GIF";
    gif.uniformTypeIdentifier = "com.compuserve.gif";
    HeldMeasuringModel h({gif});
    h.startQueue();
    h.measurer().measureIfNeeded(MeasureAgain::no);
    EXPECT_FALSE(h.measurer().waits());
    EXPECT_FALSE(h.measuring());
}

// A run that began before the journal was read starts again once it says a photo was compressed,
// and samples only the photos still to compress.
TEST(PhotoRatioMeasuring, ARunStartsAgainWithoutAPhotoTheJournalFindsDone) {
    HeldMeasuringModel h;
    const std::size_t atOnce = std::min<std::size_t>(3, PhotoSampler::atOnce);
    ASSERT_TRUE(h.samples.waitUntil([&](std::size_t started, std::size_t) { return started == atOnce; }));
    h.samples.takeStarted();
    std::filesystem::create_directories(h.settings.journalPath().parent_path());
    Journal::Record line;
    line.status = Journal::validated;
    line.assetIdentifier = "a";
    line.filename = "a.JPG";
    Journal(h.settings.journalPath()).append(line);
    h.model->enqueuer().refreshProcessed();
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.model->enqueuer().processedIdentifiers().contains("a"); }));
    // The first run's samples stop; the new run's take their places.
    ASSERT_TRUE(h.samples.waitUntil([&](std::size_t started, std::size_t ended) {
        return ended >= atOnce && started >= atOnce + std::min<std::size_t>(2, atOnce);
    }));
    h.samples.open();
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.measuring(); }));
    EXPECT_EQ(h.samples.takeStarted(), (std::set<std::string>{"b", "c"}));
}

} // namespace
} // namespace shrinkwell
