// Real encodes of photos and a Live Photo video taken out of a small library: the one place where
// the measuring runs meet the exports and encoders that photo jobs use.
#include "photo/estimate/PhotoEstimateStore.h"

#include "../../library/LibraryServiceFixture.h"
#include "PumpMainQueue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <future>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

PhotoCandidate candidate(const std::string& id, const fs::path& still, std::int64_t videoBytes = 0) {
    PhotoCandidate p;
    p.id = id;
    p.filename = "IMG.JPG";
    p.uniformTypeIdentifier = "public.jpeg";
    p.pixelWidth = 320;
    p.pixelHeight = 240;
    p.sizeBytes = std::int64_t(fs::file_size(still)) + videoBytes;
    if (videoBytes > 0) {
        p.mediaSubtypes = PhotoSubtype::live;
        p.pairedVideoBytes = videoBytes;
    }
    return p;
}

} // namespace

TEST_F(SharedLibraryTest, AnExactRunEncodesStoredPhotosAndLiveVideosAndPassesOverCloudOnlyOnes) {
    const fs::path still = generatedPhoto();
    const fs::path video = generatedLiveVideo();
    SKIP_WITHOUT(still);
    SKIP_WITHOUT(video);
    if (!PhotoSampler::discoverTools()) GTEST_SKIP() << "ffmpeg, ffprobe or ExifTool is not installed";

    const std::string local = addAsset(*library, {{1, still}});
    const std::string live = addAsset(*library, {{1, still}, {9, video}});
    std::string remote;
    library->performChanges([&](photos::LibraryChanges& changes) {
        auto& creation = changes.createAsset();
        creation.resources.push_back({.type = 1, .file = still, .originalFilename = "IMG_R.JPG", .onlyRemote = true});
        remote = creation.placeholderIdentifier();
    });
    const auto videoBytes = std::int64_t(fs::file_size(video));
    const std::vector<MediaItem> items{MediaItem(candidate(local, still)), MediaItem(candidate(live, still, videoBytes)),
                                       MediaItem(candidate(remote, still))};

    ManualMainQueue main;
    PhotoEstimateStore store(dir / "photo-estimates.json", main);
    store.measureExact(items, PhotoQuality::balanced, PhotoResolution::automatic, dir / "work");
    ASSERT_TRUE(pumpUntil(main, [&] { return !store.isMeasuring(); }, std::chrono::seconds(120)));

    EXPECT_EQ(store.lastNote(), "1 of 3 photos are not on this computer and were not measured.");
    ASSERT_EQ(store.exact().size(), 2u);
    const auto& photo = store.exact().at(PhotoEstimateStore::key(items[0], PhotoQuality::balanced, PhotoResolution::automatic));
    EXPECT_EQ(photo.originalBytes, std::int64_t(fs::file_size(still)));
    EXPECT_GT(photo.estimatedBytes, 0);
    // Only the video was encoded; the still counts at its present size on both sides.
    const auto& pair = store.exact().at(PhotoEstimateStore::key(items[1], PhotoQuality::balanced, PhotoResolution::automatic));
    EXPECT_EQ(pair.originalBytes, items[1].sizeBytes);
    EXPECT_GT(pair.estimatedBytes, std::int64_t(fs::file_size(still)));
    EXPECT_LT(pair.estimatedBytes, items[1].sizeBytes + videoBytes);
    EXPECT_TRUE(pumpUntil(main, [&] { return fs::exists(dir / "photo-estimates.json"); })) << "written off the main thread";
    EXPECT_TRUE(!fs::exists(dir / "work") || fs::is_empty(dir / "work")) << "the sample folder is removed";
}

// An encoder inside a picture cannot be stopped; the sample's child can, so a Stop or a Quit ends a
// sample that would run on for minutes.
TEST_F(SharedLibraryTest, AStoppedSampleEndsItsEncodeAtOnce) {
    const fs::path still = generatedPhoto();
    SKIP_WITHOUT(still);
    const std::string id = addAsset(*library, {{1, still}});
    // Says it started and under which process id, then works far past any wait of this test.
    const fs::path encoder = dir / "slow-encoder";
    writeFile(encoder, "#!/bin/sh\necho $$ > \"$2.started\"\nexec sleep 600\n");
    fs::permissions(encoder, fs::perms::owner_all);

    std::stop_source stop;
    const fs::path folder = dir / "samples";
    auto measuring = std::async(std::launch::async, [&] {
        return PhotoSampler::measureInLibrary({}, [&] { return std::optional(encoder); }, candidate(id, still),
                                              fetch(id), {.folder = folder}, stop.get_token());
    });
    fs::path startedFile;
    // A Stop that did not end the encoder fails the test at once: the test ends the encoder itself
    // rather than wait for it with the sample's thread.
    struct EndsTheEncoder {
        const std::future<std::optional<PhotoSampler::Sample>>& measuring;
        const fs::path& startedFile;
        ~EndsTheEncoder() {
            if (!measuring.valid() || measuring.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return;
            std::ifstream said(startedFile);
            if (pid_t pid = 0; said >> pid && pid > 0) ::kill(pid, SIGKILL);
        }
    } endsTheEncoder{measuring, startedFile};
    const auto started = [&] {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".started" && fs::file_size(it->path(), ec) > 0) {
                startedFile = it->path();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(waitUntil(started, std::chrono::seconds(30))) << "the sample is encoded by the program it was given";
    stop.request_stop();
    ASSERT_EQ(measuring.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the encode went on after Stop";
    EXPECT_EQ(measuring.get(), std::nullopt);
}
