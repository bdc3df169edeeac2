/*
 * Makes the preview's compressed versions of one library photo. The function returned by photos()
 * finds the asset and hands it to encode(), which sends a Live Photo to encodeLive() and exports
 * any other photo for encodeStill(). Each quality gets its own target file in the given folder,
 * and one that throws is merely absent from the output. A photo that cannot be reached gives no
 * output at all.
 */
#include "appmodel/preview/PhotoVariantsEncoder.h"

#include "library/EditResources.h"
#include "library/OriginalExport.h"
#include "library/PhotoLibraryService.h"
#include "photo/PhotoEncoder.h"
#include "runtime/AllowedCpus.h"
#include "video/live/LiveVideoEncode.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace shrinkwell::PhotoVariantsEncoder {

namespace {

using Output = PhotoVariantsModel::Output;
namespace fs = std::filesystem;

// Three encodes of a photo this large fit in memory beside the app at once; three of 48 MP would not.
constexpr std::int64_t sideBySidePixelLimit = 16'000'000;

// Exports the paired video once and compresses it at one quality after another, so the order of
// the qualities is the order in which the results are made.
std::optional<Output> encodeLive(const photos::Asset& asset, const PhotoCandidate& photo, const fs::path& folder,
                                 const std::optional<Toolchain>& tools, std::stop_token stop) {
    using PhotoLibraryService::LivePairVersion;
    const auto version = photo.liveEdit == LiveEdit::rendered ? LivePairVersion::edited : LivePairVersion::original;
    const auto video = PhotoLibraryService::exportLocalPairedVideo(asset, folder, version);
    if (!video || !tools) return std::nullopt;
    Output output;
    output.videoFile = *video;
    for (const PhotoQuality quality : PhotoVariantsModel::qualities) {
        // Each video takes seconds: stepping on must not leave the others to run one after another.
        if (stop.stop_requested()) break;
        const fs::path target = folder / ("live-" + std::string(rawValue(quality)) + ".mov");
        try {
            LivePhotoPipeline::compressVideo(*tools, *video, target, liveVideoQuality(quality), std::nullopt, stop);
            output.outputs[quality] = {PhotoEncoder::fileSize(target), std::nullopt, target};
            // Set only once a quality has succeeded, so the source size stays 0 when none did.
            output.sourceBytes = PhotoEncoder::fileSize(*video);
        } catch (const std::exception&) {
            // that quality is left out
        }
    }
    // The still is fetched last and only for a run that is still wanted; the videos do not need
    // it.
    if (!stop.stop_requested()) output.sourceFile = PhotoLibraryService::exportLocalPhoto(asset, folder);
    return output;
}

} // namespace

Output encodeStill(const fs::path& exported, const std::optional<Bitmap>& rendering, const PhotoCandidate& photo,
                   const fs::path& folder, PhotoResolution resolution, std::stop_token stop) {
    Output output{exported, PhotoEncoder::fileSize(exported), {}, std::nullopt};
    // Guards the map of results, the one part of the output that several threads write.
    std::mutex outputs;
    auto encodeAt = [&](PhotoQuality quality) {
        if (stop.stop_requested()) return;
        const fs::path target = folder / ("variant-" + std::string(rawValue(quality)) + ".heic");
        try {
            const double heic = heicQuality(quality);
            PhotoEncoder::Result result;
            if (rendering) {
                result = PhotoEncoder::encode(*rendering, exported, target, heic, {}, stop);
            } else {
                // At original resolution there is no limit; otherwise each quality brings its own,
                // so the versions of one photo may differ in pixel size.
                const auto limit = resolution == PhotoResolution::original ? std::nullopt
                                                                           : PhotoDownscale::pixelLimit(quality);
                result = PhotoEncoder::encode(exported, target, heic, PhotoDownscale::jobLimit(limit, &photo), {}, stop);
            }
            // Locked only to store the result: holding it during the encode would make the
            // qualities run one by one.
            std::lock_guard lock(outputs);
            output.outputs[quality] = {result.outputBytes, target, std::nullopt};
        } catch (const std::exception&) {
            // that quality is left out
        }
    };
    // The qualities run side by side (inside a narrower CPU set an encode uses one CPU); a photo of
    // unknown or large size is encoded one quality at a time, to keep memory bounded.
    const std::int64_t pixels = photo.pixelWidth * photo.pixelHeight;
    // A photo of 4000 × 3000 has 12,000,000 pixels and may use up to three threads; one of 8000 ×
    // 6000 has 48,000,000 and uses one, as does a size of 0.
    const int atOnce = pixels > 0 && pixels <= sideBySidePixelLimit
                           ? AllowedCpus::ofThisProcess().atMost(int(std::size(PhotoVariantsModel::qualities)))
                           : 1;
    // Shared by the threads: each takes the next index, so no quality is encoded twice, and a
    // thread ends when its index is past the last quality.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < std::size(PhotoVariantsModel::qualities);)
            encodeAt(PhotoVariantsModel::qualities[i]);
    };
    // Declared after everything the threads refer to, so that an exception on the way out joins
    // them before those variables are destroyed.
    std::vector<std::jthread> helpers;
    // Starts at 1 because the calling thread works too: three at once means two helpers, and one
    // at once means none.
    for (int i = 1; i < atOnce; ++i) helpers.emplace_back(work);
    work();
    // Must come before the return, as the helpers write into the output until they end.
    helpers.clear(); // joins
    return output;
}

std::optional<Output> encode(const photos::Asset& asset, const PhotoCandidate& photo, const fs::path& folder,
                             PhotoResolution resolution, const std::optional<Toolchain>& tools, std::stop_token stop) {
    try {
        if (photo.isLive()) return encodeLive(asset, photo, folder, tools, stop);
        if (stop.stop_requested()) return std::nullopt;
        // The original is exported even for a RAW photo, since encodeStill() takes it together
        // with the rendering.
        const auto exported = PhotoLibraryService::exportLocalPhoto(asset, folder);
        if (!exported) return std::nullopt;
        std::optional<Bitmap> rendering;
        if (PhotoEncoder::isRAW(*exported))
            rendering = PhotoLibraryService::photosRendering(asset, photos::PhotoLibrary::Download::never).image; // throws when not here
        return encodeStill(*exported, rendering, photo, folder, resolution, stop);
    } catch (const std::exception&) {
        return std::nullopt; // export or rendering failed: treated as not on this computer
    }
}

PhotoVariantsModel::Encoder photos(std::function<std::optional<Toolchain>()> tools) {
    // Called later by the model on its encode queue. The toolchain is asked for at each call, not
    // once when the function is built.
    return [tools = std::move(tools)](const MediaItem& item, const fs::path& folder, PhotoResolution resolution,
                                      std::stop_token stop) -> std::optional<Output> {
        if (!item.photo || item.source.kind != MediaSource::Kind::photos) return std::nullopt;
        auto library = PhotoLibraryService::sharedLibrary();
        if (!library) return std::nullopt;
        const auto asset = library->asset(item.source.value);
        if (!asset) return std::nullopt;
        return encode(*asset, *item.photo, folder, resolution, tools ? tools() : std::nullopt, stop);
    };
}

} // namespace shrinkwell::PhotoVariantsEncoder
