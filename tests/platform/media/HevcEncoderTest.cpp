// The in-process HEVC encoder: the quality maps, an x265 encode, and the VAAPI probe's refusals.
#include "platform/media/HevcEncoder.h"
#include "platform/media/DecodedTrack.h"
#include "platform/media/VaapiProbe.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
    settings.colour = {AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, AVCOL_SPC_BT2020_NCL};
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

// Frame types as letters in display order ("IPPPIPPP…").
std::string typeLetters(const std::vector<AVPictureType>& types) {
    std::string letters;
    for (auto t : types) letters += av_get_picture_type_char(t);
    return letters;
}

// The frame types a decoder reports for `packets`, in display order.
std::vector<AVPictureType> decodedTypes(const AVCodecContext& encoder, const std::vector<PacketPtr>& packets) {
    ParametersPtr parameters(avcodec_parameters_alloc());
    checked(avcodec_parameters_from_context(parameters.get(), &encoder));
    CodecPtr decoder(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_HEVC)));
    checked(avcodec_parameters_to_context(decoder.get(), parameters.get()));
    checked(avcodec_open2(decoder.get(), nullptr, nullptr));
    std::vector<AVPictureType> types;
    FramePtr frame = newFrame();
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) types.push_back(frame->pict_type);
    };
    for (const auto& packet : packets) {
        checked(avcodec_send_packet(decoder.get(), packet.get()));
        drain();
    }
    checked(avcodec_send_packet(decoder.get(), nullptr));
    drain();
    return types;
}

// A decoder reports each frame's type; handed on, a type would force x265's hand (no B-frames, an
// I-frame wherever the source had one). The copy's frame types are x265's own choice.
TEST(HevcEncoder, X265ChoosesItsOwnFrameTypesWhateverTheSourceHad) {
    const auto source = test::generatedMedia(
        "gop4-no-b.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-frames:v", "24", "-c:v", "libx264",
                          "-g", "4", "-keyint_min", "4", "-sc_threshold", "0", "-bf", "0", "-pix_fmt", "yuv420p"});
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    DecodedTrack track(source, 0, std::nullopt);
    HevcSettings settings;
    settings.width = 160;
    settings.height = 120;
    settings.rate = HevcQuality{0.5};
    settings.timeBase = track.stream()->time_base;
    settings.frameRate = {30, 1};
    auto encoder = HevcEncoder::open(settings, HevcBackend::x265);

    std::vector<AVPictureType> sourceTypes;
    std::vector<PacketPtr> packets;
    while (FramePtr frame = track.next()) {
        sourceTypes.push_back(frame->pict_type);
        encoder->send(frame.get());
        while (auto packet = encoder->receive()) packets.push_back(std::move(packet));
    }
    encoder->send(nullptr);
    while (auto packet = encoder->receive()) packets.push_back(std::move(packet));
    const std::string original = typeLetters(sourceTypes);
    ASSERT_EQ(original, "IPPPIPPPIPPPIPPPIPPPIPPP"); // what the decoder hands on

    const std::string copy = typeLetters(decodedTypes(*encoder->context(), packets));
    ASSERT_EQ(copy.size(), original.size()) << copy;
    EXPECT_NE(copy.find('B'), std::string::npos) << copy;
    auto iFrames = [](std::string letters) {
        for (char& c : letters)
            if (c != 'I') c = '.';
        return letters;
    };
    EXPECT_NE(iFrames(copy), iFrames(original)) << copy;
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
