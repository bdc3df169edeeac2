/*
 * Cuts a list of dates into runs that share a local year or month, in one pass that keeps the
 * current period and opens a section when a date falls outside it. The lookups read only the
 * ascending first rows that this pass leaves behind.
 */
#include "ui/collection/CollectionSections.h"

#include "model/media/Format.h"

#include <algorithm>
#include <ctime>

namespace shrinkwell {

namespace {

// The local-time year or month around `date`: [start, end).
std::pair<TimePoint, TimePoint> periodAround(TimePoint date, bool years) {
    const std::time_t seconds = Clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::tm start{};
    // Only year and month are carried over, so mktime gives local midnight on the first. It also
    // normalises the end: December has month 11, and month 12 becomes January of the next year.
    start.tm_year = local.tm_year;
    start.tm_mon = years ? 0 : local.tm_mon;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    std::tm end = start;
    if (years) end.tm_year += 1;
    else end.tm_mon += 1;
    return {Clock::from_time_t(std::mktime(&start)), Clock::from_time_t(std::mktime(&end))};
}

} // namespace

CollectionSections CollectionSections::periods(const std::vector<TimePoint>& dates, BrowserGrouping grouping) {
    CollectionSections sections;
    // The default start of 0 stays, without titles: one section holds the whole list.
    if (dates.empty() || grouping == BrowserGrouping::all) return sections;
    sections.starts.clear();
    const bool years = grouping == BrowserGrouping::years;
    // Starts empty, so that the first row always opens a section.
    TimePoint start = TimePoint::max(), end = TimePoint::min();
    for (std::size_t i = 0; i < dates.size(); ++i) {
        const TimePoint date = dates[i];
        if (date >= start && date < end) continue;
        sections.starts.push_back(int(i));
        // A one-second period lets neighbouring undated rows share a section.
        if (date == distantPast) {
            sections.titles.push_back("No Date");
            start = date;
            end = date + std::chrono::seconds(1);
            continue;
        }
        std::tie(start, end) = periodAround(date, years);
        if (years) {
            const std::time_t seconds = Clock::to_time_t(date);
            std::tm local{};
            localtime_r(&seconds, &local);
            sections.titles.push_back(std::to_string(local.tm_year + 1900));
        } else {
            sections.titles.push_back(Format::month(date));
        }
    }
    return sections;
}

std::vector<int> CollectionSections::counts(int rowCount) const {
    std::vector<int> counts;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        // Starts 0, 3, 7 with 10 rows give 3, 4 and 3.
        const int end = s + 1 < starts.size() ? starts[s + 1] : rowCount;
        counts.push_back(std::max(end - starts[s], 0));
    }
    return counts;
}

int CollectionSections::sectionOf(int row) const {
    // Finds the first start after the row and steps back one: with starts 0, 3, 7, row 3 finds 7
    // at index 2 and answers 1.
    auto it = std::upper_bound(starts.begin(), starts.end(), row);
    return it == starts.begin() ? 0 : int(it - starts.begin()) - 1;
}

} // namespace shrinkwell
