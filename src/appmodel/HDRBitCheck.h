#pragma once
// Whether the photo library's own HDR mark agrees well enough with what the files' headers say to
// be used in place of reading every header.
#include "model/media/VideoCandidate.h"

#include <vector>

namespace shrinkwell {

namespace HDRBitCheck {

// True with fewer than 20 candidates that carry both facts, or with at most five percent of them
// disagreeing.
bool trusts(const std::vector<VideoCandidate>& candidates);

} // namespace HDRBitCheck
} // namespace shrinkwell
