#pragma once
// The summary of one VMAF run.
#include <vector>

namespace shrinkwell {

// The summary of one VMAF run.
struct VMAFScore {
    int frames = 0;          // frames scored
    double mean = 0;         // mean VMAF
    double worstSecond = 0;  // lowest mean over one second's worth of scored frames

    // The lowest mean of `length` consecutive values; the mean of all when the window holds
    // them all (or is not positive); 0 for no values.
    static double worstWindow(const std::vector<double>& values, int length);

    bool operator==(const VMAFScore&) const = default;
};

} // namespace shrinkwell
