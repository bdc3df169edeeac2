#pragma once
// Everything a list row needs besides its item: the encoding profile, estimates, job states,
// processed identifiers and photo settings, as one value. The application model makes a fresh one
// on the main thread; rows are then built from it on any thread.
#include "lists/MediaRow.h"
#include "model/jobs/CompressionEstimate.h"
#include "model/jobs/EncodeJob.h"
#include "model/jobs/LatestJobs.h"
#include "model/media/MediaItem.h"
#include "model/media/MediaKind.h"
#include "model/media/MediaSource.h"
#include "model/photos/PhotoDownscale.h"
#include "model/photos/PhotoEstimateGroup.h"
#include "model/photos/PhotoEstimateRatio.h"
#include "model/photos/SavingsScale.h"
#include "model/settings/EncodingOptions.h"
#include "model/settings/TranscodeConfig.h"
#include "runtime/KeySet.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace shrinkwell {

struct MediaRowContext;

// Which rows built from one context may read otherwise from another: every video row, every
// photo row, or the rows of some item keys. It may name more rows than changed, never fewer.
struct MediaRowContextChange {
    bool videos = false;
    bool photos = false;
    std::unordered_set<std::string> items;
    // The processed identifiers before and now, when they differ: a row is touched when its item is
    // in one only. Asked per row rather than listed, since a first read of a long journal changes
    // hundreds of thousands of identifiers, most of them of no row in the list.
    std::optional<std::pair<KeySet, KeySet>> processed;

    bool touches(const MediaRow& row) const;
};

struct MediaRowContext {
    // The expected bytes of a video copy worked out without encoding; none when it cannot tell.
    using RoughBytes = std::function<std::optional<std::int64_t>(const SourceSnapshot&, const EncodingProfile&,
                                                                 const TranscodeConfig&)>;
    using GroupRatios = std::map<PhotoEstimateGroup, PhotoEstimator::GroupRatio>;

    EncodingProfile profile;
    std::unordered_map<MediaSource, QualityLevel> videoQualities; // per-item choices
    std::unordered_map<std::string, CompressionEstimate> estimates; // "<estimateIdentity>#<estimate key>"
    std::unordered_set<std::string> runningEstimates; // item keys whose estimate is being made
    LatestJobs jobs;                                  // the latest job per item key
    KeySet processed; // bare Photos identifiers, "file:<path>" for files
    bool hidesFinished = false;
    // The photo list shows only what can be compressed: a library photo with no saving left (done,
    // made earlier, or kept as is by its job) leaves it.
    bool showsCompressibleOnly = false;
    PhotoQuality photoQuality = PhotoQuality::balanced;
    GroupRatios photoRatios; // at photoQuality
    std::map<PhotoQuality, GroupRatios> photoRatiosByQuality;
    std::map<PhotoQuality, std::map<PhotoEstimateGroup, double>> photoMeans;
    std::unordered_map<std::string, CompressionEstimate> photoExact; // by photoExactKey
    bool includePNG = false;
    bool includeRAW = false;
    PhotoResolution photoResolution = PhotoResolution::automatic;
    std::string profileKey; // profile.estimateKey()
    // Shared and compared by identity: a service, not a value of the context.
    std::shared_ptr<const RoughBytes> roughBytes;

    // The two estimates of one item.
    struct Estimates {
        std::optional<CompressionEstimate> measured;
        std::optional<std::int64_t> rough;
        bool operator==(const Estimates&) const = default;
    };

    MediaRowPtr row(const MediaItem& item) const;
    MediaRowPtr row(MediaItemPtr item) const;
    Estimates videoEstimate(const MediaItem& item, QualityLevel level) const;
    Estimates photoEstimate(const MediaItem& item, const PhotoCandidate& photo, PhotoQuality quality) const;
    const GroupRatios& ratios(PhotoQuality quality) const;
    // The item's last job when it completed with a copy: the copy's real size stands in for every estimate.
    const EncodeJob* finishedJob(const MediaItem& item) const;
    // Why the item's last job kept it as it is ("the copy is 14% larger"); none when it did not.
    std::optional<std::string> keptAsIsReason(const MediaItem& item) const;
    // Whether the item is a copy this program made, or an original it made one of earlier: either
    // is never compressed again.
    bool isProcessedEarlier(const MediaItem& item) const;
    // Why no copy of the item is estimated or offered, as a sentence: it could not be read, or it
    // was processed earlier. None when it may be compressed.
    std::optional<std::string> notCompressedReason(const MediaItem& item) const;

    // What rows built from `before` would read otherwise from this context. A field added to the
    // context must be added there too.
    MediaRowContextChange changesSince(const MediaRowContext& before) const;

    // The key of an exact photo estimate, as the photo estimate store files it.
    static std::string photoExactKey(const MediaItem& item, PhotoQuality quality, PhotoResolution resolution);

    bool operator==(const MediaRowContext&) const = default;
};

// The rules of one context with what depends only on the profile worked out once, for building
// many rows. Holds a reference: the context must outlive it.
class MediaRowBuilder {
public:
    explicit MediaRowBuilder(const MediaRowContext& context);

    MediaRowPtr row(MediaItemPtr item) const;
    MediaRowContext::Estimates videoEstimate(const MediaItem& item, QualityLevel level) const;
    // The video estimates at the levels high, standard and low, in that order.
    std::array<MediaRowContext::Estimates, 3> levelEstimates(const MediaItem& item) const;
    MediaRowContext::Estimates photoEstimate(const MediaItem& item, const PhotoCandidate& photo,
                                             PhotoQuality quality) const;
    StatusLabelKind status(const MediaItem& item) const;
    StatusLabelKind status(const MediaItem& item, const std::string& key) const;
    const MediaRowContext& context() const { return context_; }

    // How a photo's bytes shrink: the kept part stays, the compressible part scales by the ratio
    // times the downscale factor (at most 1).
    struct PhotoParts {
        std::int64_t kept = 0;
        std::int64_t compressible = 0;
        double factor = 1;
        // kept + clamp(ratio × factor) × compressible, to the nearest byte.
        std::int64_t outputBytes(double ratio) const;
    };
    PhotoParts photoParts(const PhotoCandidate& photo, PhotoQuality quality) const;

    // What rows read of one encoding profile.
    struct Variant {
        EncodingProfile profile;
        std::string key;
        TranscodeConfig config; // before the per-item changes
    };

private:
    // What every estimate of one video item starts from, worked out once.
    struct VideoEstimateInputs {
        VideoEstimateInputs(const MediaRowContext& context, const MediaItem& item);
        std::string identity; // "<estimateIdentity>#"; empty when no estimate is stored at all
        std::optional<SourceSnapshot> snapshot; // only when there is a rough guess to ask
    };

    const Variant& variant(QualityLevel level) const;
    // The item's own choice, else the profile for its own level, else the level's profile.
    const Variant& variantAt(const MediaItem& item, QualityLevel level) const;
    MediaRowContext::Estimates videoEstimate(const MediaItem& item, const Variant& variant) const;
    MediaRowContext::Estimates videoEstimate(const MediaItem& item, const Variant& variant,
                                             const VideoEstimateInputs& inputs) const;

    const MediaRowContext& context_;
    Variant base_;
    std::array<Variant, 4> levels_; // by QualityLevel
    QualityLevel baseLevel_;
};

// Which of the three savings levels a quality belongs to.
SavingsLevel savingsLevel(QualityLevel quality);

} // namespace shrinkwell
