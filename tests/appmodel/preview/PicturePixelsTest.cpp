// Screens draw 8-bit grey, RGB or RGBA rows: such pictures are shared as they are, the rest converted.
#include "appmodel/preview/PicturePixels.h"

#include "platform/image/Bitmap.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// The picture is two pixels by one, so samples must hold 2 * channels * bits / 8 bytes: six for
// 8-bit RGB, twelve for 16-bit RGB.
std::shared_ptr<const Bitmap> picture(int channels, int bits, std::vector<std::uint8_t> samples) {
    Bitmap b{.width = 2, .height = 1, .channels = channels, .bitsPerComponent = bits};
    b.pixels = std::move(samples);
    return std::make_shared<const Bitmap>(std::move(b));
}

TEST(PicturePixels, DrawableRowsAreSharedAndOthersConvertedOnce) {
    using Layout = PicturePixels::Layout;
    struct Case {
        const char* name;
        std::shared_ptr<const Bitmap> picture;
        Layout layout;
        bool shared;
        std::vector<std::uint8_t> rows;
    };
    // In each of these values both bytes are equal, so the bytes come out the same on either byte
    // order. 0x8080 is expected to become 128.
    const std::uint16_t wide[] = {0xFFFF, 0x0000, 0x8080, 0x0000, 0xFFFF, 0x0000};
    std::vector<std::uint8_t> wideBytes(reinterpret_cast<const std::uint8_t*>(wide),
                                        reinterpret_cast<const std::uint8_t*>(wide) + sizeof(wide));
    // Grey with alpha keeps samples 0 and 2 and drops the alpha. The second pixel has alpha 0 and
    // still gives 10, so grey is not multiplied by alpha.
    const Case cases[] = {
        {"RGB", picture(3, 8, {1, 2, 3, 4, 5, 6}), Layout::rgb, true, {1, 2, 3, 4, 5, 6}},
        {"RGBA", picture(4, 8, {1, 2, 3, 4, 5, 6, 7, 8}), Layout::rgba, true, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"grey", picture(1, 8, {9, 10}), Layout::grey, false, {9, 10}},
        {"grey with alpha", picture(2, 8, {9, 200, 10, 0}), Layout::grey, false, {9, 10}},
        {"16-bit RGB", picture(3, 16, wideBytes), Layout::rgb, false, {255, 0, 128, 0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pixels = PicturePixels::of(c.picture);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->layout(), c.layout);
        EXPECT_EQ(pixels->width(), 2);
        EXPECT_EQ(pixels->height(), 1);
        // Must stop the test on a mismatch, because the next line reads this many bytes from
        // data().
        ASSERT_EQ(pixels->rowBytes(), c.rows.size());
        EXPECT_EQ(std::vector<std::uint8_t>(pixels->data(), pixels->data() + c.rows.size()), c.rows);
        // Equal bytes would not tell sharing from copying, so the addresses are compared.
        EXPECT_EQ(pixels->data() == c.picture->pixels.data(), c.shared);
    }
}

TEST(PicturePixels, NoPictureOrAnEmptyOneGivesNoRows) {
    EXPECT_FALSE(PicturePixels::of(nullptr));
    EXPECT_FALSE(PicturePixels::of(std::make_shared<const Bitmap>()));
}

} // namespace
} // namespace shrinkwell
