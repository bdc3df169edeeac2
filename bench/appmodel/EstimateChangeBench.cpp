// The main thread while photo estimates change under a bound photo list of N photos, half of them
// measured already: one more photo gets an exact estimate (what a measured photo or a preview
// stores), a measuring run of the present quality ends with new ratios (every photo without an
// exact estimate changes), or one ends with ratios that came out as before. Every piece of main-queue
// work is timed by the main thread's CPU clock, the announcement itself included. Counters: the
// longest piece (`longest_ms`), the 99th percentile (`p99_ms`), the main-thread CPU per change
// (`main_ms`) and the rows the list named as changed per change (`rows_per_change`).
#include "../support/LargeLibrary.h"
#include "../support/BenchAppModel.h"
#include "../support/TimedMainQueue.h"
#include "appmodel/AppModel.h"
#include "lists/MediaListModel.h"
#include "photo/estimate/PhotoEstimateStore.h"
#include "platform/defaults/UserDefaults.h"
#include "runtime/MainQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const bench::ScratchFolder scratch("estimates");

using bench::threadCpuMs;
using TimedQueue = bench::TimedMainQueue;

PhotoCandidate photo(int i) {
    PhotoCandidate p;
    p.id = "photo-" + std::to_string(i);
    p.filename = "IMG_" + std::to_string(i) + ".JPG";
    p.uniformTypeIdentifier = "public.jpeg";
    p.pixelWidth = 4000;
    p.pixelHeight = 3000;
    p.sizeBytes = 3'000'000 + i;
    p.isLocal = true;
    p.creationDate = TimePoint{} + std::chrono::hours(400'000 + i);
    return p;
}

// Runs the queue until the list, the photo statistics and the measuring are idle, letting
// throttles pass.
void settle(TimedQueue& queue, MediaListModel& list, AppModel& model) {
    for (int round = 0; round < 20'000; ++round) {
        queue.inner.advance(MediaListModel::contextThrottle);
        bool listIdle = false, derivedIdle = false;
        list.whenIdle([&] { listIdle = true; });
        model.photoList().afterPhotoDerived([&] { derivedIdle = true; });
        queue.inner.pump();
        if (listIdle && derivedIdle && !model.photoEstimates().isMeasuring() && queue.inner.pendingCount() == 0)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

enum class Change { exact, sameRatios, newRatios };

void BM_EstimateChange(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto change = Change(state.range(1));
    const fs::path folder = scratch.path / (std::to_string(count) + "-" + std::to_string(state.range(1)));
    fs::create_directories(folder);
    TimedQueue queue;
    UserDefaults defaults{folder / "defaults.json"};
    AppSettings settings{defaults};
    AppModel::Options options = bench::photoBenchOptions(folder, settings, defaults);
    // Every photo is on this computer and shrinks to what `sampleOutput` says at the time.
    auto sampleOutput = std::make_shared<std::atomic<std::int64_t>>(500);
    options.photoSampleSource = {
        .assets =
            [](const std::vector<std::string>& ids) {
                std::map<std::string, photos::Asset> found;
                for (const auto& id : ids) found[id].localIdentifier = id;
                return found;
            },
        .measure = [sampleOutput](const PhotoCandidate& photo, const photos::Asset&, const PhotoSampler::Job&,
                                  std::stop_token) -> std::optional<PhotoSampler::Sample> {
            return PhotoSampler::Sample{photo.id, 1000, sampleOutput->load()};
        }};
    PhotoLibraryAccess library;
    library.isAuthorized = [] { return true; };
    auto model = std::make_unique<AppModel>(queue, std::move(library), std::move(options));

    std::vector<PhotoCandidate> photos;
    for (int i = 0; i < count; ++i) photos.push_back(photo(i));
    model->photoList().setPhotoIndex(PhotoIndex(photos));
    model->photoList().refreshPhotoItems();
    MediaListModel list(queue);
    auto bound = model->bindList(list, AppModel::ListSource::photos);
    auto& store = model->photoEstimates();
    auto measure = [&](std::size_t i, std::int64_t output) {
        store.recordExact(MediaItem(photos[i % photos.size()]), settings.photoQuality(), settings.photoResolution(),
                          3'000'000, output);
    };
    for (int i = 0; i < count; i += 2) measure(std::size_t(i), 1'500'000);
    store.ratiosChanged.emit();
    settle(queue, list, *model);

    std::size_t rowsNamed = 0;
    auto counted = list.rowsChanged.connect([&](const MediaListChange& c) { rowsNamed += c.updated.size(); });
    queue.pieces.clear();
    int changes = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        if (change == Change::exact) measure(std::size_t(changes) * 2 + 1, 1'200'000);
        else if (change == Change::sameRatios) store.ratiosChanged.emit();
        else {
            sampleOutput->store(400 + changes % 2 * 100);
            store.measure(photos, settings.photoQuality(), folder / "work");
        }
        queue.pieces.push_back(threadCpuMs() - start);
        settle(queue, list, *model);
        ++changes;
    }
    auto pieces = queue.pieces;
    std::sort(pieces.begin(), pieces.end());
    double total = 0;
    for (double piece : pieces) total += piece;
    state.counters["longest_ms"] = pieces.empty() ? 0 : pieces.back();
    state.counters["p99_ms"] = pieces.empty() ? 0 : pieces[std::min(pieces.size() - 1, pieces.size() * 99 / 100)];
    state.counters["main_ms"] = changes ? total / changes : 0;
    state.counters["rows_per_change"] = changes ? double(rowsNamed) / changes : 0;
    counted.disconnect();
    bound.clear();
    model.reset();
}

} // namespace

BENCHMARK(BM_EstimateChange)
    ->ArgsProduct({{1'000, 10'000}, {int(Change::exact), int(Change::sameRatios), int(Change::newRatios)}})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
