/*
 * Builds the errors of the quality search, each with a full message for display and, where there
 * is a detail to give, a shorter text that can be put into another sentence.
 */
#include "video/quality/AdaptiveQualityError.h"

#include "runtime/Numbers.h"

namespace shrinkwell {

AdaptiveQualityError AdaptiveQualityError::measurement(const std::string& text) {
    return {Kind::measurement, "Could not verify video quality: " + text, text};
}

AdaptiveQualityError AdaptiveQualityError::keepOriginal() {
    return {Kind::keepOriginal, "Every tested encoding exceeded the original file size.", {}};
}

// For 71.5 against a target of 95 with a floor of 10, the text says VMAF 71.5, more than 10 below
// the target of 95; heldBySize names the samples' score instead.
AdaptiveQualityError AdaptiveQualityError::farBelowTarget(double vmaf, double expected, double floor, bool heldBySize) {
    const std::string below = heldBySize ? " below the VMAF " + fixedDecimal(expected, 1) + " its samples measured"
                                         : " below the target of " + fixedDecimal(expected, 0);
    const std::string text = "the copy measured VMAF " + fixedDecimal(vmaf, 1) + ", more than " + fixedDecimal(floor, 0) + below;
    return {Kind::farBelowTarget,
            "The copy does not show the original's picture (" + text +
                "), so it was discarded and the original kept; check that the file plays as a video.",
            text};
}

} // namespace shrinkwell
