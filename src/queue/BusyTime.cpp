#include "queue/BusyTime.h"

#include <algorithm>
#include <limits>

namespace shrinkwell {

void BusyTime::add(Span span) {
    if (span.second <= span.first) return;
    spans_.insert(span);
    cover(span.first, span.second);
}

void BusyTime::cover(std::int64_t from, std::int64_t to) {
    auto at = stretches_.upper_bound(from);
    if (at != stretches_.begin() && std::prev(at)->second >= from) --at;
    while (at != stretches_.end() && at->first <= to) {
        from = std::min(from, at->first);
        to = std::max(to, at->second);
        covered_ -= at->second - at->first;
        at = stretches_.erase(at);
    }
    stretches_.emplace(from, to);
    covered_ += to - from;
}

void BusyTime::remove(Span span) {
    if (span.second <= span.first) return;
    const auto found = spans_.find(span);
    if (found == spans_.end()) return;
    spans_.erase(found);
    // Only the stretch that held the span can change: it is covered anew by the spans that lie in it.
    auto stretch = std::prev(stretches_.upper_bound(span.first));
    const auto [from, to] = *stretch;
    covered_ -= to - from;
    stretches_.erase(stretch);
    for (auto other = spans_.lower_bound({from, std::numeric_limits<std::int64_t>::min()});
         other != spans_.end() && other->first < to; ++other)
        cover(other->first, other->second);
}

} // namespace shrinkwell
