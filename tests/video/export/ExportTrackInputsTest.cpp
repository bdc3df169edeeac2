// What the native export accepts beside its video: AAC from PCM, copied tracks, four-character codes.
#include "video/export/ExportTrackInputs.h"

#include "platform/media/NativeExportError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shrinkwell {
namespace {

using namespace ExportTrackInputs;

// Turns a refusal into its text, with an empty string for a call that went through. Other
// exception types are not caught and fail the test.
std::string refusalOf(auto&& call) {
    try {
        call();
        return "";
    } catch (const NativeExportError& e) {
        return e.what();
    }
}

TEST(ExportTrackInputs, AacTakesMonoAndStereoFrom8To48kHz) {
    struct Case {
        double rate;
        int channels;
        std::int64_t bitRate; // 0: refused
        const char* refusal;
    } cases[] = {
        {44100, 1, 128000, ""},
        {48000, 2, 256000, ""},
        {8000, 2, 256000, ""},
        {22050.5, 1, 128000, ""},
        {96000, 2, 0, "PCM audio with 2 channels at 96000 Hz needs FFmpeg for AAC"},
        {48000, 6, 0, "PCM audio with 6 channels at 48000 Hz needs FFmpeg for AAC"},
        {7999.9, 1, 0, "PCM audio with 1 channels at 7999 Hz needs FFmpeg for AAC"},
        {NAN, 2, 0, "PCM audio with 2 channels at an unknown rate of Hz needs FFmpeg for AAC"},
    };
    // The bit rate follows the channels alone, 128000 for each: stereo at 8000 Hz still gets
    // 256000. In the refusals the rate is cut, not rounded: 7999.9 reads as 7999, since 8000 would
    // name a rate that is accepted. NAN has no number to print and gets words.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate));
        if (c.bitRate) {
            auto settings = aacSettings(c.rate, c.channels);
            EXPECT_EQ(settings.bitRate, c.bitRate);
            EXPECT_EQ(settings.sampleRate, c.rate); // written at the source's rate, fraction kept
            EXPECT_EQ(settings.channels, c.channels);
        } else {
            EXPECT_EQ(refusalOf([&] { aacSettings(c.rate, c.channels); }), c.refusal);
        }
    }
}

TEST(ExportTrackInputs, PassthroughNeedsTheFormatOfItsMediaType) {
    EXPECT_EQ(refusalOf([] { checkPassthrough("meta", code("meta"), code("mebx")); }), "");
    EXPECT_EQ(refusalOf([] { checkPassthrough("auxv", code("vide"), code("hvc1")); }),
              "the auxiliary picture (depth) track (vide format hvc1) cannot be copied by the hardware export");
    EXPECT_EQ(refusalOf([] { checkPassthrough("sbtl", code("text"), code("tx3g")); }),
              "the sbtl track (text format tx3g) cannot be copied by the hardware export");
}

TEST(ExportTrackInputs, FourCharacterCodes) {
    // 1633772320 is 0x61616320, the bytes a, a, c and a space, read from the highest down. The
    // space belongs to the code and is kept.
    EXPECT_EQ(fourCC(1633772320), "aac ");
    EXPECT_EQ(fourCC(1986618469), "vide");
    EXPECT_EQ(code("vide"), 1986618469u);
    EXPECT_EQ(code("ab"), 0x6162u); // a short identifier packs what it has
    // The length is given because a string built from the bare literal would end at the zero byte.
    EXPECT_EQ(fourCC(0x61006263), std::string("a\0bc", 4)); // no byte is filtered
    // The literal is split because b and c are hex digits and would be read as part of the last
    // escape.
    EXPECT_EQ(fourCC(0x61FF6263), "a\xEF\xBF\xBD" "bc");   // invalid UTF-8 becomes U+FFFD
}

} // namespace
} // namespace shrinkwell
