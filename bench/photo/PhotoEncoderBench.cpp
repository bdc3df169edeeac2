// The HEIC photo copy at each photo quality level, on the phone photos of the shared fixtures, a DNG
// rendering and generated pictures (fine texture, a flat gradient, small text): per photo and level
// the copy's size over the original's, its butteraugli distance to the original (1:1 pixels, the
// largest local difference; the butteraugli package, used by this benchmark only) and the time
// against libheif's own heif-enc at the same libheif quality. Then the peak memory of copying a
// 48-megapixel photo, how long a stopped copy goes on, and the cores and CPUs photo copies use.
// Run: build/bench/bench_photo (add --benchmark_filter=Level to skip the rest).
#include "model/media/MediaKind.h"
#include "photo/PhotoEncoder.h"
#include "platform/image/HeicEncoder.h"
#include "platform/image/ImageFile.h"
#include "platform/image/VipsSupport.h"
#include "runtime/AllowedCpus.h"
#include "runtime/Error.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <stop_token>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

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

fs::path fixtures() { return fs::path(SHRINKWELL_SOURCE_DIR) / ".." / "shared" / "fixtures"; }

fs::path source12() {
    fs::path p = fixtures() / "jpeg" / "IMG_1064.jpeg";
    return fs::exists(p) ? p : fs::path{};
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

fs::path source48() {
    fs::path out = workDir() / "48mp.jpg";
    if (!fs::exists(out) && !source12().empty())
        if (!run("ffmpeg -v error -y -i " + quoted(source12()) + " -vf scale=8064:6048:flags=lanczos -q:v 2 " + quoted(out)))
            return {};
    return fs::exists(out) ? out : fs::path{};
}

const char* const copyForPeak = "--copy-for-peak";

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Generated pictures, saved as a camera would (JPEG at a high quality): what photos of these kinds
// look like before they are copied. Each is an ffmpeg filter graph.
struct Generated {
    const char* name;
    std::string graph;
};

std::vector<Generated> generated() {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string text;
    const std::string line = "The quick brown fox jumps over the lazy dog 0123456789. Pack my box with five dozen liquor jugs! ";
    for (int i = 0; i < 52; ++i) text += (line + line).substr(std::size_t(i * 7) % line.size(), 150) + "\n";
    fs::path textFile = workDir() / "text.txt";
    if (FILE* f = std::fopen(textFile.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    return {
        {"gen_texture", "color=c=gray:s=1600x1200,format=rgb24,geq=r='128+50*sin(X/2.1)*sin(Y/3.3)+40*(random(1)-0.5)'"
                        ":g='120+50*sin(X/2.9+Y/4.1)+40*(random(2)-0.5)':b='110+45*sin(Y/2.3)+40*(random(3)-0.5)'"},
        {"gen_gradient", "gradients=s=1600x1200:c0=0x1d4f91:c1=0xf2b880:x0=0:y0=0:x1=1600:y1=1200:speed=0.00001,"
                         "format=yuvj444p"},
        {"gen_text", "color=c=white:s=1600x1200,drawtext=fontfile=" + font + ":fontsize=18:fontcolor=black:line_spacing=4"
                     ":x=20:y=20:textfile=" + textFile.string() + ",drawtext=fontfile=" + font +
                     ":fontsize=64:fontcolor=red:x=900:y=1080:text=Receipt 42"},
    };
}

// The set: name and file. Fixtures that are missing are left out.
std::vector<std::pair<std::string, fs::path>> photoSet() {
    std::vector<std::pair<std::string, fs::path>> set;
    for (const char* fixture : {"jpeg/IMG_1064.jpeg", "live_photo/train.jpg", "heic/IMG_1853.HEIC", "heic/arrow.heic",
                                "heic_aux/classic-car.heic", "heic_aux/pug.heic", "dng/colorchart.dng"}) {
        fs::path p = fixtures() / fixture;
        if (fs::exists(p)) set.emplace_back(fs::path(fixture).stem().string(), p);
    }
    for (const auto& picture : generated()) {
        fs::path out = workDir() / (std::string(picture.name) + ".jpg");
        if (run("ffmpeg -v error -y -f lavfi -i \"" + picture.graph + "\" -frames:v 1 -q:v 2 " + quoted(out)))
            set.emplace_back(picture.name, out);
    }
    return set;
}

// The decoded picture as an 8-bit RGB PNG, in stored orientation, for butteraugli.
bool writePng(const fs::path& image, const fs::path& png) {
    auto file = ImageFile::open(image);
    if (!file) return false;
    Bitmap b;
    try {
        b = file->decode();
    } catch (const ImageFile::DecodeError&) {
        return false;
    }
    if (b.channels < 3) return false;
    std::vector<std::uint8_t> rgb(std::size_t(b.width) * std::size_t(b.height) * 3);
    const double top = double((1u << b.bitsPerComponent) - 1);
    for (std::size_t px = 0, n = std::size_t(b.width) * std::size_t(b.height); px < n; ++px)
        for (std::size_t c = 0; c < 3; ++c) {
            std::size_t i = px * std::size_t(b.channels) + c;
            rgb[px * 3 + c] = b.bitsPerComponent > 8
                                  ? std::uint8_t(reinterpret_cast<const std::uint16_t*>(b.pixels.data())[i] * 255.0 / top + 0.5)
                                  : b.pixels[i];
        }
    vips::start();
    vips::Image img(vips_image_new_from_memory(rgb.data(), rgb.size(), b.width, b.height, 3, VIPS_FORMAT_UCHAR));
    return img && vips_pngsave(img.get(), png.c_str(), "compression", 1, nullptr) == 0;
}

// butteraugli's distance between two PNGs; negative when it cannot tell.
double butteraugli(const fs::path& a, const fs::path& b) {
    std::string command = "butteraugli " + quoted(a) + " " + quoted(b) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double distance = -1;
    if (std::fscanf(pipe, "%lf", &distance) != 1) distance = -1;
    pclose(pipe);
    return distance;
}

// One photo at one level: our copy, its ratio and distance, and heif-enc at the same libheif quality.
void Level(benchmark::State& state, fs::path source, PhotoQuality level) {
    if (!run("command -v heif-enc >/dev/null"))
        return state.SkipWithError("heif-enc is missing: apt-get install libheif-examples");
    const double quality = heicQuality(level);
    const fs::path ours = workDir() / "ours.heic", theirs = workDir() / "theirs.heic";
    double ourTime = 0, theirTime = 0;
    PhotoEncoder::Result result;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        try {
            result = PhotoEncoder::encode(source, ours, quality, std::nullopt);
        } catch (const PhotoEncoderError& e) {
            return state.SkipWithError(e.what());
        }
        ourTime += seconds(start);
        start = std::chrono::steady_clock::now();
        // heif-enc reads JPEG and PNG only; other sources go in as the PNG of their picture.
        fs::path input = source;
        std::string ext = source.extension().string();
        if (ext != ".jpg" && ext != ".jpeg") {
            input = workDir() / "input.png";
            if (!writePng(source, input)) return state.SkipWithError("could not render the source for heif-enc");
            start = std::chrono::steady_clock::now();
        }
        if (!run("heif-enc -q " + std::to_string(HeicEncoder::libheifQuality(quality)) + " -o " + quoted(theirs) + " " +
                 quoted(input) + " >/dev/null 2>&1"))
            return state.SkipWithError("heif-enc failed");
        theirTime += seconds(start);
    }
    const double n = double(state.iterations());
    state.counters["libheif_q"] = HeicEncoder::libheifQuality(quality);
    state.counters["ratio"] = double(result.outputBytes) / double(result.sourceBytes);
    state.counters["ours_s"] = ourTime / n;
    state.counters["heif_enc_s"] = theirTime / n;
    state.counters["heif_enc_ratio"] = double(PhotoEncoder::fileSize(theirs)) / double(result.sourceBytes);
    if (run("command -v butteraugli >/dev/null")) {
        const fs::path a = workDir() / "original.png", b = workDir() / "copy.png";
        if (writePng(source, a) && writePng(ours, b)) state.counters["butteraugli"] = butteraugli(a, b);
    }
}

// Peak resident memory of a program started afresh, so that nothing of this process counts (a forked
// child would start with its pages); negative when it failed.
double programPeakMiB(std::vector<std::string> arguments) {
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

// Peak resident memory of one Balanced copy, in a child process of its own, beside libheif's heif-enc
// at the same libheif quality. state.range(0): 0 the 12-megapixel JPEG, 1 the 48-megapixel one, 2 the
// 48-megapixel one downscaled to 12 megapixels (heif-enc is not run for that one).
// Figures (peak MiB, ours / heif-enc 1.15 at the same quality; output bytes alike), with the machine's
// load (8 cores, other builds and benches running):
//   last round, by hand:                               12 MP 253-257 / 191 (1.32-1.34x); 48 MP 1.26x
//   RGB handed to libheif (this bench, load 24-26):    12 MP 266.9 / 191.6 (1.39x); 48 MP 824.5 / 645.0 (1.28x)
//   Y'CbCr from libswscale, RGB freed before coding
//     (load 16-24):                                    12 MP 235.1 / 191.7 (1.23x); 48 MP 685.5 / 645.0 (1.06x);
//                                                      48 MP downscaled to 12 MP 365.0 (its peak is the decode)
//     again, load 31-46:                               12 MP 231.1 / 191.4 (1.21x); 48 MP 686.9 / 644.7 (1.07x)
void PeakMemory(benchmark::State& state) {
    const int kind = int(state.range(0));
    fs::path source = kind == 0 ? source12() : source48();
    if (source.empty()) return state.SkipWithError("could not find or make the source (needs ffmpeg and the fixture)");
    std::optional<std::int64_t> limit;
    if (kind == 2) limit = 12'000'000;
    const double quality = heicQuality(PhotoQuality::balanced);
    const fs::path ours = workDir() / "peak.heic", theirs = workDir() / "peak-heif-enc.heic";
    double peakMiB = 0, theirPeakMiB = 0;
    for (auto _ : state) {
        // This program again, told to make one copy (see main).
        peakMiB = programPeakMiB({"/proc/self/exe", copyForPeak, source, ours, std::to_string(quality),
                                  std::to_string(limit.value_or(0))});
        if (peakMiB < 0) return state.SkipWithError("the copy failed");
        if (kind == 2 || !run("command -v heif-enc >/dev/null")) continue;
        theirPeakMiB = programPeakMiB({"heif-enc", "-q", std::to_string(HeicEncoder::libheifQuality(quality)), "-o", theirs, source});
    }
    state.counters["peak_MiB"] = peakMiB;
    state.counters["output_bytes"] = double(PhotoEncoder::fileSize(ours));
    if (theirPeakMiB > 0) {
        state.counters["heif_enc_peak_MiB"] = theirPeakMiB;
        state.counters["over_heif_enc"] = peakMiB / theirPeakMiB;
    }
}
BENCHMARK(PeakMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// How long a stopped copy goes on: the whole copy (what a stop waited for when the encoder took no
// stop token), and the longest wait once a stop comes at a tenth, three tenths, ... nine tenths of
// that time (libheif cannot stop inside a picture, so a stop during the main picture waits for it).
void StopWait(benchmark::State& state) {
    const fs::path source = source12();
    if (source.empty()) return state.SkipWithError("could not find the 12-megapixel fixture");
    const auto quality = heicQuality(PhotoQuality::balanced);
    double whole = 0, longest = 0, longestAt = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        PhotoEncoder::encode(source, workDir() / "stop.heic", quality, std::nullopt);
        whole = seconds(start);
        for (double at : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            std::stop_source stop;
            std::chrono::steady_clock::time_point asked;
            std::jthread stopper([&] {
                std::this_thread::sleep_for(std::chrono::duration<double>(whole * at));
                asked = std::chrono::steady_clock::now();
                stop.request_stop();
            });
            try {
                PhotoEncoder::encode(source, workDir() / "stop.heic", quality, std::nullopt, {}, stop.get_token());
            } catch (const CancelledError&) {
            }
            stopper.join();
            if (const double wait = std::max(seconds(asked), 0.0); wait > longest) {
                longest = wait;
                longestAt = at;
            }
        }
    }
    state.counters["whole_copy_s"] = whole;
    state.counters["stop_wait_max_s"] = longest;
    state.counters["stop_wait_max_at"] = longestAt;
}
BENCHMARK(StopWait)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

double residentMiB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Photo copies of the phone JPEG made the way photo jobs run them (jobs at once: state.range(0), 0
// for as many as the allowed CPUs take, at most four), two each. Reports the cores used (CPU over
// wall time), the most threads seen and the most that could run outside the process's CPUs (their
// Cpus_allowed_list, read every 50 ms), and the resident memory kept afterwards. Run it under
// `taskset -c 3,4` to see a narrower set kept.
void CopiesInsideTheAllowedCpus(benchmark::State& state) {
    if (source12().empty()) return state.SkipWithError("the phone JPEG fixture is missing");
    const int jobs = state.range(0) > 0 ? int(state.range(0)) : AllowedCpus::ofThisProcess().atMost(4);
    auto allowedList = [](const std::string& status) {
        const auto at = status.find("Cpus_allowed_list:");
        if (at == std::string::npos) return std::string();
        const auto start = status.find_first_not_of(" \t", at + 18);
        return status.substr(start, status.find('\n', start) - start);
    };
    auto readStatus = [](const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string processSet = allowedList(readStatus("/proc/self/status"));
    int mostThreads = 0, mostOutside = 0;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            while (!done) {
                int threads = 0, outside = 0;
                std::error_code ec;
                for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
                    const std::string list = allowedList(readStatus(task.path() / "status"));
                    if (list.empty()) continue; // ended meanwhile
                    ++threads;
                    outside += list != processSet;
                }
                mostThreads = std::max(mostThreads, threads);
                mostOutside = std::max(mostOutside, outside);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (int j = 0; j < jobs; ++j)
            workers.emplace_back([j] {
                for (int copy = 0; copy < 2; ++copy)
                    PhotoEncoder::encode(source12(), workDir() / ("job" + std::to_string(j) + ".heic"),
                                         heicQuality(PhotoQuality::balanced), std::nullopt);
            });
        for (auto& worker : workers) worker.join();
        wall += seconds(start);
        getrusage(RUSAGE_SELF, &after);
        auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        cpu += secs(after.ru_utime) + secs(after.ru_stime) - secs(before.ru_utime) - secs(before.ru_stime);
        done = true;
        watcher.join();
    }
    state.counters["jobs"] = jobs;
    state.counters["allowed_cpus"] = AllowedCpus::ofThisProcess().count();
    state.counters["cores_used"] = cpu / std::max(wall, 1e-9);
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["threads_max"] = mostThreads;
    state.counters["threads_outside_max"] = mostOutside;
    // What the process keeps once the copies are done, and after the allocator returns its free pages.
    state.counters["rss_after_MiB"] = residentMiB();
    malloc_trim(0);
    state.counters["rss_after_trim_MiB"] = residentMiB();
}
BENCHMARK(CopiesInsideTheAllowedCpus)->Arg(0)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // One copy and nothing else, for PeakMemory: source, output, quality, pixel limit (0: none).
    if (argc == 6 && argv[1] == std::string(copyForPeak)) {
        const std::int64_t limit = std::atoll(argv[5]);
        PhotoEncoder::encode(argv[2], argv[3], std::atof(argv[4]), limit > 0 ? std::optional(limit) : std::nullopt);
        return 0;
    }
    for (const auto& [name, path] : photoSet())
        for (PhotoQuality level : {PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller})
            benchmark::RegisterBenchmark(("Level/" + rawValue(level) + "/" + name).c_str(), Level, path, level)
                ->Unit(benchmark::kSecond)
                ->Iterations(1)
                ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(workDir(), ec);
}
