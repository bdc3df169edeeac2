#include "photo/estimate/PhotoSampler.h"

#include "library/OriginalExport.h"
#include "library/PhotoLibraryService.h"
#include "runtime/FreedMemory.h"
#include "runtime/Json.h"
#include "runtime/QualityOfService.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Uuid.h"
#include "tools/Shell.h"
#include "video/live/LiveVideoEncode.h"

#include <charconv>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// Results of the children of one call, in the order they finish.
struct Finished {
    std::mutex mutex;
    std::condition_variable_any ready;
    std::deque<std::optional<PhotoSampler::Sample>> results;

    void add(std::optional<PhotoSampler::Sample> result) {
        {
            std::lock_guard lock(mutex);
            results.push_back(std::move(result));
        }
        ready.notify_one();
    }
};

// Removes the exported file and its copy however the encode ended.
struct SampleFiles {
    fs::path source;
    fs::path copy;
    ~SampleFiles() {
        removeQuietly(source);
        removeQuietly(copy);
    }
};

// Encodes of samples (and the encoder threads they start, which inherit the value) run below the
// window's thread: at the same priority, four of them kept the main thread waiting for a CPU for
// hundreds of milliseconds on a busy machine. On Linux a nice value belongs to one thread.
void runInBackground() {
    const int wanted = niceValue(QualityOfService::background);
    if (::getpriority(PRIO_PROCESS, 0) < wanted) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), wanted);
}

// The still's copy, encoded by the sample program in a child of its own: a stop terminates it at
// once, wherever its encoder is, and the encoder's memory leaves with it.
std::optional<PhotoSampler::Sample> encodeInChild(const fs::path& program, const std::string& id,
                                                  const PhotoSampler::Job& job, const fs::path& source,
                                                  const fs::path& copy, std::stop_token token) {
    char quality[32]; // the C locale's way, whatever the window's locale says of decimal commas
    const char* qualityEnd = std::to_chars(quality, quality + sizeof quality, heicQuality(job.quality)).ptr;
    std::vector<std::string> arguments{source.string(), copy.string(), std::string(quality, std::size_t(qualityEnd - quality))};
    if (job.maxPixels) arguments.push_back(std::to_string(*job.maxPixels));
    const auto run = Shell::run(program, arguments, {.qualityOfService = QualityOfService::background}, token);
    if (run.exitCode != 0) return std::nullopt;
    const auto sizes = parseJson(run.standardOutput);
    if (!sizes || !sizes->is_object()) return std::nullopt;
    return PhotoSampler::Sample{id, json::required<std::int64_t>(*sizes, "sourceBytes"),
                                json::required<std::int64_t>(*sizes, "outputBytes")};
}

} // namespace

std::optional<Toolchain> PhotoSampler::discoverTools() {
    return readOrAbsent([] { return Toolchain::discover(); });
}

std::optional<fs::path> PhotoSampler::discoverEncoder() {
    return Shell::locate("shrinkwell-photo-sample", {Shell::toolFolder()});
}

PhotoSampler::Source PhotoSampler::librarySource(Tools tools, Encoder encoder) {
    return {.assets = [](const std::vector<std::string>& identifiers) { return PhotoLibraryService::assets(identifiers); },
            .measure = [tools = std::move(tools), encoder = std::move(encoder)](
                           const PhotoCandidate& photo, const photos::Asset& asset, const Job& job, std::stop_token token) {
                return measureInLibrary(tools, encoder, photo, asset, job, token);
            }};
}

std::optional<PhotoSampler::Sample> PhotoSampler::measureInLibrary(const Tools& tools, const Encoder& encoder,
                                                                   const PhotoCandidate& photo,
                                                                   const photos::Asset& asset, const Job& job,
                                                                   std::stop_token token) {
    try {
        if (photo.isLive()) {
            // Only the video is re-encoded for a Live Photo, so only the video is measured.
            using PhotoLibraryService::LivePairVersion;
            const auto version = photo.liveEdit == LiveEdit::rendered ? LivePairVersion::edited : LivePairVersion::original;
            auto video = PhotoLibraryService::exportLocalPairedVideo(asset, job.folder, version);
            if (!video) return std::nullopt;
            SampleFiles files{*video, fs::path(*video).replace_extension("estimate.mov")};
            auto toolchain = tools ? tools() : std::nullopt;
            if (!toolchain) return std::nullopt;
            auto result = LivePhotoPipeline::compressVideo(*toolchain, files.source, files.copy,
                                                           liveVideoQuality(job.quality), std::nullopt, token);
            return Sample{photo.id, result.sourceBytes, result.outputBytes};
        }
        auto program = encoder ? encoder() : std::nullopt;
        if (!program) return std::nullopt;
        auto image = PhotoLibraryService::exportLocalPhoto(asset, job.folder);
        if (!image) return std::nullopt;
        SampleFiles files{*image, fs::path(*image).replace_extension("estimate.heic")};
        return encodeInChild(*program, photo.id, job, files.source, files.copy, token);
    } catch (const std::exception&) {
        return std::nullopt; // a photo that cannot be measured is passed over, cancelled or not
    }
}

PhotoSampler::PhotoSampler(Source source) : source_(std::move(source)), pool_(atOnce, "Shrinkwell.psmp") {}

std::vector<PhotoSampler::Sample> PhotoSampler::encodeSamples(const std::vector<PhotoCandidate>& candidates,
                                                              PhotoQuality quality, std::size_t wanted,
                                                              const fs::path& workDirectory, const MaxPixels& maxPixels,
                                                              const std::function<void(const Sample&)>& onSample,
                                                              std::stop_token token) {
    std::vector<Sample> samples;
    if (candidates.empty() || wanted == 0) return samples;
    std::vector<std::string> identifiers;
    identifiers.reserve(candidates.size());
    for (const auto& photo : candidates) identifiers.push_back(photo.id);
    const auto assets = source_.assets(identifiers);
    const fs::path folder = workDirectory / ("estimate-" + makeUuid().substr(0, 8));

    auto finished = std::make_shared<Finished>();
    std::vector<Task> children;
    std::size_t next = 0;
    std::size_t outstanding = 0;
    auto startNext = [&] {
        const PhotoCandidate& photo = candidates[next++];
        auto found = assets.find(photo.id);
        std::optional<photos::Asset> asset;
        if (found != assets.end()) asset = found->second;
        Job job{folder, quality, maxPixels ? maxPixels(photo) : std::nullopt};
        ++outstanding;
        children.push_back(pool_.submit([finished, measure = source_.measure, photo, asset = std::move(asset),
                                         job = std::move(job)](std::stop_token child) {
            std::optional<Sample> sample;
            runInBackground();
            if (asset && !child.stop_requested()) {
                try {
                    sample = measure(photo, *asset, job, child);
                } catch (const std::exception&) {
                }
            }
            finished->add(std::move(sample));
        }));
    };

    while (next < candidates.size() && outstanding < atOnce) startNext();
    while (outstanding > 0) {
        std::optional<Sample> result;
        {
            std::unique_lock lock(finished->mutex);
            if (!finished->ready.wait(lock, token, [&] { return !finished->results.empty(); })) break;
            result = std::move(finished->results.front());
            finished->results.pop_front();
        }
        --outstanding;
        if (token.stop_requested()) break;
        if (result) {
            samples.push_back(std::move(*result));
            if (onSample) onSample(samples.back());
        }
        if (samples.size() >= wanted) break;
        if (next < candidates.size()) startNext();
    }

    // A child cancelled before it started is dropped by the pool; wait() covers both ends.
    for (Task& child : children) child.cancel();
    for (Task& child : children) child.wait();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    returnFreedMemory(); // sampling runs in the background, then the app sits idle
    return samples;
}

} // namespace shrinkwell
