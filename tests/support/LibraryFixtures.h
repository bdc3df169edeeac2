#pragma once
// Small photo libraries for tests: generated media (cached in the build folder) and helpers that put
// assets into a fresh library through the store's own change requests.
#include "platform/photos/PhotoLibrary.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shrinkwell::test {

inline std::filesystem::path generatedPhoto() {
    return generatedMedia("library-photo.jpg", {"-f", "lavfi", "-i", "testsrc2=size=320x240:duration=1", "-frames:v", "1"});
}

// A camera-like JPEG at its best quality, which HEIC makes clearly smaller.
inline std::filesystem::path bestQualityPhoto() {
    return generatedMedia("still-photo-best.jpg",
                          {"-f", "lavfi", "-i", "testsrc2=size=640x480:duration=1", "-frames:v", "1", "-q:v", "1"});
}

inline std::filesystem::path generatedScreenshot() {
    return generatedMedia("Screenshot 2024-05-06 at 10.00.00.png",
                          {"-f", "lavfi", "-i", "testsrc2=size=320x240:duration=1", "-frames:v", "1"});
}

inline std::filesystem::path generatedVideo() {
    return generatedMedia("library-video.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

inline std::filesystem::path generatedHighFrameRateVideo() {
    return generatedMedia("library-video-120fps.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=120:duration=1",
                                                       "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

inline std::filesystem::path generatedHLGVideo() {
    return generatedMedia("library-video-hlg.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_primaries", "bt2020",
                                                    "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc"});
}

// A Live Photo's video: it carries the pairing key in its QuickTime metadata.
inline std::filesystem::path generatedLiveVideo() {
    return generatedMedia("library-live.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "use_metadata_tags",
                                               "-metadata", "com.apple.quicktime.content.identifier=5B1E7A4C-0000-4000-8000-000000000001"});
}

// An edit's property list as the library keeps it.
inline std::string adjustmentPlist(const std::string& formatIdentifier = "com.apple.photo") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>adjustmentFormatIdentifier</key><string>" + formatIdentifier + "</string>"
           "<key>adjustmentFormatVersion</key><string>1.5</string>"
           "<key>adjustmentBaseVersion</key><integer>0</integer>"
           "<key>adjustmentData</key><data>Y3JvcA==</data></dict></plist>\n";
}

// A Live Photo's video nearly lossless, so that its compressed video is clearly worth keeping.
inline std::filesystem::path roomyLiveVideo() {
    return generatedMedia("live-pair-video.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                  "-c:v", "libx264", "-qp", "4", "-pix_fmt", "yuv420p"});
}

// Skips the test when ffmpeg could not make the clip.
#define SKIP_WITHOUT(path)                                                                                             \
    if ((path).empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs"

// Adds one asset made of the given resources (type, file) and returns its local identifier.
inline std::string addAsset(photos::PhotoLibrary& library, const std::vector<std::pair<int, std::filesystem::path>>& files,
                            const std::function<void(photos::AssetCreation&)>& configure = {}) {
    std::string identifier;
    library.performChanges([&](photos::LibraryChanges& changes) {
        auto& creation = changes.createAsset();
        for (const auto& [type, file] : files) creation.resources.push_back({.type = type, .file = file});
        if (configure) configure(creation);
        identifier = creation.placeholderIdentifier();
    });
    return identifier;
}

} // namespace shrinkwell::test
