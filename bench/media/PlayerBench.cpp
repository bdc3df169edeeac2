// Frame times of the player core playing in real time: one 4K HEVC 10-bit HDR player, and four
// 1080p players started together as the comparison window starts them. Reports, per run, how many
// of the clip's frames reached the mailbox, the spacing between pictures and how late they came.
// Painting is not part of it: the numbers are what a widget would get to paint.
// Run: build/bench/bench_player
#include "appmodel/player/PlayerGroup.h"
#include "platform/media/PlayerCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace std::chrono_literals;

namespace {

fs::path workDir() { return fs::temp_directory_path() / ("shrinkwell-player-bench-" + std::to_string(getpid())); }

struct WorkCleanup {
    ~WorkCleanup() {
        std::error_code ignored;
        fs::remove_all(workDir(), ignored);
    }
} cleanup;

fs::path clip(const std::string& name, const std::string& arguments) {
    fs::path out = workDir() / name;
    if (!fs::exists(out)) {
        fs::create_directories(workDir());
        std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + out.string() + "'";
        if (std::system(command.c_str()) != 0) return {};
    }
    return out;
}

fs::path hdr4k() {
    return clip("hdr-4k.mov", "-f lavfi -i testsrc2=size=3840x2160:rate=30:duration=3 -c:v libx265 -preset ultrafast "
                              "-pix_fmt yuv420p10le -x265-params log-level=error -color_primaries bt2020 -color_trc smpte2084 "
                              "-colorspace bt2020nc -tag:v hvc1");
}

fs::path hd1080() {
    return clip("hd-1080.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=3 -f lavfi -i sine=duration=3 "
                               "-c:v libx264 -preset fast -pix_fmt yuv420p -c:a aac -shortest");
}

struct Timing {
    std::mutex mutex;
    std::vector<double> arrivals; // seconds since the start instant
    std::vector<double> lateness; // seconds after the frame's own time
};

// `side`: the longest side of each player's view, as a window of 1920×1080 shows one or four.
void playTogether(benchmark::State& state, const fs::path& file, int count, int side) {
    if (file.empty()) return state.SkipWithError("ffmpeg could not make the clip");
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
            while (!done()) {
                main.pump();
                std::this_thread::sleep_for(1ms);
            }
        };
        pumpUntil([&] {
            return std::all_of(players.begin(), players.end(), [](auto& p) { return p->state() != media::PlayerCore::State::opening; });
        });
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
        pumpUntil([&] { return ended == count; });

        double frames = players[0]->facts().duration * players[0]->facts().frameRate;
        std::vector<double> gaps, late;
        size_t shown = 0;
        for (auto& t : timings) {
            shown += t->arrivals.size();
            for (size_t i = 1; i < t->arrivals.size(); ++i) gaps.push_back(t->arrivals[i] - t->arrivals[i - 1]);
            late.insert(late.end(), t->lateness.begin(), t->lateness.end());
        }
        std::sort(gaps.begin(), gaps.end());
        std::sort(late.begin(), late.end());
        auto at = [](const std::vector<double>& v, double q) { return v.empty() ? 0 : v[size_t(q * double(v.size() - 1))] * 1000; };
        state.counters["shown_%"] = 100.0 * double(shown) / (frames * count);
        state.counters["gap_p50_ms"] = at(gaps, 0.5);
        state.counters["gap_p95_ms"] = at(gaps, 0.95);
        state.counters["gap_max_ms"] = at(gaps, 1.0);
        state.counters["late_p50_ms"] = at(late, 0.5);
        state.counters["late_p95_ms"] = at(late, 0.95);
    }
}

void OneHdr4kPlayer(benchmark::State& state) { playTogether(state, hdr4k(), 1, 1920); }
void FourHd1080Players(benchmark::State& state) { playTogether(state, hd1080(), 4, 960); }

} // namespace

BENCHMARK(OneHdr4kPlayer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(FourHd1080Players)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
