/*
 * Builds the list of estimate groups once, sorted by raw name, and returns the same list on each
 * call, so draw order does not depend on declaration order.
 */
#include "model/photos/PhotoSampleChoice.h"

#include <algorithm>

namespace shrinkwell::PhotoEstimator {

const std::vector<PhotoEstimateGroup>& groupsByRawName() {
    static const std::vector<PhotoEstimateGroup> order = [] {
        std::vector<PhotoEstimateGroup> groups = allCases<PhotoEstimateGroup>();
        std::sort(groups.begin(), groups.end(),
                  [](PhotoEstimateGroup a, PhotoEstimateGroup b) { return rawValue(a) < rawValue(b); });
        return groups;
    }();
    return order;
}

} // namespace shrinkwell::PhotoEstimator
