// A launch after a kill, on a library of 10,000 assets with their files on disk and an output root
// holding 10,000 copies and 10,000 archived originals, with the temporaries and partial copies a
// kill leaves. Reported: the main thread's CPU time and wall time from the model's creation until
// it returns (the window appears right after), the wall time until the leftovers are gone (given up
// after 30 s) and how many of the three stayed.
// Measured with warm caches, load 27-42 on 8 cores: while the library and the output root were
// walked on the main thread, main_cpu_ms 353 and main_wall_ms 539, with 2 of the 3 leftovers still
// there after 30 s; with the sweep on a worker after the first turn, 4.1 and 7.2, all gone in 0.1 s.
#include "../support/BenchMedia.h"
#include "../support/LargeLibrary.h"
#include "../support/QueueBenchJobs.h"
#include "appmodel/AppModel.h"
#include "runtime/MadePaths.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/Uuid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

constexpr int killAssetCount = 10000;

const bench::ScratchFolder killScratch("launch-after-kill");

void touchFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << 'x';
}

// The library's files as the rows name them, so a walk of its folder meets every one.
void writeLibraryFiles(const fs::path& library) {
    photos::SqliteDatabase db(library / "library.db", photos::SqliteDatabase::Mode::readOnly);
    for (photos::Statement s = db.prepare("SELECT local_path FROM resource"); s.step();) touchFile(library / s.text(0));
}

struct KilledLaunch {
    fs::path root = killScratch.path;
    fs::path library = root / "Library";
    fs::path output = root / "out";
};

const KilledLaunch& preparedLaunch() {
    static KilledLaunch launch;
    static bool prepared = false;
    if (prepared) return launch;
    photos::PhotoLibrary::create(launch.library);
    bench::writeLibraryRows(launch.library, killAssetCount);
    writeLibraryFiles(launch.library);
    for (int i = 0; i < killAssetCount; ++i) {
        touchFile(launch.output / "Compressed" / ("IMG_" + std::to_string(i) + "__Pressbloom.heic"));
        touchFile(launch.output / "Originals/2024/06" / ("IMG_" + std::to_string(i) + ".HEIC"));
    }
    prepared = true;
    return launch;
}

// What the kill left: a partial copy, a write's temporary beside a copy and a work folder, each
// noted in the storage folder's record of made paths before it was made.
std::vector<fs::path> leaveLeftovers(const KilledLaunch& launch) {
    const MadePaths killedRun(MadePaths::fileIn(launch.root / "data/Shrinkwell"), {launch.output}, "killed-run");
    const fs::path workFolder = launch.output / "Temp" / ("camera-" + makeUuid());
    std::vector<fs::path> left = {
        launch.output / "Compressed" / "IMG_1__Pressbloom.1a2b3c4d.partial.heic",
        launch.output / "Compressed" / (".Shrinkwell-" + makeUuid() + ".tmp"),
    };
    for (const auto& file : left) killedRun.note(file, MadePaths::Kind::file);
    killedRun.note(workFolder, MadePaths::Kind::folder);
    left.push_back(workFolder / "IMG_3.MOV");
    for (const auto& file : left) touchFile(file);
    return left;
}

void BM_LaunchAfterAKill(benchmark::State& state) {
    const KilledLaunch& launch = preparedLaunch();
    ::setenv("XDG_DATA_HOME", (launch.root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (launch.root / "cache").c_str(), 1);
    double cpu = 0, wall = 0, swept = 0, stayed = 0;
    for (auto _ : state) {
        const auto left = leaveLeftovers(launch);
        ManualMainQueue main;
        UserDefaults defaults(launch.root / "defaults.json");
        AppSettings settings(defaults);
        settings.setOutputRootPath(launch.output.string());
        settings.setPhotoLibraryPath(launch.library.string());
        AppModel::Options options;
        options.settings = &settings;
        options.defaults = &defaults;
        options.opensLibraryAtStart = true;
        options.queue.leftoverAge = Seconds(0);

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = bench::threadCpuSeconds();
        auto model = std::make_unique<AppModel>(main, PhotoLibraryAccess::live(), std::move(options));
        cpu += bench::threadCpuSeconds() - cpuStart;
        const double created = bench::secondsSince(start);
        wall += created;
        state.SetIterationTime(created);
        const auto gone = [&] {
            return std::none_of(left.begin(), left.end(), [](const fs::path& f) { return fs::exists(f); });
        };
        while (!gone() && bench::secondsSince(start) < 30) {
            if (main.pump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        swept += bench::secondsSince(start);
        stayed = double(std::count_if(left.begin(), left.end(), [](const fs::path& f) { return fs::exists(f); }));
        model.reset();
    }
    const double n = double(state.iterations());
    state.counters["main_cpu_ms"] = 1000 * cpu / n;
    state.counters["main_wall_ms"] = 1000 * wall / n;
    state.counters["swept_ms"] = 1000 * swept / n; // 30 s when something stayed
    state.counters["leftovers_stayed"] = stayed;
}
BENCHMARK(BM_LaunchAfterAKill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
