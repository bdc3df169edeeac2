// The in-process HEVC encoder: the quality maps, an x265 encode, and the VAAPI probe's refusals.
#include "platform/media/HevcEncoder.h"
#include "platform/media/VaapiProbe.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shrinkwell::media {
namespace {

TEST(HevcEncoder, QualityMapsAreMonotoneAndClamped) {
    double previousCRF = INFINITY;
    int previousQP = 100;
    for (int step = 0; step <= 100; ++step) {
        double q = step / 100.0;
        SCOPED_TRACE(q);
        EXPECT_LT(x265CRF(q), previousCRF); // strictly: every step of the search changes the encode
        EXPECT_LE(vaapiQP(q), previousQP);
        previousCRF = x265CRF(q);
        previousQP = vaapiQP(q);
    }
    EXPECT_DOUBLE_EQ(x265CRF(0), 40);
    EXPECT_DOUBLE_EQ(x265CRF(1), 12);
    EXPECT_DOUBLE_EQ(x265CRF(1.7), 12);
    EXPECT_DOUBLE_EQ(x265CRF(-0.2), 40);
    EXPECT_DOUBLE_EQ(x265CRF(NAN), 40);
    EXPECT_EQ(vaapiQP(0), 42);
    EXPECT_EQ(vaapiQP(1), 12);
}

TEST(HevcEncoder, X265EncodesTenBitFramesWithTheirTags) {
    HevcSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.tenBit = true;
    settings.primaries = AVCOL_PRI_BT2020;
    settings.transfer = AVCOL_TRC_ARIB_STD_B67;
    settings.matrix = AVCOL_SPC_BT2020_NCL;
    settings.rate = HevcQuality{0.5};
    settings.timeBase = {1, 600};
    settings.frameRate = {30, 1};
    settings.x265Preset = "ultrafast";
    auto encoder = HevcEncoder::open(settings, HevcBackend::x265);
    EXPECT_GT(encoder->context()->extradata_size, 0); // parameter sets for the sample entry
    int packets = 0;
    for (int i = 0; i < 5; ++i) {
        FramePtr frame = newFrame();
        frame->format = AV_PIX_FMT_P010LE;
        frame->width = 64;
        frame->height = 48;
        checked(av_frame_get_buffer(frame.get(), 0));
        frame->pts = i * 20;
        encoder->send(frame.get());
        while (encoder->receive()) ++packets;
    }
    encoder->send(nullptr);
    while (auto packet = encoder->receive()) ++packets;
    EXPECT_EQ(packets, 5);
    EXPECT_EQ(encoder->backend(), HevcBackend::x265);
}

TEST(HevcEncoder, VaapiProbeFindsNothingWithoutAWorkingRenderNode) {
    test::TempDir dir;
    EXPECT_EQ(VaapiProbe::workingRenderNode(dir / "missing"), std::nullopt);
    EXPECT_EQ(VaapiProbe::workingRenderNode(dir.path()), std::nullopt);
    // A node that is no device is tried and refused, without a crash.
    test::writeFile(dir / "renderD128", "");
    test::writeFile(dir / "card0", "");
    EXPECT_EQ(VaapiProbe::workingRenderNode(dir.path()), std::nullopt);
}

} // namespace
} // namespace shrinkwell::media
