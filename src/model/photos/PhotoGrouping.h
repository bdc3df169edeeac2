#pragma once
// The photo browser's numbers beside the list, computed in one pass over the photo index: photos
// and bytes per show filter, photos per year, the savings headline and the library count.
#include "model/jobs/LatestJobs.h"
#include "model/media/MediaKind.h"
#include "model/photos/PhotoCandidate.h"
#include "model/photos/PhotoCandidates.h"
#include "model/photos/PhotoDownscale.h"
#include "model/photos/PhotoEstimateRatio.h"
#include "model/photos/PhotoShowFilter.h"
#include "runtime/Dates.h"
#include "runtime/KeySet.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

// The calendar year of a date. The user's local calendar (localTime) unless a caller passes another.
using CalendarYear = std::function<int(TimePoint)>;
int localCalendarYear(TimePoint date);

struct PhotoGroupStat {
    std::int64_t count = 0;
    std::int64_t bytes = 0;

    bool operator==(const PhotoGroupStat&) const = default;
};

struct PhotoYearStat {
    int year = 0; // 0: photos without a creation date
    PhotoGroupStat shown;
    std::optional<std::int64_t> total; // the library's photos of that year; absent without year totals

    bool operator==(const PhotoYearStat&) const = default;
};

struct PhotoDerived {
    std::map<PhotoShowFilter, PhotoGroupStat> groups; // no entry for a filter without photos
    std::vector<PhotoYearStat> years;                 // largest year first, undated last
    PhotoEstimator::Summary savings;
    std::int64_t libraryCount = 0;

    bool operator==(const PhotoDerived&) const = default;
};

namespace PhotoGrouping {

struct DerivedInput {
    PhotoCandidates photos; // shared with the index it was taken from
    PhotoShowFilter show = PhotoShowFilter::compressible;
    std::optional<int> year; // absent: all years
    bool includePNG = false;
    bool includeRAW = false;
    std::optional<std::map<int, int>> yearTotals;
    KeySet processed; // ids the journal records as compressed
    // The latest job per item key: a photo whose job completed or kept it as is has no saving left,
    // so "Can Be Compressed" neither lists nor counts it.
    LatestJobs jobs;
    std::map<PhotoEstimateGroup, PhotoEstimator::GroupRatio> ratios;
    std::optional<std::set<std::string>> album;
    PhotoQuality quality = PhotoQuality::balanced;
    PhotoResolution resolution = PhotoResolution::automatic;
};

// Whether nothing is left to compress of the photo: the journal records it as compressed or as a
// copy made here, or its latest job made a copy or kept it as it is.
bool leavesNoSaving(const PhotoCandidate& photo, const KeySet& processed, const LatestJobs& jobs);
// Photos per year of creation, 0 for undated ones.
std::map<int, int> yearTotals(const std::vector<PhotoStub>& stubs, const CalendarYear& calendar = localCalendarYear);
// Every shown year and every year with photos in the totals; a total never below the shown count.
std::vector<PhotoYearStat> years(const std::map<int, PhotoGroupStat>& shown,
                                 const std::optional<std::map<int, int>>& totals);
PhotoDerived derive(const DerivedInput& input, const CalendarYear& calendar = localCalendarYear);

} // namespace PhotoGrouping
} // namespace shrinkwell
