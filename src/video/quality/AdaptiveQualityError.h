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
    // The kept copy scored more than `floor` below what it should: it does not show the original.
    // `expected` is the target, or what the samples measured when the original's size held the
    // setting below the target (`heldBySize`).
    static AdaptiveQualityError farBelowTarget(double vmaf, double expected, double floor, bool heldBySize = false);

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }

private:
    AdaptiveQualityError(Kind kind, const std::string& message, std::string text)
        : Error(message), kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

} // namespace shrinkwell
