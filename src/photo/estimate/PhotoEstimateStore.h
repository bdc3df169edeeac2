#pragma once
// What the system knows of how much photos shrink: measured ratios per photo quality and group,
// and exact estimates of single photos, kept in photo-estimates.json; and the measuring runs that
// learn them from real encodes of sample photos.
//
// Main thread only. The runs work on threads of their own and hand their results back through the
// main queue; a run that was cancelled, or replaced, never touches the store again.
#include "model/jobs/CompressionEstimate.h"
#include "model/media/MediaItem.h"
#include "model/photos/PhotoCandidate.h"
#include "model/photos/PhotoCandidates.h"
#include "model/photos/PhotoDownscale.h"
#include "model/photos/PhotoEstimateRatio.h"
#include "photo/estimate/PhotoSampler.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace shrinkwell {

class PhotoEstimateStore {
public:
    using Sample = PhotoSampler::Sample;
    // Quality raw name -> group raw name -> ratio. Names this version does not know are kept.
    using Ratios = std::map<std::string, std::map<std::string, PhotoEstimator::GroupRatio>>;
    using Exact = std::map<std::string, CompressionEstimate>;
    // Quality raw name -> group raw name -> the samples a run measured before it was stopped, so the
    // next run goes on from them instead of from nothing.
    using Unfinished = std::map<std::string, std::map<std::string, std::vector<Sample>>>;

    // The stored document: {"ratios": {...}, "exact": {...}}, both required, and "unfinished" when a
    // run was stopped half-way.
    struct Contents {
        Ratios ratios;
        Exact exact;
        Unfinished unfinished;
        bool operator==(const Contents&) const = default;
    };

    static constexpr std::size_t candidatesPerGroup = 36;
    static constexpr std::size_t samplesPerGroup = 12;
    // One exact estimate per photo measured: a few hundred bytes each, so a file past this is not ours.
    static constexpr std::uint64_t maxFileBytes = std::uint64_t(256) << 20;
    inline static const std::string nothingLocalNote =
        "No photos are stored on this computer, so nothing could be measured. Estimates marked \u2248 are rough guesses.";

    // Loads the file; one that cannot be read or decoded as a whole leaves the store empty.
    PhotoEstimateStore(std::filesystem::path path, MainQueue& main,
                       PhotoSampler::Source source = PhotoSampler::librarySource());
    ~PhotoEstimateStore();
    PhotoEstimateStore(const PhotoEstimateStore&) = delete;
    PhotoEstimateStore& operator=(const PhotoEstimateStore&) = delete;

    const Ratios& ratios() const { return ratios_; }
    const Exact& exact() const { return exact_; }
    const Unfinished& unfinished() const { return unfinished_; }
    bool isMeasuring() const { return isMeasuring_; }
    int progressDone() const { return progressDone_; }
    int progressTotal() const { return progressTotal_; }
    const std::optional<std::string>& lastNote() const { return lastNote_; }
    const std::filesystem::path& path() const { return path_; }

    Signal<> ratiosChanged;
    Signal<> exactChanged;
    Signal<> activityChanged; // isMeasuring, progressDone, progressTotal, lastNote

    // The measured ratios of a quality under the groups this version knows.
    std::map<PhotoEstimateGroup, PhotoEstimator::GroupRatio> groupRatios(PhotoQuality quality) const;
    // True when a photo of the list belongs to a group this quality has no ratio for (any photo at
    // all when the quality was never measured).
    bool needsMeasuring(const PhotoCandidates& photos, PhotoQuality quality) const;
    // Whether a run over the photos would have anything to measure: a photo of a group that may be compressed.
    static bool canMeasure(const PhotoCandidates& photos);

    // "<estimateIdentity>|<quality>", then "|<w>x<h>" when the photo is downscaled at that quality.
    static std::string key(const MediaItem& item, PhotoQuality quality, PhotoResolution resolution);
    // The exact estimate of one measured photo. A Live Photo's still is counted at its present
    // size, since only its video was encoded.
    static CompressionEstimate exactEstimate(const MediaItem& item, std::int64_t sourceBytes, std::int64_t outputBytes,
                                             TimePoint now);
    // Stores an exact estimate under its key, replacing an earlier one; does not save.
    void recordExact(const MediaItem& item, PhotoQuality quality, PhotoResolution resolution, std::int64_t sourceBytes,
                     std::int64_t outputBytes);

    // Writes the file atomically and returns once it is written; a failure is ignored and the data
    // offered again next time.
    void save();
    // Stops the running run, if any: the store is idle at once and the run leaves it alone.
    void cancel();

    // Measures group ratios at a quality from up to 12 samples per group (of up to 36 candidates,
    // chosen by the seeded shuffle), stores them, saves, and then calls `then`. Each sample is kept
    // (and saved) as it comes in: a run stopped by Stop or Quit goes on from them next time, with
    // those of photos still eligible in their group counted as done. Does nothing (and never calls
    // `then`) while a run is under way or when no eligible photo has a group.
    void measure(const PhotoCandidates& photos, PhotoQuality quality,
                 const std::filesystem::path& workDirectory, std::function<void()> then = {});
    // Measures every eligible photo of the items at a quality and resolution and stores one exact
    // estimate per photo. Does nothing while a run is under way or without an eligible photo.
    void measureExact(const std::vector<MediaItem>& items, PhotoQuality quality, PhotoResolution resolution,
                      const std::filesystem::path& workDirectory);

private:
    struct GroupResult {
        std::map<std::string, PhotoEstimator::GroupRatio> ratios; // measured groups only
        std::size_t measuredCount = 0;
    };

    // What a run's thread holds of the store: it reaches the store only through the main queue,
    // and only while it is still the current run.
    struct RunLink {
        MainQueueAnchor<PhotoEstimateStore>::Weak store;
        std::uint64_t generation;
        PhotoSampler* sampler;

        void post(std::function<void(PhotoEstimateStore&)> work) const;
        void postProgress() const;
    };

    // Marks the store measuring, `done` of `total` measured already, and makes the new run the current one.
    RunLink begin(int total, int done = 0);
    void addProgress();
    void keepSample(PhotoQuality quality, const std::string& group, const Sample& sample);
    // The kept samples of a quality whose photos are still eligible, by group; the rest are dropped.
    std::map<std::string, std::vector<Sample>> keptSamples(const PhotoCandidates& photos, PhotoQuality quality);
    void end(std::optional<std::string> note);
    void finishGroups(PhotoQuality quality, GroupResult result, const std::function<void()>& then);
    void finishExact(const std::map<std::string, MediaItem>& items, PhotoQuality quality, PhotoResolution resolution,
                     std::size_t total, const std::vector<Sample>& samples);
    // Hands a copy to the writer thread: a store of thousands of exact estimates takes long to
    // encode, and the end of a run must not hold the main thread for it.
    void saveInBackground();
    // Waits until every copy handed over is written.
    void finishWriting();

    // What the writer thread has still to write; only the latest copy counts.
    struct PendingWrite {
        std::mutex mutex;
        std::optional<Contents> next;
        bool isWriting = false;
    };

    std::filesystem::path path_;
    Ratios ratios_;
    Exact exact_;
    Unfinished unfinished_;
    bool isMeasuring_ = false;
    int progressDone_ = 0;
    int progressTotal_ = 0;
    std::optional<std::string> lastNote_;
    Task task_;
    std::uint64_t generation_ = 0; // changes at every start and cancel: older runs are no longer current
    MainQueueAnchor<PhotoEstimateStore> anchor_;
    PhotoSampler sampler_;
    std::shared_ptr<PendingWrite> pending_ = std::make_shared<PendingWrite>();
    std::jthread writer_;
    TaskPool runs_; // last: its runs stop before the sampler they use goes away
};

// Reading throws JsonFormatError for anything that does not decode as a whole.
void to_json(Json& j, const PhotoEstimateStore::Contents& contents);
void from_json(const Json& j, PhotoEstimateStore::Contents& contents);

} // namespace shrinkwell
