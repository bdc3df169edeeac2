#pragma once
// Merges a fresh library scan with the previous one: which candidates are reused as they are,
// which photos stay set aside, and which must have their resources read again.
#include "model/photos/PhotoCandidate.h"
#include "model/photos/PhotoIndex.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::PhotoScanPlan {

// Photos set aside because reading them gave nothing to list, by id, with the modification stamp
// they had then (see setAsideStamp).
using SetAside = std::map<std::string, double>;

struct Reconciled {
    PhotoIndex index;              // reused candidates and placeholders, in scan order
    SetAside skipped;              // the set-aside photos that stay set aside
    std::vector<PhotoStub> pending; // the photos whose placeholders must be resolved, in scan order

    bool operator==(const Reconciled&) const = default;
};

// A non-Live HEIC photo (by its type identifier alone) below 20 MP would save too little to track.
bool isSmallHeic(const PhotoStub& stub);

// Seconds since 1970 of a photo's modification date, 0 without one: the value the set-aside map
// keeps and compares exactly, so it must always come from here.
double setAsideStamp(const std::optional<TimePoint>& modificationDate);

// Two modification dates name the same version: both absent, or less than a second apart.
bool sameModification(const std::optional<TimePoint>& a, const std::optional<TimePoint>& b);

Reconciled reconcile(const std::vector<PhotoStub>& stubs, const std::vector<PhotoCandidate>& previous,
                     const SetAside& skipped);

} // namespace shrinkwell::PhotoScanPlan
