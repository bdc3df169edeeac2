#include "video/estimate/EstimateError.h"

namespace shrinkwell {

EstimateError EstimateError::sampleFailed(const std::string& text) {
    return {Kind::sampleFailed, "Sample encoding failed: " + text};
}

EstimateError EstimateError::noVideo() { return {Kind::noVideo, "The file has no readable video stream"}; }

} // namespace shrinkwell
