// The work around one encode: a whole transcode (probe, encode, metadata, validation with its
// decode check) of a generated 10-second 1080p clip with sound, beside a bare ffmpeg run with the
// same x265 arguments. One run; the figures are counters:
//   transcode_s, ffmpeg_s, overhead (transcode_s / ffmpeg_s − 1; goal: at most 0.10).
// The clip is made once in build/bench-media with ffmpeg; tools are found as the application
// finds them.
#include "../support/BenchMedia.h"
#include "platform/mp4/MovieStructure.h"
#include "tools/MediaProbe.h"
#include "tools/Shell.h"
#include "video/transcode/Transcoder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const fs::path media = SHRINKWELL_BENCH_MEDIA;

fs::path clip() {
    return bench::generatedClip(media, "overhead-1080p-10s.mov",
                                "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -f lavfi -i "
                                "sine=frequency=440:duration=10 -pix_fmt yuv420p -c:v libx264 -preset veryfast -crf 16 "
                                "-c:a aac -metadata creation_time=2024-05-06T10:00:00Z");
}

void BM_TranscodeAgainstBareFFmpeg(benchmark::State& state) {
    const fs::path source = clip();
    if (source.empty()) return state.SkipWithError("ffmpeg with libx264 is needed to make the clip.");
    const std::optional<Toolchain> found = bench::toolsOrSkip(state);
    if (!found) return;
    const Toolchain& tools = *found;
    Transcoder transcoder{tools, {}, nullptr};
    transcoder.config.maxDurationDifference = Seconds(0.25);
    transcoder.config.searchMarker = "Pressbloom";
    const ProbeResult info = MediaProbe{tools}.probe(source, {});
    const fs::path bare = media / "overhead-bare.mov", copy = media / "overhead-copy.mov";
    const auto arguments = transcoder.x265Arguments().command(source, bare, info, MovieStructure::tracks(source));
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        if (Shell::run(tools.ffmpeg, arguments, {}, {}).exitCode != 0) return state.SkipWithError("ffmpeg failed.");
        const double ffmpeg = bench::secondsSince(started);
        started = std::chrono::steady_clock::now();
        const auto report = transcoder.transcode(source, copy, nullptr, {});
        const double transcode = bench::secondsSince(started);
        if (!report.errors.empty()) return state.SkipWithError(report.errors.front().c_str());
        state.counters["ffmpeg_s"] = ffmpeg;
        state.counters["transcode_s"] = transcode;
        state.counters["overhead"] = transcode / ffmpeg - 1;
    }
    fs::remove(bare);
    fs::remove(copy);
}

} // namespace

BENCHMARK(BM_TranscodeAgainstBareFFmpeg)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
