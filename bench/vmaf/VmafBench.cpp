// Speed of the VMAF scorer at 1080p: a generated clip against an x265 copy of it, decoding
// included, on one thread and on four; the per-frame feature work alone; and frames per second
// with peak memory for 8-bit 1080p, 10-bit 1080p and 4K.
// Models come from SHRINKWELL_VMAF_MODELS or the repository's data/vmaf; clips are made once in
// build/bench-media with ffmpeg.
#include "platform/vmaf/FeatureExtractor.h"
#include "platform/vmaf/VideoSource.h"
#include "platform/vmaf/VmafComparison.h"
#include "platform/vmaf/VmafModel.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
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
    fs::path file = fs::path(env && *env ? env : SHRINKWELL_VMAF_MODEL_DIR) / "vmaf_v0.6.1.json";
    if (!fs::exists(file)) return std::nullopt;
    return VmafModel::load(file);
}

void BM_Compare1080p(benchmark::State& state) {
    auto m = model();
    if (!m) return state.SkipWithError("No model: set SHRINKWELL_VMAF_MODELS to the folder that holds the models (data/vmaf in the repository).");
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

// The first 1080p picture of the clip and of its copy, decoded once.
const std::pair<PreparedFrame, PreparedFrame>& firstPictures() {
    static const std::pair<PreparedFrame, PreparedFrame> pictures = [] {
        VideoSource::Options o;
        o.width = 1920;
        o.height = 1080;
        o.file = clips().reference;
        auto ref = VideoSource(o, {}).next();
        o.file = clips().copy;
        auto dis = VideoSource(o, {}).next();
        return std::pair{std::move(*ref), std::move(*dis)};
    }();
    return pictures;
}

// The features of one frame pair, without decoding.
void BM_Features1080p(benchmark::State& state) {
    if (!clips().ready) return state.SkipWithError("ffmpeg with libx264 and libx265 is needed to make the clips.");
    const auto& [ref, dis] = firstPictures();
    FloatImage x, y;
    FeatureExtractor::load(ref.picture.luma, x);
    FeatureExtractor::load(dis.picture.luma, y);
    FeatureExtractor extractor;
    for (auto _ : state) {
        benchmark::DoNotOptimize(extractor.compare(x, y));
        benchmark::DoNotOptimize(FeatureExtractor::motion(ref.picture.luma, dis.picture.luma));
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Features1080p)->Unit(benchmark::kMillisecond);

// Motion of one 1080p pair alone (the reference tool takes about 2.3 ms per frame for it).
void BM_Motion1080p(benchmark::State& state) {
    if (!clips().ready) return state.SkipWithError("ffmpeg with libx264 and libx265 is needed to make the clips.");
    const auto& [ref, dis] = firstPictures();
    for (auto _ : state) benchmark::DoNotOptimize(FeatureExtractor::motion(ref.picture.luma, dis.picture.luma));
}
BENCHMARK(BM_Motion1080p)->Unit(benchmark::kMillisecond);

// Frames per second, CPU time and peak memory of whole comparisons as the quality search runs them:
// the scorer program started afresh for each, so its peak is its own (a forked child would start
// with this process's pages). Clips: 0 = 8-bit 1080p, 1 = 10-bit 1080p, 2 = 8-bit 4K (on the 4K
// model's size), 3 = the same 8-bit 1080p pair as y4m files, 4-6 = the phone clips of the shared
// fixtures (720×1280 H.264, 1440×1080 H.264, 10-bit HEVC stored sideways) against x265 copies, 7 = a
// 4 s raw NUT window of the 8-bit 1080p clip against an x265 copy of it, as the quality search scores,
// 8 = the 10-bit 1080p pair as y4m files (converted to 8 bits as they are read); at
// the thread count of the second argument; the third argument, when not 0, compares only that many
// frames (start-up, which should cost alike at 1 and at 4 threads). Counters: fps, wall_s, cpu_s,
// sys_s (kernel CPU), faults (minor page faults), faults_per_frame, peak_MB. The reference tool
// (measured where it is installed; Debian 12 packages none): 72 MB on the 1080p y4m pair at 1
// thread, about 240 MB at 1080p and 920 MB at 4K with 4 threads, 34-43 MiB on phone clips, and
// 0.30-0.37 s for 4 frames at 4 threads.
// Raw pictures (clips 3 and 7) are read into pooled buffers instead of a fresh packet each. Under
// load 35-50 on 8 cores (no libvmaf here to run beside it: Debian 12 packages none), before -> after:
//   clip 3 (y4m), 1 thread:   CPU 12.9 s (kernel 5.65) -> 7.4 s (2.56); minor faults 530 a frame -> none
//                             after start-up (5.1k faults for 4 frames, 5.1k for 50)
//   clip 3 (y4m), 4 threads:  CPU 7.6 s (kernel 2.11) -> 5.9 s (0.77); 277 a frame -> none after each
//                             thread's first pair (14.4k faults for 50 frames, 14.5k for 200)
//   clip 7 (NUT), 1 thread:   CPU about 3.5 s either way; 11.4k -> 9.0k faults for 50 frames, 9.0k for 100
//   clip 7 (NUT), 4 threads:  24.9k -> 15.0k faults for 50 frames, 15.0k for 100
// The kernel time left on y4m is read() copying 6 MB a frame pair.
// Pictures turned upright go into reused buffers too. A 4 s 1080p H.264 clip stored sideways
// (rotate=90) against its upright x265 copy, by hand, before -> after: 1 thread 360 faults a frame
// -> 13 (44.0k -> 10.5k for 100 frames; CPU 6.5 s -> 4.5 s), 4 threads 27.7k -> 17.5k faults for
// 100 frames, about none a frame after warm-up.
// Only pictures compared as they come are pooled; a raw or turned picture that is converted at once
// (10-bit y4m, a sideways 10-bit clip) keeps a fresh buffer, which the allocator reuses anyway. Peak
// MiB and minor faults, the earlier scorer (before any pool) / pools for every raw and turned picture /
// pools for pictures compared as they come; load 24-33 on 8 cores:
//   clip 8 (10-bit y4m), 1 thread:   60.8 / 73.8 / 59.7 MiB; 8.8k / 9.5k / 8.5k faults
//   clip 8 (10-bit y4m), 4 threads:  131.6 / 142.7 / 131.2 MiB; 17.7k / 17.6k / 17.8k faults
//   clip 3 (8-bit y4m), 1 thread:    59.2 / 53.4 / 52.9 MiB; 106.1k / 5.1k / 5.1k faults
//   clip 3 (8-bit y4m), 4 threads:   130.0 / - / 124.4 MiB; 65.3k / - / 14.5k faults
//   clip 1 (10-bit HEVC), 1 thread:  145.2 / 145.3 / 145.2 MiB; 15.4k faults each
//   clip 4 (phone, sideways), 4 threads: 98.8 / 102.8 / 98.7 MiB; 18.6k / 19.7k / 18.6k faults
//   clip 5 (phone), 4 threads:       132.1-139.1 / 136.7 / 131.8-138.7 MiB (four runs each; thread timing)
//   clip 6 (phone, 10-bit sideways), 4 threads: 88.8-93.9 / 91.0 / 88.5-91.4 MiB; 14.7-16.1k faults
struct Pair {
    fs::path reference, copy;
    int width, height;
    bool ready = false;
};

const fs::path fixtures = SHRINKWELL_SHARED_FIXTURES;

const Pair& pair(int kind) {
    static Pair pairs[9] = {
        {media / "vmaf-1080p-source.mkv", media / "vmaf-1080p-x265.mp4", 1920, 1080},
        {media / "vmaf-1080p10-source.mkv", media / "vmaf-1080p10-x265.mp4", 1920, 1080},
        {media / "vmaf-2160p-source.mkv", media / "vmaf-2160p-x265.mp4", 3840, 2160},
        {media / "vmaf-1080p-source.y4m", media / "vmaf-1080p-x265.y4m", 1920, 1080},
        {fixtures / "mov/meta.mov", media / "vmaf-phone-meta-x265.mp4", 720, 1280},
        {fixtures / "live_photo/train.mov", media / "vmaf-phone-train-x265.mp4", 1440, 1080},
        {fixtures / "dolby_vision/dolbyVision-hdr.MOV", media / "vmaf-phone-hdr-x265.mp4", 720, 1280},
        {media / "vmaf-1080p-window.nut", media / "vmaf-1080p-window-x265.mp4", 1920, 1080},
        {media / "vmaf-1080p10-source.y4m", media / "vmaf-1080p10-x265.y4m", 1920, 1080},
    };
    static bool made[9] = {};
    Pair& p = pairs[kind];
    if (!made[kind]) {
        made[kind] = true;
        const std::string x265 = " -c:v libx265 -preset ultrafast -crf 28 -x265-params log-level=error";
        if (kind == 0) p.ready = clips().ready;
        if (kind == 1)
            p.ready = make(p.reference, "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=8 -pix_fmt yuv420p10le "
                                        "-c:v libx265 -preset ultrafast -x265-params lossless=1:log-level=error") &&
                      make(p.copy, "-i '" + p.reference.string() + "' -pix_fmt yuv420p10le" + x265);
        if (kind == 2)
            p.ready = make(p.reference, "-f lavfi -i testsrc2=size=3840x2160:rate=25:duration=4 -pix_fmt yuv420p "
                                        "-c:v libx264 -preset veryfast -crf 12") &&
                      make(p.copy, "-i '" + p.reference.string() + "'" + x265);
        if (kind == 3)
            p.ready = clips().ready && make(p.reference, "-i '" + clips().reference.string() + "' -pix_fmt yuv420p") &&
                      make(p.copy, "-i '" + clips().copy.string() + "' -pix_fmt yuv420p");
        if (kind == 7)
            p.ready = clips().ready && make(p.reference, "-i '" + clips().reference.string() + "' -t 4 -c:v rawvideo") &&
                      make(p.copy, "-i '" + p.reference.string() + "'" + x265);
        if (kind == 8)
            p.ready = pair(1).ready && make(p.reference, "-i '" + pair(1).reference.string() + "' -pix_fmt yuv420p10le -strict -1") &&
                      make(p.copy, "-i '" + pair(1).copy.string() + "' -pix_fmt yuv420p10le -strict -1");
        if (kind >= 4 && kind <= 6) p.ready = fs::exists(p.reference) && make(p.copy, "-i '" + p.reference.string() + "' -map 0:v:0" + x265);
    }
    return p;
}

// The scorer measured: SHRINKWELL_VMAF_BENCH_PROGRAM names another build of it (an earlier one, to
// compare), else this build's.
std::string scorerProgram() {
    const char* other = std::getenv("SHRINKWELL_VMAF_BENCH_PROGRAM");
    return other && *other ? other : SHRINKWELL_VMAF_PROGRAM;
}

const char* modelFolder() {
    const char* env = std::getenv("SHRINKWELL_VMAF_MODELS");
    return env && *env ? env : SHRINKWELL_VMAF_MODEL_DIR;
}

void BM_CompareInChild(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string modelName = kind == 2 ? "vmaf_4k_v0.6.1" : "vmaf_v0.6.1";
    if (!fs::exists(fs::path(modelFolder()) / (modelName + ".json")))
        return state.SkipWithError("No model: set SHRINKWELL_VMAF_MODELS to the folder that holds the models.");
    const Pair& p = pair(kind);
    if (!p.ready)
        return state.SkipWithError(kind >= 4 && kind <= 6 ? "The phone clips of the shared fixtures, and ffmpeg with libx265 to copy them, are needed."
                                             : "ffmpeg with libx264 and libx265 is needed to make the clips.");
    fs::path reference = p.reference, copy = p.copy;
    if (const int count = static_cast<int>(state.range(2)); count > 0) {
        // The first frames of each clip alone.
        auto head = [count](const fs::path& clip) {
            fs::path out = clip.parent_path() / (clip.stem().string() + "-" + std::to_string(count) + "f" + clip.extension().string());
            return make(out, "-i '" + clip.string() + "' -frames:v " + std::to_string(count) + " -c copy") ? out : fs::path();
        };
        reference = head(p.reference);
        copy = head(p.copy);
        if (reference.empty() || copy.empty()) return state.SkipWithError("ffmpeg could not cut the clips.");
    }
    const fs::path log = media / ("vmaf-bench-" + std::to_string(getpid()) + ".json");
    const std::vector<std::string> arguments = {
        scorerProgram(), "--reference", reference.string(), "--distorted", copy.string(),
        "--size", std::to_string(p.width) + "x" + std::to_string(p.height), "--model", modelName,
        "--threads", std::to_string(state.range(1)), "--log", log.string()};
    double frames = 0, seconds = 0, peakKB = 0, cpu = 0, system = 0, faults = 0;
    for (auto _ : state) {
        std::vector<char*> argv;
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            setenv("SHRINKWELL_VMAF_MODELS", modelFolder(), 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("The scorer failed; run it by hand to see why.");
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t at = text.find("\"frameNum\""); at != std::string::npos; at = text.find("\"frameNum\"", at + 1)) ++frames;
        seconds += elapsed;
        peakKB = std::max(peakKB, static_cast<double>(usage.ru_maxrss));
        faults += static_cast<double>(usage.ru_minflt);
        system += static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
        cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        state.SetIterationTime(elapsed);
    }
    fs::remove(log);
    state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
    state.counters["wall_s"] = seconds;
    state.counters["cpu_s"] = cpu;
    state.counters["sys_s"] = system;
    state.counters["faults"] = faults;
    state.counters["faults_per_frame"] = frames > 0 ? faults / frames : 0;
    state.counters["peak_MB"] = peakKB / 1024;
}
BENCHMARK(BM_CompareInChild)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 4}, {0}})
    ->Args({0, 1, 4})
    ->Args({0, 4, 4})
    ->Args({2, 4, 4})
    ->ArgNames({"clip", "threads", "frames"})
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
