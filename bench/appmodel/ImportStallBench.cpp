// The main thread while Import Photos… brings 1,000 photos into a library of 9,000: the import runs
// on its own worker exactly as the window starts it (`PhotoImport`), and this thread plays the
// window: it takes the import's progress from the main queue and makes the library reads the
// window makes while it runs (whether a job's copy is still in the library, a thumbnail), then
// stores one setting the way a changed preference is stored, every so often. Each turn is timed by
// the wall clock and by the thread's CPU clock: a long turn with little CPU is a wait.
// Counters: the longest turn (`longest_ms`) and its CPU (`longest_cpu_ms`), turns of 50 ms or more
// (`over_50ms`), the longest library reads of one turn (`reads_ms`) and settings write
// (`settings_ms`), and the import's own time (`import_s`).
// The photos are the shared fixtures' phone JPEG and HEIC (each copy made distinct by bytes readers
// skip), or a small generated JPEG when those are absent; the library's 9,000 rows are written
// straight into its database.
#include "../support/DistinctCopy.h"
#include "../support/LargeLibrary.h"
#include "../support/TimedMainQueue.h"
#include "appmodel/library/PhotoImport.h"
#include "library/PhotoLibraryService.h"
#include "platform/defaults/UserDefaults.h"
#include "runtime/MainQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const bench::ScratchFolder scratch("import-stall");

fs::path sharedFixtures() {
    if (const char* shared = std::getenv("SHRINKWELL_SHARED_DIR")) return fs::path(shared) / "fixtures";
    return fs::path(SHRINKWELL_SOURCE_DIR) / ".." / "shared" / "fixtures";
}

// 1,000 photos to import; false when none could be made.
bool makePhotos(const fs::path& folder) {
    fs::create_directories(folder);
    fs::path jpeg = sharedFixtures() / "jpeg" / "IMG_1064.jpeg";
    fs::path heic = sharedFixtures() / "heic" / "IMG_1853.HEIC";
    if (!fs::exists(jpeg) || !fs::exists(heic)) {
        jpeg = heic = folder.parent_path() / "seed.jpg";
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1600x1200 -frames:v 1 '" + jpeg.string() + "'";
        if (std::system(command.c_str()) != 0) return false;
    }
    for (int i = 0; i < 1000; ++i) {
        const fs::path& original = i % 2 ? heic : jpeg;
        bench::distinctCopy(original, folder / ("IMG_" + std::to_string(i) + original.extension().string()), i);
    }
    return true;
}

double wallMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void BM_ImportBesideTheWindow(benchmark::State& state) {
    const fs::path folder = scratch.path / "run";
    const fs::path photos = folder / "photos";
    if (!makePhotos(photos)) {
        state.SkipWithError("no photos to import: the shared fixtures are absent and ffmpeg could not make one");
        return;
    }
    UserDefaults defaults{folder / "defaults.json"};
    double longest = 0, longestCpu = 0, readsLongest = 0, settingsLongest = 0, importSeconds = 0;
    int over50 = 0, turns = 0;
    for (auto _ : state) {
        auto library = bench::largeLibrary(folder / ("Library-" + std::to_string(turns)), 9'000);
        PhotoLibraryService::setSharedLibrary(library);
        const std::string known = library->fetchAssets({.limit = 1}).front().localIdentifier;
        ManualMainQueue queue;
        PhotoImport import(queue);
        const auto started = std::chrono::steady_clock::now();
        import.start({photos});
        for (int turn = 0; import.isRunning() && wallMs(started) < 600'000; ++turn, ++turns) {
            const auto wall = std::chrono::steady_clock::now();
            const double cpu = bench::threadCpuMs();
            queue.pump();
            const auto reads = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(PhotoLibraryService::existingAssets({known}));
            benchmark::DoNotOptimize(PhotoLibraryService::thumbnail(known));
            readsLongest = std::max(readsLongest, wallMs(reads));
            if (turn % 100 == 0) {
                const auto write = std::chrono::steady_clock::now();
                defaults.setInteger("benchTurn", turn);
                settingsLongest = std::max(settingsLongest, wallMs(write));
            }
            const double took = wallMs(wall);
            if (took >= 50) ++over50;
            if (took > longest) {
                longest = took;
                longestCpu = bench::threadCpuMs() - cpu;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        importSeconds += wallMs(started) / 1000;
        if (import.summary().imported != 1000) state.SkipWithError(("imported " + std::to_string(import.summary().imported) + " of 1000").c_str());
        PhotoLibraryService::setSharedLibrary(nullptr);
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["over_50ms"] = over50;
    state.counters["reads_ms"] = readsLongest;
    state.counters["settings_ms"] = settingsLongest;
    state.counters["import_s"] = importSeconds / double(state.iterations());
    state.counters["turns"] = turns;
}

} // namespace

BENCHMARK(BM_ImportBesideTheWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
