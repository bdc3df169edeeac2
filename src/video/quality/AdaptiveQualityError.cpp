#include "video/quality/AdaptiveQualityError.h"

namespace shrinkwell {

AdaptiveQualityError AdaptiveQualityError::measurement(const std::string& text) {
    return {Kind::measurement, "Could not verify video quality: " + text, text};
}

AdaptiveQualityError AdaptiveQualityError::keepOriginal() {
    return {Kind::keepOriginal, "Every tested encoding exceeded the original file size.", {}};
}

} // namespace shrinkwell
