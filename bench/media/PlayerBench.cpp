// What the preview and the comparison window get to paint: players run in real time, one 4K HEVC
// 10-bit HDR player at a 1920 px view and four 1080p players at 960 px views started together, and
// the loupe's four versions of a 12 MP photo (three encodes and four decodes), and the comparison
// window's three samples of the 4K clip.
// Per player run: frames shown per second against the clip's own rate, the spacing between pictures
// and how late they came. Painting is not part of it: the numbers are what a widget would get.
// Run pinned as a user's 4-core machine: taskset -c 4-7 build/bench/bench_player
// The 12 MP photo is the shared phone fixture when SHRINKWELL_SHARED_DIR is set, else a generated one.
#include "../support/BenchMedia.h"

#include "appmodel/compare/ComparisonModel.h"
#include "appmodel/player/PlayerGroup.h"
#include "appmodel/preview/PhotoPreviewLoader.h"
#include "appmodel/preview/PhotoVariantsEncoder.h"
#include "appmodel/preview/PhotoVariantsModel.h"
#include "photo/PhotoEncoder.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/media/DisplayFrameConverter.h"
#include "platform/media/PlayerCore.h"
#include "platform/media/PlayerDecoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace std::chrono_literals;

namespace {

const fs::path media = SHRINKWELL_BENCH_MEDIA;

// Real HDR signal levels (SDR white at 203 nits in PQ), not an SDR picture merely tagged PQ.
std::string hdrClipArguments(const std::string& size, const std::string& transfer, const std::string& light) {
    return "-f lavfi -i testsrc2=size=" + size + ":rate=30:duration=5 -vf zscale=tin=bt709:pin=bt709:min=bt709:t=" +
           transfer + ":p=bt2020:m=bt2020nc:npl=" + light + ",format=yuv420p10le -c:v libx265 -preset superfast " +
           "-x265-params log-level=error -color_trc " + transfer + " -color_primaries bt2020 -colorspace bt2020nc -tag:v hvc1";
}

fs::path hdr4k() { return bench::generatedClip(media, "player-4k-pq.mov", hdrClipArguments("3840x2160", "smpte2084", "203")); }
fs::path hlg1080() {
    return bench::generatedClip(media, "player-1080-hlg.mov", hdrClipArguments("1920x1080", "arib-std-b67", "1000"));
}
fs::path sdr1080() {
    return bench::generatedClip(media, "player-1080-sdr.mp4",
                                "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=5 -f lavfi -i sine=duration=5 "
                                "-c:v libx264 -preset fast -pix_fmt yuv420p -c:a aac -shortest");
}

fs::path twelveMegapixelPhoto() {
    if (const char* shared = std::getenv("SHRINKWELL_SHARED_DIR")) {
        fs::path phone = fs::path(shared) / "fixtures/jpeg/IMG_1064.jpeg";
        if (fs::exists(phone)) return phone;
    }
    return bench::generatedClip(media, "photo-12mp.jpg", "-f lavfi -i testsrc2=size=4032x3024 -frames:v 1 -q:v 3");
}

struct Timing {
    std::mutex mutex;
    std::vector<double> arrivals; // seconds since the start instant
    std::vector<double> lateness; // seconds after the frame's own time
};

double percentileMs(const std::vector<double>& sorted, double q) {
    return sorted.empty() ? 0 : sorted[std::size_t(q * double(sorted.size() - 1))] * 1000;
}

// `side`: the longest side of each player's view, as a window of 1920×1080 shows one or four.
void playTogether(benchmark::State& state, const fs::path& file, int count, int side) {
    if (file.empty()) return state.SkipWithError("ffmpeg with zscale, libx265 and libx264 is needed to make the clip");
    for (auto _ : state) {
        ManualMainQueue main;
        std::vector<std::unique_ptr<media::PlayerCore>> players;
        std::vector<std::unique_ptr<Timing>> timings;
        std::vector<PlayerGroup::Member> members;
        media::PlayerClock::TimePoint start{};
        std::mutex startMutex;
        for (int i = 0; i < count; ++i) {
            players.push_back(std::make_unique<media::PlayerCore>(main));
            timings.push_back(std::make_unique<Timing>());
            auto* p = players.back().get();
            auto* t = timings.back().get();
            p->frames().setOnFrame([p, t, &start, &startMutex] {
                auto now = std::chrono::steady_clock::now();
                media::PlayerClock::TimePoint at;
                {
                    std::lock_guard lock(startMutex);
                    at = start;
                }
                if (at == media::PlayerClock::TimePoint{} || now < at) return;
                double since = std::chrono::duration<double>(now - at).count();
                auto frame = p->frames().latest();
                std::lock_guard lock(t->mutex);
                t->arrivals.push_back(since);
                t->lateness.push_back(since - frame->time);
            });
            p->setPictureSide(side);
            p->open(file);
            members.push_back({p, 0});
        }
        auto pumpUntil = [&](auto done) {
            const auto limit = std::chrono::steady_clock::now() + 5min;
            while (!done()) {
                if (std::chrono::steady_clock::now() > limit) return false;
                main.pump();
                std::this_thread::sleep_for(1ms);
            }
            return true;
        };
        if (!pumpUntil([&] {
                return std::all_of(players.begin(), players.end(),
                                   [](auto& p) { return p->state() != media::PlayerCore::State::opening; });
            }))
            return state.SkipWithError("the players did not open within 5 minutes");
        int ended = 0;
        std::vector<Connection> connections;
        for (auto& p : players) {
            connections.push_back(p->ended.connect([&] { ++ended; }));
            connections.push_back(p->playingChanged.connect([&](bool playing) {
                if (!playing || start != media::PlayerClock::TimePoint{}) return;
                std::lock_guard lock(startMutex);
                start = std::chrono::steady_clock::now() + PlayerGroup::startLead;
            }));
        }
        PlayerGroup group;
        group.setMembers(members);
        group.play(0);
        if (!pumpUntil([&] { return ended == count; })) return state.SkipWithError("the players did not end within 5 minutes");

        const media::PlayerFacts& facts = players[0]->facts();
        std::vector<double> gaps, late;
        std::size_t shown = 0;
        for (auto& t : timings) {
            shown += t->arrivals.size();
            for (std::size_t i = 1; i < t->arrivals.size(); ++i) gaps.push_back(t->arrivals[i] - t->arrivals[i - 1]);
            late.insert(late.end(), t->lateness.begin(), t->lateness.end());
        }
        std::sort(gaps.begin(), gaps.end());
        std::sort(late.begin(), late.end());
        state.counters["clip_fps"] = facts.frameRate;
        state.counters["shown_fps"] = facts.duration > Seconds::zero() ? double(shown) / count / facts.duration.count() : 0;
        state.counters["shown_%"] = 100.0 * double(shown) / (facts.duration.count() * facts.frameRate * count);
        state.counters["gap_p50_ms"] = percentileMs(gaps, 0.5);
        state.counters["gap_p95_ms"] = percentileMs(gaps, 0.95);
        state.counters["gap_max_ms"] = percentileMs(gaps, 1.0);
        state.counters["late_p50_ms"] = percentileMs(late, 0.5);
        state.counters["late_p95_ms"] = percentileMs(late, 0.95);
    }
}

void OneHdr4kPlayer(benchmark::State& state) { playTogether(state, hdr4k(), 1, 1920); }
void FourSdr1080Players(benchmark::State& state) { playTogether(state, sdr1080(), 4, 960); }
void FourHlg1080Players(benchmark::State& state) { playTogether(state, hlg1080(), 4, 960); }

// One decoded frame of the clip made into the picture a view of `side` px shows, on the caller's thread.
void convertFrame(benchmark::State& state, const fs::path& file, int side) {
    if (file.empty()) return state.SkipWithError("ffmpeg with zscale and libx265 is needed to make the clip");
    media::FramePtr frame;
    std::optional<media::DisplayFrameConverter> converter;
    {
        // Closed before timing starts, so its threads' decoding ahead is not counted.
        media::PlayerDecoder decoder(file, {}, {});
        frame = decoder.nextFrame();
        if (!frame) return state.SkipWithError("the clip has no frame");
        converter.emplace(media::DisplayParameters::forStream(decoder.videoStream(), side));
    }
    for (auto _ : state) benchmark::DoNotOptimize(converter->convert(*frame));
}

// A player's work without its clock: every frame of the clip decoded and made into a picture as
// fast as they come. made_fps at or above the clip's rate means a player can keep up on this machine.
void decodeAndConvert(benchmark::State& state, const fs::path& file, int side) {
    if (file.empty()) return state.SkipWithError("ffmpeg with zscale and libx265 is needed to make the clip");
    for (auto _ : state) {
        media::PlayerDecoder decoder(file, {}, {});
        media::DisplayFrameConverter converter(media::DisplayParameters::forStream(decoder.videoStream(), side));
        const auto begin = std::chrono::steady_clock::now();
        int frames = 0;
        while (media::FramePtr frame = decoder.nextFrame()) {
            benchmark::DoNotOptimize(converter.convert(*frame));
            ++frames;
        }
        state.counters["frames"] = frames;
        state.counters["made_fps"] = frames / bench::secondsSince(begin);
        state.counters["clip_fps"] = decoder.frameRate();
    }
}

void MakeHdr4kPictures(benchmark::State& state) { decodeAndConvert(state, hdr4k(), 1920); }

void ConvertHdr4kFrame(benchmark::State& state) { convertFrame(state, hdr4k(), 1920); }
void ConvertHlg1080Frame(benchmark::State& state) { convertFrame(state, hlg1080(), 960); }
void ConvertSdr1080Frame(benchmark::State& state) { convertFrame(state, sdr1080(), 960); }

// The loupe's work for one photo as the preview runs it: the three variants on the shared encode
// queue, then the original and the three variants decoded for display.
void LoupeTwelveMegapixel(benchmark::State& state) {
    const fs::path photo = twelveMegapixelPhoto();
    if (photo.empty()) return state.SkipWithError("ffmpeg could not make the photo");
    const fs::path work = media / "loupe-work";
    for (auto _ : state) {
        ManualMainQueue main;
        auto encoder = [&photo](const MediaItem& item, const fs::path& folder, PhotoResolution resolution,
                                std::stop_token stop) -> std::optional<PhotoVariantsModel::Output> {
            fs::create_directories(folder);
            return PhotoVariantsEncoder::encodeStill(photo, std::nullopt, *item.photo, folder, resolution, stop);
        };
        auto decoder = [](const fs::path& file, std::stop_token stop) {
            return PhotoPreviewLoader::fileImage(file.string(), stop);
        };
        PhotoVariantsModel model(main, encoder, decoder);
        MediaItem item;
        item.source = MediaSource::photos("loupe");
        item.kind = MediaKind::photo;
        item.photo = PhotoCandidate{};
        item.photo->pixelWidth = 4032;
        item.photo->pixelHeight = 3024;
        item.sizeBytes = std::int64_t(fs::file_size(photo));

        const auto begin = std::chrono::steady_clock::now();
        std::optional<Bitmap> original;
        std::jthread originalDecode([&] { original = PhotoPreviewLoader::fileImage(photo.string(), {}); });
        model.prepare(item, work, PhotoResolution::automatic, {});
        const auto limit = begin + 10min;
        auto pumpUntil = [&](auto done) {
            while (!done() && std::chrono::steady_clock::now() < limit) {
                main.pump();
                std::this_thread::sleep_for(1ms);
            }
            return done();
        };
        if (!pumpUntil([&] { return model.state().value != PhotoVariantsModel::State::Case::working; }))
            return state.SkipWithError("the variants were not encoded within 10 minutes");
        const double encoded = bench::secondsSince(begin);
        model.loadImages(std::nullopt);
        if (!pumpUntil([&] { return model.decoding().empty(); }))
            return state.SkipWithError("the variants were not decoded within 10 minutes");
        originalDecode.join();
        state.counters["encoded_s"] = encoded;
        state.counters["all_four_shown_s"] = bench::secondsSince(begin);
        state.counters["variants"] = double(model.images().size());
        state.counters["original_shown"] = original ? 1 : 0;
        model.discard();
    }
}

// The loupe's longest single piece of work, the 12 MP photo at high quality; its CPU time is the
// loupe's shortest possible wait on a machine with a CPU free for each quality.
void LoupeLongestEncode(benchmark::State& state) {
    const fs::path photo = twelveMegapixelPhoto();
    if (photo.empty()) return state.SkipWithError("ffmpeg could not make the photo");
    const fs::path work = media / "loupe-work";
    fs::create_directories(work);
    for (auto _ : state) PhotoEncoder::encode(photo, work / "longest.heic", heicQuality(PhotoQuality::high), std::nullopt);
    fs::remove(work / "longest.heic");
}

// What the comparison window does before it plays: a sample of the 4K HDR clip encoded at each of
// the three qualities, one after another on its worker.
void ThreeCompareSamples4kHdr(benchmark::State& state) {
    const fs::path clip = hdr4k();
    if (clip.empty()) return state.SkipWithError("ffmpeg with zscale and libx265 is needed to make the clip");
    const fs::path root = media / "compare-work";
    for (auto _ : state) {
        fs::remove_all(root);
        fs::create_directories(root);
        UserDefaults defaults(root / "defaults.json");
        defaults.setString("outputRoot", root.string());
        ManualMainQueue main;
        ComparisonModel model(main, ComparisonModel::Services::live(main, defaults));
        MediaItem item;
        item.source = MediaSource::file(clip.string());
        item.duration = Seconds{5};
        const auto begin = std::chrono::steady_clock::now();
        model.prepare(item, {}, ComparisonVariant::initialVariants({}), 0, 5, false);
        using Kind = ComparisonModel::State::Kind;
        const auto limit = begin + 20min;
        while (model.state().kind != Kind::ready && model.state().kind != Kind::failed && std::chrono::steady_clock::now() < limit) {
            main.pump();
            std::this_thread::sleep_for(5ms);
        }
        if (model.state().kind != Kind::ready) {
            const std::string why = "the samples were not made: " + model.state().text;
            return state.SkipWithError(why.c_str());
        }
        state.counters["three_samples_s"] = bench::secondsSince(begin);
        model.stop();
    }
}

} // namespace

BENCHMARK(ConvertHdr4kFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(ConvertHlg1080Frame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(ConvertSdr1080Frame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(MakeHdr4kPictures)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(OneHdr4kPlayer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(FourSdr1080Players)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(FourHlg1080Players)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(LoupeTwelveMegapixel)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(LoupeLongestEncode)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();
BENCHMARK(ThreeCompareSamples4kHdr)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
