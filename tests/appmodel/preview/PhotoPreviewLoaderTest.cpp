/*
 * Checks how a still preview picks what to show: a cached thumbnail at once, then the larger
 * picture from a background step, and a requested thumbnail when the original is only in the
 * cloud. FakeServices stands in for the caches and the library; its background step sleeps until
 * the test answers for the source or the loader asks it to stop. StillLoader joins these fakes to
 * a loader and a hand-pumped main queue, so a background result shows only once the test pumps.
 * The last tests call the file and library decoding directly.
 */
#include "appmodel/preview/PhotoPreviewLoader.h"

#include "PumpMainQueue.h"
#include "LibraryFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>

namespace shrinkwell {
namespace {

using LoaderPicture = PhotoPreviewLoader::Picture;
using LoaderLarge = PhotoPreviewLoader::Large;

Bitmap picture(int side) {
    Bitmap b;
    b.width = side;
    b.height = side;
    b.channels = 4;
    // The cast comes first so that the product is worked out in size_t: side 3200 gives 40,960,000
    // bytes. The content is blank because tests tell pictures apart by width.
    b.pixels.assign(std::size_t(side) * side * 4, 0);
    return b;
}
LoaderPicture shared(int side) { return std::make_shared<const Bitmap>(picture(side)); }

// A library and caches the test answers for: the background step waits until the test releases
// its source, and notes whether it was told to stop.
struct FakeServices {
    // Guards `answers`, `started` and `stopped`, which the background step shares with the test.
    // The cache and the thumbnails are read without it, so tests fill them before calling load.
    std::mutex mutex;
    // The `_any` form is needed because std::condition_variable cannot wait with a stop token.
    std::condition_variable_any released;
    std::map<std::string, LoaderLarge> answers; // by item key; present = released
    std::map<std::string, int> started;
    std::map<std::string, bool> stopped;
    std::map<std::string, LoaderPicture> cache; // by "<key>@<side>"
    std::map<std::string, LoaderPicture> thumbnails; // what a thumbnail request gives
    std::vector<std::string> thumbnailAsks;
    int thumbnailCancels = 0;

    void answer(const MediaSource& s, LoaderLarge large) {
        std::lock_guard lock(mutex);
        answers[s.itemKey()] = std::move(large);
        released.notify_all();
    }
    int startedFor(const MediaSource& s) {
        std::lock_guard lock(mutex);
        return started[s.itemKey()];
    }
    bool stoppedFor(const MediaSource& s) {
        std::lock_guard lock(mutex);
        return stopped[s.itemKey()];
    }

    PhotoPreviewLoader::Services services() {
        return {
            .cached = [this](const MediaSource& s, int side) -> LoaderPicture {
                auto found = cache.find(s.itemKey() + "@" + std::to_string(side));
                return found == cache.end() ? nullptr : found->second;
            },
            .large = [this](const MediaSource& s, std::stop_token stop) -> LoaderLarge {
                std::unique_lock lock(mutex);
                ++started[s.itemKey()];
                // True as soon as an answer exists, even one given before the load. False means a
                // stop request or 60 seconds without an answer, and both are noted as stopped.
                if (!released.wait_for(lock, stop, std::chrono::seconds(60), [&] { return answers.contains(s.itemKey()); })) {
                    stopped[s.itemKey()] = true;
                    return {};
                }
                return answers[s.itemKey()];
            },
            .thumbnail = [this](const MediaSource& s, int side, std::function<void(LoaderPicture)> done) {
                thumbnailAsks.push_back(s.itemKey() + "@" + std::to_string(side));
                auto found = thumbnails.find(s.itemKey());
                // Answers inside the call, before the cancel function is returned, so the loader
                // has to cope with a result that early.
                done(found == thumbnails.end() ? nullptr : found->second);
                return std::function<void()>([this] { ++thumbnailCancels; });
            },
        };
    }
};

class StillLoader : public ::testing::Test {
protected:
    // Pumps until the loader has nothing running.
    void settle() { ASSERT_TRUE(test::pumpUntil(main, [&] { return !loader.isWorking(); })); }

    // The order matters: the loader's services point into `fake` and it uses `main`, so it comes
    // last and is destroyed first.
    ManualMainQueue main;
    FakeServices fake;
    PhotoPreviewLoader loader{main, fake.services()};
};

TEST_F(StillLoader, ShowsTheCachedThumbnailAtOnceThenTheSharperPicture) {
    const auto a = MediaSource::file("/p/a.heic");
    fake.cache["file:/p/a.heic@256"] = shared(256);
    loader.load(a);
    // No pump yet: the cached thumbnail has to be there when load returns.
    ASSERT_TRUE(loader.image());
    EXPECT_EQ(loader.image()->width, 256);
    loader.load(a); // already under way: no second decode
    fake.answer(a, {picture(3200)});
    settle();
    EXPECT_EQ(loader.image()->width, 3200);
    EXPECT_EQ(fake.startedFor(a), 1);
    EXPECT_FALSE(loader.failed());
}

// Stepping quickly: the old source's decode is told to stop, its late result never shows, and
// no finished work of an old source stands as the current one.
TEST_F(StillLoader, AnotherSourceStopsTheWorkOfTheOneBefore) {
    const auto a = MediaSource::file("/p/a.cr2");
    const auto b = MediaSource::file("/p/b.cr2");
    loader.load(a);
    // Without this wait, b could replace a before a's step began, and there would be no stop to
    // see.
    ASSERT_TRUE(test::pumpUntil(main, [&] { return fake.startedFor(a) == 1; }));
    loader.load(b);
    ASSERT_TRUE(test::pumpUntil(main, [&] { return fake.stoppedFor(a); }));
    // Given only after a's step has stopped; answered earlier, that step could return the picture
    // instead of noting a stop. Widths 100 and 200 tell which source is shown.
    fake.answer(a, {picture(100)});
    fake.answer(b, {picture(200)});
    settle();
    ASSERT_TRUE(loader.image());
    EXPECT_EQ(loader.image()->width, 200);
    EXPECT_FALSE(loader.isWorking());
}

TEST_F(StillLoader, FailsOnlyWhenNothingAtAllCanBeShown) {
    struct Case {
        const char* name;
        MediaSource source;
        LoaderLarge large;
        bool cachedThumbnail;
        bool thumbnail;
        bool failed;
    };
    // A gone asset fails even though a thumbnail could be requested, but a cached thumbnail still
    // saves it. A picture in the cloud is shown through the requested thumbnail.
    const std::vector<Case> cases{
        {"an unreadable file", MediaSource::file("/p/bad.jpg"), {}, false, false, true},
        {"an unreadable file with a cached thumbnail", MediaSource::file("/p/bad2.jpg"), {}, true, false, false},
        {"a gone asset", MediaSource::photos("gone"), {.missing = true}, false, true, true},
        {"a gone asset with a cached thumbnail", MediaSource::photos("gone2"), {.missing = true}, true, true, false},
        {"a picture only in the cloud", MediaSource::photos("cloud"), {.inCloud = true}, false, true, false},
        {"nothing anywhere", MediaSource::photos("none"), {}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = c.source.itemKey();
        // The first test caches at side 256 and this one at 420, so the loader has to look up
        // both.
        if (c.cachedThumbnail) fake.cache[key + "@420"] = shared(420);
        if (c.thumbnail) fake.thumbnails[key] = shared(420);
        fake.answer(c.source, c.large);
        loader.load(c.source);
        settle();
        EXPECT_EQ(loader.failed(), c.failed);
        EXPECT_EQ(loader.image() == nullptr, c.failed);
        // The failed source stays as it is when loaded again.
        loader.load(c.source);
        // Checked without a pump, so the second load may not clear the failure even for a moment.
        EXPECT_EQ(loader.failed(), c.failed);
    }
}

TEST_F(StillLoader, AThumbnailNeverReplacesALargerPicture) {
    const auto cloud = MediaSource::photos("cloud");
    fake.thumbnails["photos:cloud"] = shared(420);
    fake.answer(cloud, {picture(1600), false, true});
    loader.load(cloud);
    settle();
    // The thumbnail is asked for once although a 1600 picture came; at 420 it is the narrower one
    // and must not take over. Below, 420 beats a picture of 300.
    EXPECT_EQ(fake.thumbnailAsks, std::vector<std::string>{"photos:cloud@420"});
    EXPECT_EQ(loader.image()->width, 1600);

    const auto small = MediaSource::photos("small");
    fake.thumbnails["photos:small"] = shared(420);
    fake.answer(small, {picture(300), false, true});
    loader.load(small);
    settle();
    EXPECT_EQ(loader.image()->width, 420);
}

TEST(PhotoPreviewLoaderFile, AFileThatIsNoPictureGivesNone) {
    test::TempDir folder;
    const auto path = folder / "not-a-picture.jpg";
    std::ofstream(path) << "text";
    EXPECT_FALSE(PhotoPreviewLoader::fileImage(path.string(), {}));
}

// What the library holds on this computer decides between its picture and the thumbnail fallback.
TEST(PhotoPreviewLoaderFile, ALibraryPictureIsDecodedOnlyWhenItsFileIsHere) {
    const auto file = test::generatedPhoto();
    SKIP_WITHOUT(file);
    const ThumbnailMaker::LibraryFiles library = [&](const std::string& id) -> std::optional<ThumbnailMaker::LocalPicture> {
        if (id == "here") return ThumbnailMaker::LocalPicture{file, false, std::nullopt};
        // For "away" the file sits in another field, so it could be decoded, yet the result must
        // only be marked as in the cloud. Ids other than these two are unknown and count as
        // missing.
        if (id == "away") return ThumbnailMaker::LocalPicture{std::nullopt, false, file};
        return std::nullopt;
    };
    const auto here = PhotoPreviewLoader::Services::largePicture(MediaSource::photos("here"), library, {});
    ASSERT_TRUE(here.picture);
    EXPECT_EQ(here.picture->width, 320);
    const auto away = PhotoPreviewLoader::Services::largePicture(MediaSource::photos("away"), library, {});
    EXPECT_TRUE(away.inCloud);
    EXPECT_FALSE(away.picture);
    EXPECT_TRUE(PhotoPreviewLoader::Services::largePicture(MediaSource::photos("gone"), library, {}).missing);
}

} // namespace
} // namespace shrinkwell
