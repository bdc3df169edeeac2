#pragma once
// What the estimator's tests share: the tools, an output root of their own, small generated
// clips, a stand-in for the hardware export that records what it was asked and writes a real
// movie, and stand-in scripts for failing tools.
#include "DiscoveredTools.h"
#include "TestSupport.h"
#include "model/settings/TranscodeConfig.h"
#include "tools/MediaProbe.h"
#include "video/estimate/CompressionEstimator.h"

#include <gtest/gtest.h>

#include <mutex>

namespace shrinkwell::test {

class EstimateTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = discoveredTools();
        if (auto* why = std::get_if<std::string>(&found)) GTEST_SKIP() << *why;
        tools = std::get<Toolchain>(found);
        HardwareEncoder::setCheck([] { return true; });
    }
    void TearDown() override { HardwareEncoder::setCheck({}); }

    // Two seconds of 320x240 with sound, tagged BT.709 so the hardware route would take it.
    std::filesystem::path shortClip() {
        return clip("estimate-short-320.mov",
                    {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2", "-f", "lavfi", "-i",
                     "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_primaries",
                     "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-c:a", "aac", "-b:a", "96k"});
    }
    // Twenty seconds of 160x120 at 5 fps: long enough for sampled plans, cheap to encode.
    std::filesystem::path longClip() {
        return clip("estimate-long-160.mov",
                    {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=5:duration=20", "-c:v", "libx264", "-pix_fmt",
                     "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"});
    }
    std::filesystem::path clip(const std::string& name, const std::vector<std::string>& args) {
        auto path = generatedMedia(name, args);
        if (path.empty()) ADD_FAILURE() << "ffmpeg could not make " << name;
        return path;
    }
    ProbeResult probe(const std::filesystem::path& file) const { return MediaProbe{tools}.probe(file, {}); }

    CompressionEstimator estimator() const { return {tools, Workspace(root.path()), std::nullopt, {}, {}}; }
    static EncodingProfile x265Profile() {
        EncodingProfile p;
        p.x265Preset = "ultrafast";
        return p;
    }
    static EncodingProfile hardwareProfile(std::optional<QualityLevel> measured = std::nullopt) {
        EncodingProfile p = x265Profile();
        p.encoder = Encoder::hardware;
        // An automatic level is a measured one; a fixed level without the flag is not.
        p.qualityLevel = measured.value_or(QualityLevel::standard);
        p.usesMeasuredQuality = measured.has_value();
        return p;
    }
    // Entries left in the output root's Temp folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(root / "Temp", ec)) names.push_back(e.path().filename().string());
        return names;
    }

    // Stands in for the hardware export: records each request and writes `movie` in its place.
    struct FakeHardware {
        std::filesystem::path movie;
        std::optional<std::string> failure; // thrown instead, when set
        std::mutex lock;
        std::vector<CompressionEstimator::HardwareSample> requests;

        CompressionEstimator::HardwareSampleExport seam() {
            return [this](const CompressionEstimator::HardwareSample& s, std::stop_token) {
                {
                    std::lock_guard guard(lock);
                    requests.push_back(s);
                }
                if (failure) throw std::runtime_error(*failure);
                std::filesystem::copy_file(movie, s.destination, std::filesystem::copy_options::overwrite_existing);
            };
        }
    };

    Toolchain tools;
    TempDir root;
};

} // namespace shrinkwell::test
