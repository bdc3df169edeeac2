/*
 * Makes thumbnails from real clips, stills and library assets and checks what reaches the disk
 * cache. A cache key joins the source and the side; the entry name is derived from that key plus
 * the file's size and modification time, and the maker stores and finds its pictures under that
 * name. Tests that need generated media call the ffmpeg command line and are skipped where it is
 * missing.
 */
#include "appmodel/thumbnails/ThumbnailDiskCache.h"
#include "appmodel/thumbnails/ThumbnailMaker.h"
#include "appmodel/thumbnails/ThumbnailProvider.h"

#include "LibraryFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

using namespace shrinkwell;
namespace fs = std::filesystem;

namespace {

// Gives a test its own empty folder, named after the process and the test so that parallel runs do
// not collide. Anything left under the same name is removed first, and TearDown deletes the folder
// even when an assertion ended the test early.
class FileThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("thumbs-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A generated clip of `seconds`, or an empty path when ffmpeg is not installed.
    fs::path makeClip(const std::string& name, double seconds) {
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return {};
        const fs::path out = folder / name;
        const std::string command = "ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i testsrc2=size=320x180:rate=30:duration=" +
                                    std::to_string(seconds) + " -pix_fmt yuv420p '" + out.string() + "'";
        // A failed run gives the same empty path as a missing ffmpeg, so callers skip in both
        // cases.
        return std::system(command.c_str()) == 0 ? out : fs::path{};
    }

    // Three bytes a pixel, all equal: a side of 64 gives 64 × 64 × 3 = 12288 bytes. Equal
    // arguments give equal pictures, which lets the limit test count its entries in multiples of
    // one file size.
    static Bitmap solid(int side, std::uint8_t value) {
        Bitmap image;
        image.width = image.height = side;
        image.channels = 3;
        image.pixels.assign(std::size_t(side) * side * 3, value);
        return image;
    }

    fs::path folder;
};

} // namespace

TEST_F(FileThumbnailTest, EntryNamesFollowKeySizeAndModificationTime) {
    const std::regex shape("[0-9a-f]{32}\\.jpg");
    const std::string a = ThumbnailDiskCache::entryName("file:/v/a.mov@160", 1000, 1700000000.0);
    EXPECT_TRUE(std::regex_match(a, shape)) << a;
    // A whole number of seconds is written "….0", so the same values give the same name.
    EXPECT_EQ(a, ThumbnailDiskCache::entryName("file:/v/a.mov@160", 1000, 1700000000));
    // One ingredient changes at a time: the side within the key, the size by one byte, the time by
    // half a second. A clip that was edited in place thus gets a new name and does not show its
    // old picture.
    EXPECT_NE(a, ThumbnailDiskCache::entryName("file:/v/a.mov@256", 1000, 1700000000.0));
    EXPECT_NE(a, ThumbnailDiskCache::entryName("file:/v/a.mov@160", 1001, 1700000000.0));
    EXPECT_NE(a, ThumbnailDiskCache::entryName("file:/v/a.mov@160", 1000, 1700000000.5));
    // A file that cannot be read is named as size 0 at time 0.
    EXPECT_EQ(ThumbnailDiskCache::entryName(folder / "missing.mov", "k"), ThumbnailDiskCache::entryName("k", 0, 0.0));
}

TEST_F(FileThumbnailTest, DiskCacheStaysUnderItsLimitDroppingTheLeastRecentlyUsed) {
    ThumbnailDiskCache probe(folder / "probe");
    // The size of a stored JPEG is not known beforehand, so one is written to a separate cache and
    // measured.
    probe.store("probe.jpg", solid(64, 90));
    const auto entryBytes = std::int64_t(fs::file_size(folder / "probe" / "probe.jpg"));

    // Room for three entries.
    ThumbnailDiskCache cache(folder / "cache", entryBytes * 3 + entryBytes / 2);
    using namespace std::chrono_literals;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        cache.store(name, solid(64, 90));
        std::this_thread::sleep_for(20ms); // distinct use times
    }
    // Loading has to count as use. If age went by the time of storing alone, "a" would be dropped
    // below instead of "b".
    ASSERT_TRUE(cache.load("a.jpg")); // "a" is used again, so "b" is now the oldest
    std::this_thread::sleep_for(20ms);
    // Four entries need 4 × entryBytes against a limit of 3.5 × entryBytes, so storing this one
    // forces an older one out.
    cache.store("d.jpg", solid(64, 90));
    EXPECT_TRUE(fs::exists(folder / "cache" / "a.jpg"));
    EXPECT_FALSE(fs::exists(folder / "cache" / "b.jpg"));
    EXPECT_TRUE(fs::exists(folder / "cache" / "d.jpg"));

    // Unreadable entries are misses, not errors.
    std::ofstream(folder / "cache" / "bad.jpg") << "not a jpeg";
    EXPECT_FALSE(cache.load("bad.jpg"));
    EXPECT_FALSE(cache.load("none.jpg"));
    // Clearing removes the cache folder itself, not just its entries.
    cache.clear();
    EXPECT_FALSE(fs::exists(folder / "cache"));
}

TEST_F(FileThumbnailTest, ClipThumbnailIsReadBackFromTheDiskCache) {
    const fs::path clip = makeClip("clip.mp4", 4);
    if (clip.empty()) GTEST_SKIP() << "ffmpeg is not installed here, so no clip can be generated.";
    auto disk = std::make_shared<ThumbnailDiskCache>(folder / "cache");
    ThumbnailMaker maker(disk);
    // The same key goes to the maker and to entryName below, which is how the test knows the file
    // the maker should have written.
    const std::string key = ThumbnailProvider::cacheKey(MediaSource::file(clip.string()), 64);
    const auto frame = maker.fileThumbnail(clip, 64, key, {});
    ASSERT_TRUE(frame);
    // The bound is int(230.4) = 230 pixels. The clip is 320 wide, so a frame passed on at full
    // size would fail.
    EXPECT_LE(std::max(frame->width, frame->height), int(2 * 64 * 1.8));
    const std::string name = ThumbnailDiskCache::entryName(clip, key);
    ASSERT_TRUE(fs::exists(folder / "cache" / name));

    // Replace the entry by a plain grey picture: the next request must answer with it, not a new grab.
    disk->store(name, solid(10, 128));
    // The width tells the two sources apart: 10 can only come from the entry just planted, as the
    // clip itself is 320 wide.
    const auto again = maker.fileThumbnail(clip, 64, key, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width, 10);

    // A cancelled request answers nothing and writes nothing.
    std::stop_source stop;
    stop.request_stop();
    // Another side gives another key with no entry on disk, so a cache hit cannot answer in place
    // of the cancelled work.
    const std::string other = ThumbnailProvider::cacheKey(MediaSource::file(clip.string()), 160);
    EXPECT_FALSE(maker.fileThumbnail(clip, 160, other, stop.get_token()));
    EXPECT_FALSE(fs::exists(folder / "cache" / ThumbnailDiskCache::entryName(clip, other)));
}

TEST_F(FileThumbnailTest, FfmpegCutsTheFirstFrameOfClipsShorterThanASecond) {
    const fs::path clip = makeClip("short.mp4", 0.4);
    if (clip.empty()) GTEST_SKIP() << "ffmpeg is not installed here, so no clip can be generated.";
    ThumbnailMaker maker(nullptr);
    const auto before = std::distance(fs::directory_iterator(fs::temp_directory_path()), fs::directory_iterator());
    // At 30 frames a second the clip holds about 12 frames, and a grab at one second would lie
    // past its end. The length is passed in so that the maker can choose an earlier moment.
    const auto frame = maker.ffmpegFrame(clip, 96, Seconds{0.4}, {});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 96);
    // The temporary output is gone again.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("Shrinkwell-thumb-", 0), std::string::npos) << entry.path();
    (void)before;

    // The last argument looks up the ffmpeg program. When it finds none, the call returns no frame
    // instead of failing.
    ThumbnailMaker without(nullptr, {}, [] { return std::optional<fs::path>(); });
    EXPECT_FALSE(without.ffmpegFrame(clip, 96, Seconds{0.4}, {}));
    // The whole path gives the short clip a thumbnail too.
    EXPECT_TRUE(maker.fileThumbnail(clip, 160, "file:short@160", {}));
}

// A pipe named like a video gets no picture, at once: neither the libraries nor ffmpeg wait on it.
TEST_F(FileThumbnailTest, APipeNamedLikeAVideoGetsNoPictureAtOnce) {
    ThumbnailMaker maker(nullptr);
    // Opening a pipe for reading normally blocks until something opens it for writing, so a plain
    // open inside the maker would hang this call.
    EXPECT_TRUE(test::returnsPromptlyOnFifo(folder / "pipe.mov", [&] {
        EXPECT_FALSE(maker.fileThumbnail(folder / "pipe.mov", 160, "file:pipe@160", {}));
    }));
}

TEST_F(FileThumbnailTest, LibraryAssetsWithoutALocalFileGetNoPicture) {
    int asked = 0;
    // This lookup stands for a library that has no local file for the asset. The counter shows
    // that the maker asked it once and then gave up.
    ThumbnailMaker maker(nullptr, [&](const std::string&) {
        ++asked;
        return std::optional<ThumbnailMaker::LocalPicture>();
    });
    EXPECT_FALSE(maker.make(MediaSource::photos("REMOTE-ONLY"), 160, "photos:REMOTE-ONLY@160", {}));
    EXPECT_EQ(asked, 1);
}

// The library's stored thumbnail shows a photo whose original lives only in cloud storage, for every
// side it covers, without a download; an asset without one (a video) falls back to its local file.
TEST_F(FileThumbnailTest, LibraryPhotosShowTheStoredThumbnailAndNeverDownload) {
    const fs::path still = test::generatedPhoto();
    const fs::path video = test::generatedVideo();
    SKIP_WITHOUT(still);
    SKIP_WITHOUT(video);
    auto library = photos::PhotoLibrary::create(folder / "Library");
    const std::string remote = test::addAsset(*library, {{1, still}}, [](photos::AssetCreation& c) { c.resources[0].onlyRemote = true; });
    const std::string clip = test::addAsset(*library, {{2, video}});
    ThumbnailMaker maker(nullptr, ThumbnailMaker::localFilesOf(library));
    // The key has the form ThumbnailProvider::cacheKey gives for library items, such as
    // "photos:ID@160".
    const auto make = [&](const std::string& id, int side) {
        return maker.make(MediaSource::photos(id), side, "photos:" + id + "@" + std::to_string(side), {});
    };

    // The sides run up to and including the stored thumbnail's own. The picture may be larger than
    // the side asked for, but not larger than the stored one.
    for (int side : {64, 160, photos::PhotoLibrary::thumbnailSide}) {
        const auto picture = make(remote, side);
        ASSERT_TRUE(picture) << side;
        EXPECT_LE(std::max(picture->width, picture->height), photos::PhotoLibrary::thumbnailSide) << side;
    }
    EXPECT_FALSE(make(remote, 512)) << "the stored thumbnail is too small and the original is not here";
    EXPECT_FALSE(library->resources(remote).at(0).isLocallyAvailable()) << "nothing was downloaded";

    // Without this precondition the next check could pass on a stored thumbnail and never reach
    // the local video.
    ASSERT_FALSE(library->thumbnail(clip));
    EXPECT_TRUE(make(clip, 160)) << "a frame of the local video";
}

TEST_F(FileThumbnailTest, StillFilesWithoutAStoredPreviewAreDecodedAtTheTileSize) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed here.";
    ThumbnailMaker maker(nullptr);
    for (const char* name : {"plain.jpg", "plain.png"}) {
        SCOPED_TRACE(name);
        const fs::path still = folder / name;
        const std::string command = "ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i testsrc2=size=640x480 "
                                    "-frames:v 1 '" + still.string() + "'";
        // ffmpeg is known to be installed at this point, so a failed run fails the test rather
        // than skipping it.
        ASSERT_EQ(std::system(command.c_str()), 0);
        const auto picture = maker.fileThumbnail(still, 64, std::string("file:") + name + "@64", {});
        ASSERT_TRUE(picture);
        // The same bound of 230 pixels as for clips; a 640 × 480 still returned undiminished would
        // exceed it.
        EXPECT_LE(std::max(picture->width, picture->height), int(2 * 64 * 1.8));
    }
}
