/*
 * Turns an item into its badges, and measures what a cell has room for. A photo's badges come from
 * its tags and a video's from its risks, one at a time and in the order given, so that order also
 * decides which badges `fitInRow` drops first: the last ones. The displayed size is worked out
 * separately, from the probe or the item.
 */
#include "appmodel/collection/MediaCellBadge.h"

#include "appmodel/collection/MediaCellStatus.h"

#include <algorithm>

namespace shrinkwell {

namespace {

using Tone = MediaCellBadge::Tone;

// Texts and tones come from the photo's tags; a tile falls back to a symbol for the long ones.
MediaCellBadge photoBadge(PhotoTag tag, const PhotoCandidate& photo) {
    // Kept is tested before caveat, so a tag that counts as both gets the kept tone.
    const Tone tone = isKept(tag) ? Tone::kept : isCaveat(tag) ? Tone::caveat : Tone::feature;
    std::optional<std::string> symbol;
    if (tag == PhotoTag::live) symbol = "livephoto";
    if (tag == PhotoTag::rawPair || tag == PhotoTag::rawPairConverted) symbol = "r.square.on.square";
    return {badge(tag, photo), tone, symbol};
}

// Kept Dolby Vision and HDR are carried over unchanged, so they need no badge.
std::optional<MediaCellBadge> videoBadge(const MediaRisk& risk) {
    switch (risk.kind) {
    case MediaRisk::Kind::dolbyVision: return MediaCellBadge{"DV", Tone::caveat, std::nullopt};
    case MediaRisk::Kind::slomo: return MediaCellBadge{"Slo-mo", Tone::feature, "slowmo"};
    case MediaRisk::Kind::cinematic: return MediaCellBadge{"Cinematic", Tone::feature, "video"};
    case MediaRisk::Kind::timelapse: return MediaCellBadge{"Time-lapse", Tone::feature, "timelapse"};
    case MediaRisk::Kind::dolbyVisionKept:
    case MediaRisk::Kind::hdr: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::vector<MediaCellBadge> MediaCellBadge::of(const MediaItem& item, bool includePNG, bool includeRAW) {
    std::vector<MediaCellBadge> badges;
    if (item.photo) {
        for (PhotoTag tag : item.photo->tags(includePNG, includeRAW)) badges.push_back(photoBadge(tag, *item.photo));
        // Photos end here: neither the unreadable badge nor the risks below apply to them.
        return badges;
    }
    // A file that could not be read says so first; its row's help holds the sentence why.
    if (auto unreadable = MediaCellStatus::unreadable(item))
        badges.push_back({std::move(*unreadable), Tone::breaking, "exclamationmark.triangle"});
    for (const MediaRisk& risk : item.risks)
        if (auto badge = videoBadge(risk)) badges.push_back(std::move(*badge));
    return badges;
}

MediaCellBadge::RowFit MediaCellBadge::fitInRow(const std::vector<double>& badgeWidths, double nameWidth,
                                                 double column) {
    constexpr double gap = 4, afterName = 6;
    int count = 0;
    double before = 0; // the badges already placed, with their gaps
    for (double width : badgeWidths) {
        // The name claims at most 80 points in this test, so a longer one is shortened before a
        // badge is dropped. Stopping at the first badge that does not fit keeps the placed ones a
        // prefix of the list.
        if (column < std::min(nameWidth, 80.0) + afterName + before + width) break;
        before += width + gap;
        ++count;
    }
    // `before` includes a gap after each badge; this takes those out and counts only the gaps
    // between badges. Two badges of 30, a name of 100 and a column of 160 give 160 - 6 - 60 - 4 =
    // 90 for the name.
    const double left = count == 0 ? column : column - afterName - (before - gap * count) - gap * (count - 1);
    return {count, std::max(std::min(nameWidth, 40.0), std::min(nameWidth, left))};
}

DisplayedSize DisplayedSize::of(const MediaItem& item) {
    if (item.probe && item.probe->width >= 1) {
        // The remainder of a negative number is negative in C++, so 360 is added: -90 becomes 270
        // and swaps the sides as 270 does.
        const int turn = (item.probe->rotation % 360 + 360) % 360;
        if (turn == 90 || turn == 270) return {item.probe->height, item.probe->width};
        return {item.probe->width, item.probe->height};
    }
    return {item.width, item.height};
}

double DisplayedSize::aspect() const {
    // Also keeps a height of 0 out of the division.
    if (width < 1 || height < 1) return 1;
    return double(width) / height;
}

std::string DisplayedSize::text() const {
    if (width < 1) return "—";
    return std::to_string(width) + "×" + std::to_string(height);
}

} // namespace shrinkwell
