// Assembling a 2 GB movie (1080p video and AAC sound) into a new file with the movie assembler,
// against `ffmpeg -c copy` of the same two tracks. The movie is made once in build/bench-media:
// a short high-bit-rate clip, looped by ffmpeg until it passes 2 GB. Peak memory of each run is
// reported (the assembler's process, and the ffmpeg child alone), to show that it does not grow
// with the movie.
#include "platform/mp4/MovieAssembler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const fs::path media = SHRINKWELL_BENCH_MEDIA;
const fs::path clip = media / "mp4-clip.mov";
const fs::path movie = media / "mp4-2GB.mov";

int run(const std::string& command) { return std::system(command.c_str()); }

bool ready() {
    static const bool made = [] {
        if (fs::exists(movie) && fs::file_size(movie) >= (2ull << 30)) return true;
        fs::create_directories(media);
        if (!fs::exists(clip) &&
            run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -f lavfi -i "
                "sine=duration=10 -c:v mjpeg -q:v 2 -c:a aac -shortest '" + clip.string() + "'") != 0)
            return false;
        auto loops = (2ull << 30) / fs::file_size(clip) + 1;
        return run("ffmpeg -nostdin -v error -y -stream_loop " + std::to_string(loops) + " -i '" + clip.string() +
                   "' -c copy '" + movie.string() + "'") == 0;
    }();
    return made;
}

long peakKilobytes(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return usage.ru_maxrss;
}

void BM_Assemble(benchmark::State& state) {
    if (!ready()) return state.SkipWithError("ffmpeg could not make the 2 GB movie");
    const fs::path out = media / "mp4-assembled.mov";
    for (auto _ : state) MovieAssembler::assemble({{movie, 1}, {movie, 2}}, out);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(movie)));
    state.counters["peak_MB"] = double(peakKilobytes(RUSAGE_SELF)) / 1024;
    fs::remove(out);
}

// Runs a program and waits for it; its own peak memory in kilobytes, or -1 when it failed. The
// children that made the test movie count elsewhere, unlike in RUSAGE_CHILDREN.
long childPeakKilobytes(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

void BM_FFmpegCopy(benchmark::State& state) {
    if (!ready()) return state.SkipWithError("ffmpeg could not make the 2 GB movie");
    const fs::path out = media / "mp4-ffmpeg-copy.mov";
    long peak = 0;
    for (auto _ : state) {
        long kilobytes = childPeakKilobytes({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", movie.string(), "-map",
                                             "0:0", "-map", "0:1", "-c", "copy", out.string()});
        if (kilobytes < 0) return state.SkipWithError("ffmpeg -c copy failed");
        peak = std::max(peak, kilobytes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(movie)));
    state.counters["peak_MB"] = double(peak) / 1024;
    fs::remove(out);
}

} // namespace

BENCHMARK(BM_Assemble)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FFmpegCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
