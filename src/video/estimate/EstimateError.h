#pragma once
// The estimator's own failures.
#include "runtime/Error.h"

#include <string>

namespace shrinkwell {

// The estimator's own failures; what() is the sentence shown with the estimate.
class EstimateError : public Error {
public:
    enum class Kind { sampleFailed, noVideo };

    // "Sample encoding failed: " + the text, untrimmed.
    static EstimateError sampleFailed(const std::string& text);
    // "The file has no readable video stream"
    static EstimateError noVideo();

    Kind kind() const { return kind_; }

private:
    EstimateError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
    Kind kind_;
};

} // namespace shrinkwell
