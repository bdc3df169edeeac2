#include "appmodel/EstimateFacts.h"

#include "appmodel/HDRBitCheck.h"

namespace shrinkwell::EstimateFacts {

std::vector<VideoCandidate> prepare(std::vector<VideoCandidate> candidates) {
    for (auto& candidate : candidates) {
        if (!candidate.probe) continue;
        const auto rate = candidate.probe->frameRate;
        candidate.headerFrameRate = rate > 0 ? std::optional(rate) : std::nullopt;
        candidate.headerHDR = candidate.probe->isHDR();
    }
    // Where the library's HDR mark disagrees too often with the files, it is not used at all.
    if (!HDRBitCheck::trusts(candidates))
        for (auto& candidate : candidates) candidate.photosHDR.reset();
    candidates = FrameRateShare::filled(std::move(candidates));
    // Slo-mo is recorded at 240 frames per second whatever similar videos play at.
    for (auto& candidate : candidates)
        if (candidate.isSlomo && !candidate.headerFrameRate) candidate.expectedFrameRate = 240;
    return candidates;
}

} // namespace shrinkwell::EstimateFacts
