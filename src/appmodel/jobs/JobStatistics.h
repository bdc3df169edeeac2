#pragma once
// The figures of the Statistics screen over the queue's completed jobs: the headline, the photo
// and video cards and the processing time with the videos' speed.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "queue/EncodeQueue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shrinkwell {

struct JobStatistics {
    using KindTotal = CountedTotals::Totals;
    struct Card {
        std::string title, value, detail;
        bool operator==(const Card&) const = default;
    };

    QueueManager::Statistics totals;
    KindTotal photos;
    KindTotal videos; // jobs without a kind count as videos

    // Over the completed jobs with an output size, each source once by its latest result.
    static JobStatistics of(JobsView jobs) { return of(CountedTotals::of(jobs)); }
    // The same from the totals the queue keeps.
    static JobStatistics of(const CountedTotals& counted) { return {counted.all(), counted.photos(), counted.videos()}; }

    bool isEmpty() const { return totals.count == 0; }
    std::string savedText() const;   // "1.2 GB" or "0 B" when the copies grew
    double remainingFraction() const; // the savings bar
    std::string beforeAndNow() const; // "2 GB before, 1.2 GB now"
    // "Photos" and "Videos" when they have jobs, then "Processing time".
    std::vector<Card> cards() const;
};

} // namespace shrinkwell
