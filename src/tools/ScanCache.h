#pragma once
// The last library scan and the probes of its videos, kept in scan-cache.json so the next launch
// shows the scan at once and reuses every probe whose video has not changed.
#include "model/photos/PhotoCandidate.h"
#include "model/media/ProbeResult.h"
#include "model/media/VideoCandidate.h"
#include "runtime/Dates.h"
#include "runtime/Handoff.h"
#include "runtime/JsonFwd.h"
#include "runtime/Signal.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

struct ScanCache {
    static constexpr int schemaVersion = 4;

    struct ProbeEntry {
        std::optional<TimePoint> modificationDate; // the video's, when it was probed
        ProbeResult probe;
        bool operator==(const ProbeEntry&) const = default;
    };

    struct Snapshot {
        TimePoint scannedAt;
        int minLongestSide = 0;
        std::vector<VideoCandidate> candidates;
        std::optional<std::vector<PhotoCandidate>> photos;      // only when the photo scan ran
        std::optional<std::map<std::string, double>> photoSkipped;
        std::optional<bool> photoScanComplete;
        std::optional<std::vector<std::uint8_t>> photoChangeToken; // opaque
        std::optional<std::map<int, int>> photoYearTotals;
        std::optional<int> photoStubVersion;
        std::optional<int> videoRuleVersion;
        bool operator==(const Snapshot&) const = default;
    };

    struct Contents {
        int schemaVersion = ScanCache::schemaVersion;
        std::map<std::string, ProbeEntry> probes; // by video identifier
        std::optional<Snapshot> lastScan;
        // Videos ffprobe could not read, by identifier, with their modification date then: they are
        // not probed again until the file changes.
        std::map<std::string, std::optional<TimePoint>> failedProbes;

        // Keeps only the probes (and failed probes) of these videos.
        void prune(const std::set<std::string>& keeping);
        bool operator==(const Contents&) const = default;
    };

    std::filesystem::path path;

    // Writes the contents atomically (as version 4). Never throws: a failure comes back as a sentence
    // for the user, and the file keeps its earlier state.
    std::optional<std::string> save(const Contents& contents) const;
    // Deletes the file; false when it is still there afterwards.
    bool clear() const;
};

void to_json(Json& j, const ScanCache::ProbeEntry& entry);
void from_json(const Json& j, ScanCache::ProbeEntry& entry);
void to_json(Json& j, const ScanCache::Snapshot& snapshot);
void from_json(const Json& j, ScanCache::Snapshot& snapshot);
void to_json(Json& j, const ScanCache::Contents& contents);
void from_json(const Json& j, ScanCache::Contents& contents);

// Owns the cache file's contents in memory. Reads the file at most once per process; after that
// memory is the truth. Its operations run one at a time, from any thread; none throws.
class ScanCacheStore {
public:
    struct Status {
        std::optional<TimePoint> scannedAt;
        int candidateCount = 0;
        int probeCount = 0;
        bool operator==(const Status&) const = default;
    };
    struct ProbeQuery {
        std::string id;
        std::optional<TimePoint> modified;
    };

    explicit ScanCacheStore(ScanCache cache) : cache_(std::move(cache)) {}

    Status status();
    std::optional<ScanCache::Snapshot> lastScan();
    // The stored probes still valid for these videos: same modification date within a second
    // (or none on both sides).
    std::map<std::string, ProbeResult> cachedProbes(const std::vector<ProbeQuery>& videos);
    // The videos among these whose probe failed at the same modification date (as cachedProbes).
    std::set<std::string> failedProbes(const std::vector<ProbeQuery>& videos);
    // Keeps one probe in memory, replacing a failure of the same video; save() writes it.
    void record(const std::string& id, ScanCache::ProbeEntry entry);
    // Keeps in memory that probing this video at this date failed; save() writes it.
    void recordFailure(const std::string& id, std::optional<TimePoint> modificationDate);
    // Whether saving a scan also drops the probes of videos the scan no longer holds.
    enum class Probes { keep, prune };
    // Takes the snapshot out of the box (nothing happens when it is empty), drops pending photo
    // placeholders, stores it as the last scan, prunes the probes when asked, and saves.
    void saveSnapshot(Handoff<ScanCache::Snapshot>& box, Probes probes);
    void save();
    // Deletes the file and empties the contents; false when the file could not be deleted.
    bool clear();

    // Why the last save failed, as a sentence for the user; nothing after a good save.
    std::optional<std::string> lastError();
    // Emitted after lastError changed, on the thread that saved.
    Signal<> lastErrorChanged;

private:
    ScanCache::Contents& loaded();
    // Runs under lock_; the caller emits lastErrorChanged once lock_ is released, when told to.
    bool saveLocked();

    std::mutex lock_;
    ScanCache cache_;
    std::optional<ScanCache::Contents> contents_;
    std::optional<std::string> lastError_;
};

} // namespace shrinkwell
