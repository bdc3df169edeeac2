#include "QueueingTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

namespace shrinkwell {
namespace {

using test::jpegPhoto;
using test::ModelHarness;

// Samples every photo at half its size and notes the quality of each measuring run.
class QualityLog {
public:
    PhotoSampler::Source source() {
        return {.assets =
                    [](const std::vector<std::string>& ids) {
                        std::map<std::string, photos::Asset> found;
                        for (const auto& id : ids) found[id].localIdentifier = id;
                        return found;
                    },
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

} // namespace
} // namespace shrinkwell
