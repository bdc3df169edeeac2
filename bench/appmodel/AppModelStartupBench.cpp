// The program's start on a library of 100,000 assets (rows written straight into the database:
// 90,000 photos, half of them Live, and 10,000 4K videos) with a warm scan cache: the model is
// created, opens the cached scan and shows both lists. Reported: the time until the lists are
// built (the benchmark's time) and until the photo statistics are ready too (`derived_s`). Nearly
// all of it is the cache file's JSON read on the cache's worker thread; BM_ReadWarmScanCache times
// that read alone, on the main thread, where the allocator grows its heap faster.
#include "../support/LargeLibrary.h"
#include "../support/BenchMedia.h"
#include "appmodel/AppModel.h"
#include "library/PhotoLibraryService.h"
#include "library/browse/ChangeTracking.h"
#include "library/browse/LibraryScan.h"
#include "library/browse/PhotoResolution.h"
#include "library/browse/ScannedAssets.h"
#include "model/photos/PhotoGrouping.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

constexpr int assetCount = 100000;

const bench::ScratchFolder scratch("appmodel");

fs::path scratchRoot() { return scratch.path; }

// What the last session saved: every video with its probe, every photo resolved, the change token.
ScanCache::Contents warmCache() {
    ScanCache::Snapshot snapshot;
    snapshot.scannedAt = std::chrono::system_clock::now();
    snapshot.minLongestSide = 2560;
    snapshot.candidates = PhotoLibraryService::fetchVideoCandidates(snapshot.minLongestSide, {});
    ScanCache::Contents contents;
    for (auto& video : snapshot.candidates) {
        ProbeResult probe;
        probe.videoCodec = "hevc";
        probe.width = video.pixelWidth;
        probe.height = video.pixelHeight;
        probe.frameRate = 30;
        probe.colorTransfer = "bt709";
        video.probe = probe;
        contents.probes[video.id] = {video.modificationDate, probe};
    }
    auto scanned = PhotoLibraryService::fetchPhotoStubs({});
    ScannedAssets::shared().replace(scanned);
    std::vector<PhotoStub> stubs;
    for (const auto& photo : scanned) stubs.push_back(photo.stub);
    std::vector<PhotoCandidate> photos;
    for (std::size_t from = 0; from < stubs.size(); from += 500) {
        std::vector<PhotoStub> chunk(stubs.begin() + long(from), stubs.begin() + long(std::min(stubs.size(), from + 500)));
        for (auto& candidate : PhotoLibraryService::resolvePhotos(chunk))
            if (candidate) photos.push_back(std::move(*candidate));
    }
    ScannedAssets::shared().release();
    snapshot.photos = std::move(photos);
    snapshot.photoSkipped = std::map<std::string, double>{};
    snapshot.photoScanComplete = true;
    const auto token = PhotoLibraryService::currentChangeToken().value_or("");
    snapshot.photoChangeToken = std::vector<std::uint8_t>(token.begin(), token.end());
    snapshot.photoStubVersion = snapshot.videoRuleVersion = ScanController::currentVersion;
    snapshot.photoYearTotals = PhotoGrouping::yearTotals(stubs);
    contents.lastScan = std::move(snapshot);
    return contents;
}

fs::path preparedStorage() {
    static fs::path storage;
    if (!storage.empty()) return storage;
    PhotoLibraryService::setSharedLibrary(bench::largeLibrary(scratchRoot() / "Library", assetCount));
    storage = scratchRoot() / "storage";
    fs::create_directories(storage);
    if (auto failure = ScanCache{storage / "scan-cache.json"}.save(warmCache())) throw std::runtime_error(*failure);
    return storage;
}

template <typename Condition>
void pumpUntil(ManualMainQueue& main, Condition done) {
    while (!done()) {
        if (main.pump() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_StartupAndFirstListsOn100000Assets(benchmark::State& state) {
    const fs::path storage = preparedStorage();
    double derivedTotal = 0, createdTotal = 0;
    std::size_t photoRows = 0, videoRows = 0;
    for (auto _ : state) {
        ManualMainQueue main;
        UserDefaults defaults(scratchRoot() / "defaults.json");
        AppSettings settings(defaults);
        settings.setOutputRootPath((scratchRoot() / "out").string());
        settings.setLibraryKind(MediaKind::photo); // both lists are built
        AppModel::Options options;
        options.settings = &settings;
        options.defaults = &defaults;
        options.storageDirectory = storage;
        options.queue.workRoots = {scratchRoot() / "work"};

        const auto start = std::chrono::steady_clock::now();
        auto model = std::make_unique<AppModel>(main, PhotoLibraryAccess::live(), std::move(options));
        createdTotal += bench::secondsSince(start);
        model->scan().openCachedScanIfAvailable();
        pumpUntil(main, [&] { return model->scan().hasLibrary() && !model->scan().isOpeningCache(); });
        state.SetIterationTime(bench::secondsSince(start));
        bool derived = false;
        model->photoList().afterPhotoDerived([&] { derived = true; });
        pumpUntil(main, [&] { return derived; });
        derivedTotal += bench::secondsSince(start);
        photoRows = model->photoList().filteredPhotoItems().size();
        videoRows = model->videoList().videoItems().size();
        if (videoRows == 0 || photoRows == 0) state.SkipWithError("the cached scan was not shown");
        model.reset();
        fs::remove(storage / "queue.json");
    }
    state.counters["created_s"] = createdTotal / double(state.iterations());
    state.counters["derived_s"] = derivedTotal / double(state.iterations());
    state.counters["photo_rows"] = double(photoRows);
    state.counters["video_rows"] = double(videoRows);
}
BENCHMARK(BM_StartupAndFirstListsOn100000Assets)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The part of the start spent reading the cache file: 100,000 assets of JSON.
void BM_ReadWarmScanCache(benchmark::State& state) {
    const fs::path storage = preparedStorage();
    for (auto _ : state) {
        ScanCacheStore store(ScanCache{storage / "scan-cache.json"});
        auto snapshot = store.lastScan();
        if (!snapshot) state.SkipWithError("the cache did not load");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_ReadWarmScanCache)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
