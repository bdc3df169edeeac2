/*
 * Words a measured result for display; note decides whether the copy fell short and puts the score
 * text into its sentence.
 */
#include "video/quality/QualityOutcome.h"

#include "runtime/Numbers.h"

namespace shrinkwell {

std::string QualityOutcome::vmafText() const {
    if (!check || !check->low || !check->high) return fixedDecimal(vmaf, 1);
    return fixedDecimal(vmaf, 1) + " (" + fixedDecimal(*check->low, 1) + "\u2013" + fixedDecimal(*check->high, 1) + ")";
}

std::optional<std::string> QualityOutcome::note() const {
    // Without a check, a miss of up to one point stays unmentioned: for a target of 95, 94.0 gives
    // no note and 93.9 does.
    const bool below = check ? check->belowNote : vmaf < target.vmaf - 1;
    if (!below) return std::nullopt;
    return "Copy measured VMAF " + vmafText() + ", below the " + qualityLevelName(target.level) + " target of " +
           fixedDecimal(target.vmaf, 0) + " on a " +
           (target.screen == QualityTarget::Screen::uhd ? "4K screen" : "1080p screen") + "." +
           (reachesTarget ? "" : " The size limit of the original did not allow more.");
}

} // namespace shrinkwell
