// What a job costs around its encode: one queued 1080p 10-second clip at the profile's fixed
// setting, run by the queue with the real job processor, against a bare ffmpeg run with the same
// x265 arguments. One run of the job between two bare runs, so a load that changes meanwhile
// shows in the spread of those two rather than in the ratio. The figures are counters:
//   job_s, ffmpeg_s (mean of the bare runs), ffmpeg_spread (their difference over their mean),
//   overhead (job_s / ffmpeg_s − 1; goal: at most 0.10).
// The clip is made once in build/bench-media with ffmpeg; tools are found as the application
// finds them.
#include "jobs/MediaJobProcessor.h"
#include "platform/mp4/MovieStructure.h"
#include "queue/EncodeQueue.h"
#include "runtime/MainQueue.h"
#include "tools/MediaProbe.h"
#include "video/transcode/Transcoder.h"

#include "../support/BenchMedia.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const fs::path media = SHRINKWELL_BENCH_MEDIA;

fs::path clip() {
    return bench::generatedClip(media, "job-1080p-10s.mov",
                                "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -f lavfi "
                                "-i sine=frequency=440:duration=10 -vf noise=alls=8:allf=t -pix_fmt yuv420p -c:v libx264 "
                                "-preset veryfast -crf 14 -c:a aac -shortest");
}

EncodeJob jobOf(const fs::path& source, const fs::path& root) {
    JobOptions o;
    o.compressedDirectory = (root / "Compressed").string();
    o.originalsDirectory = (root / "Originals").string();
    o.journalPath = (root / "journal.jsonl").string();
    SourceSnapshot snapshot;
    snapshot.filename = source.filename().string();
    snapshot.sizeBytes = static_cast<std::int64_t>(fs::file_size(source));
    return EncodeJob::create(MediaSource::file(source.string()), snapshot, EncodingProfile{}, o, MediaKind::video,
                             IgnoreJournal::yes);
}

// The whole job, from the queue's start to its recorded outcome.
double queuedJob(const Toolchain& tools, const fs::path& source, const fs::path& root) {
    ManualMainQueue main;
    MediaJobProcessor processor([tools]() -> std::optional<Toolchain> { return tools; }, nullptr);
    QueueManager::Options options;
    options.workRoots = {root / "work"};
    QueueManager queue(QueueStore{root / "storage" / "queue.json"}, processor, nullptr, main, options);
    const EncodeJob job = jobOf(source, root);
    queue.enqueue({job});
    const auto started = std::chrono::steady_clock::now();
    queue.start();
    while (queue.isActive()) {
        main.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double seconds = bench::secondsSince(started);
    if (queue.jobs().front().run.status != JobStatus::completed)
        throw std::runtime_error(queue.jobs().front().run.error.value_or("the job did not complete"));
    return seconds;
}

// ffmpeg alone with the arguments the job's transcoder gives it.
double bareEncode(const Toolchain& tools, const fs::path& source, const fs::path& root) {
    const Transcoder transcoder{tools, EncodingProfile{}.transcodeConfig(Seconds(0.25), std::nullopt), nullptr};
    const ProbeResult info = MediaProbe{tools}.probe(source, {});
    const auto arguments =
        transcoder.x265Arguments().command(source, root / "bare.mov", info, MovieStructure::tracks(source));
    const auto started = std::chrono::steady_clock::now();
    const auto run = Shell::run(tools.ffmpeg, arguments, {}, {});
    if (run.exitCode != 0) throw std::runtime_error("ffmpeg failed: " + run.errorText());
    return bench::secondsSince(started);
}

void BM_QueuedJobAgainstBareEncode(benchmark::State& state) {
    const fs::path source = clip();
    if (source.empty()) return state.SkipWithError("ffmpeg with libx264 is needed to make the clip.");
    const std::optional<Toolchain> found = bench::toolsOrSkip(state);
    if (!found) return;
    const Toolchain& tools = *found;
    const fs::path root = media / "job-run";
    for (auto _ : state) {
        fs::remove_all(root);
        fs::create_directories(root);
        try {
            const double before = bareEncode(tools, source, root);
            const double job = queuedJob(tools, source, root);
            const double after = bareEncode(tools, source, root);
            const double bare = (before + after) / 2;
            state.counters["job_s"] = job;
            state.counters["ffmpeg_s"] = bare;
            state.counters["ffmpeg_spread"] = std::abs(after - before) / bare;
            state.counters["overhead"] = job / bare - 1;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    fs::remove_all(root);
}
BENCHMARK(BM_QueuedJobAgainstBareEncode)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
