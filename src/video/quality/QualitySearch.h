#pragma once
// The bracketing search that picks an encoder setting from a handful of sample measurements
// under a size cap. It works on one axis x on which a larger value means higher quality (the
// hardware quality, or −CRF). Pure arithmetic: the caller encodes and measures each proposal.
#include <optional>
#include <vector>

namespace shrinkwell {

struct QualitySearch {
    struct Scale {
        double lower = 0, upper = 0; // the range of x
        double resolution = 1;       // the grid step of x
        double slope = 1;            // prior VMAF gain per unit of x
        double maxStep = 1;          // largest step of one extrapolation
        double bytesSlope = 0;       // prior gain of ln(bytes per second) per unit of x

        static Scale x265();
        static Scale hardware();
        bool operator==(const Scale&) const = default;
    };
    struct Probe {
        double x = 0, vmaf = 0, bytesPerSecond = 0;
        bool operator==(const Probe&) const = default;
    };
    struct Choice {
        double x = 0;
        double vmaf = 0;
        double bytesPerSecond = 0;
        bool reachesTarget = false;
        bool heldBySize = false; // the size cap set the choice below the setting the search found
        bool operator==(const Choice&) const = default;
    };

    double target = 0; // already lowered by the caller
    Scale scale;
    std::optional<double> maxBytesPerSecond;
    int maxProbes = 4;
    double tolerance = 0.5;
    std::vector<Probe> probes;

    // The next x to probe (`start` only counts while there is no probe), or none when done.
    std::optional<double> next(double start) const;
    // The setting to encode the whole video with; none without probes.
    std::optional<Choice> choice() const;
    // The slope of the highest adjacent pair of probes that gained quality, if any.
    std::optional<double> measuredSlope() const;
    // The measured slope kept within a quarter and four times the prior slope, else the prior.
    double clampedSlope() const;

private:
    struct Bracket {
        Probe below, above;
    };
    std::vector<Probe> sorted() const;
    std::optional<double> sizeLimit() const;
    std::optional<Bracket> bracket() const;
    std::optional<Choice> unlimitedChoice() const;
    double snap(double v) const;
};

} // namespace shrinkwell
