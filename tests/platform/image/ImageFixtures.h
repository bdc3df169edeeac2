#pragma once
// Real phone photos from ../shared/fixtures and small pictures made in memory, for the image tests.
#include "TestSupport.h"
#include "platform/image/Bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace shrinkwell::test {

// The path of a shared fixture, or empty (after a skip message) when it is not there.
inline std::filesystem::path photoFixture(const std::string& relative) {
    auto shared = sharedDir();
    if (shared.empty()) return {};
    auto path = shared / "fixtures" / relative;
    return std::filesystem::exists(path) ? path : std::filesystem::path{};
}

#define SKIP_WITHOUT(path, name)                                                                     \
    if ((path).empty()) GTEST_SKIP() << "the shared fixture " << (name) << " is not there"

// A smooth colour gradient with a few hard edges, so compression and resampling have work to do.
inline Bitmap gradient(int width, int height, int channels = 3) {
    Bitmap b;
    b.width = width;
    b.height = height;
    b.channels = channels;
    b.pixels.resize(b.rowBytes() * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &b.pixels[std::size_t(y) * b.rowBytes() + std::size_t(x) * std::size_t(channels)];
            bool square = ((x / 16) + (y / 16)) % 2 == 0;
            p[0] = std::uint8_t(255 * x / std::max(1, width - 1));
            if (channels >= 3) {
                p[1] = std::uint8_t(255 * y / std::max(1, height - 1));
                p[2] = square ? 200 : 40;
            }
            if (channels == 4) p[3] = 255;
        }
    return b;
}

// A picture without hard edges: what a downscaled photo still resembles closely.
inline Bitmap smooth(int width, int height) {
    auto small = resampledLanczos(gradient(width / 4, height / 4), width / 16, height / 16);
    return *resampledLanczos(*small, width, height);
}

} // namespace shrinkwell::test
