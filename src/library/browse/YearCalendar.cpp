/*
 * Pairs each year lookup with the matching start of year; tm_year counts from 1900, so 124 gives
 * 2024.
 */
#include "library/browse/YearCalendar.h"

namespace shrinkwell {

YearCalendar YearCalendar::local() {
    return {[](TimePoint date) { return localTime(date).tm_year + 1900; }, [](int year) { return fromLocal(year, 1, 1); }};
}

YearCalendar YearCalendar::utc() {
    return {[](TimePoint date) { return utcTime(date).tm_year + 1900; }, [](int year) { return fromUtc(year, 1, 1); }};
}

} // namespace shrinkwell
