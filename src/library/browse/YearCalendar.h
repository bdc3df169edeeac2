#pragma once
// A calendar as counting photos per year needs it: the year of a date, and the first moment of a
// year. The user's local calendar (localtime_r, mktime) unless a caller passes another.
#include "runtime/Dates.h"

#include <functional>
#include <optional>

namespace shrinkwell {

struct YearCalendar {
    std::function<int(TimePoint)> yearOf;
    // Absent when the calendar cannot make that moment.
    std::function<std::optional<TimePoint>(int year)> startOfYear;

    static YearCalendar local();
    static YearCalendar utc();
};

} // namespace shrinkwell
