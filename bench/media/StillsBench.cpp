// Stills for the UI at the thumbnail and inspector sides (160, 256, 420 px): a frame grab from a 4K
// HEVC PQ clip, and previews of a 48 MP HEIC (quick and final), a 48 MP JPEG and a raw file.
// Run: build/bench/bench_media --benchmark_filter=Still  (the raw file comes from the shared
// fixtures: set SHRINKWELL_SHARED_DIR to the shared folder)
#include "../support/BenchMedia.h"
#include "platform/image/HeicEncoder.h"
#include "platform/image/ImagePreview.h"
#include "platform/media/FrameGrab.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const fs::path media = SHRINKWELL_BENCH_MEDIA;

fs::path hdrClip() {
    return bench::generatedClip(media, "stills-4k-pq.mov",
                                "-f lavfi -i testsrc2=size=3840x2160:rate=30:duration=2 -vf "
                                "zscale=tin=bt709:pin=bt709:min=bt709:t=smpte2084:p=bt2020:m=bt2020nc:npl=203,"
                                "format=yuv420p10le -c:v libx265 -preset ultrafast -x265-params log-level=error "
                                "-color_trc smpte2084 -color_primaries bt2020 -colorspace bt2020nc");
}

fs::path bigJpeg() {
    return bench::generatedClip(media, "stills-48mp.jpg", "-f lavfi -i testsrc2=size=8064x6048 -frames:v 1 -q:v 3");
}

// The 48 MP JPEG's picture encoded once as HEIC by our own encoder.
fs::path bigHeic() {
    const fs::path out = media / "stills-48mp.heic";
    if (fs::exists(out)) return out;
    const fs::path jpeg = bigJpeg();
    if (jpeg.empty()) return {};
    auto picture = ImagePreview::decode(jpeg, 0, ImagePreview::Quality::final, {});
    if (!picture) return {};
    Bitmap rgb = *picture;
    rgb.channels = 3;
    rgb.pixels.clear();
    for (std::size_t i = 0; i < picture->pixels.size(); i += 4)
        rgb.pixels.insert(rgb.pixels.end(), picture->pixels.begin() + std::ptrdiff_t(i), picture->pixels.begin() + std::ptrdiff_t(i + 3));
    try {
        Bytes file = HeicEncoder::encode(rgb, 0.6, {}).serialize();
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

fs::path rawFixture() {
    const char* shared = std::getenv("SHRINKWELL_SHARED_DIR");
    if (!shared) return {};
    fs::path path = fs::path(shared) / "fixtures/dng/colorchart.dng";
    return fs::exists(path) ? path : fs::path{};
}

void StillGrab4kPq(benchmark::State& state) {
    const fs::path clip = hdrClip();
    if (clip.empty()) return state.SkipWithError("ffmpeg with zscale and libx265 is needed to make the clip");
    for (auto _ : state)
        if (!media::FrameGrab::at(clip, Seconds(1), int(state.range(0)), Seconds(2), {})) return state.SkipWithError("no frame");
}

void preview(benchmark::State& state, const fs::path& file, ImagePreview::Quality quality) {
    if (file.empty()) return state.SkipWithError("the picture could not be made or found");
    for (auto _ : state)
        if (!ImagePreview::decode(file, int(state.range(0)), quality, {})) return state.SkipWithError("no picture");
}

void StillHeic48Final(benchmark::State& s) { preview(s, bigHeic(), ImagePreview::Quality::final); }
void StillJpeg48(benchmark::State& s) { preview(s, bigJpeg(), ImagePreview::Quality::final); }
void StillRaw(benchmark::State& s) { preview(s, rawFixture(), ImagePreview::Quality::final); }

#define SIDES ->Arg(160)->Arg(256)->Arg(420)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(StillGrab4kPq) SIDES;
BENCHMARK(StillHeic48Final) SIDES;
BENCHMARK(StillJpeg48) SIDES;
BENCHMARK(StillRaw) SIDES;

} // namespace
