#pragma once
// Measures how much sample photos shrink: each is written out of the library (only what is stored
// on this computer) and encoded the way a photo job encodes it, a Live Photo by its video alone.
// At most four (fewer on fewer CPUs) are exported and encoded at once, and no more are tried than needed.
#include "model/media/MediaKind.h"
#include "model/photos/PhotoCandidate.h"
#include "platform/photos/Asset.h"
#include "runtime/AllowedCpus.h"
#include "runtime/TaskPool.h"
#include "tools/Toolchain.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

class PhotoSampler {
public:
    // One measured photo: the size of the file that was encoded and of its copy.
    struct Sample {
        std::string id; // the photo's library identifier
        std::int64_t sourceBytes = 0;
        std::int64_t outputBytes = 0;

        bool operator==(const Sample&) const = default;
    };

    // What one candidate is measured with.
    struct Job {
        std::filesystem::path folder; // the call's sample folder; made by the first export
        PhotoQuality quality = PhotoQuality::balanced;
        std::optional<std::int64_t> maxPixels;
    };

    // Where samples come from. `assets` fetches every candidate's asset in one request (gone ones
    // are missing); `measure` measures one candidate on a worker thread, leaves no file of its own
    // behind, and gives nothing when the photo is not on this computer or cannot be encoded.
    struct Source {
        std::function<std::map<std::string, photos::Asset>(const std::vector<std::string>& identifiers)> assets;
        std::function<std::optional<Sample>(const PhotoCandidate& photo, const photos::Asset& asset, const Job& job,
                                            std::stop_token token)>
            measure;
    };

    using Tools = std::function<std::optional<Toolchain>()>;
    // The program a still photo's sample is encoded by (shrinkwell-photo-sample): a child, so a stop
    // ends it inside a picture, which the encoder itself cannot do.
    using Encoder = std::function<std::optional<std::filesystem::path>()>;
    using MaxPixels = std::function<std::optional<std::int64_t>(const PhotoCandidate& photo)>;

    // Four at once, never more than the CPUs this process may use.
    static inline const std::size_t atOnce = std::size_t(AllowedCpus::ofThisProcess().atMost(4));

    // The shared photo library, photos encoded to HEIC by `encoder` and Live Photo videos to HEVC.
    // `tools` is asked for each Live Photo, `encoder` for each still; without them it gives no sample.
    static Source librarySource(Tools tools = discoverTools, Encoder encoder = discoverEncoder);
    static std::optional<Toolchain> discoverTools();
    // shrinkwell-photo-sample in the application's tool folder.
    static std::optional<std::filesystem::path> discoverEncoder();
    // One library candidate measured as librarySource does it.
    static std::optional<Sample> measureInLibrary(const Tools& tools, const Encoder& encoder, const PhotoCandidate& photo,
                                                  const photos::Asset& asset, const Job& job, std::stop_token token);

    explicit PhotoSampler(Source source);
    PhotoSampler(const PhotoSampler&) = delete;
    PhotoSampler& operator=(const PhotoSampler&) = delete;

    // Measures candidates in list order, `atOnce` at a time, replacing each one that gives no sample by
    // the next, until `wanted` samples are in or the candidates run out; returns the samples in the
    // order they came in. `onSample` runs on the calling thread with each sample as it comes in. A stop request
    // drops whatever is still measuring. Works in a folder "estimate-" and 8 characters of a new
    // UUID inside `workDirectory`, removed before returning. Blocks; never throws.
    std::vector<Sample> encodeSamples(const std::vector<PhotoCandidate>& candidates, PhotoQuality quality,
                                      std::size_t wanted, const std::filesystem::path& workDirectory,
                                      const MaxPixels& maxPixels, const std::function<void(const Sample&)>& onSample,
                                      std::stop_token token);

private:
    Source source_;
    TaskPool pool_;
};

} // namespace shrinkwell
