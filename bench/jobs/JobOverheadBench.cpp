// What a job costs around its encode: one queued 1080p 10-second clip at the profile's fixed
// setting, run by the queue with the real job processor, with ffmpeg behind a wrapper that notes
// when each x265 encode starts and ends. The time outside the encoder is the job's time less its
// encodes', so the encoder's own speed (and a shared machine's noise in it) stays out of the
// figure. Counters: job_s, encoder_s, outside_s (goal: at most 2 s on a quiet machine) and
// outside_share (outside_s / encoder_s; goal: at most 0.05).
// The clip is made once in build/bench-media with ffmpeg; tools are found as the application
// finds them.
#include "jobs/MediaJobProcessor.h"
#include "queue/EncodeQueue.h"
#include "runtime/MainQueue.h"

#include "../support/BenchMedia.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A stand-in for ffmpeg that runs the real one and notes the start and end of each x265 encode,
// in seconds, one line per encode.
fs::path timedFFmpeg(const fs::path& ffmpeg, const fs::path& folder, const fs::path& log) {
    const fs::path wrapper = folder / "ffmpeg";
    std::ofstream out(wrapper);
    out << "#!/bin/sh\n"
        << "start=$(date +%s.%N)\n"
        << "'" << ffmpeg.string() << "' \"$@\"\n"
        << "code=$?\n"
        << "case \"$*\" in *libx265*) echo \"$start $(date +%s.%N)\" >> '" << log.string() << "';; esac\n"
        << "exit $code\n";
    out.close();
    fs::permissions(wrapper, fs::perms::owner_all);
    return wrapper;
}

double loggedSeconds(const fs::path& log) {
    std::ifstream in(log);
    double start = 0, end = 0, total = 0;
    while (in >> start >> end) total += end - start;
    return total;
}

void BM_QueuedJobOutsideTheEncoder(benchmark::State& state) {
    const fs::path source = clip();
    if (source.empty()) return state.SkipWithError("ffmpeg with libx264 is needed to make the clip.");
    const std::optional<Toolchain> found = bench::toolsOrSkip(state);
    if (!found) return;
    const fs::path root = media / "job-run";
    for (auto _ : state) {
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        try {
            Toolchain tools = *found;
            const fs::path log = root / "encodes.log";
            tools.ffmpeg = timedFFmpeg(found->ffmpeg, root / "bin", log);
            const double job = queuedJob(tools, source, root);
            const double encoder = loggedSeconds(log);
            if (encoder <= 0) throw std::runtime_error("no x265 encode was noted");
            state.counters["job_s"] = job;
            state.counters["encoder_s"] = encoder;
            state.counters["outside_s"] = job - encoder;
            state.counters["outside_share"] = (job - encoder) / encoder;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    fs::remove_all(root);
}
BENCHMARK(BM_QueuedJobOutsideTheEncoder)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
