#pragma once
// The estimate and saving a media cell shows for its row: "≈ " before a rough figure, a copy that
// would be larger saves "0%", and "—" where a figure is missing.
#include "lists/MediaRow.h"

#include <string>

namespace shrinkwell {

struct MediaCellFigures {
    std::string estimated = "\u2014";
    std::string savings = "\u2014";
    double savingsFraction = 0; // 0…1
    bool hasSavings = false;
    bool isRough = false;

    static MediaCellFigures of(const MediaRow& row);
    bool operator==(const MediaCellFigures&) const = default;
};

} // namespace shrinkwell
