// The quality search against what it saves: on a generated 20-second 1080p clip with film
// grain, the time of the search beside the time of one full encode at the setting it chose, and
// the whole copy's VMAF beside the target. One run; the figures are counters:
//   search_s, full_encode_s, search_share (goal: at most 0.25), crf, probes,
//   target, whole_vmaf, miss (whole VMAF − target; goal: within ±1).
// The clip is made once in build/bench-media with ffmpeg; tools are found as the application
// finds them (the build's tool folder holds shrinkwell-vmaf).
#include "../support/BenchMedia.h"
#include "tools/MediaProbe.h"
#include "video/quality/QualityChooser.h"
#include "video/quality/VmafMeasurement.h"
#include "video/transcode/Transcoder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const fs::path media = SHRINKWELL_BENCH_MEDIA;

fs::path clip() {
    return bench::generatedClip(media, "quality-1080p-20s.mov",
                                "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=20 -vf noise=alls=12:allf=t "
                                "-pix_fmt yuv420p -c:v libx264 -preset veryfast -crf 14");
}

void BM_SearchAgainstOneFullEncode(benchmark::State& state) {
    const fs::path source = clip();
    if (source.empty()) return state.SkipWithError("ffmpeg with libx264 is needed to make the clip.");
    const std::optional<Toolchain> found = bench::toolsOrSkip(state);
    if (!found) return;
    const Toolchain& tools = *found;
    const Transcoder transcoder{tools, {}, nullptr};
    const ProbeResult info = MediaProbe{tools}.probe(source, {});
    const QualityTarget target = QualityTarget::forLevel(QualityLevel::standard, 1920, 1080);
    const fs::path copy = media / "quality-1080p-20s-copy.mov";
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        const auto choice =
            QualityChooser(transcoder).choose(source, info, QualityRoute::x265, target, std::nullopt, nullptr, {});
        const double search = bench::secondsSince(started);

        Transcoder whole = transcoder;
        whole.config.sdrCRF = choice.knob.crfValue();
        started = std::chrono::steady_clock::now();
        const auto report = whole.transcode(source, copy, nullptr, {});
        const double encode = bench::secondsSince(started);
        if (!report.errors.empty()) return state.SkipWithError(report.errors.front().c_str());

        const auto score = VmafMeasurement(transcoder).score(source, copy, info, target.screen, std::nullopt, 1, {});
        state.counters["search_s"] = search;
        state.counters["full_encode_s"] = encode;
        state.counters["search_share"] = search / encode;
        state.counters["crf"] = choice.knob.crfValue();
        state.counters["probes"] = choice.probes;
        state.counters["target"] = target.vmaf;
        state.counters["whole_vmaf"] = score.mean;
        state.counters["miss"] = score.mean - target.vmaf;
    }
    fs::remove(copy);
}
BENCHMARK(BM_SearchAgainstOneFullEncode)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
