#pragma once
// The shrinkwell-vmaf command line: its request, how it is read and written, and its defaults.
#include "runtime/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell::vmaf {

// What a shrinkwell-vmaf command line asks for.
struct VmafRequest {
    std::filesystem::path reference;
    std::filesystem::path distorted;
    int width = 0;
    int height = 0;
    std::string model;
    std::filesystem::path log;
    int threads = 0; // 0: the default thread count
    int subsample = 1;
    std::optional<double> start;
    std::string select;
    std::vector<std::pair<int, int>> ranges; // closed frame ranges, ascending

    // The frame selection both inputs get: the expression, or the ranges written as one.
    std::string selection() const;
};

// A command line that cannot be run; what() says what is wrong and how to put it right.
class UsageError : public Error {
public:
    using Error::Error;
};

std::string usageText();
// Throws UsageError. An argument list with --help yields nothing (print the usage).
std::optional<VmafRequest> parseCommandLine(const std::vector<std::string>& arguments);
// The argument list (without the program) that asks for the request.
std::vector<std::string> commandLineArguments(const VmafRequest& request);

// Thread count of comparisons: half the cores (at most 8) with 8 or more, else up to 4; the cores
// are those this process may use.
int defaultThreadCount(unsigned activeCores);
int defaultThreadCount();

// The run that scores a copy or a sample of it against its original on every `subsample`-th
// frame. Above a step of 2 each scored frame is selected with its two neighbours, so motion is
// measured between truly adjacent frames while skipped frames are neither scaled nor scored.
// `sampleStart`: where the sample begins in the original, in seconds.
VmafRequest scoreRequest(std::filesystem::path original, std::filesystem::path copy, int width, int height,
                         std::string model, int threads, std::filesystem::path log,
                         std::optional<double> sampleStart, int subsample);
// The run that scores chosen frame ranges of a whole copy, every frame of each range.
VmafRequest rangesRequest(std::filesystem::path original, std::filesystem::path copy, int width, int height,
                          std::string model, int threads, std::filesystem::path log,
                          std::vector<std::pair<int, int>> ranges);

} // namespace shrinkwell::vmaf
