#include "video/estimate/CompressionEstimator.h"

#include "runtime/Numbers.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

namespace {

using Arguments = std::vector<std::string>;

Arguments::iterator first(Arguments& list, const std::string& value) { return std::find(list.begin(), list.end(), value); }

// Removes the first `option` with the value after it; an option without a value stays.
void removeOption(Arguments& list, const std::string& option) {
    auto it = first(list, option);
    if (it != list.end() && it + 1 != list.end()) list.erase(it, it + 2);
}

} // namespace

std::optional<size_t> CompressionEstimator::indexOfPair(const std::string& first, const std::string& second,
                                                        const std::vector<std::string>& list) {
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i] == first && list[i + 1] == second) return i;
    return std::nullopt;
}

std::vector<std::string> CompressionEstimator::sampleArguments(const std::vector<std::string>& full, double start,
                                                               double length, bool keepAudio) {
    Arguments list = full;
    removeOption(list, "-progress");
    if (auto input = first(list, "-i"); input != list.end()) {
        if (start > 0) list.insert(input, {"-ss", fixedDecimal(start, 3)});
        input = first(list, "-i");
        // After the input path; a list ending in "-i" gets the limit at its end.
        const auto at = std::min<std::ptrdiff_t>(input - list.begin() + 2, static_cast<std::ptrdiff_t>(list.size()));
        list.insert(list.begin() + at, {"-t", fixedDecimal(length, 3)});
    }
    if (!keepAudio) {
        if (auto pair = indexOfPair("-map", "0:a?", list)) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*pair),
                                                                       list.begin() + static_cast<std::ptrdiff_t>(*pair) + 2);
        removeOption(list, "-c:a");
        removeOption(list, "-b:a");
        list.insert(list.empty() ? list.end() : list.end() - 1, "-an");
    }
    return list;
}

} // namespace shrinkwell
