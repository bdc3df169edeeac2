// The main thread while photos arrive in the library in import batches under a
// bound photo list of N photos: each change brings a batch of new photos, which
// the model reads, resolves and merges, and the photo list shows (the
// ten-second pause between rebuilds of the list is let pass every time, so each
// batch is the worst case). Every piece of main-queue work is timed by the main
// thread's CPU clock. Counters: the longest piece (`longest_ms`), the 99th
// percentile (`p99_ms`), the main-thread CPU per batch (`main_ms`) and the rows
// the list named as inserted per batch (`inserted_per_batch`).
#include "../support/LargeLibrary.h"
#include "../support/BenchAppModel.h"
#include "../support/TimedMainQueue.h"
#include "appmodel/AppModel.h"
#include "appmodel/LibraryChangeFollower.h"
#include "lists/MediaListModel.h"
#include "platform/defaults/UserDefaults.h"
#include "runtime/MainQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const bench::ScratchFolder scratch("import-batches");

using bench::threadCpuMs;
using TimedQueue = bench::TimedMainQueue;

PhotoStub stub(int i) {
    PhotoStub s;
    s.id = "photo-" + std::to_string(i);
    s.uniformTypeIdentifier = "public.jpeg";
    s.pixelWidth = 4000;
    s.pixelHeight = 3000;
    s.modificationDate = TimePoint{} + std::chrono::hours(400'000 + i);
    return s;
}

PhotoCandidate photo(const PhotoStub& s, int i) {
    PhotoCandidate p = PhotoCandidate::pending(s);
    p.isPending.reset();
    p.filename = "IMG_" + std::to_string(i) + ".JPG";
    p.sizeBytes = 3'000'000 + i;
    p.isLocal = true;
    p.creationDate = TimePoint{} + std::chrono::hours(400'000 + i);
    return p;
}

// A waiter may run after this returns (the list or the statistics were busy): the flags outlive it.
bool idle(TimedQueue& queue, MediaListModel& list, AppModel& model) {
    auto listIdle = std::make_shared<bool>(false), derivedIdle = std::make_shared<bool>(false);
    list.whenIdle([listIdle] { *listIdle = true; });
    model.photoList().afterPhotoDerived([derivedIdle] { *derivedIdle = true; });
    queue.inner.pump();
    return *listIdle && *derivedIdle && !model.libraryFollower().isRefreshing() && !model.photoResolver().isRunning();
}

// Runs the queue until the change is merged and shown, letting every pause
// pass.
void settle(TimedQueue& queue, MediaListModel& list, AppModel& model, const bool& merged = true) {
    for (int round = 0; round < 20'000; ++round) {
        queue.inner.advance(LibraryChangeFollower::structurePause);
        if (merged && idle(queue, list, model) && idle(queue, list, model)) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_ImportBatch(benchmark::State& state) {
    const int count = int(state.range(0));
    const int batch = int(state.range(1));
    const fs::path folder = scratch.path / (std::to_string(count) + "-" + std::to_string(batch));
    fs::create_directories(folder);
    TimedQueue queue;
    UserDefaults defaults{folder / "defaults.json"};
    AppSettings settings{defaults};
    AppModel::Options options = bench::photoBenchOptions(folder, settings, defaults);
    settings.setPhotoShow(PhotoShowFilter::all);
    PhotoLibraryAccess library;
    library.isAuthorized = [] { return true; };
    library.resolvePhotos = [](const std::vector<PhotoStub>& stubs) {
        std::vector<std::optional<PhotoCandidate>> out;
        for (const auto& s : stubs)
            out.emplace_back(photo(s, std::stoi(s.id.substr(6))));
        return out;
    };
    auto model = std::make_unique<AppModel>(queue, std::move(library), std::move(options));
    auto& follower = model->libraryFollower();
    follower.steps.hasLibrary = [] { return true; };
    follower.steps.photosScanned = [] { return true; };

    std::vector<PhotoCandidate> photos;
    for (int i = 0; i < count; ++i)
        photos.push_back(photo(stub(i), i));
    model->photoList().setPhotoIndex(PhotoIndex(photos));
    model->photoList().refreshPhotoItems();
    MediaListModel list(queue);
    auto bound = model->bindList(list, AppModel::ListSource::photos);
    settle(queue, list, *model);

    std::size_t inserted = 0;
    auto counted = list.rowsChanged.connect([&](const MediaListChange& c) { inserted += c.inserted.size(); });
    queue.pieces.clear();
    int batches = 0;
    for (auto _ : state) {
        LibraryDelta delta;
        delta.token = "t" + std::to_string(batches);
        for (int i = 0; i < batch; ++i) {
            const int at = count + batches * batch + i;
            delta.changes.changed.insert(stub(at).id);
            delta.present.photos.push_back(stub(at));
        }
        const double start = threadCpuMs();
        auto merged = std::make_shared<bool>(false);
        follower.applyDelta(std::move(delta), [merged] { *merged = true; });
        queue.pieces.push_back(threadCpuMs() - start);
        settle(queue, list, *model, *merged);
        ++batches;
    }
    auto pieces = queue.pieces;
    std::sort(pieces.begin(), pieces.end());
    double total = 0;
    for (double piece : pieces)
        total += piece;
    state.counters["longest_ms"] = pieces.empty() ? 0 : pieces.back();
    state.counters["p99_ms"] = pieces.empty() ? 0 : pieces[std::min(pieces.size() - 1, pieces.size() * 99 / 100)];
    state.counters["main_ms"] = batches ? total / batches : 0;
    state.counters["inserted_per_batch"] = batches ? double(inserted) / batches : 0;
    counted.disconnect();
    bound.clear();
    model.reset();
}

} // namespace

// 40 photos is what arrives between two change notifications' pauses at the
// import's pace; 1,000 arrive at once when the pause covers a whole import and
// are resolved behind placeholders.
BENCHMARK(BM_ImportBatch)
    ->ArgsProduct({{1'000, 10'000, 100'000}, {40, 1'000}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
