/*
 * Formats a frame rate for display, showing a dash for missing, non-positive or non-finite values.
 */
#include "model/Format.h"

#include <cmath>
#include <cstdio>

namespace shrinkwell::Format {

namespace {
const char* const kDash = "\u2014";

std::string printf1(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}
} // namespace

std::string frameRate(std::optional<double> fps) {
    if (!fps || !(*fps > 0) || !std::isfinite(*fps)) return kDash;
    // 23.976 is 0.024 from 24, so it prints as 23.98; 29.995 prints as 30.
    return printf1(std::fabs(*fps - std::round(*fps)) < 0.01 ? "%.0f" : "%.2f", *fps);
}

} // namespace shrinkwell::Format
