/*
 * Follows photos from a request to the queue, through the check that stands between them. The
 * check may ask the library where photos of unknown place are, and it compares the space needed
 * with what each volume has free. If nothing is in doubt the photos become jobs at once; otherwise
 * the whole run is held as pending until it is confirmed, dismissed or replaced by a newer one.
 * The tests set the library's answers and the free space beforehand, then compare jobs, questions
 * and the pending run.
 */
#include "QueueingTestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::QueueingModel;

MediaItem itemOf(const PhotoCandidate& photo) { return MediaItem(photo); }

// Nobody enters answers for these ids, so the photos stay of unknown place even after a lookup,
// and a run of them ends up pending.
std::vector<MediaItem> manyOfUnknownPlace(int count) {
    std::vector<MediaItem> items;
    for (int i = 0; i < count; ++i) {
        auto photo = test::jpegPhoto("p" + std::to_string(i));
        photo.isLocal.reset();
        items.push_back(itemOf(photo));
    }
    return items;
}

TEST(PhotoRunCheck, IneligiblePhotosNeitherQueueNorAsk) {
    QueueingModel h;
    auto png = test::jpegPhoto("screenshot");
    png.filename = "screenshot.PNG";
    png.uniformTypeIdentifier = "public.png";
    // An eligible photo of unknown place would cause a question, so the absence of one shows that
    // the PNG was turned away before the check.
    png.isLocal.reset();
    EXPECT_EQ(h.model->enqueuer().enqueue({itemOf(png)}), 0);
    h.main.pump();
    EXPECT_FALSE(h.model->photoRunChecker().pending());
    EXPECT_EQ(h.jobCount(), 0u);
    EXPECT_EQ(h.questions(), 0u);
}

// Where a photo is decides whether the library is asked and whether the user must confirm.
TEST(PhotoRunCheck, TheLibraryIsAskedAboutPhotosOfUnknownPlaceAndItsAnswerDecides) {
    struct Case {
        std::string name;
        bool keepOriginals;
        std::function<void(PhotoCandidate&)> setUp;
        // What the library replies: true for here, false for away, nothing when it gives no
        // answer.
        std::optional<bool> answer;
        bool asked;
        std::int64_t downloads;
        std::int64_t unknown;
    };
    auto unknownPlace = [](PhotoCandidate& p) { p.isLocal.reset(); };
    // With originals kept, an edited photo must bring its unedited original too.
    auto editedOriginalsUnknown = [](PhotoCandidate& p) { p.isEdited = true; };
    // The photo's own place stays known and it isn't edited, so the paired video alone must not
    // lead to a question.
    auto liveOriginalsUnknown = [](PhotoCandidate& p) {
        p.mediaSubtypes = 8;
        p.pairedVideoBytes = 1'000'000;
    };
    // Both the photo and its original are in doubt here, yet one "no" must count as one download,
    // not two.
    auto editedUnknownPlace = [](PhotoCandidate& p) {
        p.isEdited = true;
        p.isLocal.reset();
    };
    // Take "edited, originals in iCloud": the photo itself is here, but originals are kept and it
    // is edited, so the library is asked. It says no, which gives one download and a pending run.
    // The same photo with originals not kept needs no question and is queued at once.
    const Case cases[] = {
        {"on this computer", true, [](PhotoCandidate&) {}, std::nullopt, false, 0, 0},
        {"unknown, here", true, unknownPlace, true, true, 0, 0},
        {"unknown, in iCloud", true, unknownPlace, false, true, 1, 0},
        {"unknown, no answer", true, unknownPlace, std::nullopt, true, 0, 1},
        {"edited, originals here", true, editedOriginalsUnknown, true, true, 0, 0},
        {"edited, originals in iCloud", true, editedOriginalsUnknown, false, true, 1, 0},
        {"edited, originals not kept", false, editedOriginalsUnknown, std::nullopt, false, 0, 0},
        {"live photo, nothing beside it", true, liveOriginalsUnknown, std::nullopt, false, 0, 0},
        // A "no" may be about the companions alone: the photo stays of unknown place, but its
        // originals are away, so it is counted as a download.
        {"edited, unknown, companions away", true, editedUnknownPlace, false, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueingModel h;
        h.settings.setKeepOriginals(c.keepOriginals);
        auto photo = test::jpegPhoto("photo");
        c.setUp(photo);
        // Without an entry the library has no answer for the photo, which then counts as unknown
        // rather than as a download.
        if (c.answer) h.answers["photo"] = *c.answer;

        h.model->enqueuer().enqueue({itemOf(photo)});
        ASSERT_TRUE(h.settled(1));
        EXPECT_EQ(h.questions(), c.asked ? 1u : 0u);
        // A single download or unknown photo is enough to hold the run back: either there is a
        // pending run and no job, or a job and no pending run.
        const bool mustAsk = c.downloads + c.unknown > 0;
        ASSERT_EQ(h.model->photoRunChecker().pending().has_value(), mustAsk);
        EXPECT_EQ(h.jobCount(), mustAsk ? 0u : 1u);
        // There is no pending run to look into in this case.
        if (!mustAsk) continue;
        const auto& check = h.model->photoRunChecker().pending()->check;
        EXPECT_EQ(check.downloadCount, c.downloads);
        EXPECT_EQ(check.unknownCount, c.unknown);
    }
}

TEST(PhotoRunCheck, MoreThanThreeThousandPhotosOfUnknownPlaceAreNotLookedUp) {
    // The limit is inclusive: 3000 photos are still looked up, 3001 are not.
    for (int count : {3000, 3001}) {
        SCOPED_TRACE(count);
        QueueingModel h;
        h.model->enqueuer().enqueue(manyOfUnknownPlace(count));
        ASSERT_TRUE(h.settled(std::size_t(count)));
        EXPECT_EQ(h.questions(), count <= 3000 ? 1u : 0u);
        if (count <= 3000) {
            // All the photos go into one question, not one question each.
            EXPECT_EQ(h.asked[0].size(), 3000u);
        }
        ASSERT_TRUE(h.model->photoRunChecker().pending());
        // Both runs end the same way for the user: without a lookup, or without an answer to it,
        // every photo counts as unknown.
        EXPECT_EQ(h.model->photoRunChecker().pending()->check.unknownCount, count);
    }
}

// A request that waits for the library's answer holds back the requests after it: photos reach the
// queue in the order they were asked for.
TEST(PhotoRunCheck, RequestsReachTheQueueInTheOrderTheyWereMade) {
    QueueingModel h;
    // Keeps the library from answering until set_value, so the first request stays in its check
    // for as long as the test needs.
    std::promise<void> answer;
    h.answersHeld = answer.get_future().share();
    auto away = test::jpegPhoto("asked-first");
    away.isLocal.reset();
    // Once it comes, the answer is "here", so neither request stops for a confirmation and only
    // their order is tested.
    h.answers["asked-first"] = true;
    h.model->enqueuer().enqueue({itemOf(away)});
    h.model->enqueuer().enqueue({itemOf(test::jpegPhoto("asked-second"))});
    for (int turn = 0; turn < 20; ++turn) h.main.pump(); // the second check is free to finish, were it not in line
    EXPECT_EQ(h.jobCount(), 0u);
    answer.set_value();
    ASSERT_TRUE(h.settled(2));
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.jobCount() == 2; }));
    EXPECT_EQ(h.model->queue().jobs()[0].source.value, "asked-first");
    EXPECT_EQ(h.model->queue().jobs()[1].source.value, "asked-second");
}

// The user answers through the window, after the alert was shown: here a callback on the pending run.
TEST(PhotoRunCheck, ThePhotosAreQueuedOnlyWhenTheUserConfirms) {
    for (bool confirms : {true, false}) {
        SCOPED_TRACE(confirms ? "confirm" : "cancel");
        QueueingModel h;
        h.settings.setPhotoQuality(PhotoQuality::balanced);
        std::optional<PendingPhotoRun> shown;
        auto user = h.model->photoRunChecker().pendingChanged.connect([&] {
            // When the run is confirmed or dismissed, pending becomes empty. A signal for that
            // must not overwrite the run kept in shown or post a second answer.
            if (!h.model->photoRunChecker().pending()) return;
            shown = h.model->photoRunChecker().pending();
            h.main.post([&, confirms] { confirms ? h.model->photoRunChecker().confirm() : h.model->photoRunChecker().dismiss(); });
        });
        // Profile and photo quality both differ from the settings, so the job checked below shows
        // that the request's own choices outlast the wait for the user.
        const auto profile = h.settings.encodingProfile().withVideoQuality(QualityLevel::high);
        h.model->enqueuer().enqueue(manyOfUnknownPlace(2), profile, PhotoQuality::smaller);
        // Waiting for an empty pending alone would succeed before the question was even put; shown
        // proves that it was.
        ASSERT_TRUE(test::pumpUntil(h.main, [&] { return shown && !h.model->photoRunChecker().pending(); }));
        EXPECT_EQ(shown->items.size(), 2u);
        EXPECT_EQ(shown->photoQuality, PhotoQuality::smaller);
        ASSERT_EQ(h.jobCount(), confirms ? 2u : 0u);
        if (!confirms) continue;
        const auto& job = h.model->queue().jobs()[0];
        EXPECT_EQ(job.profile, profile);
        // 0.6 is the value for the smaller quality that was requested, not for the balanced one in
        // the settings.
        EXPECT_EQ(job.options.photoQuality, 0.6);
    }
}

TEST(PhotoRunCheck, AShortageCannotBeConfirmedAway) {
    QueueingModel h;
    h.freeBytes["Temp"] = PhotoRunCheck::reserveBytes; // nothing beyond the reserve
    // This photo's place is known, so only the lack of space can hold the run back.
    h.model->enqueuer().enqueue({itemOf(test::jpegPhoto("photo"))});
    ASSERT_TRUE(h.settled(1));
    ASSERT_TRUE(h.model->photoRunChecker().pending());
    const auto shortVolumes = h.model->photoRunChecker().pending()->check.shortVolumes();
    ASSERT_EQ(shortVolumes.size(), 1u);
    EXPECT_EQ(shortVolumes[0].name, "Temp");

    // Confirming ends the pending run but queues nothing, unlike a run held only because of
    // downloads or unknown places.
    h.model->photoRunChecker().confirm();
    EXPECT_FALSE(h.model->photoRunChecker().pending());
    EXPECT_EQ(h.jobCount(), 0u);
}

TEST(PhotoRunCheck, ANewerRunWaitingForTheUserReplacesTheOlder) {
    QueueingModel h;
    auto first = manyOfUnknownPlace(1);
    auto second = test::jpegPhoto("second");
    second.isLocal.reset();
    h.model->enqueuer().enqueue(first);
    ASSERT_TRUE(h.settled(1));
    // Some run is pending both before and after the second request, so only the id tells when the
    // newer one has taken over.
    const auto olderId = h.model->photoRunChecker().pending()->id;
    h.model->enqueuer().enqueue({itemOf(second)});
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.model->photoRunChecker().pending()->id != olderId; }));
    h.model->photoRunChecker().confirm();
    // The older run is dropped, not merged or kept for later: its photo never becomes a job.
    ASSERT_EQ(h.jobCount(), 1u);
    EXPECT_EQ(h.model->queue().jobs()[0].source.value, "second");
}

// Copies kept in the Compressed folder take the space of their estimates there. Photos of 48
// megapixels shrink to a quarter of their pixels at the smaller quality, and not at all at high.
TEST(PhotoRunCheck, SpaceIsCountedAtThePhotoQualityTheRequestAsksFor) {
    // Ten photos of 10'000'000 bytes make 100'000'000. The free space set below is the reserve
    // plus three tenths of that, 30'000'000. Copies at the smaller quality need under 25'000'000
    // and fit; at high they need more than 30'000'000 and don't.
    constexpr std::int64_t photoBytes = 10'000'000;
    constexpr int photos = 10;
    std::vector<MediaItem> items;
    for (int i = 0; i < photos; ++i) items.push_back(itemOf(test::jpegPhoto("p" + std::to_string(i), photoBytes, 8000, 6000)));
    struct Case {
        // Nothing here means that the request names no quality and the settings decide, which are
        // set to high below.
        std::optional<PhotoQuality> requested;
        bool fits;
    };
    for (const auto& c : {Case{PhotoQuality::smaller, true}, Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.requested ? rawValue(*c.requested) : "the settings' quality");
        QueueingModel h;
        h.settings.setPhotoQuality(PhotoQuality::high);
        h.settings.setKeepCompressedCopies(true);
        // At high a copy keeps well over 30 percent of the bytes; at smaller, downscaled, under 25.
        h.freeBytes["Compressed"] = PhotoRunCheck::reserveBytes + photos * photoBytes * 3 / 10;
        h.model->enqueuer().enqueue(items, std::nullopt, c.requested);
        ASSERT_TRUE(h.settled(photos));
        // The shortage holds back the whole run: all ten photos are queued or none, though some of
        // them would have fitted.
        EXPECT_EQ(h.jobCount(), c.fits ? std::size_t(photos) : 0u);
        ASSERT_EQ(h.model->photoRunChecker().pending().has_value(), !c.fits);
        if (!c.fits) {
            EXPECT_EQ(h.model->photoRunChecker().pending()->check.shortVolumes().at(0).name, "Compressed");
        }
    }
}

} // namespace
} // namespace shrinkwell
