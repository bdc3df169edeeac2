#pragma once
// The encoder setting a quality search tunes: the hardware encoder's quality (0…1) or x265's
// constant rate factor.
#include <string>

namespace shrinkwell {

struct QualityKnob {
    enum class Kind { hardware, crf };

    Kind kind = Kind::crf;
    double value = 0; // the quality, or the CRF (a whole number)

    static QualityKnob hardware(double quality) { return {Kind::hardware, quality}; }
    static QualityKnob crf(int crf) { return {Kind::crf, static_cast<double>(crf)}; }

    int crfValue() const { return static_cast<int>(value); }
    // The search's axis, on which more is better: the quality itself, or −CRF.
    double searchValue() const { return kind == Kind::crf ? -value : value; }
    // "CRF 24" or "Quality 0.58".
    std::string title() const;

    bool operator==(const QualityKnob&) const = default;
};

} // namespace shrinkwell
