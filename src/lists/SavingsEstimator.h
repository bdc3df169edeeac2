#pragma once
// What one list row adds to its list's savings scale and photo summary.
#include "lists/MediaRow.h"
#include "lists/MediaRowContext.h"
#include "model/photos/PhotoEstimateRatio.h"
#include "model/photos/SavingsScale.h"

#include <map>

namespace shrinkwell {

// Built once per refresh (or in-place update) from the row context; it refers to the context,
// which must outlive it.
class SavingsEstimator {
public:
    explicit SavingsEstimator(const MediaRowContext& context);

    SavingsScale::Entry entry(const MediaRow& row) const;
    // The mean output/input ratio per photo quality and group with enough samples.
    const std::map<PhotoQuality, std::map<PhotoEstimateGroup, double>>& means() const { return means_; }

    // Adds (+1) or removes (-1) a photo row that promises a saving; other rows change nothing.
    static void include(PhotoEstimator::Summary& summary, const MediaRow& row, int sign);

private:
    SavingsScale::Entry videoEntry(const MediaRow& row) const;
    SavingsScale::Entry photoEntry(const MediaRow& row, const PhotoCandidate& photo) const;

    MediaRowBuilder builder_;
    std::map<PhotoQuality, std::map<PhotoEstimateGroup, double>> means_;
};

} // namespace shrinkwell
