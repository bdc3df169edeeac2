/*
 * Counts disagreements among candidates with both HDR facts: 20 compared tolerate one, 39 still
 * only one and 40 two, while 19 or fewer pass whatever they say.
 */
#include "appmodel/HDRBitCheck.h"

namespace shrinkwell::HDRBitCheck {

bool trusts(const std::vector<VideoCandidate>& candidates) {
    int compared = 0;
    int disagreements = 0;
    for (const auto& candidate : candidates) {
        if (!candidate.photosHDR || !candidate.headerHDR) continue;
        ++compared;
        if (*candidate.photosHDR != *candidate.headerHDR) ++disagreements;
    }
    return compared < 20 || static_cast<double>(compared) * 0.05 >= static_cast<double>(disagreements);
}

} // namespace shrinkwell::HDRBitCheck
