// The HEIC photo copy against libheif's own heif-enc at the same quality, and the peak memory of
// copying a 48-megapixel photo. Sources: the 12-megapixel iPhone JPEG of the shared fixtures, and the
// same picture scaled to 48 megapixels with ffmpeg. Run: build/bench/bench_photo
#include "photo/PhotoEncoder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

fs::path workDir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("shrinkwell-photo-bench-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

fs::path source12() {
    fs::path p = fs::path(SHRINKWELL_SOURCE_DIR) / ".." / "shared" / "fixtures" / "jpeg" / "IMG_1064.jpeg";
    return fs::exists(p) ? p : fs::path{};
}

fs::path source48() {
    fs::path out = workDir() / "48mp.jpg";
    if (!fs::exists(out) && !source12().empty()) {
        std::string command = "ffmpeg -v error -y -i '" + source12().string() +
                              "' -vf scale=8064:6048:flags=lanczos -q:v 2 '" + out.string() + "'";
        if (std::system(command.c_str()) != 0) return {};
    }
    return fs::exists(out) ? out : fs::path{};
}

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both encoders on the same 12-megapixel photo at quality 50, one after the other in each iteration.
void CopyAgainstHeifEnc(benchmark::State& state) {
    fs::path source = source12();
    if (source.empty()) return state.SkipWithError("the shared fixture jpeg/IMG_1064.jpeg is not there");
    if (std::system("command -v heif-enc >/dev/null") != 0)
        return state.SkipWithError("heif-enc is missing: sudo apt install libheif-examples");
    double ours = 0, theirs = 0;
    std::int64_t ourBytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto result = PhotoEncoder::encode(source, workDir() / "ours.heic", 0.5, std::nullopt);
        ours += seconds(start);
        ourBytes = result.outputBytes;
        start = std::chrono::steady_clock::now();
        std::string command = "heif-enc -q 50 -o '" + (workDir() / "theirs.heic").string() + "' '" + source.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0) return state.SkipWithError("heif-enc failed");
        theirs += seconds(start);
    }
    state.counters["ours_s"] = ours / double(state.iterations());
    state.counters["heif_enc_s"] = theirs / double(state.iterations());
    state.counters["ratio"] = ours / theirs;
    state.counters["ours_bytes"] = double(ourBytes);
    state.counters["heif_enc_bytes"] = double(PhotoEncoder::fileSize(workDir() / "theirs.heic"));
}
BENCHMARK(CopyAgainstHeifEnc)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

// Peak resident memory of one copy of a 48-megapixel photo, in a child process of its own so that
// nothing else counts. state.range(0): 0 full size, 1 downscaled to 12 megapixels.
void PeakMemory48(benchmark::State& state) {
    fs::path source = source48();
    if (source.empty()) return state.SkipWithError("could not make the 48-megapixel source (needs ffmpeg and the fixture)");
    std::optional<std::int64_t> limit;
    if (state.range(0) == 1) limit = 12'000'000;
    double peakMiB = 0;
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0) {
            try {
                PhotoEncoder::encode(source, workDir() / "48.heic", 0.5, limit);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("the copy failed");
        peakMiB = double(usage.ru_maxrss) / 1024.0;
    }
    state.counters["peak_MiB"] = peakMiB;
    state.counters["output_bytes"] = double(PhotoEncoder::fileSize(workDir() / "48.heic"));
}
BENCHMARK(PeakMemory48)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
