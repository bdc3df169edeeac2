#include "appmodel/inspector/PhotoSelectionTotals.h"

#include <algorithm>
#include <functional>

namespace shrinkwell {

PhotoSelectionTotals PhotoSelectionTotals::compute(const std::vector<MediaItem>& items, const MediaRowContext& context) {
    PhotoSelectionTotals totals;
    const MediaRowBuilder rows(context);
    for (const auto& item : items) {
        totals.total += item.originalBytes();
        if (!item.photo) continue;
        // Kept as is by its last job, done or made earlier: no saving left to promise.
        if (const auto status = rows.status(item); status.leavesNoSaving()) {
            if (status.value == StatusLabelKind::Case::skipped) ++totals.kept;
            continue;
        }
        auto estimates = context.photoEstimate(item, *item.photo, context.photoQuality);
        std::optional<std::int64_t> expected;
        if (estimates.measured)
            expected = estimates.measured->estimatedBytes;
        else
            expected = estimates.rough;
        if (!expected) {
            ++totals.kept;
            continue;
        }
        ++totals.compressible;
        totals.before += item.originalBytes();
        totals.after += std::min(item.originalBytes(), *expected);
        if (!estimates.measured) totals.isRough = true;
    }
    return totals;
}

std::string PhotoSelectionTotals::signature(const std::vector<MediaItem>& items, const Inputs& inputs) {
    // One hash over every item, so two selections that share their ends still differ.
    std::size_t hash = 0;
    for (const auto& item : items) {
        hash = hash * 1099511628211ULL ^ std::hash<std::string>()(item.id());
        hash = hash * 1099511628211ULL ^ std::hash<std::int64_t>()(item.originalBytes());
        // A job that ends turns a promised saving into none.
        const ListedJob* job = inputs.jobs ? inputs.jobs->find(item.id()) : nullptr;
        hash = hash * 1099511628211ULL ^ (job ? std::size_t(job->status) + 1 : 0);
    }
    return std::to_string(items.size()) + "|" + std::to_string(hash) + "|" + rawValue(inputs.quality) + "|" +
           rawValue(inputs.resolution) + "|" + (inputs.includePNG ? "png" : "") + "|" + (inputs.includeRAW ? "raw" : "") +
           "|" + (inputs.isMeasuring ? "true" : "false") + "|" + std::to_string(inputs.estimatesRevision);
}

} // namespace shrinkwell
