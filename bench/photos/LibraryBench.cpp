// The photo library at scale: importing 2,000 small photos, importing 1,000 phone photos (the
// shared fixtures' phone JPEG and HEIC, each copy made distinct by bytes readers skip; CPU seconds
// of the whole process, thumbnails included), what one import thumbnail costs against decoding the
// whole photo, and listing a library of 100,000 assets (rows written straight into the database)
// the way `shrinkwell-library list` does.
#include "../support/DistinctCopy.h"
#include "platform/image/Bitmap.h"
#include "platform/image/ImageFile.h"
#include "platform/image/Thumbnail.h"
#include "platform/photos/ImportPlan.h"
#include "platform/photos/PhotoLibrary.h"
#include "runtime/Uuid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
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

fs::path fixtures() { return fs::path(SHRINKWELL_SOURCE_DIR) / ".." / "shared" / "fixtures"; }
const fs::path phoneJpeg = fixtures() / "jpeg" / "IMG_1064.jpeg";
const fs::path phoneHeic = fixtures() / "heic" / "IMG_1853.HEIC";
// A phone HEIC that stores no thumbnail: a 48-tile grid.
const fs::path phoneHeicWithoutThumbnail = fixtures() / "heic_aux" / "pug.heic";

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_Import1000PhonePhotos(benchmark::State& state) {
    if (!fs::exists(phoneJpeg) || !fs::exists(phoneHeic)) {
        state.SkipWithError("the shared phone photos are not there");
        return;
    }
    const fs::path source = scratch("phone-photos");
    for (int i = 0; i < 1000; ++i)
        bench::distinctCopy(i % 2 ? phoneHeic : phoneJpeg, source / ("IMG_" + std::to_string(i) + (i % 2 ? ".HEIC" : ".JPG")), i);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = scratch("phone-library");
        auto library = PhotoLibrary::create(folder / "Library");
        state.ResumeTiming();
        const double before = cpuSeconds();
        auto imported = ImportPlan::make({source}).importInto(*library);
        cpu += cpuSeconds() - before;
        if (imported != 1000) state.SkipWithError("not every photo was imported");
    }
    state.counters["cpu_s_per_1000"] = cpu / double(state.iterations());
}
BENCHMARK(BM_Import1000PhonePhotos)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One import thumbnail (256 px) of each phone photo (heic: 0 the JPEG, 1 a HEIC with a stored
// thumbnail, 2 one without): as the import makes it (reduced decode), and by decoding the whole
// photo and scaling it down (Lanczos), the way it was made before.
// The HEIC without a thumbnail, under load 29-36 on 8 cores: 1,980 ms of CPU while libheif decoded
// all 12 megapixels for it, 350 ms with its tiles decoded by libavcodec and averaged down as they
// come; the whole photo decoded and scaled: 2,390 ms. Importing ten distinct copies of it with
// shrinkwell-library, load 33-40: 25.3-29.7 CPU s before, 4.0-4.1 after (0.4 s a photo).
void BM_ImportThumbnail(benchmark::State& state) {
    const fs::path& photo = state.range(0) == 2 ? phoneHeicWithoutThumbnail : state.range(0) ? phoneHeic : phoneJpeg;
    const bool whole = state.range(1) != 0;
    if (!fs::exists(photo)) {
        state.SkipWithError("the shared phone photo is not there");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        if (whole) {
            auto file = ImageFile::open(photo);
            Bitmap bitmap = eightBit(oriented(file->decode(), file->properties().orientation));
            const double scale = 256.0 / std::max(bitmap.width, bitmap.height);
            auto small = resampledLanczos(bitmap, std::max(1, int(std::lround(bitmap.width * scale))),
                                          std::max(1, int(std::lround(bitmap.height * scale))));
            benchmark::DoNotOptimize(small);
        } else {
            auto bytes = Thumbnail::jpeg(photo, PhotoLibrary::thumbnailSide);
            if (!bytes) state.SkipWithError("no thumbnail");
            benchmark::DoNotOptimize(bytes);
        }
        cpu += cpuSeconds() - before;
    }
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
}
BENCHMARK(BM_ImportThumbnail)->ArgNames({"heic", "whole"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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
