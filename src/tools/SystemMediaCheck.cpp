#include "tools/SystemMediaCheck.h"

#include "runtime/Cancellation.h"
#include "runtime/Numbers.h"
#include "runtime/RegularFile.h"

#include <cmath>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell::SystemMediaCheck {

namespace {
constexpr Seconds stretchLength{0.5};
// Times are whole 1/600 s ticks, as the platform's media times are.
Seconds ticks(Seconds time) { return Seconds(std::round(time.count() * 600) / 600); }
} // namespace

std::vector<double> samplePoints(Seconds duration) {
    if (duration > Seconds{1}) return {0.1, 0.5, 0.9};
    return {0};
}

std::string videoKind(double fraction) { return "video at " + percentText(fraction); }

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

    // The audio and the video stretches decode side by side; problems are told in this order.
    const auto& audio = asset->tracks(media::TrackKind::audio);
    std::future<std::optional<std::string>> audioProblem;
    if (expectAudio && !audio.empty())
        audioProblem = std::async(std::launch::async, [&] { return decodeProblem(*asset, audio.front(), std::nullopt, "audio", token); });

    std::vector<std::string> found;
    auto video = [&] {
        std::vector<std::string> problems;
        const auto& tracks = asset->tracks(media::TrackKind::video);
        if (tracks.empty()) return std::vector<std::string>{"The system sees no video track"};
        // The stretches lie within the track's own span: one that starts late (an empty edit
        // first) ends before the movie does.
        const Seconds duration = asset->trackDuration(tracks.front()).value_or(asset->duration().value_or(Seconds::zero()));
        if (!(duration > Seconds::zero() && std::isfinite(duration.count())))
            return std::vector<std::string>{"The system could not determine the video duration"};
        std::vector<std::future<std::optional<std::string>>> stretches;
        for (double fraction : samplePoints(duration))
            stretches.push_back(std::async(std::launch::async, [&, fraction] {
                media::TimeRange range{ticks(duration * fraction), stretchLength};
                return decodeProblem(*asset, tracks.front(), range, videoKind(fraction), token);
            }));
        // The first stretch that fails is the one told.
        for (auto& stretch : stretches)
            if (auto problem = stretch.get(); problem && problems.empty()) problems.push_back(*problem);
        return problems;
    };
    std::vector<std::string> videoProblems = video();
    if (expectAudio) {
        if (audio.empty()) found.push_back("The system sees no audio track");
        else if (auto problem = audioProblem.get()) found.push_back(*problem);
    }
    checkCancelled(token);
    found.insert(found.end(), videoProblems.begin(), videoProblems.end());
    return found;
}

namespace {

// The name under which the libraries open the descriptor's file, whatever is at its path by then;
// the path itself when that name does not reach the same file.
fs::path nameOf(const UniqueFd& held, const fs::path& file) {
    struct stat own{}, named{};
    const fs::path name = "/proc/self/fd/" + std::to_string(held.get());
    if (!held.valid() || ::fstat(held.get(), &own) != 0 || ::stat(name.c_str(), &named) != 0 ||
        own.st_dev != named.st_dev || own.st_ino != named.st_ino)
        return file;
    return name;
}

} // namespace

Running::Running(const fs::path& file, bool expectAudio, std::stop_token token)
    : file_(RegularFile::open(file)),
      forward_(token, [this] { stop_.request_stop(); }),
      found_(std::async(std::launch::async, [this, name = nameOf(file_, file), expectAudio] {
          return SystemMediaCheck::problems(name, expectAudio, stop_.get_token());
      })) {}

Running::~Running() {
    stop_.request_stop();
    if (found_.valid()) found_.wait();
}

std::vector<std::string> Running::problems() { return found_.get(); }

} // namespace shrinkwell::SystemMediaCheck
