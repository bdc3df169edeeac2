#pragma once
// The saved-space totals over the counted results (countedResults), kept current one job at a
// time: a finished job changes the figures by its own share, whatever the length of the list.
#include "model/jobs/EncodeJob.h"
#include "queue/BusyTime.h"
#include "queue/JobIndex.h"
#include "runtime/Dates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

class CountedTotals {
public:
    // Totals of a set of counted jobs. The processing time is the time any of them ran: photo jobs
    // that ran side by side count their common time once.
    struct Totals {
        int count = 0;
        int64_t originalBytes = 0;
        int64_t compressedBytes = 0;
        Seconds processingTime{0};
        Seconds mediaDuration{0};
        bool operator==(const Totals&) const = default;
    };

    // Over the whole list at once, for a list held nowhere else.
    static CountedTotals of(const std::vector<EncodeJob>& jobs);

    // Counts the list anew; `index` holds the places of its jobs.
    void rebuild(const std::vector<EncodeJob>& jobs, const JobIndex& index);
    // The job joined the list or changed in place; the index holds its place.
    void changed(const std::vector<EncodeJob>& jobs, const JobIndex& index, const EncodeJob& job);
    // After jobs left the list or changed places: the index holds the new places.
    void rearranged(const std::vector<EncodeJob>& jobs, const JobIndex& index);

    Totals all() const { return totals(all_); }
    Totals photos() const { return totals(photos_); }
    Totals videos() const { return totals(videos_); }  // jobs without a kind count as videos
    int64_t inOriginals() const { return inOriginals_; } // the originals the counted jobs moved to Originals
    // The original size of the counted job of the photo with this library identifier.
    std::optional<int64_t> originalBytes(const std::string& identifier) const;
    bool operator==(const CountedTotals& other) const {
        return all() == other.all() && photos() == other.photos() && videos() == other.videos() &&
               inOriginals_ == other.inOriginals_;
    }

private:
    // What one counted job adds to the totals.
    struct Share {
        std::string id;
        int64_t original = 0;
        int64_t compressed = 0;
        int64_t durationTicks = 0;
        int64_t elapsedTicks = 0; // counted apart when the job has no finish date to place its run
        std::optional<BusyTime::Span> ran;
        bool photo = false;
        bool inOriginals = false;
    };
    struct Sums {
        int count = 0;
        int64_t originalBytes = 0, compressedBytes = 0, durationTicks = 0, unplacedTicks = 0;
        BusyTime busy;
    };
    // The completed jobs of one source with an output size; the latest of them counts.
    struct Source {
        std::vector<std::string> candidates;
        std::optional<Share> counted;
    };

    static Share shareOf(const EncodeJob& job);
    static Totals totals(const Sums& sums);
    void add(const Share& share, int sign);
    // Picks the source's counted job again from its candidates.
    void repick(const std::vector<EncodeJob>& jobs, const JobIndex& index, Source& source);

    std::unordered_map<MediaSource, Source> sources_;
    Sums all_, photos_, videos_;
    int64_t inOriginals_ = 0;
};

} // namespace shrinkwell
