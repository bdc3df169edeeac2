// Resident memory of the background photo-size sampling over a library of 10,000 assets (nine in
// ten photos: half Live, two in three HEIC), every file on this computer: the shared fixtures'
// phone HEIC, JPEG and Live video, hard-linked under each asset. The still HEIC photos are sampled
// (one group: twelve encodes of 12 MP, four at once, as the application runs them; every group
// costs the same again). Counters: resident MiB before
// (`before_MB`), the peak during (`peak_MB`) and once the run is over and idle (`idle_MB`, of it
// `idle_anon_MB` not backed by files; `threads` still alive), the
// samples measured and the run's seconds. Needs SHRINKWELL_SHARED_DIR (the shared folder) and the
// external tools for the Live videos.
#include "photo/estimate/PhotoEstimateStore.h"

#include "../support/LargeLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

double residentMiB(const char* field, const char* file = "/proc/self/status") {
    std::ifstream status(file);
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
    return 0;
}

void BM_SamplingMemory(benchmark::State& state) {
    const char* shared = std::getenv("SHRINKWELL_SHARED_DIR");
    const fs::path fixtures = fs::path(shared ? shared : "") / "fixtures";
    const fs::path heic = fixtures / "heic/IMG_1853.HEIC", jpeg = fixtures / "jpeg/IMG_1064.jpeg",
                   live = fixtures / "live_photo/train.mov";
    if (!shared || !fs::exists(heic) || !fs::exists(jpeg) || !fs::exists(live))
        return state.SkipWithError("Set SHRINKWELL_SHARED_DIR to the shared folder with the phone fixtures.");
    const int assets = int(state.range(0));
    for (auto _ : state) {
        bench::ScratchFolder scratch("sampling");
        const fs::path folder = scratch.path / "Library";
        auto library = bench::largeLibrary(folder, assets);
        PhotoLibraryService::setSharedLibrary(library);
        // One copy of each fixture, hard-linked wherever a resource of its kind is named.
        const fs::path originals = scratch.path / "originals";
        fs::create_directories(originals);
        for (const auto& f : {heic, jpeg, live}) fs::copy_file(f, originals / f.filename());
        std::vector<PhotoCandidate> photos;
        std::vector<std::string> ids;
        for (const auto& asset : library->fetchAssets({})) ids.push_back(asset.localIdentifier);
        const auto resources = library->resources(ids);
        for (size_t i = 0; i < ids.size(); ++i) {
            PhotoCandidate photo;
            photo.id = ids[i];
            photo.isLocal = true;
            for (const auto& r : resources[i]) {
                if (r.localPath.empty()) continue;
                const std::string ext = fs::path(r.originalFilename).extension().string();
                const fs::path& source = ext == ".HEIC" ? heic : ext == ".JPG" ? jpeg : live;
                fs::create_directories(fs::path(r.localPath).parent_path());
                fs::create_hard_link(originals / source.filename(), r.localPath);
                if (r.ordinal == 0) {
                    photo.filename = r.originalFilename;
                    photo.uniformTypeIdentifier = r.uniformTypeIdentifier;
                } else {
                    photo.mediaSubtypes |= PhotoSubtype::live;
                    photo.pairedVideoBytes = std::int64_t(fs::file_size(live));
                }
                photo.sizeBytes += std::int64_t(fs::file_size(source));
            }
            // The still HEIC photos alone: one group, so one run of twelve samples stands for the rest.
            if (photo.uniformTypeIdentifier != "public.heic" || photo.isLive()) continue;
            photo.pixelWidth = photo.uniformTypeIdentifier == "public.heic" ? 3024 : 4032;
            photo.pixelHeight = photo.uniformTypeIdentifier == "public.heic" ? 4032 : 3024;
            photos.push_back(std::move(photo));
        }
        ManualMainQueue main;
        PhotoEstimateStore store(scratch.path / "estimates.json", main);
        const double before = residentMiB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak counts from here
        const auto started = std::chrono::steady_clock::now();
        bool done = false;
        store.measure(photos, PhotoQuality::balanced, scratch.path / "work", [&] { done = true; });
        const auto deadline = started + std::chrono::minutes(30);
        while (!done && store.isMeasuring() && std::chrono::steady_clock::now() < deadline) {
            main.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::this_thread::sleep_for(std::chrono::seconds(2)); // idle
        main.pump();
        state.counters["before_MB"] = before;
        state.counters["peak_MB"] = residentMiB("VmHWM:");
        state.counters["idle_MB"] = residentMiB("VmRSS:");
        state.counters["idle_anon_MB"] = residentMiB("Anonymous:", "/proc/self/smaps_rollup");
        state.counters["threads"] = residentMiB("Threads:") * 1024;
        state.counters["samples"] = store.progressDone();
        state.counters["seconds"] = seconds;
        state.counters["photos"] = double(photos.size());
    }
}
BENCHMARK(BM_SamplingMemory)->Arg(10'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
