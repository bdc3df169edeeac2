#pragma once
// Dated sections of a list sorted by date: a new section opens wherever a row's date leaves the
// current year or month, so rows out of date order open repeated sections of the same title.
#include "model/media/MediaType.h"
#include "runtime/Dates.h"

#include <string>
#include <vector>

namespace shrinkwell {

struct CollectionSections {
    std::vector<int> starts{0}; // first row of each section
    std::vector<std::string> titles; // one per section; empty when not grouped

    // Rows' dates in display order (distantPast: no date) grouped by year or month in local time.
    static CollectionSections periods(const std::vector<TimePoint>& dates, BrowserGrouping grouping);
    // Items per section for the layout.
    std::vector<int> counts(int rowCount) const;
    // The section of a row: the last one starting at or before it.
    int sectionOf(int row) const;
};

} // namespace shrinkwell
