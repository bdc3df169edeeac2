// Speed of the VMAF scorer at 1080p: a generated clip against an x265 copy of it, decoding
// included, on one thread and on four; and the per-frame feature work alone.
// Models come from SHRINKWELL_VMAF_MODELS or ../shared/vmaf; clips are made once in
// build/bench-media with ffmpeg.
#include "platform/vmaf/FeatureExtractor.h"
#include "platform/vmaf/VideoSource.h"
#include "platform/vmaf/VmafComparison.h"
#include "platform/vmaf/VmafModel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace shrinkwell::vmaf;

namespace {

const fs::path media = SHRINKWELL_BENCH_MEDIA;

bool make(const fs::path& out, const std::string& ffmpegArgs) {
    if (fs::exists(out)) return true;
    fs::create_directories(out.parent_path());
    fs::path partial = out.string() + ".partial" + out.extension().string();
    std::string command = "ffmpeg -nostdin -v error -y " + ffmpegArgs + " '" + partial.string() + "'";
    if (std::system(command.c_str()) != 0) return false;
    fs::rename(partial, out);
    return true;
}

// 8 s of 1080p at 25 frames per second; the copy is what a fast x265 encode makes of it.
struct Clips {
    fs::path reference = media / "vmaf-1080p-source.mkv";
    fs::path copy = media / "vmaf-1080p-x265.mp4";
    bool ready = false;
    Clips() {
        ready = make(reference, "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=8 -pix_fmt yuv420p "
                                "-c:v libx264 -preset veryfast -crf 12") &&
                make(copy, "-i '" + reference.string() + "' -c:v libx265 -preset ultrafast -crf 28 "
                           "-x265-params log-level=error");
    }
};

const Clips& clips() {
    static Clips c;
    return c;
}

std::optional<VmafModel> model() {
    const char* env = std::getenv("SHRINKWELL_VMAF_MODELS");
    fs::path file = fs::path(env && *env ? env : SHRINKWELL_SHARED_VMAF) / "vmaf_v0.6.1.json";
    if (!fs::exists(file)) return std::nullopt;
    return VmafModel::load(file);
}

void BM_Compare1080p(benchmark::State& state) {
    auto m = model();
    if (!m) return state.SkipWithError("No model: set SHRINKWELL_VMAF_MODELS or put ../shared/vmaf beside the repository.");
    if (!clips().ready) return state.SkipWithError("ffmpeg with libx264 and libx265 is needed to make the clips.");
    ComparisonOptions options;
    options.reference = clips().reference;
    options.distorted = clips().copy;
    options.width = 1920;
    options.height = 1080;
    options.threads = static_cast<int>(state.range(0));
    int64_t frames = 0;
    for (auto _ : state) frames += compareVideos(options, *m, {}).pairs;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Compare1080p)->Arg(1)->Arg(4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// The features of one frame pair, without decoding.
void BM_Features1080p(benchmark::State& state) {
    if (!clips().ready) return state.SkipWithError("ffmpeg with libx264 and libx265 is needed to make the clips.");
    VideoSource::Options o;
    o.width = 1920;
    o.height = 1080;
    o.file = clips().reference;
    auto ref = VideoSource(o, {}).next();
    o.file = clips().copy;
    auto dis = VideoSource(o, {}).next();
    FloatImage x, y, blurred;
    FeatureExtractor::load(ref->picture.luma, x);
    FeatureExtractor::load(dis->picture.luma, y);
    FeatureExtractor extractor;
    for (auto _ : state) {
        benchmark::DoNotOptimize(extractor.compare(x, y));
        FeatureExtractor::blurForMotion(x, blurred);
        benchmark::DoNotOptimize(FeatureExtractor::meanAbsoluteDifference(x, blurred));
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Features1080p)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
