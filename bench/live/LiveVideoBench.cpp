// The Live Photo video copy at each photo quality level: per clip and level the copy's VMAF
// against its original (vmaf_v0.6.1 at the original's size; mean and worst frame) and the copy's
// size over the original's, whole files. Clips: the real Live Photo video of the shared fixtures
// (H.264) and generated phone-like clips made from the fixtures' photos (a slow drift and zoom
// with sensor noise), one H.264 at 1440x1080 and one HEVC at 1920x1440, at phone bit rates.
// Run niced, it takes a few minutes: nice build/bench/bench_live
#include "../support/BenchMedia.h"
#include "model/media/MediaKind.h"
#include "platform/vmaf/VmafComparison.h"
#include "platform/vmaf/VmafModel.h"
#include "video/live/LiveVideoEncode.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const fs::path media = fs::path(SHRINKWELL_BENCH_MEDIA) / "live";

fs::path fixtures() {
    const char* shared = std::getenv("SHRINKWELL_SHARED_DIR");
    return (shared && *shared ? fs::path(shared) : fs::path(SHRINKWELL_SOURCE_DIR) / ".." / "shared") / "fixtures";
}

// A 2-second drift and zoom over a phone photo with temporal noise, as a phone films a still scene.
std::string driftOver(const fs::path& photo, int width, int height, const std::string& codec) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    return "-i '" + photo.string() + "' -vf \"scale=" + std::to_string(width * 2) +
           ":-2,zoompan=z='1.03+0.004*on':x='180+3.7*on':y='200+2*on+6*sin(on/5)':d=60:s=" + w + "x" + h +
           ":fps=30,noise=alls=10:allf=t,format=yuv420p\" -frames:v 60 " + codec;
}

// Name and file; clips whose source is missing are left out.
std::vector<std::pair<std::string, fs::path>> clips() {
    std::vector<std::pair<std::string, fs::path>> set;
    if (fs::path live = fixtures() / "live_photo" / "train.mov"; fs::exists(live)) set.emplace_back("train_h264", live);
    if (fs::path photo = fixtures() / "jpeg" / "IMG_1064.jpeg"; fs::exists(photo))
        if (auto clip = bench::generatedClip(
                media, "drift-h264.mov",
                driftOver(photo, 1440, 1080, "-c:v libx264 -preset medium -b:v 7M -maxrate 9M -bufsize 9M -tag:v avc1"));
            !clip.empty())
            set.emplace_back("gen_h264", clip);
    if (fs::path photo = fixtures() / "live_photo" / "train.jpg"; fs::exists(photo))
        if (auto clip = bench::generatedClip(
                media, "drift-hevc.mov",
                driftOver(photo, 1920, 1440,
                          "-c:v libx265 -preset medium -b:v 8M -x265-params log-level=error -tag:v hvc1"));
            !clip.empty())
            set.emplace_back("gen_hevc", clip);
    return set;
}

std::optional<vmaf::VmafModel> model() {
    const char* env = std::getenv("SHRINKWELL_VMAF_MODELS");
    fs::path file = fs::path(env && *env ? env : SHRINKWELL_VMAF_MODEL_DIR) / "vmaf_v0.6.1.json";
    if (!fs::exists(file)) return std::nullopt;
    return vmaf::VmafModel::load(file);
}

// One copy of `source` at the Live quality `quality`: its VMAF and size ratio as counters.
void Copy(benchmark::State& state, fs::path source, double quality) {
    auto tools = bench::toolsOrSkip(state);
    if (!tools) return;
    auto vmafModel = model();
    if (!vmafModel) return state.SkipWithError("the VMAF model vmaf_v0.6.1.json is missing");
    const fs::path copy = media / "copy.mov";
    LivePhotoPipeline::VideoResult result;
    vmaf::ComparisonResult scores;
    for (auto _ : state) {
        result = LivePhotoPipeline::compressVideo(*tools, source, copy, quality, std::nullopt, {});
        scores = vmaf::compareVideos({.reference = source, .distorted = copy, .threads = 2}, *vmafModel, {});
    }
    std::vector<double> values;
    for (const auto& frame : scores.frames) values.push_back(frame.vmaf);
    const auto pooled = vmaf::pool(values);
    state.counters["quality"] = quality;
    state.counters["vmaf"] = pooled.mean;
    state.counters["vmaf_min"] = pooled.min;
    state.counters["ratio"] = result.sourceBytes > 0 ? double(result.outputBytes) / double(result.sourceBytes) : 0;
    std::error_code ignored;
    fs::remove(copy, ignored);
}

} // namespace

// SHRINKWELL_LIVE_SWEEP="0.5,0.55,0.6" adds copies at those Live qualities, for calibrating the scale.
int main(int argc, char** argv) {
    std::vector<double> sweep;
    if (const char* list = std::getenv("SHRINKWELL_LIVE_SWEEP"))
        for (std::string rest = list; !rest.empty();) {
            auto comma = rest.find(',');
            sweep.push_back(std::atof(rest.substr(0, comma).c_str()));
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
    for (const auto& [name, file] : clips()) {
        for (auto level : {PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller})
            benchmark::RegisterBenchmark(("Level/" + name + "/" + rawValue(level)).c_str(), Copy, file,
                                         liveVideoQuality(level))
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
        for (double quality : sweep)
            benchmark::RegisterBenchmark(("Sweep/" + name + "/" + std::to_string(quality).substr(0, 4)).c_str(), Copy,
                                         file, quality)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
