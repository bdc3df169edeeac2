// The photo library at scale: importing 2,000 small photos, and listing a library of 100,000 assets
// (rows written straight into the database) the way `shrinkwell-library list` does.
#include "platform/photos/ImportPlan.h"
#include "platform/photos/PhotoLibrary.h"
#include "runtime/Uuid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;

namespace {

fs::path scratchRoot() { return fs::temp_directory_path() / ("shrinkwell-bench-" + std::to_string(::getpid())); }

// Removes the benchmark's files when the program ends.
struct ScratchCleanup {
    ~ScratchCleanup() {
        std::error_code ignored;
        fs::remove_all(scratchRoot(), ignored);
    }
} cleanup;

fs::path scratch(const std::string& name) {
    fs::path dir = scratchRoot() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void BM_Import2000Photos(benchmark::State& state) {
    const fs::path source = scratch("photos");
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240 -frames:v 1 '" +
                                (source / "seed.jpg").string() + "'";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("ffmpeg could not make the seed photo");
        return;
    }
    for (int i = 0; i < 2000; ++i) fs::copy_file(source / "seed.jpg", source / ("IMG_" + std::to_string(i) + ".JPG"));
    fs::remove(source / "seed.jpg");
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = scratch("import-library");
        auto library = PhotoLibrary::create(folder / "Library");
        state.ResumeTiming();
        auto imported = ImportPlan::make({source}).importInto(*library);
        benchmark::DoNotOptimize(imported);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_Import2000Photos)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100,000 assets, each with a photo resource, half of them Live with a paired video.
std::shared_ptr<PhotoLibrary> largeLibrary() {
    static std::shared_ptr<PhotoLibrary> library;
    if (library) return library;
    const fs::path folder = scratch("list-library") / "Library";
    PhotoLibrary::create(folder);
    sqlite3* db = nullptr;
    sqlite3_open((folder / "library.db").c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* asset = nullptr;
    sqlite3_stmt* resource = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO asset(uuid, media_type, subtypes, width, height, created, added, type_identifier) "
                           "VALUES (?, 1, ?, 4032, 3024, ?, ?, 'public.heic')", -1, &asset, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO resource(asset_pk, ordinal, type, original_filename, type_identifier, size, local_path) "
                           "VALUES (?, ?, ?, ?, ?, 1000000, ?)", -1, &resource, nullptr);
    for (int i = 0; i < 100000; ++i) {
        const bool live = i % 2 == 0;
        std::string uuid = makeUuid();
        sqlite3_bind_text(asset, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(asset, 2, live ? 8 : 0);
        sqlite3_bind_double(asset, 3, 1.6e9 + i * 60.0);
        sqlite3_bind_double(asset, 4, 1.7e9);
        sqlite3_step(asset);
        sqlite3_reset(asset);
        const sqlite3_int64 key = sqlite3_last_insert_rowid(db);
        for (int ordinal = 0; ordinal < (live ? 2 : 1); ++ordinal) {
            std::string name = "IMG_" + std::to_string(i) + (ordinal ? ".MOV" : ".HEIC");
            std::string path = "files/" + uuid + "/" + std::to_string(ordinal) + (ordinal ? "-9.MOV" : "-1.HEIC");
            sqlite3_bind_int64(resource, 1, key);
            sqlite3_bind_int(resource, 2, ordinal);
            sqlite3_bind_int(resource, 3, ordinal ? 9 : 1);
            sqlite3_bind_text(resource, 4, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(resource, 5, ordinal ? "com.apple.quicktime-movie" : "public.heic", -1, SQLITE_STATIC);
            sqlite3_bind_text(resource, 6, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(resource);
            sqlite3_reset(resource);
        }
    }
    sqlite3_finalize(asset);
    sqlite3_finalize(resource);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    library = PhotoLibrary::open(folder);
    return library;
}

void BM_List100000Assets(benchmark::State& state) {
    auto library = largeLibrary();
    for (auto _ : state) {
        auto assets = library->fetchAssets({.includeHidden = true});
        std::vector<std::string> identifiers;
        identifiers.reserve(assets.size());
        for (const auto& a : assets) identifiers.push_back(a.localIdentifier);
        auto resources = library->resources(identifiers);
        std::size_t names = 0;
        for (const auto& list : resources) names += list.size();
        if (assets.size() != 100000 || names != 150000) state.SkipWithError("the library is not what was written");
        benchmark::DoNotOptimize(names);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_List100000Assets)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
