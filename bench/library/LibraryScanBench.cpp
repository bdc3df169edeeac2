// Browsing a large photo library: a full scan of 100,000 assets (rows written straight into the
// database: 90,000 photos, half of them Live, and 10,000 videos), resolving every photo in chunks,
// the photos per year, and one changes(since:) after 1,000 edits made as separate change requests.
#include "library/PhotoLibraryService.h"
#include "library/browse/AlbumsAndYears.h"
#include "library/browse/ChangeTracking.h"
#include "library/browse/LibraryScan.h"
#include "library/browse/PhotoResolution.h"
#include "library/browse/ScannedAssets.h"
#include "../support/LargeLibrary.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;

namespace {

constexpr int photoCount = 90000;
constexpr int videoCount = 10000;

const bench::ScratchFolder scratch("library");

fs::path scratchRoot() { return scratch.path; }

std::shared_ptr<PhotoLibrary> largeLibrary() {
    static std::shared_ptr<PhotoLibrary> library;
    if (library) return library;
    library = bench::largeLibrary(scratchRoot() / "Library", photoCount + videoCount);
    PhotoLibraryService::setSharedLibrary(library);
    return library;
}

// Both scans, the scanned assets kept for resolution: what a rescan of the library costs.
void BM_FullScan100000Assets(benchmark::State& state) {
    largeLibrary();
    for (auto _ : state) {
        auto videos = PhotoLibraryService::fetchVideoCandidates(3840, {});
        auto photos = PhotoLibraryService::fetchPhotoStubs({});
        ScannedAssets::shared().replace(photos);
        if (videos.size() != videoCount || photos.size() != photoCount) state.SkipWithError("the library is not what was written");
        benchmark::DoNotOptimize(videos.data());
    }
    state.SetItemsProcessed(state.iterations() * (photoCount + videoCount));
}
BENCHMARK(BM_FullScan100000Assets)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every scanned photo resolved to a candidate, 500 at a time.
void BM_ResolveEveryPhotoInChunks(benchmark::State& state) {
    largeLibrary();
    std::vector<PhotoStub> stubs;
    for (auto& [stub, box] : PhotoLibraryService::fetchPhotoStubs({})) stubs.push_back(stub);
    for (auto _ : state) {
        state.PauseTiming();
        ScannedAssets::shared().replace(PhotoLibraryService::fetchPhotoStubs({}));
        state.ResumeTiming();
        std::size_t resolved = 0;
        for (std::size_t from = 0; from < stubs.size(); from += 500) {
            std::vector<PhotoStub> chunk(stubs.begin() + long(from), stubs.begin() + long(std::min(stubs.size(), from + 500)));
            for (const auto& candidate : PhotoLibraryService::resolvePhotos(chunk)) resolved += candidate.has_value();
        }
        if (resolved != stubs.size()) state.SkipWithError("not every photo resolved");
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(stubs.size()));
}
BENCHMARK(BM_ResolveEveryPhotoInChunks)->Unit(benchmark::kMillisecond)->Iterations(1);

// Photos per year over the ten years the photos span.
void BM_PhotoYearTotals(benchmark::State& state) {
    largeLibrary();
    for (auto _ : state) {
        auto totals = PhotoLibraryService::photoYearTotals();
        int photos = 0;
        for (auto [year, count] : totals) photos += count;
        if (photos != photoCount) state.SkipWithError("the totals do not add up to the photos written");
    }
}
BENCHMARK(BM_PhotoYearTotals)->Unit(benchmark::kMillisecond)->Iterations(3);

// What changed since a token taken before 1,000 edits, each its own change request.
void BM_ChangesSinceAfter1000Edits(benchmark::State& state) {
    auto library = largeLibrary();
    const auto token = PhotoLibraryService::currentChangeToken().value();
    auto assets = library->fetchAssets({.mediaType = AssetMediaType::image, .limit = 1000});
    for (std::size_t i = 0; i < assets.size(); ++i)
        library->performChanges([&](LibraryChanges& c) { c.changeAsset(assets[i].localIdentifier).title = "Edit " + std::to_string(i); });
    for (auto _ : state) {
        auto changes = PhotoLibraryService::changes(token);
        if (!changes || changes->changed.size() != 1000) state.SkipWithError("the changes are not the edits made");
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(BM_ChangesSinceAfter1000Edits)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
