#include "video/transcode/FFmpegProgress.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace shrinkwell {

namespace FFmpegProgress {

namespace {
// Blanks are spaces and tabs (and the other horizontal spaces), never line breaks.
std::string_view trimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}
} // namespace

std::optional<double> fraction(std::string_view line, std::optional<double> duration) {
    if (!duration || !(*duration > 0)) return std::nullopt;
    auto eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == line.size()) return std::nullopt;
    if (trimBlanks(line.substr(0, eq)) != "out_time_us") return std::nullopt;
    auto text = trimBlanks(line.substr(eq + 1));
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    double f = value / 1'000'000 / *duration;
    if (std::isnan(f) || f < 0) return 0.0;
    return std::min(f, 1.0);
}

std::string message(const std::string& label, double fraction) {
    char percent[32];
    std::snprintf(percent, sizeof percent, " %.0f%%", fraction * 100);
    return label + percent;
}

} // namespace FFmpegProgress

} // namespace shrinkwell
