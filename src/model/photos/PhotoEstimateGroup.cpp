/*
 * Sorts photos into groups that are expected to shrink alike and supplies the ratio assumed for
 * each group. The format decides the group, JPEGs are split further by file size, and a Live Photo
 * is recognised before its format is looked at. baseRatio holds the balanced figures, from which
 * defaultRatio derives the other qualities.
 */
#include "model/photos/PhotoEstimateGroup.h"

#include "model/photos/PhotoCandidate.h"

#include <algorithm>

namespace shrinkwell {

std::optional<PhotoEstimateGroup> photoEstimateGroupOf(PhotoFormat format, std::int64_t sizeBytes) {
    switch (format) {
    case PhotoFormat::jpeg:
        if (sizeBytes < 2'000'000) return PhotoEstimateGroup::jpegSmall;
        if (sizeBytes <= 6'000'000) return PhotoEstimateGroup::jpegMedium;
        return PhotoEstimateGroup::jpegLarge;
    case PhotoFormat::png: return PhotoEstimateGroup::png;
    case PhotoFormat::heic: return PhotoEstimateGroup::heic;
    case PhotoFormat::tiff: return PhotoEstimateGroup::tiff;
    case PhotoFormat::raw: return PhotoEstimateGroup::raw;
    case PhotoFormat::gif:
    case PhotoFormat::other: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<PhotoEstimateGroup> photoEstimateGroupOf(const PhotoCandidate& photo) {
    // Must come before the format check, or a Live Photo with a JPEG still would land in a JPEG
    // group.
    if (photo.isLive()) return PhotoEstimateGroup::livePhoto;
    return photoEstimateGroupOf(photo.format(), photo.sizeBytes);
}

double baseRatio(PhotoEstimateGroup group) {
    switch (group) {
    case PhotoEstimateGroup::jpegSmall: return 0.6;
    case PhotoEstimateGroup::jpegMedium: return 0.5;
    case PhotoEstimateGroup::jpegLarge: return 0.45;
    case PhotoEstimateGroup::png: return 0.3;
    case PhotoEstimateGroup::heic: return 0.79;
    case PhotoEstimateGroup::tiff: return 0.3;
    case PhotoEstimateGroup::raw: return 0.15;
    case PhotoEstimateGroup::livePhoto: return 0.5;
    }
    return 0.5;
}

double defaultRatio(PhotoEstimateGroup group, PhotoQuality quality) {
    const double r = baseRatio(group);
    switch (quality) {
    // The saving is scaled, not the ratio: a base of 0.5 saves 0.5, at high 0.325, which leaves a
    // ratio of 0.675.
    case PhotoQuality::high: return 1 - 0.65 * (1 - r);
    case PhotoQuality::balanced: return r;
    // The lower bound matters for RAW: 0.15 saves 0.85, and 1.25 times that is over 1, which would
    // make the ratio negative.
    case PhotoQuality::smaller: return std::max(1 - 1.25 * (1 - r), 0.05);
    }
    return r;
}

} // namespace shrinkwell
