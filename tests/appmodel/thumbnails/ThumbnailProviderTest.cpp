#include "appmodel/thumbnails/ThumbnailLimiter.h"
#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "appmodel/thumbnails/ThumbnailStats.h"
#include "PumpMainQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace shrinkwell;
using namespace std::chrono_literals;

namespace {

Bitmap solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    Bitmap image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
    return image;
}

// A maker whose work blocks until the test opens the gate, recording what ran.
struct GatedMaker {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool open = false;
    int permits = 0; // single completions allowed while closed
    std::vector<std::string> started;
    int running = 0;
    int mostRunning = 0;
    int stoppedEarly = 0;
    bool fail = false;

    ThumbnailProvider::Make make() {
        return [this](const MediaSource&, int side, const std::string& key, std::stop_token stop) -> std::optional<Bitmap> {
            std::unique_lock lock(mutex);
            started.push_back(key);
            mostRunning = std::max(mostRunning, ++running);
            changed.notify_all();
            changed.wait_for(lock, stop, std::chrono::seconds(60), [&] { return open || permits > 0; });
            if (!open && permits > 0 && !stop.stop_requested()) --permits;
            --running;
            if (stop.stop_requested()) {
                ++stoppedEarly;
                return std::nullopt;
            }
            if (fail) return std::nullopt;
            return solid(side, side, 10, 20, 30);
        };
    }
    void grant() {
        std::lock_guard lock(mutex);
        ++permits;
        changed.notify_all();
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void waitStarted(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return started.size() >= count; });
    }
    std::size_t startedCount() {
        std::lock_guard lock(mutex);
        return started.size();
    }
};

// A maker that finds no picture for anything, at once.
struct FailingMaker : GatedMaker {
    FailingMaker() {
        fail = true;
        release();
    }
};

using test::pumpUntil;

const MediaSource clip = MediaSource::file("/videos/a.mov");

} // namespace

TEST(ThumbnailLimiter, AdmitsUpToTheLimitThenServesWaitersOldestFirst) {
    ThumbnailLimiter limiter(8);
    std::vector<int> admitted;
    for (int i = 0; i < 8; ++i) limiter.enqueue([&, i] { admitted.push_back(i); });
    EXPECT_EQ(admitted.size(), 8u);
    const auto ninth = limiter.enqueue([&] { admitted.push_back(8); });
    limiter.enqueue([&] { admitted.push_back(9); });
    limiter.enqueue([&] { admitted.push_back(10); });
    EXPECT_EQ(limiter.waiting(), 3u);

    // A withdrawn waiter is never admitted and the others keep their order.
    EXPECT_TRUE(limiter.withdraw(ninth));
    limiter.release();
    limiter.release();
    EXPECT_EQ(admitted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 9, 10}));
    EXPECT_EQ(limiter.running(), 8); // slots passed on are not counted twice
    EXPECT_FALSE(limiter.withdraw(ninth));

    for (int i = 0; i < 10; ++i) limiter.release();
    EXPECT_EQ(limiter.running(), 0); // never below zero
}

TEST(ThumbnailProvider, OneGenerationServesEveryCallerOfAKeyAndFillsTheCache) {
    ManualMainQueue main;
    GatedMaker maker;
    ThumbnailProvider provider(main, maker.make());
    Thumbnail first, second;
    int answers = 0;
    provider.request(clip, 160, [&](Thumbnail t) { first = t, ++answers; });
    provider.request(clip, 160, [&](Thumbnail t) { second = t, ++answers; });
    maker.waitStarted(1);
    maker.release();
    ASSERT_TRUE(pumpUntil(main, [&] { return answers == 2; }));
    EXPECT_EQ(maker.startedCount(), 1u);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(provider.cached(clip, 160), first);
    EXPECT_EQ(provider.generationsInFlight(), 0);
    // Another side is its own key, and the first side stands in for it meanwhile.
    EXPECT_FALSE(provider.cached(clip, 256));
    EXPECT_EQ(provider.placeholder(clip, 256), first);
    EXPECT_FALSE(provider.placeholder(clip, 160));
}

TEST(ThumbnailProvider, TheLeastRecentlyUsedPictureGoesFirstWhateverItsSide) {
    ManualMainQueue main;
    GatedMaker maker;
    maker.release();
    ThumbnailProvider provider(main, maker.make(), 8, ThumbnailCacheLimits{3, 1LL << 30});
    const MediaSource other = MediaSource::photos("B-2");
    auto load = [&](const MediaSource& source, int side) {
        bool done = false;
        provider.request(source, side, [&](Thumbnail) { done = true; });
        return pumpUntil(main, [&] { return done; });
    };
    ASSERT_TRUE(load(clip, 64));
    ASSERT_TRUE(load(clip, 160));
    ASSERT_TRUE(load(other, 256));
    ASSERT_TRUE(provider.cached(clip, 64)); // used again: the clip at 160 is now the oldest
    ASSERT_TRUE(load(other, 160));
    EXPECT_FALSE(provider.cached(clip, 160));
    EXPECT_TRUE(provider.cached(clip, 64));
    EXPECT_EQ(provider.placeholder(clip, 160), provider.cached(clip, 64));
    // A source whose every side went has no stand-in left, and a picture made again is kept again.
    ASSERT_TRUE(load(other, 64));
    ASSERT_TRUE(provider.cached(other, 160));
    ASSERT_TRUE(load(other, 256));
    EXPECT_FALSE(provider.cached(clip, 64));
    EXPECT_FALSE(provider.placeholder(clip, 256));
    ASSERT_TRUE(load(clip, 160));
    EXPECT_TRUE(provider.cached(clip, 160));
    EXPECT_EQ(provider.placeholder(other, 160), provider.cached(other, 256));
}

// Thousands of pictures come and go through a cache of a thousand: names share the slots of its
// quick check for names not held, and every picture it still holds is found.
TEST(ThumbnailProvider, EveryPictureStillHeldIsFoundAfterManyCameAndWent) {
    ManualMainQueue main;
    GatedMaker maker;
    maker.release();
    ThumbnailProvider provider(main, maker.make(), 8, ThumbnailCacheLimits{1000, 1LL << 30});
    std::vector<MediaSource> sources;
    for (int i = 0; i < 4000; ++i) sources.push_back(MediaSource::photos("ITEM-" + std::to_string(i)));
    int answers = 0;
    for (const MediaSource& source : sources) provider.request(source, 64, [&](Thumbnail) { ++answers; });
    ASSERT_TRUE(pumpUntil(main, [&] { return answers == int(sources.size()); }));
    int held = 0;
    for (const MediaSource& source : sources) held += provider.cached(source, 64) != nullptr;
    EXPECT_EQ(held, 1000);
    // Those that went are made again and found again.
    answers = 0;
    for (const MediaSource& source : sources) provider.request(source, 64, [&](Thumbnail) { ++answers; });
    ASSERT_TRUE(pumpUntil(main, [&] { return answers == int(sources.size()); }));
    held = 0;
    for (const MediaSource& source : sources) held += provider.cached(source, 64) != nullptr;
    EXPECT_EQ(held, 1000);
}

TEST(ThumbnailProvider, CancellingAnswersNoPictureAndStopsWorkNobodyWaitsFor) {
    ManualMainQueue main;
    GatedMaker maker;
    ThumbnailProvider provider(main, maker.make());
    std::vector<std::string> answers;
    const auto a = provider.request(clip, 64, [&](Thumbnail t) { answers.push_back(t ? "a:image" : "a:none"); });
    provider.request(clip, 64, [&](Thumbnail t) { answers.push_back(t ? "b:image" : "b:none"); });
    maker.waitStarted(1);
    provider.cancel(a);
    main.pump();
    EXPECT_EQ(answers, (std::vector<std::string>{"a:none"})); // the other caller still waits

    const MediaSource other = MediaSource::file("/videos/b.mov");
    const auto c = provider.request(other, 64, [&](Thumbnail t) { answers.push_back(t ? "c:image" : "c:none"); });
    maker.waitStarted(2);
    provider.cancel(c);
    provider.cancel(c); // twice: answered once
    ASSERT_TRUE(pumpUntil(main, [&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.back(), "c:none");
    {
        std::unique_lock lock(maker.mutex);
        maker.changed.wait_for(lock, 5s, [&] { return maker.stoppedEarly == 1; });
        EXPECT_EQ(maker.stoppedEarly, 1);
    }
    maker.release();
    ASSERT_TRUE(pumpUntil(main, [&] { return answers.size() == 3; }));
    EXPECT_EQ(answers.back(), "b:image");
    EXPECT_FALSE(provider.cached(other, 64));
}

TEST(ThumbnailProvider, RunsAtMostEightGenerationsInArrivalOrder) {
    ManualMainQueue main;
    GatedMaker maker;
    ThumbnailProvider provider(main, maker.make());
    int answers = 0;
    for (int i = 0; i < 12; ++i)
        provider.request(MediaSource::file("/v/" + std::to_string(i) + ".mov"), 160, [&](Thumbnail) { ++answers; });
    maker.waitStarted(8);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(maker.startedCount(), 8u);
    EXPECT_EQ(provider.limiter().waiting(), 4u);
    // One generation ends at a time, so each freed slot goes to the oldest waiter in turn.
    for (std::size_t i = 0; i < 4; ++i) {
        maker.grant();
        maker.waitStarted(9 + i);
        EXPECT_EQ(maker.startedCount(), 9 + i);
    }
    maker.release();
    ASSERT_TRUE(pumpUntil(main, [&] { return answers == 12; }));
    EXPECT_EQ(maker.mostRunning, 8);
    // The four that waited started in the order they were asked for.
    std::vector<std::string> late(maker.started.begin() + 8, maker.started.end());
    EXPECT_EQ(late, (std::vector<std::string>{"file:/v/8.mov@160", "file:/v/9.mov@160", "file:/v/10.mov@160",
                                              "file:/v/11.mov@160"}));
}

TEST(ThumbnailProvider, FailuresAreNotCachedSoTheNextRequestTriesAgain) {
    ManualMainQueue main;
    FailingMaker maker;
    ThumbnailProvider provider(main, maker.make());
    int answers = 0;
    Thumbnail got = std::make_shared<const Bitmap>();
    provider.request(clip, 160, [&](Thumbnail t) { got = t, ++answers; });
    ASSERT_TRUE(pumpUntil(main, [&] { return answers == 1; }));
    EXPECT_FALSE(got);
    provider.request(clip, 160, [&](Thumbnail) { ++answers; });
    ASSERT_TRUE(pumpUntil(main, [&] { return answers == 2; }));
    EXPECT_EQ(maker.startedCount(), 2u);
}

TEST(ThumbnailProvider, GreyVariantIsCachedPerBackground) {
    ManualMainQueue main;
    GatedMaker maker;
    maker.release();
    ThumbnailProvider provider(main, maker.make());
    Thumbnail grey;
    provider.requestGray(clip, 64, 0xffffff, [&](Thumbnail t) { grey = t; });
    ASSERT_TRUE(pumpUntil(main, [&] { return grey != nullptr; }));
    EXPECT_EQ(grey->pixels[0], grey->pixels[1]);
    EXPECT_EQ(provider.cachedGray(clip, 64, 0xffffff), grey);
    EXPECT_FALSE(provider.cachedGray(clip, 64, 0x202020));
}

TEST(ThumbnailProvider, SidesFollowTheCellShape) {
    struct Case {
        bool row;
        double width;
        int side;
    };
    for (const Case& c : {Case{true, 900, 64}, Case{false, 132, 160}, Case{false, 170, 160}, Case{false, 171, 256}}) {
        EXPECT_EQ(ThumbnailProvider::sideFor(c.row, c.width), c.side) << c.width;
    }
    EXPECT_EQ(ThumbnailProvider::cacheKey(MediaSource::photos("AB-1"), 160), "photos:AB-1@160");
    EXPECT_EQ(ThumbnailProvider::cacheKey(MediaSource::file("/x/y.mov"), 256), "file:/x/y.mov@256");
}

TEST(Grayscale, TransparentAreasTakeTheBackgroundNotBlack) {
    struct Case {
        Bitmap in;
        std::uint32_t background;
        int grey;
    };
    const Case cases[] = {
        {solid(1, 1, 0, 0, 0, 0), 0xffffff, 255},      // fully transparent on white
        {solid(1, 1, 0, 0, 0, 0), 0x1e1e1e, 30},       // on a dark cell
        {solid(1, 1, 255, 0, 0, 255), 0xffffff, 54},   // opaque red: its luma
        {solid(1, 1, 0, 0, 0, 128), 0xffffff, 127},    // half black over white
    };
    for (const Case& c : cases) {
        const Bitmap out = grayscaleOn(c.in, c.background);
        EXPECT_NEAR(out.pixels[0], c.grey, 1);
        EXPECT_EQ(out.pixels[1], out.pixels[0]);
        EXPECT_EQ(out.pixels[3], 255);
    }
}

TEST(ThumbnailStats, FillFiguresAreSharesAndPercentiles) {
    ThumbnailStats stats;
    EXPECT_EQ(stats.fill().fillMax, 0);
    stats.frame(0, 0); // nothing counted: dropped
    stats.frame(4, 0);
    stats.frame(4, 2);
    stats.servedFromCache();
    for (double wait : {40.0, 10.0, 30.0, 20.0}) stats.waited(wait);
    const auto fill = stats.fill();
    EXPECT_DOUBLE_EQ(fill.blankTileShare, 0.25);
    EXPECT_DOUBLE_EQ(fill.framesWithBlank, 0.5);
    EXPECT_EQ(fill.tilesFromCache, 1);
    EXPECT_EQ(fill.tilesWaited, 4);
    EXPECT_EQ(fill.fillP50, 30);
    EXPECT_EQ(fill.fillP95, 40);
    EXPECT_EQ(fill.fillMax, 40);
}

// Library items around the visible area are made ahead with at most half the slots, never ahead
// of what is asked for, and those scrolled away are given up.
TEST(ThumbnailProvider, PreparesLibraryItemsAheadWithoutHoldingUpRequests) {
    ManualMainQueue main;
    GatedMaker maker;
    ThumbnailProvider provider(main, maker.make());
    std::vector<MediaSource> around;
    for (int i = 0; i < 6; ++i) around.push_back(MediaSource::photos("p" + std::to_string(i)));
    around.push_back(MediaSource::file("/videos/x.mov"));
    provider.prepare(around, 160);
    maker.waitStarted(4);
    std::this_thread::sleep_for(30ms);
    {
        // The four start on pool threads together, so the order they begin in is not fixed.
        std::lock_guard lock(maker.mutex);
        std::vector<std::string> started = maker.started;
        std::sort(started.begin(), started.end());
        EXPECT_EQ(started, (std::vector<std::string>{"photos:p0@160", "photos:p1@160", "photos:p2@160", "photos:p3@160"}));
    }

    int answers = 0;
    provider.request(clip, 160, [&](Thumbnail) { ++answers; });
    maker.waitStarted(5); // a free slot: the request does not wait for the prepared ones
    EXPECT_EQ(maker.started.back(), "file:/videos/a.mov@160");

    // p0 and p1 scroll away: their work stops and the rest of the area takes the slots.
    const std::vector<MediaSource> later(around.begin() + 2, around.begin() + 6);
    provider.prepare(later, 160);
    ASSERT_TRUE(pumpUntil(main, [&] { return maker.startedCount() == 7; }));
    {
        std::unique_lock lock(maker.mutex);
        maker.changed.wait_for(lock, 5s, [&] { return maker.stoppedEarly == 2; });
        EXPECT_EQ(maker.stoppedEarly, 2);
    }
    provider.prepare(later, 160); // the same area again changes nothing
    maker.release();
    ASSERT_TRUE(pumpUntil(main, [&] {
        return answers == 1 && std::all_of(later.begin(), later.end(), [&](const MediaSource& s) { return bool(provider.cached(s, 160)); });
    }));
    EXPECT_EQ(maker.startedCount(), 7u);
    EXPECT_FALSE(provider.cached(around[0], 160));
    EXPECT_FALSE(provider.cached(around[6], 160)); // files are never prepared

    // A new side prepares the area again at that side.
    provider.prepare(later, 256);
    ASSERT_TRUE(pumpUntil(main, [&] { return bool(provider.cached(later[3], 256)); }));
}

// An item whose original is not on this computer has no picture: scrolling past it again must not
// make it again each time, while asking for it still tries, and forgetting the caches starts afresh.
TEST(ThumbnailProvider, AnItemWithoutAPictureIsPreparedOnceButAskingTriesAgain) {
    ManualMainQueue main;
    FailingMaker maker;
    ThumbnailProvider provider(main, maker.make());
    const MediaSource offloaded = MediaSource::photos("p0"), other = MediaSource::photos("p1");
    auto settled = [&](std::size_t started) {
        return pumpUntil(main, [&] { return maker.startedCount() == started && provider.generationsInFlight() == 0; });
    };
    provider.prepare({offloaded}, 160);
    ASSERT_TRUE(settled(1));
    provider.prepare({other}, 160); // p0 scrolls away and back
    ASSERT_TRUE(settled(2));
    provider.prepare({offloaded}, 160);
    EXPECT_EQ(provider.generationsInFlight(), 0); // nothing is made again
    EXPECT_EQ(maker.startedCount(), 2u);

    int answers = 0;
    provider.request(offloaded, 160, [&](Thumbnail) { ++answers; });
    ASSERT_TRUE(pumpUntil(main, [&] { return answers == 1; }));
    EXPECT_EQ(maker.startedCount(), 3u);

    provider.clearMemory();
    provider.prepare({}, 160);
    provider.prepare({offloaded}, 160);
    ASSERT_TRUE(settled(4));
}

