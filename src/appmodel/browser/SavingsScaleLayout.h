#pragma once
// Where the parts of the savings scale go in a given width: the two capsules, a notch and tick per
// quality level, the knob at the chosen qualities' saving, and the three labels kept apart.
#include "model/photos/SavingsScale.h"

#include <array>

namespace shrinkwell {

struct SavingsScaleLayout {
    static constexpr double inset = 7; // half the knob: its centre reaches both ends of the bar
    static constexpr double barTop = 3;
    static constexpr double barHeight = 8;
    static constexpr double tickTop = 12;
    static constexpr double labelTop = 20;
    static constexpr double knobSide = 14;
    static constexpr double labelGap = 10;
    static constexpr double minCapsule = 8;

    double width = 0;
    double span = 1;
    double lowCapsule = minCapsule;  // the lowest quality's reach, from the leading edge
    double highCapsule = minCapsule; // the highest quality's saving
    std::array<double, 3> levelX{};  // centre of each level's notch and tick, high, medium, low
    double knobLeft = 0;
    std::array<double, 3> labelLeft{}; // leading edge of each level's label

    // `labelWidths`: each level's label width in high, medium, low order.
    static SavingsScaleLayout make(const SavingsScale& scale, double width, const std::array<double, 3>& labelWidths);

    // The share of the list's bytes; 0 for an empty list.
    static double fraction(const SavingsScale& scale, std::int64_t bytes);
    double x(double fraction) const { return inset + span * fraction; }
};

} // namespace shrinkwell
