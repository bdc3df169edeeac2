#pragma once
// The time covered by a set of spans that overlap, with spans added and removed one at a time:
// photo jobs run several at once, and their processing time is the time any of them ran, not the
// sum of their runs.
#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace shrinkwell {

class BusyTime {
public:
    // Ticks of the clock; a span runs from `first` to `second`. An empty or reversed span covers nothing.
    using Span = std::pair<std::int64_t, std::int64_t>;

    void add(Span span);
    // Removes one span added before; a span never added changes nothing.
    void remove(Span span);
    // The ticks covered by at least one span.
    std::int64_t covered() const { return covered_; }

private:
    // Merges the covered stretch [from, to] with the stretches it touches.
    void cover(std::int64_t from, std::int64_t to);

    std::multiset<Span> spans_;
    std::map<std::int64_t, std::int64_t> stretches_; // disjoint covered stretches: start to end
    std::int64_t covered_ = 0;
};

} // namespace shrinkwell
