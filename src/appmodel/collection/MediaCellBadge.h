#pragma once
// The small labels on a media cell: what a photo's copy keeps, changes or carries (Live Photo,
// RAW, HDR, ...) and what a video's copy loses or keeps (Dolby Vision, Slo-mo, ...), each with the
// colour family a list row draws it in; and the item's shape as the cell shows it.
#include "model/media/MediaItem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct MediaCellBadge {
    // `kept`: left unchanged; `caveat`: the copy changes something; `feature`: the copy carries it;
    // `breaking`: drawn in red (job lists, and a file that cannot be read).
    enum class Tone { kept, caveat, feature, breaking };

    std::string text;
    Tone tone = Tone::feature;
    std::optional<std::string> symbol; // shown in a tile instead of the text when the text does not fit

    bool operator==(const MediaCellBadge&) const = default;

    // A photo's badges follow its tags under the user's PNG and RAW choices; a video's its risks,
    // after "Cannot be read" when its file could not be read.
    static std::vector<MediaCellBadge> of(const MediaItem& item, bool includePNG, bool includeRAW);

    // How many badges a list row's name column of width `column` holds after a name `nameWidth`
    // wide, and the width left for the name: it gives way to badges, but never below 40 points (or
    // its own width when smaller).
    struct RowFit {
        int count = 0;
        double nameWidth = 0;
        bool operator==(const RowFit&) const = default;
    };
    static RowFit fitInRow(const std::vector<double>& badgeWidths, double nameWidth, double column);
};

// The displayed size: the probe's (turned for a rotation of 90 or 270 degrees) when it has one, else
// the item's own.
struct DisplayedSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    static DisplayedSize of(const MediaItem& item);
    // Width over height; 1 when unknown.
    double aspect() const;
    // "1920×1080", "—" when the width is unknown.
    std::string text() const;
};

} // namespace shrinkwell
