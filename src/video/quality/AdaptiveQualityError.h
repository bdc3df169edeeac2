#pragma once
// The errors of the quality search, the VMAF runs and the measured routes.
#include "runtime/Error.h"

#include <string>

namespace shrinkwell {

// The errors of the quality search, the VMAF runs and the measured routes.
class AdaptiveQualityError : public Error {
public:
    enum class Kind { measurement, keepOriginal, farBelowTarget };

    // "Could not verify video quality: " + the text.
    static AdaptiveQualityError measurement(const std::string& text);
    // Every tested setting would make the copy larger than the original.
    static AdaptiveQualityError keepOriginal();
    // The kept copy scored more than `floor` below its target: it does not show the original.
    static AdaptiveQualityError farBelowTarget(double vmaf, double target, double floor);

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }

private:
    AdaptiveQualityError(Kind kind, const std::string& message, std::string text)
        : Error(message), kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

} // namespace shrinkwell
