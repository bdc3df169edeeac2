// How close a quick estimate comes to the real copy: ten generated 20-second clips of different
// content (with sound) are estimated from samples with the default x265 profile and then copied
// whole by the transcoder; the error is |estimate − copy| / copy. One run; the figures are
// counters: median_error (goal: at most 0.10), worst_error, within_range (share of copies inside
// the estimate's low…high range), estimate_s and copy_s (total seconds). Each clip's figures go
// to standard error. The clips are made once in build/bench-media with ffmpeg; the tools are
// found as the application finds them.
#include "tools/MediaProbe.h"
#include "video/estimate/CompressionEstimator.h"
#include "video/transcode/Transcoder.h"

#include "../support/BenchMedia.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const fs::path media = SHRINKWELL_BENCH_MEDIA;

struct Content {
    const char* name;
    const char* video; // a lavfi graph of 640x360 at 30 fps, 20 seconds
};

const Content contents[] = {
    {"testsrc2", "testsrc2=size=640x360:rate=30:duration=20"},
    {"grain", "testsrc2=size=640x360:rate=30:duration=20,noise=alls=14:allf=t"},
    {"mandelbrot", "mandelbrot=size=640x360:rate=30,trim=duration=20"},
    {"bars", "smptehdbars=size=640x360:rate=30:duration=20"},
    {"life", "life=size=640x360:rate=30:mold=10:ratio=0.3:death_color=#202040:life_color=#e0c080,trim=duration=20"},
    {"cellauto", "cellauto=size=640x360:rate=30:rule=110,trim=duration=20"},
    {"gradients", "gradients=size=640x360:rate=30:speed=0.02:duration=20"},
    {"sierpinski", "sierpinski=size=640x360:rate=30,trim=duration=20"},
    {"hue", "testsrc=size=640x360:rate=30:duration=20,hue=H=2*PI*t/5"},
    {"scenes", "mptestsrc=rate=30:duration=20,scale=640:360"},
};

fs::path clip(const Content& content) {
    return bench::generatedClip(media, std::string("estimate-") + content.name + ".mov",
                                std::string("-f lavfi -i '") + content.video +
                                    "' -f lavfi -i 'sine=frequency=330:duration=20' -pix_fmt yuv420p -c:v libx264 "
                                    "-preset veryfast -crf 16 -c:a aac -b:a 128k -shortest");
}

void BM_QuickEstimateAgainstTheWholeCopy(benchmark::State& state) {
    const std::optional<Toolchain> found = bench::toolsOrSkip(state);
    if (!found) return;
    const Toolchain& tools = *found;
    const fs::path work = media / "estimate-work";
    fs::create_directories(work);
    const CompressionEstimator estimator{tools, Workspace(work), std::nullopt, {}, {}};
    const EncodingProfile profile; // the default: x265 medium, CRF 24, audio copied
    for (auto _ : state) {
        std::vector<double> errors;
        int inside = 0;
        double estimating = 0, copying = 0;
        for (const auto& content : contents) {
            const fs::path source = clip(content);
            if (source.empty()) return state.SkipWithError("ffmpeg could not make a clip.");
            const ProbeResult info = MediaProbe{tools}.probe(source, {});
            auto started = std::chrono::steady_clock::now();
            const auto estimate =
                estimator.estimate(source, info, info.sizeBytes, profile, EstimateMode::quick, nullptr, {});
            estimating += bench::secondsSince(started);

            const Transcoder transcoder{tools, estimator.configuration(profile), nullptr};
            const fs::path copy = work / (std::string(content.name) + ".mov");
            started = std::chrono::steady_clock::now();
            const auto report = transcoder.transcode(source, copy, nullptr, {});
            copying += bench::secondsSince(started);
            const fs::path made = report.errors.empty() ? copy : Transcoder::rejectedPath(copy);
            const double bytes = static_cast<double>(fs::file_size(made));
            fs::remove(made);

            const double error = std::abs(static_cast<double>(estimate.estimatedBytes) - bytes) / bytes;
            errors.push_back(error);
            if (estimate.lowBytes <= bytes && bytes <= estimate.highBytes) ++inside;
            std::fprintf(stderr, "%-11s estimate %9lld (%lld…%lld)  copy %9.0f  error %5.1f%%\n", content.name,
                         static_cast<long long>(estimate.estimatedBytes), static_cast<long long>(estimate.lowBytes),
                         static_cast<long long>(estimate.highBytes), bytes, error * 100);
        }
        std::sort(errors.begin(), errors.end());
        state.counters["median_error"] = (errors[4] + errors[5]) / 2;
        state.counters["worst_error"] = errors.back();
        state.counters["within_range"] = inside / 10.0;
        state.counters["estimate_s"] = estimating;
        state.counters["copy_s"] = copying;
    }
    fs::remove_all(work);
}
BENCHMARK(BM_QuickEstimateAgainstTheWholeCopy)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
