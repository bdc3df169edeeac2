/*
 * Turns one progress line into a share of the whole duration, and a share into the text shown
 * beside a label.
 */
#include "video/transcode/FFmpegProgress.h"

#include "runtime/Numbers.h"
#include "runtime/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace shrinkwell {

namespace FFmpegProgress {

std::optional<double> fraction(std::string_view line, std::optional<Seconds> duration) {
    if (!duration || !(*duration > Seconds::zero())) return std::nullopt;
    auto eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == line.size()) return std::nullopt;
    if (trimmedBlanks(line.substr(0, eq)) != "out_time_us") return std::nullopt;
    auto text = trimmedBlanks(line.substr(eq + 1));
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: from_chars stops at the first character it cannot use,
    // so "12abc" is refused here.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    // Microseconds to seconds, then to a share: 5000000 with a duration of 20 s gives 5 / 20 =
    // 0.25.
    double f = value / 1'000'000 / duration->count();
    if (std::isnan(f) || f < 0) return 0.0;
    return std::min(f, 1.0);
}

std::string message(const std::string& label, double fraction) { return label + " " + percentText(fraction); }

} // namespace FFmpegProgress

} // namespace shrinkwell
