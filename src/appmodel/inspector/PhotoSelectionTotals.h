#pragma once
// The totals of a photo selection: how many photos can be compressed, how many stay as they are,
// and what the compressible ones are expected to save.
#include "lists/MediaRowContext.h"
#include "model/jobs/LatestJobs.h"
#include "model/media/MediaItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shrinkwell {

struct PhotoSelectionTotals {
    std::int64_t before = 0;
    std::int64_t after = 0;
    int compressible = 0;
    int kept = 0;
    bool isRough = false;
    std::int64_t total = 0;

    bool operator==(const PhotoSelectionTotals&) const = default;

    // Pure; any thread. Items without photo facts only add to `total`; no photo counts as growing.
    static PhotoSelectionTotals compute(const std::vector<MediaItem>& items, const MediaRowContext& context);

    // What the totals depend on: every item (its key, size and the state of its latest job), the photo
    // settings, the store's measuring flag and a revision of its estimates. A change of any of these
    // means recomputing.
    struct Inputs {
        PhotoQuality quality = PhotoQuality::balanced;
        PhotoResolution resolution = PhotoResolution::automatic;
        bool includePNG = false;
        bool includeRAW = false;
        bool isMeasuring = false;
        std::uint64_t estimatesRevision = 0;
        // The latest job per item key; none: no item has a job.
        const LatestJobs* jobs = nullptr;
    };
    static std::string signature(const std::vector<MediaItem>& items, const Inputs& inputs);
};

} // namespace shrinkwell
