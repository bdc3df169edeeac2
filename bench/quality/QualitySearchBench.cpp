// The quality search against what it saves: on a generated 1080p clip with film grain (60 s, or
// 5 minutes), the search that decodes each sample window once beside the same search with every
// encode and score decoding the original itself, and one full encode at the chosen setting. One
// run; wall and CPU seconds (this process and its children) are counters:
//   search_cpu_s, search_s, direct_search_cpu_s, direct_search_s, full_encode_cpu_s, full_encode_s,
//   search_share, search_share_cpu (goal: at most 0.5 at 60 s, 0.2 at 5 minutes),
//   crf, direct_crf (the same), probes, target, whole_vmaf, miss (whole VMAF − target).
// SHRINKWELL_BENCH_SKIP_DIRECT=1 leaves out the search that decodes the original each time.
// The clip is made once in build/bench-media with ffmpeg; tools are found as the application
// finds them (the build's tool folder holds shrinkwell-vmaf).
#include "../support/BenchMedia.h"
#include "runtime/ScratchFolder.h"
#include "runtime/WorkFolder.h"
#include "tools/MediaProbe.h"
#include "video/quality/QualityChooser.h"
#include "video/quality/QualitySamples.h"
#include "video/quality/SampleWindows.h"
#include "video/quality/VmafMeasurement.h"
#include "video/transcode/Transcoder.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const fs::path media = SHRINKWELL_BENCH_MEDIA;

fs::path clip(int seconds) {
    return bench::generatedClip(media, "quality-1080p-" + std::to_string(seconds) + "s.mov",
                                "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=" + std::to_string(seconds) +
                                    " -vf noise=alls=12:allf=t -pix_fmt yuv420p -c:v libx264 -preset veryfast -crf 14");
}

// User and system time of this process and of every child it waited for.
double cpuSeconds() {
    auto seconds = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self) + seconds(children);
}

// The search's loop with every sample encode and score reading the original, as before windows.
int directSearch(const Transcoder& transcoder, const fs::path& source, const ProbeResult& info,
                 const QualityTarget& target) {
    auto samples = QualityChooser::samples(*info.duration, std::nullopt);
    for (auto& sample : samples)
        if (sample.start) sample.start = QualitySamples::frameStart(source, *sample.start);
    ScratchFolder scratch(WorkFolder::ensure(), "Pressbloom-Quality-");
    SampleWindows original = SampleWindows::direct(transcoder, source, scratch.path());
    QualitySearch search = QualityChooser::search(QualityRoute::x265, target, info);
    const double start = QualityChooser::startValue(QualityRoute::x265, transcoder.config, info, target);
    QualityTimings timings;
    while (auto x = search.next(start))
        search.probes.push_back(QualityChooser(transcoder).measureSetting(source, info, QualityRoute::x265,
                                                                          knobFor(QualityRoute::x265, *x), target.screen,
                                                                          samples, original, timings, {}));
    return search.choice() ? knobFor(QualityRoute::x265, search.choice()->x).crfValue() : 0;
}

void BM_SearchAgainstOneFullEncode(benchmark::State& state) {
    const fs::path source = clip(static_cast<int>(state.range(0)));
    if (source.empty()) return state.SkipWithError("ffmpeg with libx264 is needed to make the clip.");
    const std::optional<Toolchain> found = bench::toolsOrSkip(state);
    if (!found) return;
    const Toolchain& tools = *found;
    const Transcoder transcoder{tools, {}, nullptr};
    const ProbeResult info = MediaProbe{tools}.probe(source, {});
    const QualityTarget target = QualityTarget::forLevel(QualityLevel::standard, 1920, 1080);
    const fs::path copy = media / "quality-1080p-copy.mov";
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        double cpu = cpuSeconds();
        const int directCRF = std::getenv("SHRINKWELL_BENCH_SKIP_DIRECT") ? 0 : directSearch(transcoder, source, info, target);
        state.counters["direct_search_s"] = bench::secondsSince(started);
        state.counters["direct_search_cpu_s"] = cpuSeconds() - cpu;
        state.counters["direct_crf"] = directCRF;

        started = std::chrono::steady_clock::now();
        cpu = cpuSeconds();
        const auto choice =
            QualityChooser(transcoder).choose(source, info, QualityRoute::x265, target, std::nullopt, nullptr, {});
        const double search = bench::secondsSince(started), searchCPU = cpuSeconds() - cpu;

        Transcoder whole = transcoder;
        whole.config.sdrCRF = choice.knob.crfValue();
        started = std::chrono::steady_clock::now();
        cpu = cpuSeconds();
        const auto report = whole.transcode(source, copy, nullptr, {});
        const double encode = bench::secondsSince(started), encodeCPU = cpuSeconds() - cpu;
        if (!report.errors.empty()) return state.SkipWithError(report.errors.front().c_str());

        const auto score = VmafMeasurement(transcoder).score(source, copy, info, target.screen, std::nullopt, 1, {});
        state.counters["search_s"] = search;
        state.counters["search_cpu_s"] = searchCPU;
        state.counters["full_encode_s"] = encode;
        state.counters["full_encode_cpu_s"] = encodeCPU;
        state.counters["search_share"] = search / encode;
        state.counters["search_share_cpu"] = searchCPU / encodeCPU;
        state.counters["crf"] = choice.knob.crfValue();
        state.counters["probes"] = choice.probes;
        state.counters["target"] = target.vmaf;
        state.counters["whole_vmaf"] = score.mean;
        state.counters["miss"] = score.mean - target.vmaf;
    }
    fs::remove(copy);
}
BENCHMARK(BM_SearchAgainstOneFullEncode)->Arg(60)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
