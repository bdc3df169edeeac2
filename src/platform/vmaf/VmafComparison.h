#pragma once
// One comparison of a copy (distorted) with its original (reference), both decoded and prepared
// in-process and scaled to one comparison size.
#include "platform/vmaf/VmafModel.h"
#include "platform/vmaf/VmafScorer.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::vmaf {

struct ComparisonOptions {
    std::filesystem::path reference;
    std::filesystem::path distorted;
    int width = 0; // comparison size; 0 compares at the decoded size
    int height = 0;
    // Comparison pixel format; empty keeps each input's own (used to compare deep pictures).
    std::string pixelFormat = "yuv420p";
    int threads = 1;
    int subsample = 1;
    std::optional<double> start; // seconds into the reference where the comparison begins
    std::string select;          // frame selection of the copy's frames
};

struct ComparisonResult {
    std::vector<FrameScore> frames; // scored frames in order
    int pairs = 0;                  // picture pairs read (scored or not)
    double framesPerSecond = 0;
};

// Pairs each distorted picture with the reference picture nearest in presentation time and
// scores the pairs. Stops at the end of the shorter input. Throws Error on unreadable input,
// CancelledError when stopped.
ComparisonResult compareVideos(const ComparisonOptions& options, const VmafModel& model, std::stop_token stop);

// The JSON log: frames with their features and score, pooled metrics, in the layout and number
// format readers of VMAF logs expect.
std::string formatLog(const ComparisonResult& result);

} // namespace shrinkwell::vmaf
