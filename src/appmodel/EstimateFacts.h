#pragma once
// The facts of the video candidates that the savings estimates read, prepared on a copy before the
// video items are built.
#include "model/media/VideoCandidate.h"

#include <vector>

namespace shrinkwell::EstimateFacts {

// Header frame rate and HDR from each probe; the library's HDR mark only where it is trusted;
// expected frame rates filled in from similar videos, and 240 for Slo-mo whose rate is unknown.
std::vector<VideoCandidate> prepare(std::vector<VideoCandidate> candidates);

} // namespace shrinkwell::EstimateFacts
