// The Live Photo video copy at each photo quality level: per clip and level the copy's VMAF
// against its original (vmaf_v0.6.1 at the original's size; mean and worst frame) and the copy's
// size over the original's, whole files. Clips: the real phone videos of the shared fixtures (the
// Live Photo video, H.264 1440x1080, and an iPhone clip, H.264 720x1280 at 60 fps) and generated
// phone-like clips made from the fixtures' photos (a slow drift and zoom with sensor noise) in the
// codings phones write: H.264 and HEVC, 8- and 10-bit, limited and full range, constant and
// variable frame rate, short and long GOPs, at phone bit rates.
// Run niced, it takes a quarter of an hour: nice build/bench/bench_live; figures in figures.md.
#include "../support/BenchMedia.h"
#include "model/media/MediaKind.h"
#include "platform/media/HevcEncoder.h"
#include "platform/vmaf/VmafComparison.h"
#include "platform/vmaf/VmafModel.h"
#include "video/live/LiveVideoEncode.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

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

// A 2-second drift and zoom over a phone photo with temporal noise, as a phone films a still scene;
// `output` ends the filter chain (pixel format, range) before the encoder's arguments.
std::string driftOver(const fs::path& photo, int width, int height, const std::string& output, const std::string& codec) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    return "-i '" + photo.string() + "' -vf \"scale=" + std::to_string(width * 2) +
           ":-2,zoompan=z='1.03+0.004*on':x='180+3.7*on':y='200+2*on+6*sin(on/5)':d=60:s=" + w + "x" + h +
           ":fps=30,noise=alls=10:allf=t," + output + "\" -frames:v 60 " + codec;
}

struct GeneratedClip {
    std::string name;
    fs::path photo; // under the fixtures
    int width, height;
    std::string output, codec;
};

// Name and file; clips whose source is missing are left out.
std::vector<std::pair<std::string, fs::path>> clips() {
    std::vector<std::pair<std::string, fs::path>> set;
    if (fs::path live = fixtures() / "live_photo" / "train.mov"; fs::exists(live)) set.emplace_back("train_h264", live);
    if (fs::path phone = fixtures() / "mov" / "meta.mov"; fs::exists(phone)) set.emplace_back("iphone_h264_60fps", phone);
    const std::string x265 = "-c:v libx265 -preset medium -tag:v hvc1 -x265-params log-level=error";
    const std::string hlg = " -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc";
    const GeneratedClip generated[] = {
        // The first two keep the names (and files) of the earlier calibration.
        {"gen_h264", "jpeg/IMG_1064.jpeg", 1440, 1080, "format=yuv420p",
         "-c:v libx264 -preset medium -b:v 7M -maxrate 9M -bufsize 9M -tag:v avc1"},
        {"gen_hevc", "live_photo/train.jpg", 1920, 1440, "format=yuv420p", x265 + " -b:v 8M"},
        // A key frame every 7 frames and no B-frames, full range, as some Android phones write.
        {"gen_h264_full_gop7", "live_photo/train.jpg", 1440, 1080, "scale=out_range=full,format=yuvj420p",
         "-c:v libx264 -preset medium -b:v 8M -maxrate 10M -bufsize 10M -g 7 -bf 0 -color_range pc -tag:v avc1"},
        // Variable frame rate: frames 1.4, 1.4 and 0.2 frame times apart, one GOP a half second.
        {"gen_h264_vfr", "jpeg/IMG_1064.jpeg", 1440, 1080, "setpts='(N+0.4*mod(N,3))/30/TB',format=yuv420p",
         "-fps_mode passthrough -video_track_timescale 600 -c:v libx264 -preset medium -b:v 7M -maxrate 9M -bufsize 9M -g 15 "
         "-tag:v avc1"},
        // 10-bit HLG as recent iPhones film, one GOP a second.
        {"gen_hevc10_hlg", "live_photo/train.jpg", 1920, 1080, "format=yuv420p10le",
         x265 + ":keyint=30:min-keyint=30 -b:v 10M" + hlg},
        // 10-bit full range with a key frame every 4 frames.
        {"gen_hevc10_full_gop4", "jpeg/IMG_1064.jpeg", 1440, 1080, "scale=out_range=full,format=yuv420p10le",
         x265 + ":keyint=4:min-keyint=4 -b:v 8M -color_range pc"},
    };
    for (const auto& g : generated) {
        if (fs::path photo = fixtures() / g.photo; fs::exists(photo))
            if (auto clip = bench::generatedClip(media, "drift-" + g.name.substr(4) + ".mov",
                                                 driftOver(photo, g.width, g.height, g.output, g.codec));
                !clip.empty())
                set.emplace_back(g.name, clip);
    }
    return set;
}

// The Live quality whose encode runs at `crf`, found on the scale (which rises with the quality).
double liveQualityAtCRF(double crf) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (media::x265CRF(LivePhotoPipeline::encoderQuality(mid)) > crf ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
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
    const fs::path copy = media / ("copy-" + std::to_string(getpid()) + ".mov"); // runs may overlap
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
    state.counters["crf"] = media::x265CRF(LivePhotoPipeline::encoderQuality(quality));
    state.counters["vmaf"] = pooled.mean;
    state.counters["vmaf_min"] = pooled.min;
    state.counters["ratio"] = result.sourceBytes > 0 ? double(result.outputBytes) / double(result.sourceBytes) : 0;
    std::error_code ignored;
    fs::remove(copy, ignored);
}

std::vector<double> numbers(const char* variable) {
    std::vector<double> list;
    if (const char* text = std::getenv(variable))
        for (std::string rest = text; !rest.empty();) {
            auto comma = rest.find(',');
            list.push_back(std::atof(rest.substr(0, comma).c_str()));
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
    return list;
}

} // namespace

// SHRINKWELL_LIVE_SWEEP="0.5,0.55,0.6" adds copies at those Live qualities, and
// SHRINKWELL_LIVE_CRF_SWEEP="23,25,27" copies at those x265 CRFs, for calibrating the scale.
int main(int argc, char** argv) {
    std::vector<double> sweep = numbers("SHRINKWELL_LIVE_SWEEP");
    for (double crf : numbers("SHRINKWELL_LIVE_CRF_SWEEP")) sweep.push_back(liveQualityAtCRF(crf));
    for (const auto& [name, file] : clips()) {
        for (auto level : {PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller})
            benchmark::RegisterBenchmark(("Level/" + name + "/" + rawValue(level)).c_str(), Copy, file,
                                         liveVideoQuality(level))
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
        for (double quality : sweep)
            benchmark::RegisterBenchmark(("Sweep/" + name + "/" + std::to_string(quality).substr(0, 6)).c_str(), Copy,
                                         file, quality)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
