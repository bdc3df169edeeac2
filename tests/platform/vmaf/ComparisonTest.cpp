#include "platform/media/input/HeldInput.h"
#include "platform/vmaf/VideoSource.h"
#include "platform/vmaf/VmafComparison.h"
#include "runtime/Error.h"

#include "TestSupport.h"
#include "VmafTestModel.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>


using namespace shrinkwell;
using namespace shrinkwell::vmaf;
using namespace shrinkwell::test;
using shrinkwell::vmaf::test::anyModel;

namespace {


TEST(VmafComparison, AStoppedComparisonEndsWithCancellationNotScores) {
    auto clip = generatedMedia("vmaf-cancel-160.mkv", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1",
                                                       "-c:v", "ffv1"});
    if (clip.empty()) GTEST_SKIP() << "ffmpeg is needed to make the test clip.";
    const VmafModel model = anyModel();
    for (int threads : {1, 3}) {
        ComparisonOptions options;
        options.reference = options.distorted = clip;
        options.threads = threads;
        EXPECT_EQ(compareVideos(options, model, {}).frames.size(), 10u);
        std::stop_source stop;
        stop.request_stop();
        EXPECT_THROW(compareVideos(options, model, stop.get_token()), CancelledError) << threads;
    }
}

std::string openingError(const std::function<void()>& open) {
    try {
        open();
    } catch (const Error& e) {
        return e.what();
    }
    return "opened";
}

// A pipe, a device or a folder named like a video is refused at once by the scorer's readers, the
// copy's frame times read for a selection included, instead of holding the quality search.
TEST(VmafVideoSource, PipesDevicesAndFoldersNamedLikeVideosAreRefusedAtOnce) {
    TempDir dir;
    std::filesystem::create_symlink("/dev/zero", dir / "device.mov");
    std::filesystem::create_directory(dir / "folder.mov");
    auto source = [&](const std::filesystem::path& file) {
        return openingError([&] { VideoSource({.file = file}, {}); });
    };
    EXPECT_TRUE(returnsPromptlyOnFifo(dir / "pipe.mov", [&] {
        EXPECT_NE(source(dir / "pipe.mov").find(media::notRegularFileText), std::string::npos);
    }));
    EXPECT_NE(source(dir / "device.mov").find(media::notRegularFileText), std::string::npos);
    EXPECT_NE(source(dir / "folder.mov").find("Is a directory"), std::string::npos);

    // The copy's frame times are read before either video opens.
    EXPECT_TRUE(returnsPromptlyOnFifo(dir / "copy.mov", [&] {
        ComparisonOptions options;
        options.reference = dir / "missing.mov";
        options.distorted = dir / "copy.mov";
        options.select = "not(mod(n,2))";
        EXPECT_NE(openingError([&] { compareVideos(options, anyModel(), {}); }), "opened");
    }));
}

// Full-range pictures are compared in limited range, as the copies are made: whether the decoder
// gives a "J" format or a plain one only tagged full, at 8 or 10 bits, asked for in the decoded
// format and size or in another. A limited-range picture is not squeezed again.
TEST(VmafVideoSource, FullRangePicturesAreComparedInLimitedRange) {
    struct Case {
        const char* clip;
        std::string codec, pixelFormat, range, comparedAs;
        int white;
    } cases[] = {
        {"h264-yuvj420p.mov", "libx264", "yuvj420p", "pc", "yuv420p", 235},
        {"h264-yuvj420p.mov", "libx264", "yuvj420p", "pc", "", 235},
        {"ffv1-full.mkv", "ffv1", "yuv420p", "pc", "yuv420p", 235},
        {"hevc10-full.mov", "libx265", "yuv420p10le", "pc", "yuv420p", 235},
        {"hevc10-full.mov", "libx265", "yuv420p10le", "pc", "", 940},
        {"h264-limited.mov", "libx264", "yuv420p", "tv", "yuv420p", 235},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " compared as " + (c.comparedAs.empty() ? "decoded" : c.comparedAs));
        const auto clip = generatedMedia(std::string("vmaf-white-") + c.clip,
                                         {"-f", "lavfi", "-i", "color=c=white:size=64x48:rate=10:duration=0.3", "-vf",
                                          "scale=out_range=" + std::string(c.range == "pc" ? "full" : "limited"),
                                          "-pix_fmt", c.pixelFormat, "-c:v", c.codec, "-color_range", c.range});
        if (clip.empty()) GTEST_SKIP() << "ffmpeg could not make the test clips.";
        VideoSource source({.file = clip, .pixelFormat = c.comparedAs}, {});
        const auto frame = source.next();
        ASSERT_TRUE(frame);
        const LumaPlane& luma = frame->picture.luma;
        const auto* row = static_cast<const std::uint8_t*>(luma.data) + luma.height / 2 * luma.strideBytes;
        const int x = luma.width / 2;
        const int value = luma.bitDepth > 8 ? reinterpret_cast<const std::uint16_t*>(row)[x] : row[x];
        EXPECT_NEAR(value, c.white, luma.bitDepth > 8 ? 4 : 1);
    }
}

// Raw pictures (y4m, rawvideo in NUT as the quality search writes its windows) come in buffers that
// are used again once a picture is let go: every picture read and still held is the one the
// lossless original decodes to, none overwritten by a later one.
TEST(VmafVideoSource, RawInputGivesEachPictureWhileEarlierOnesAreHeld) {
    auto original = generatedMedia("vmaf-raw-source-160.mkv", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1",
                                                               "-c:v", "ffv1"});
    if (original.empty()) GTEST_SKIP() << "ffmpeg is needed to make the test clips.";
    auto lumaOf = [](const std::filesystem::path& file) {
        VideoSource::Options options;
        options.file = file;
        VideoSource source(options, {});
        std::vector<PreparedFrame> held;
        while (auto frame = source.next()) held.push_back(std::move(*frame));
        std::vector<std::vector<std::uint8_t>> pictures;
        for (const auto& frame : held) {
            const LumaPlane& luma = frame.picture.luma;
            const auto* bytes = static_cast<const std::uint8_t*>(luma.data);
            std::vector<std::uint8_t> rows;
            for (int y = 0; y < luma.height; ++y)
                rows.insert(rows.end(), bytes + y * luma.strideBytes, bytes + y * luma.strideBytes + luma.width);
            pictures.push_back(std::move(rows));
        }
        return pictures;
    };
    const auto expected = lumaOf(original);
    ASSERT_EQ(expected.size(), 10u);
    struct Raw {
        const char* name;
        const char* codec;
    };
    for (const Raw raw : {Raw{"vmaf-raw-160.y4m", "wrapped_avframe"}, Raw{"vmaf-raw-160.nut", "rawvideo"}}) {
        SCOPED_TRACE(raw.name);
        auto file = generatedMedia(raw.name, {"-i", original.string(), "-c:v", raw.codec, "-pix_fmt", "yuv420p"});
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(lumaOf(file) == expected);
    }
}

// Raw pictures compared as they come (y4m, the quality search's raw windows) are read into a few
// buffers used again and again: while a window of pictures is held, as the scorer holds them, each
// new picture takes the memory of one let go, so the buffers in use stay as many as the window
// holds. Whether their pages stay mapped is the kernel's to show: `bench_vmaf` gives the faults a
// frame on clips large enough for the allocator to map each picture afresh. A fault count here
// measured the machine instead, since under memory pressure the kernel evicts and faults in the
// libraries' own pages while a picture is read.
TEST(VmafVideoSource, RawPicturesHeldInAWindowReuseAFewBuffers) {
    auto file = generatedMedia("vmaf-raw-window-640.y4m", {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=1",
                                                            "-pix_fmt", "yuv420p"});
    if (file.empty()) GTEST_SKIP() << "ffmpeg is needed to make the test clip.";
    VideoSource::Options options;
    options.file = file;
    VideoSource source(options, {});
    constexpr std::size_t window = 4;
    std::deque<PreparedFrame> held;
    std::set<const void*> buffers;
    int frames = 0;
    while (auto frame = source.next()) {
        // Once the window has been filled twice, reading is steady.
        if (++frames > int(2 * window)) buffers.insert(frame->picture.luma.data);
        held.push_back(std::move(*frame));
        if (held.size() > window) held.pop_front();
    }
    ASSERT_EQ(frames, 25);
    EXPECT_LE(buffers.size(), window + 2);
}

TEST(VmafComparison, PairsPicturesByTimeAcrossFrameRates) {
    // The copy has half the frame rate: each of its pictures meets the original's picture of
    // the same time, so the pairs are identical pictures.
    auto original = generatedMedia("vmaf-rate20-160.mkv", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=20:duration=1",
                                                          "-c:v", "ffv1"});
    if (original.empty()) GTEST_SKIP() << "ffmpeg is needed to make the test clips.";
    auto halfRate = generatedMedia("vmaf-rate10-160.mkv", {"-i", original.string(), "-vf", "fps=10", "-c:v", "ffv1"});
    ASSERT_FALSE(halfRate.empty());
    ComparisonOptions options;
    options.reference = original;
    options.distorted = halfRate;
    options.threads = 2;
    auto identical = [](const ComparisonResult& result) {
        for (auto& f : result.frames) {
            EXPECT_NEAR(f.features[static_cast<size_t>(Feature::adm2)], 1.0, 1e-5) << f.frameNum;
            EXPECT_NEAR(f.features[static_cast<size_t>(Feature::vifScale0)], 1.0, 1e-4) << f.frameNum;
        }
    };
    auto result = compareVideos(options, anyModel(), {});
    ASSERT_EQ(result.frames.size(), 10u);
    identical(result);

    // A selection counts the copy's frames; the original's picture is still the one of the same
    // time, not the one with the same number.
    options.select = "between(n,3,6)";
    result = compareVideos(options, anyModel(), {});
    ASSERT_EQ(result.frames.size(), 4u);
    identical(result);
}

} // namespace
