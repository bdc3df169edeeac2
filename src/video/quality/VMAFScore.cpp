/*
 * Finds the weakest stretch of a score series with a running sum, so a longer window adds no work.
 */
#include "video/quality/VMAFScore.h"

#include <algorithm>
#include <numeric>

namespace shrinkwell {

double VMAFScore::worstWindow(const std::vector<double>& values, int length) {
    if (values.empty()) return 0;
    const size_t n = values.size();
    if (length <= 0 || static_cast<size_t>(length) >= n)
        return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);
    const size_t w = static_cast<size_t>(length);
    double sum = std::accumulate(values.begin(), values.begin() + static_cast<long>(w), 0.0);
    double lowest = sum;
    for (size_t i = w; i < n; ++i) {
        // One value enters and one leaves: length 2 over 90, 80, 70 gives sums 170 and 150, so 75.
        sum += values[i] - values[i - w];
        lowest = std::min(lowest, sum);
    }
    return lowest / length;
}

} // namespace shrinkwell
