/*
 * Computes the numbers beside the photo list by sending each photo through a series of narrowing
 * checks: library rule, album, show filter, year, then whether it can still shrink. A photo
 * stopped at one check stays in the figures gathered before it, so the order of the checks decides
 * what each figure means. Photos that pass them all become samples for the savings estimate, and
 * the per-year counts are merged with the library's totals at the end.
 */
#include "model/photos/PhotoGrouping.h"

#include <algorithm>
#include <functional>

namespace shrinkwell {

// tm_year counts from 1900, so 124 stands for 2024.
int localCalendarYear(TimePoint date) { return localTime(date).tm_year + 1900; }

namespace PhotoGrouping {

namespace {
int yearOf(const std::optional<TimePoint>& date, const CalendarYear& calendar) {
    return date ? calendar(*date) : 0;
}

// The listing rule, except that a placeholder counts only when it is Live, RAW or half of a RAW
// pair: those are listed whatever their size, so counting them before they are read is right.
bool counts(const PhotoCandidate& photo, PhotoFormat format) {
    if (photo.pendingPlaceholder()) return photo.isLive() || format == PhotoFormat::raw || photo.hasRAWPair;
    return photo.isListed();
}

// The share of pixels left after downscaling: 4000 x 3000 reduced to 2000 x 1500 gives 0.25. It is
// 1 without a target or when a dimension is 0, which also avoids dividing by zero, and it never
// exceeds 1. The products are taken as doubles so that large dimensions cannot overflow an int.
double pixelFraction(const PhotoCandidate& photo, PhotoQuality quality, PhotoResolution resolution) {
    auto target = PhotoDownscale::target(photo, quality, resolution);
    const double pixels = static_cast<double>(photo.pixelWidth) * static_cast<double>(photo.pixelHeight);
    if (!target || pixels < 1) return 1;
    return std::min(static_cast<double>(target->width) * static_cast<double>(target->height) / pixels, 1.0);
}
} // namespace

bool leavesNoSaving(const PhotoCandidate& photo, const KeySet& processed, const LatestJobs& jobs) {
    if (processed.contains(photo.id)) return true;
    // Jobs are found by item key, not by the bare photo id. A job in another state than these two
    // leaves the photo open to compression.
    const ListedJob* job = jobs.find(MediaSource::photos(photo.id).itemKey());
    return job && (job->status == JobStatus::completed || job->status == JobStatus::skipped);
}

std::map<int, int> yearTotals(const std::vector<PhotoStub>& stubs, const CalendarYear& calendar) {
    std::map<int, int> totals;
    for (const PhotoStub& stub : stubs) totals[yearOf(stub.creationDate, calendar)] += 1;
    return totals;
}

std::vector<PhotoYearStat> years(const std::map<int, PhotoGroupStat>& shown,
                                 const std::optional<std::map<int, int>>& totals) {
    // The set joins the years of both maps without repeats, so a year found in only one of them
    // still gets a row.
    std::set<int> keys;
    for (const auto& [year, stat] : shown) keys.insert(year);
    if (totals)
        for (const auto& [year, count] : *totals)
            if (count > 0) keys.insert(year);

    std::vector<int> order(keys.begin(), keys.end());
    // Largest year first; the undated photos' year 0 after every real year.
    std::sort(order.begin(), order.end(), [](int a, int b) {
        // When exactly one of the two is 0, the other goes first. Descending order alone would put
        // a negative year after 0.
        if ((a == 0) != (b == 0)) return b == 0;
        return a > b;
    });

    std::vector<PhotoYearStat> result;
    result.reserve(order.size());
    for (int year : order) {
        PhotoYearStat stat;
        stat.year = year;
        if (auto it = shown.find(year); it != shown.end()) stat.shown = it->second;
        if (totals) {
            auto it = totals->find(year);
            const std::int64_t total = it == totals->end() ? 0 : it->second;
            // A total of 10 with 12 photos shown becomes 12, and a year missing from the totals
            // takes its shown count.
            stat.total = std::max(total, stat.shown.count);
        }
        result.push_back(stat);
    }
    return result;
}

PhotoDerived derive(const DerivedInput& input, const CalendarYear& calendar) {
    PhotoDerived derived;
    std::map<int, PhotoGroupStat> perYear;
    std::vector<PhotoEstimator::Sample> samples;
    const std::vector<PhotoShowFilter> filters = allCases<PhotoShowFilter>();

    for (const PhotoCandidate& photo : input.photos) {
        const PhotoFormat format = photo.format();
        if (!counts(photo, format)) continue;
        // Counted before the album check, so choosing an album does not change the library count.
        derived.libraryCount += 1;
        if (input.album && !input.album->count(photo.id)) continue;

        const bool settled = leavesNoSaving(photo, input.processed, input.jobs);
        // Every filter is tallied, not just the chosen one, so one photo may add to several
        // groups. Settled photos are left out of the compressible group alone.
        for (PhotoShowFilter filter : filters) {
            if (!includes(filter, photo, input.includePNG, input.includeRAW)) continue;
            if (filter == PhotoShowFilter::compressible && settled) continue;
            PhotoGroupStat& stat = derived.groups[filter];
            stat.count += 1;
            stat.bytes += photo.originalBytes();
        }
        if (!includes(input.show, photo, input.includePNG, input.includeRAW)) continue;
        if (input.show == PhotoShowFilter::compressible && settled) continue;

        const int year = yearOf(photo.creationDate, calendar);
        PhotoGroupStat& yearStat = perYear[year];
        yearStat.count += 1;
        yearStat.bytes += photo.originalBytes();

        // The chosen year is applied only after the year's own tally; checked earlier, it would
        // empty the other rows of the year list.
        if (input.year && *input.year != year) continue;
        // Placeholders and settled photos are in the counts above but give the estimate nothing to
        // work with.
        if (photo.pendingPlaceholder() || settled) continue;
        if (!photo.eligibility(input.includePNG, input.includeRAW).isEligible()) continue;
        PhotoEstimator::Sample sample;
        sample.sizeBytes = photo.sizeBytes;
        sample.otherBytes = photo.originalBytes() - photo.sizeBytes;
        if (photo.isLive()) {
            // Only the video shrinks; without its size nothing is counted as shrinking.
            sample.group = PhotoEstimateGroup::livePhoto;
            // A Live Photo of 5,000,000 bytes with a 3,000,000-byte video keeps 2,000,000. An
            // unknown video size counts as 0, so all 5,000,000 are kept.
            sample.keptBytes = photo.sizeBytes - photo.pairedVideoBytes.value_or(0);
        } else {
            auto group = photoEstimateGroupOf(format, photo.sizeBytes);
            if (!group) continue;
            sample.group = *group;
        }
        sample.pixelFraction = pixelFraction(photo, input.quality, input.resolution);
        samples.push_back(sample);
    }

    derived.years = years(perYear, input.yearTotals);
    derived.savings = PhotoEstimator::summary(samples, input.ratios);
    return derived;
}

} // namespace PhotoGrouping
} // namespace shrinkwell
