/*
 * Formats the setting for display: a whole CRF, or the quality with two decimals.
 */
#include "video/quality/QualityKnob.h"

#include "runtime/Numbers.h"

namespace shrinkwell {

std::string QualityKnob::title() const {
    if (kind == Kind::crf) return "CRF " + std::to_string(crfValue());
    return "Quality " + fixedDecimal(value, 2);
}

} // namespace shrinkwell
