#pragma once
// The check before photos are queued: what must first come down from iCloud, what the library
// could not place, and whether every volume the run writes to has room; with the sheet's texts.
#include "model/photos/PhotoCandidate.h"
#include "model/photos/VolumeInfo.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct PhotoRunCheck {
    struct Volume {
        std::string id;
        std::string name;
        std::int64_t neededBytes = 0; // reserve included
        std::optional<std::int64_t> availableBytes;

        bool operator==(const Volume&) const = default;
    };

    // Counted once on every volume the run writes to.
    static constexpr std::int64_t reserveBytes = 2'000'000'000;

    std::int64_t photoCount = 0;
    std::int64_t downloadCount = 0; // stored only in iCloud
    std::int64_t downloadBytes = 0;
    std::int64_t unknownCount = 0; // the library did not say where they are
    std::int64_t unknownBytes = 0;
    std::vector<Volume> volumes; // in the order of first use

    struct Request {
        const std::vector<PhotoCandidate>& photos;
        // The expected size of one photo's compressed copy.
        std::function<std::int64_t(const PhotoCandidate&)> estimatedBytes;
        bool keepOriginals = true;
        bool keepCompressedCopies = false;
        std::filesystem::path originalsDirectory;
        std::filesystem::path compressedDirectory;
        std::filesystem::path temporaryDirectory;
        int concurrency = 4; // photos processed at once
        std::function<VolumeInfo(const std::filesystem::path&)> volume = [](const std::filesystem::path& p) {
            return volumeOf(p);
        };
        // An edit kept editable leaves its render and edit data to the copy: Originals takes the rest.
        bool keepEditsEditable = true;
    };
    static PhotoRunCheck make(const Request& request);

    // The original files a job also saves beside the photo's own bytes: what its original files take
    // beyond sizeBytes (PhotoCandidate::originalBytes); 0 without originals kept.
    static std::int64_t companionBytes(const PhotoCandidate& photo, bool keepOriginals);
    // Whether everything the job needs is on this computer; absent when the library did not say.
    // With companions to save, their locality decides unless the photo itself is known to be away.
    static std::optional<bool> locality(const PhotoCandidate& photo, bool keepOriginals);

    // The volumes, in order, known to have less room than the run needs.
    std::vector<Volume> shortVolumes() const;
    std::string title() const;
    std::string message() const;

    bool operator==(const PhotoRunCheck&) const = default;
};

} // namespace shrinkwell
