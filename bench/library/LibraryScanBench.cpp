// Browsing a large photo library: a full scan of 100,000 assets (rows written straight into the
// database: 90,000 photos, half of them Live, and 10,000 videos), resolving every photo in chunks,
// the photos per year, and one changes(since:) after 1,000 edits made as separate change requests.
#include "library/PhotoLibraryService.h"
#include "library/browse/AlbumsAndYears.h"
#include "library/browse/ChangeTracking.h"
#include "library/browse/LibraryScan.h"
#include "library/browse/PhotoResolution.h"
#include "library/browse/ScannedAssets.h"
#include "platform/photos/SqliteDatabase.h"
#include "runtime/Uuid.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;

namespace {

constexpr int photoCount = 90000;
constexpr int videoCount = 10000;

fs::path scratchRoot() { return fs::temp_directory_path() / ("shrinkwell-bench-library-" + std::to_string(::getpid())); }

struct ScratchCleanup {
    ~ScratchCleanup() {
        PhotoLibraryService::setSharedLibrary(nullptr);
        std::error_code ignored;
        fs::remove_all(scratchRoot(), ignored);
    }
} cleanup;

void writeRows(const fs::path& folder) {
    SqliteDatabase db(folder / "library.db", SqliteDatabase::Mode::readWrite);
    db.execute("BEGIN");
    Statement asset = db.prepare("INSERT INTO asset(uuid, media_type, subtypes, width, height, duration, created, added, type_identifier, "
                                 "playback_style) VALUES (?, ?, ?, ?, ?, ?, ?, 1.7e9, ?, ?)");
    Statement resource = db.prepare("INSERT INTO resource(asset_pk, ordinal, type, original_filename, type_identifier, size, local_path) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)");
    auto addResource = [&](std::int64_t key, int ordinal, int type, const std::string& name, const char* uti, const std::string& uuid) {
        resource.bind(1, key).bind(2, ordinal).bind(3, type).bind(4, name).bind(5, uti).bind(6, std::int64_t(2000000 + ordinal));
        resource.bind(7, "files/" + uuid + "/" + std::to_string(ordinal) + "-" + name).run();
        resource.reset();
    };
    for (int i = 0; i < photoCount + videoCount; ++i) {
        const bool video = i % 10 == 9;
        const bool live = !video && i % 2 == 0;
        const bool heic = i % 3 != 0;
        const std::string uuid = makeUuid();
        asset.bind(1, uuid).bind(2, video ? 2 : 1).bind(3, live ? 8 : 0).bind(4, video ? 3840 : 4032).bind(5, video ? 2160 : 3024);
        asset.bind(6, video ? 30.0 : 0.0).bind(7, 1.3e9 + i * 3000.0);
        asset.bind(8, video ? "com.apple.quicktime-movie" : heic ? "public.heic" : "public.jpeg").bind(9, video ? 4 : live ? 3 : 1).run();
        asset.reset();
        const std::int64_t key = db.lastInsertRowId();
        const std::string stem = "IMG_" + std::to_string(i);
        if (video) {
            addResource(key, 0, 2, stem + ".MOV", "com.apple.quicktime-movie", uuid);
            continue;
        }
        addResource(key, 0, 1, stem + (heic ? ".HEIC" : ".JPG"), heic ? "public.heic" : "public.jpeg", uuid);
        if (live) addResource(key, 1, 9, stem + ".MOV", "com.apple.quicktime-movie", uuid);
    }
    db.execute("COMMIT");
}

std::shared_ptr<PhotoLibrary> largeLibrary() {
    static std::shared_ptr<PhotoLibrary> library;
    if (library) return library;
    const fs::path folder = scratchRoot() / "Library";
    PhotoLibrary::create(folder);
    writeRows(folder);
    library = PhotoLibrary::open(folder);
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
