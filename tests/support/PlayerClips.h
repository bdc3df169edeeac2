#pragma once
// Small clips for the player tests, made once with ffmpeg and cached in the build folder. The main
// clip has a key frame every 10 frames at 30 fps, B-frames and a sound track, so targets between
// key frames need decoding from the one before.
#include "TestSupport.h"

namespace shrinkwell::test {

constexpr double playerClipRate = 30;
constexpr int playerClipKeyInterval = 10;

inline std::vector<std::string> playerClipVideo(const std::string& codec) {
    if (codec == "libx265")
        return {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-x265-params",
                "keyint=10:min-keyint=10:scenecut=0:bframes=2:log-level=error"};
    return {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-x264-params", "keyint=10:min-keyint=10:scenecut=0:bframes=2"};
}

// 2 s of 320×240 H.264 and a 440 Hz AAC tone.
inline std::filesystem::path playerClip() {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=2"};
    for (auto& a : playerClipVideo("libx264")) args.push_back(a);
    for (auto a : {"-c:a", "aac", "-shortest"}) args.push_back(a);
    return generatedMedia("player-gop-sound.mp4", args);
}

// The main clip's picture with a display matrix that turns it a quarter turn.
inline std::filesystem::path rotatedPlayerClip() {
    auto clip = playerClip();
    if (clip.empty()) return {};
    return generatedMedia("player-rotated.mp4", {"-i", clip.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

// 1 s of 10-bit HEVC tagged HDR10 (BT.2020, PQ).
inline std::filesystem::path hdrPlayerClip() {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1"};
    for (auto& a : playerClipVideo("libx265")) args.push_back(a);
    for (auto a : {"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-tag:v", "hvc1"})
        args.push_back(a);
    return generatedMedia("player-hdr10.mov", args);
}

// 10 s with a single key frame: an exact seek near its end decodes nearly every frame.
inline std::filesystem::path longGopClip() {
    return generatedMedia("player-long-gop.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=10", "-c:v",
                                                   "libx264", "-pix_fmt", "yuv420p", "-x264-params",
                                                   "keyint=300:min-keyint=300:scenecut=0"});
}

} // namespace shrinkwell::test
