// A media list of 100,000 items: rows built, totals added up, searched and sorted the way one
// refresh of a list does it on its worker thread. Aim: a refresh (by date, by name, keeping the
// order) under 100 ms of CPU on one core; the first build of a list is shown for comparison.
#include "lists/MediaListModel.h"

#include <benchmark/benchmark.h>

#include "runtime/TaskPool.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <sys/resource.h>
#include <memory>

using namespace shrinkwell;

namespace {

// Half videos (some probed, a few measured or queued) and half photos, one a minute apart.
CompressionEstimate estimateOf(const MediaItem& item) {
    CompressionEstimate e;
    e.originalBytes = item.sizeBytes;
    e.estimatedBytes = item.sizeBytes / 3;
    e.lowBytes = e.estimatedBytes;
    e.highBytes = e.estimatedBytes;
    return e;
}

std::vector<MediaItemPtr> libraryItems(int count) {
    std::vector<MediaItemPtr> items;
    items.reserve(std::size_t(count));
    auto start = *fromUtc(2020, 1, 1);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05d.%s", i, i % 2 ? "JPG" : "MOV");
        MediaItem item;
        if (i % 2) {
            PhotoCandidate photo;
            photo.id = "PHOTO-" + std::to_string(i) + "/L0/001";
            photo.filename = name;
            photo.uniformTypeIdentifier = "public.jpeg";
            photo.sizeBytes = 1'000'000 + (i * 7919) % 5'000'000;
            photo.pixelWidth = 4032;
            photo.pixelHeight = 3024;
            if (i % 10 == 1) {
                photo.mediaSubtypes = 8;
                photo.pairedVideoBytes = 2'000'000;
            }
            photo.creationDate = start + std::chrono::minutes(i);
            item = MediaItem(photo);
        } else {
            item.source = MediaSource::photos("VIDEO-" + std::to_string(i) + "/L0/001");
            item.filename = name;
            item.sizeBytes = 50'000'000 + (i * 104729) % 500'000'000;
            item.duration = Seconds(5 + i % 120);
            item.creationDate = start + std::chrono::minutes(i);
            if (i % 4 == 0) {
                ProbeResult probe;
                probe.videoCodec = "hevc";
                probe.width = 1920;
                probe.height = 1080;
                probe.frameRate = 30;
                item.probe = probe;
            }
        }
        items.push_back(std::make_shared<const MediaItem>(std::move(item)));
    }
    return items;
}

std::shared_ptr<const MediaRowContext> libraryContext(const std::vector<MediaItemPtr>& items) {
    MediaRowContext context;
    context.profileKey = context.profile.estimateKey();
    context.roughBytes = std::make_shared<const MediaRowContext::RoughBytes>(
        [](const SourceSnapshot& s, const EncodingProfile&, const TranscodeConfig&) -> std::optional<std::int64_t> {
            return s.sizeBytes * 2 / 5;
        });
    for (std::size_t i = 0; i < items.size(); i += 50) {
        const auto& item = *items[i];
        if (item.photo) continue;
        context.estimates[item.estimateIdentity() + "#" + context.profileKey] = estimateOf(item);
    }
    for (std::size_t i = 0; i < items.size(); i += 97) {
        EncodeJob job;
        job.source = items[i]->source;
        job.run.status = i % 2 ? JobStatus::completed : JobStatus::pending;
        context.jobs.insert_or_assign(items[i]->id(), job);
    }
    context.photoRatios[PhotoEstimateGroup::jpegMedium] = *PhotoEstimator::ratio({0.4, 0.45, 0.5, 0.42});
    return std::make_shared<const MediaRowContext>(std::move(context));
}

using Prepared = MediaListModel::Prepared;
using OrderMode = MediaListModel::OrderMode;

// A list shown once by `shown`, as the refreshes below start from.
Prepared shownList(const std::vector<MediaItemPtr>& items, const std::shared_ptr<const MediaRowContext>& context,
                   MediaSort shown) {
    return MediaListModel::prepare(items, "", context, shown, {}, {}, OrderMode::reorder);
}

// The first build of a list: every row made anew.
void BM_FirstBuildByDate(benchmark::State& state) {
    auto items = libraryItems(int(state.range(0)));
    auto context = libraryContext(items);
    for (auto _ : state) {
        auto prepared = MediaListModel::prepare(items, "", context, {MediaSortKey::date, false}, {}, {}, OrderMode::reorder);
        benchmark::DoNotOptimize(prepared);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The user sorts a shown list by another column (or searches): same items, same context.
void resort(benchmark::State& state, const std::string& search, MediaSort shown, MediaSort sort) {
    auto items = libraryItems(int(state.range(0)));
    auto context = libraryContext(items);
    auto first = shownList(items, context, shown);
    for (auto _ : state) {
        auto prepared = MediaListModel::prepare(items, search, context, sort, first.result.rows, *first.positions,
                                                OrderMode::reorder, first.built);
        benchmark::DoNotOptimize(prepared);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RefreshByDate(benchmark::State& state) {
    resort(state, "", {MediaSortKey::name, true}, {MediaSortKey::date, false});
}
void BM_RefreshByName(benchmark::State& state) {
    resort(state, "", {MediaSortKey::date, false}, {MediaSortKey::name, true});
}
void BM_RefreshSearchedBySize(benchmark::State& state) {
    resort(state, "img_1", {MediaSortKey::date, false}, {MediaSortKey::size, false});
}

// The common refresh after an estimate arrived: a fresh context with one more estimate, previous
// order kept, on a thread of its own as the list's worker runs it (its own allocator arena). With
// the second argument 1 each refresh takes the buffers of the one before, as the list model does;
// 0 takes fresh memory each time. Counters: that thread's minor page faults and system CPU per
// refresh (memory the allocator took from the kernel again).
void BM_RefreshKeepingOrder(benchmark::State& state) {
    auto items = libraryItems(int(state.range(0)));
    auto context = libraryContext(items);
    MediaSort sort{MediaSortKey::date, false};
    auto first = shownList(items, context, sort);
    auto arrived = std::make_shared<MediaRowContext>(*context);
    const auto& item = *items[2];
    arrived->estimates[item.estimateIdentity() + "#" + arrived->profileKey] = estimateOf(item);
    std::shared_ptr<const MediaRowContext> next = arrived;
    const bool keepsBuffers = state.range(1) != 0;
    std::shared_ptr<MediaListModel::Built> spare;
    rusage before{}, after{};
    TaskPool worker(1, "bench.list");
    auto onWorker = [&](auto work) {
        std::promise<void> done;
        worker.submit([&](std::stop_token) {
            work();
            done.set_value();
        });
        done.get_future().wait();
    };
    onWorker([&] { getrusage(RUSAGE_THREAD, &before); });
    for (auto _ : state) {
        onWorker([&] {
            auto prepared = MediaListModel::prepare(items, "", next, sort, first.result.rows, *first.positions,
                                                    OrderMode::keepOrder, first.built, false, std::move(spare));
            benchmark::DoNotOptimize(prepared);
            if (keepsBuffers) spare = std::const_pointer_cast<MediaListModel::Built>(std::move(prepared.built));
        });
    }
    onWorker([&] { getrusage(RUSAGE_THREAD, &after); });
    const double refreshes = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["minflt"] = double(after.ru_minflt - before.ru_minflt) / refreshes;
    state.counters["sys_ms"] = (double(after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1e3 +
                                double(after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e3) / refreshes;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_FirstBuildByDate)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshByDate)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshByName)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshSearchedBySize)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshKeepingOrder)->Args({100'000, 0})->Args({100'000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
