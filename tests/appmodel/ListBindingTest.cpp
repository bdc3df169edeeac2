#include "QueueingTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace shrinkwell {
namespace {

using namespace std::chrono_literals;
using test::QueueingModel;

// Runs the main queue, letting the lists' context throttle pass, until `done` holds.
template <typename Condition>
bool settle(ManualMainQueue& main, Condition done) {
    return test::pumpUntil(main, [&] {
        main.advance(MediaListModel::contextThrottle);
        return done();
    });
}

// Rows whose values alone changed are replaced in the list's values, not in its published rows.
StatusLabelKind::Case statusOf(const MediaListModel& list, const std::string& id) {
    for (const auto& row : list.values().rows())
        if (row->id == id) return row->status.value;
    return StatusLabelKind::Case::none;
}

TEST(BindList, ABoundListFollowsItsItemsAndEveryContextSource) {
    QueueingModel h;
    h.main.pump();
    const auto first = test::photosVideo("v1");
    const auto second = test::photosVideo("v2");
    h.model->videoList().setVideoItems({first});

    MediaListModel list(h.main);
    auto bound = h.model->bindList(list, AppModel::ListSource::videos);
    ASSERT_TRUE(settle(h.main, [&] { return list.isLoaded() && list.rows().size() == 1; }))
        << "the items and a context arrive at once";

    h.model->videoList().setVideoItems({first, second});
    ASSERT_TRUE(settle(h.main, [&] { return list.rows().size() == 2; }));

    h.model->enqueuer().enqueue({first});
    EXPECT_TRUE(settle(h.main, [&] { return statusOf(list, first.id()) == StatusLabelKind::Case::queued; }))
        << "the queue";

    h.journal(Journal::validated, "v2");
    h.model->enqueuer().refreshProcessed();
    EXPECT_TRUE(settle(h.main, [&] { return statusOf(list, second.id()) == StatusLabelKind::Case::processedEarlier; }))
        << "the processed items";

    h.settings.setHideFinishedClips(true);
    EXPECT_TRUE(settle(h.main, [&] { return list.hiddenCount() == 1 && list.rows().size() == 1; }))
        << "the settings, read after the change";

    bound.clear();
    h.settings.setHideFinishedClips(false);
    h.model->videoList().setVideoItems({});
    h.main.advance(1s);
    h.main.pump();
    EXPECT_EQ(list.rows().size(), 1u) << "an unbound list no longer follows";
}

TEST(BindList, ThePhotoListTakesItsEventsAndTheLocalListItsFiles) {
    QueueingModel h;
    h.main.pump();
    MediaListModel photos(h.main);
    MediaListModel local(h.main);
    auto boundPhotos = h.model->bindList(photos, AppModel::ListSource::photos);
    auto boundLocal = h.model->bindList(local, AppModel::ListSource::localFiles);

    h.settings.setLibraryKind(MediaKind::photo);
    auto photo = test::jpegPhoto("p1");
    h.model->photoList().setPhotoIndex(PhotoIndex({photo}));
    h.model->photoList().refreshPhotoItems();
    ASSERT_TRUE(settle(h.main, [&] { return photos.rows().size() == 1; }));

    photo.sizeBytes = 9'000'000;
    h.model->photoList().photoListEvents.emit(MediaListEvent{MediaListEvent::Kind::values, {MediaItem(photo)}});
    EXPECT_TRUE(settle(h.main, [&] { return photos.values().rows().size() == 1 && photos.values().rows()[0]->size == 9'000'000; }));

    const auto file = h.folder / "clip.mov";
    std::ofstream(file) << "x";
    h.model->localLibrary().add({file});
    EXPECT_TRUE(settle(h.main, [&] { return local.rows().size() == 1; }));
}

TEST(BindList, OnePhotoMeasuredExactlyRemakesAndNamesThatRowAlone) {
    QueueingModel h;
    h.main.pump();
    h.settings.setLibraryKind(MediaKind::photo);
    std::vector<PhotoCandidate> photos;
    for (const char* id : {"p1", "p2", "p3", "p4"}) photos.push_back(test::jpegPhoto(id));
    h.model->photoList().setPhotoIndex(PhotoIndex(photos));
    h.model->photoList().refreshPhotoItems();
    MediaListModel list(h.main);
    auto bound = h.model->bindList(list, AppModel::ListSource::photos);
    auto idle = [&] {
        bool done = false;
        list.whenIdle([&] { done = true; });
        return settle(h.main, [&] { return done; });
    };
    ASSERT_TRUE(settle(h.main, [&] { return list.rows().size() == 4; }));
    ASSERT_TRUE(idle());
    const auto before = list.values().rows();

    std::vector<MediaListChange> changes;
    auto counted = list.rowsChanged.connect([&](const MediaListChange& change) { changes.push_back(change); });
    const MediaItem measured(photos[2]);
    h.model->photoEstimates().recordExact(measured, h.settings.photoQuality(), h.settings.photoResolution(),
                                          4'000'000, 1'000'000);
    ASSERT_TRUE(settle(h.main, [&] { return !changes.empty(); }));
    ASSERT_TRUE(idle());

    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].reset);
    EXPECT_TRUE(changes[0].inserted.empty() && changes[0].removed.empty() && changes[0].moved.empty());
    EXPECT_EQ(changes[0].updated, std::vector<std::string>{measured.id()});
    const auto& after = list.values().rows();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i]->id == measured.id()) EXPECT_EQ(after[i]->expectedBytes(), 1'000'000);
        else EXPECT_EQ(after[i], before[i]) << after[i]->id << " is the same row object, not made again";
}

} // namespace
} // namespace shrinkwell
