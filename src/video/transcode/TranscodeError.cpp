#include "video/transcode/TranscodeError.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace shrinkwell {

TranscodeError TranscodeError::ffmpegFailed(std::int32_t exitCode) {
    return {Kind::ffmpegFailed, "ffmpeg exited with code " + std::to_string(exitCode), exitCode};
}
TranscodeError TranscodeError::metadataFailed(std::string text) { return {Kind::metadataFailed, text}; }
TranscodeError TranscodeError::muxFailed(std::string text) {
    return {Kind::muxFailed, "MP4Box could not assemble the copy: " + text};
}
TranscodeError TranscodeError::softwareRetryFailed(const std::string& reason, const std::string& error) {
    return {Kind::softwareRetryFailed, reason + ". Software export failed: " + error};
}
TranscodeError TranscodeError::unsupported(std::string text) { return {Kind::unsupported, text}; }
TranscodeError TranscodeError::noResolution() { return {Kind::noResolution, "Could not determine resolution"}; }
TranscodeError TranscodeError::alreadyFullHD() { return {Kind::alreadyFullHD, "Video is already within Full HD"}; }
TranscodeError TranscodeError::belowFullHD() { return {Kind::belowFullHD, "Could not determine the video size"}; }
TranscodeError TranscodeError::largerThanFullHDNotSelected() {
    return {Kind::largerThanFullHDNotSelected, "Video is larger than 1080p, and only 1080p is selected"};
}
TranscodeError TranscodeError::mp4boxMissing(bool bundledTools) {
    std::string hint = bundledTools ? "Reinstall Pressbloom to restore it." : "Install it with “sudo apt install gpac”.";
    return {Kind::mp4boxMissing,
            "Software export of Dolby Vision or Cinematic requires MP4Box, which was not found. " + hint +
                " Then process this clip again."};
}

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
