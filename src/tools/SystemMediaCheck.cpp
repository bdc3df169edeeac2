#include "tools/SystemMediaCheck.h"

#include "runtime/Cancellation.h"

#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;

namespace shrinkwell::SystemMediaCheck {

namespace {
constexpr double stretchLength = 0.5;
// Times are whole 1/600 s ticks, as the platform's media times are.
double ticks(double seconds) { return std::round(seconds * 600) / 600; }
} // namespace

std::vector<double> samplePoints(double duration) {
    if (duration > 1) return {0.1, 0.5, 0.9};
    return {0};
}

std::string videoKind(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "video at %.0f%%", fraction * 100);
    return text;
}

std::optional<std::string> decodeProblem(const media::MediaAsset& asset, int track,
                                         std::optional<media::TimeRange> range, const std::string& kind,
                                         std::stop_token token) {
    try {
        if (media::decodeTrack(asset, track, range, token) == 0) return "The system decoded no " + kind;
        return std::nullopt;
    } catch (const media::MediaError& e) {
        return "The system cannot decode " + kind + ": " + e.what();
    }
}

std::vector<std::string> problems(const fs::path& file, bool expectAudio, std::stop_token token) {
    std::optional<media::MediaAsset> asset;
    try {
        asset = media::MediaAsset::open(file);
    } catch (const media::MediaError& e) {
        return {std::string("The system cannot open the file: ") + e.what()};
    }
    if (!asset->isPlayable()) return {"The system reports the file as not playable"};

    std::vector<std::string> found;
    if (expectAudio) {
        const auto& audio = asset->tracks(media::TrackKind::audio);
        if (audio.empty()) found.push_back("The system sees no audio track");
        else if (auto problem = decodeProblem(*asset, audio.front(), std::nullopt, "audio", token))
            found.push_back(*problem);
    }
    checkCancelled(token);
    const auto& video = asset->tracks(media::TrackKind::video);
    if (video.empty()) {
        found.push_back("The system sees no video track");
        return found;
    }
    double duration = asset->duration().value_or(0);
    if (!(duration > 0 && std::isfinite(duration))) {
        found.push_back("The system could not determine the video duration");
        return found;
    }
    for (double fraction : samplePoints(duration)) {
        media::TimeRange range{ticks(duration * fraction), stretchLength};
        if (auto problem = decodeProblem(*asset, video.front(), range, videoKind(fraction), token)) {
            found.push_back(*problem);
            break;
        }
    }
    return found;
}

} // namespace shrinkwell::SystemMediaCheck
