// The RPU digests of every frame of a 60-second 4K Dolby Vision 8.4 stream, read from the
// container against ffprobe's frame text, one run each. The stream is made once in
// build/bench-media: one second of 4K HEVC looped to 60 seconds, every frame then given an RPU
// (the four of the shared iPhone clip in turn) and the Dolby Vision configuration.
#include "platform/mp4/MovieAssembler.h"
#include "runtime/MappedFile.h"
#include "tools/Toolchain.h"
#include "video/dolbyvision/DolbyVisionContainerReader.h"
#include "video/dolbyvision/DolbyVisionFrameReading.h"
#include "video/movie/MovieSampleTable.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace shrinkwell;
using DolbyVisionContainerReader::ExtensionBlocks;

namespace {

const fs::path media = SHRINKWELL_BENCH_MEDIA;
const fs::path clip = fs::path(SHRINKWELL_SHARED_FIXTURES) / "dolby_vision/dolbyVision-hdr.MOV";
const fs::path second = media / "dv-4k-1s.mov";
const fs::path base = media / "dv-4k-60s-base.mov";
const fs::path stream = media / "dv-4k-60s.mov";

int run(const std::string& command) { return std::system(command.c_str()); }

// Finds each sample by its offset and size in the mapped file and keeps its last RPU unit; samples
// without one are skipped, so the result can be shorter than the clip or empty. The bytes are
// copied because the mapping ends with this function.
std::vector<std::vector<std::uint8_t>> clipRPUs() {
    auto table = MovieSampleTable::video(clip);
    MappedFile mapped(clip);
    std::vector<std::vector<std::uint8_t>> units;
    for (const auto& s : table.samples)
        if (auto unit = DolbyVisionContainerReader::lastRPUUnit(
                mapped.bytes().subspan(std::size_t(s.offset), std::size_t(s.size)), int(table.nalLengthSize)))
            units.emplace_back(unit->begin(), unit->end());
    return units;
}

// Returns an empty string once the stream exists, otherwise the reason it could not be made. The
// static makes the work run once per process, so both benchmarks share one outcome, a failure
// included.
std::string ready() {
    static const std::string problem = []() -> std::string {
        // An existing stream ends the work here, so a change to the steps below takes effect only
        // after the files already made are deleted.
        if (fs::exists(stream)) return {};
        if (!fs::exists(clip)) return "the shared Dolby Vision clip is absent";
        fs::create_directories(media);
        if (!fs::exists(second) &&
            run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=30:duration=1 -c:v libx265 "
                "-preset ultrafast -x265-params log-level=error -pix_fmt yuv420p10le -color_trc arib-std-b67 "
                "-color_primaries bt2020 -colorspace bt2020nc -tag:v hvc1 '" + second.string() + "'") != 0)
            return "ffmpeg could not make the 4K second";
        // The loop count is of repeats after the first pass: 1 + 59 passes of one second give 60
        // seconds, or 1,800 frames at 30 fps.
        if (!fs::exists(base) &&
            run("ffmpeg -nostdin -v error -y -stream_loop 59 -i '" + second.string() + "' -c copy '" + base.string() + "'") != 0)
            return "ffmpeg could not loop the 4K second";
        auto units = clipRPUs();
        // Also guards the modulo below, which would divide by zero with no units.
        if (units.empty()) return "the shared clip has no RPUs";
        MovieAssembler::TrackInput video{base, 1};
        video.dolbyVision = MovieAssembler::DolbyVision::profile8HLG;
        video.onSample = [&](std::uint64_t i, std::vector<std::uint8_t>& sample) {
            const auto& unit = units[i % units.size()];
            // Writes the unit's length as four bytes, highest first, so 300 bytes become 00 00 01
            // 2C. This width has to match the NAL length size the base file declares, or a reader
            // would lose its place in the sample.
            for (int k = 3; k >= 0; --k) sample.push_back(std::uint8_t(unit.size() >> (8 * k)));
            sample.insert(sample.end(), unit.begin(), unit.end());
        };
        MovieAssembler::assemble({video}, stream);
        return {};
    }();
    return problem;
}

void BM_ContainerReader(benchmark::State& state) {
    // Called before the timed loop, so making the stream never counts towards the reading time.
    if (auto problem = ready(); !problem.empty()) return state.SkipWithError(problem.c_str());
    std::size_t frames = 0;
    for (auto _ : state) frames = DolbyVisionContainerReader::read(stream, ExtensionBlocks::excluded).frames.size();
    state.counters["frames"] = double(frames);
}

void BM_FfprobeReader(benchmark::State& state) {
    if (auto problem = ready(); !problem.empty()) return state.SkipWithError(problem.c_str());
    Transcoder transcoder;
    transcoder.tools = Toolchain::discover();
    std::size_t frames = 0;
    // The time base and duration are given by hand and must follow the stream's recipe: at 15,360
    // ticks a second, a 30 fps frame lasts 512 ticks.
    for (auto _ : state)
        frames = DolbyVisionFrameReading::readDolbyVisionFrames(transcoder, stream, TimeBase{1, 15360}, Seconds{60.0}, "", {}, {})
                     .frames.size();
    state.counters["frames"] = double(frames);
}

} // namespace

BENCHMARK(BM_ContainerReader)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfprobeReader)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
