/*
 * Gives a decoded picture the form a screen can draw. of() either shares the bitmap it is given or
 * makes one converted copy, and the accessors read from whichever is held.
 */
#include "appmodel/preview/PicturePixels.h"

#include "platform/image/Bitmap.h"

namespace shrinkwell {

namespace {

// Counts other than 3 and 4 are taken as grey, so a second channel must be removed before the rows
// are used.
PicturePixels::Layout layoutOf(int channels) {
    return channels == 4 ? PicturePixels::Layout::rgba
           : channels == 3 ? PicturePixels::Layout::rgb
                           : PicturePixels::Layout::grey;
}

// Grey with alpha: the alpha is dropped into a plain grey picture.
Bitmap withoutAlpha(const Bitmap& greyAlpha) {
    Bitmap grey{.width = greyAlpha.width, .height = greyAlpha.height, .channels = 1};
    grey.pixels.resize(std::size_t(grey.width) * std::size_t(grey.height));
    // Grey and alpha alternate: samples 10, 255, 20, 128 become 10, 20.
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = greyAlpha.pixels[i * 2];
    return grey;
}

} // namespace

std::optional<PicturePixels> PicturePixels::of(const std::shared_ptr<const Bitmap>& picture) {
    if (!picture || picture->width < 1 || picture->height < 1) return std::nullopt;
    if (picture->bitsPerComponent == 8 && (picture->channels == 4 || picture->channels == 3))
        return PicturePixels(picture, layoutOf(picture->channels));
    Bitmap eight = eightBit(*picture);
    if (eight.channels == 2) eight = withoutAlpha(eight);
    // Read before the bitmap is moved from in the next statement.
    const Layout layout = layoutOf(eight.channels);
    return PicturePixels(std::make_shared<const Bitmap>(std::move(eight)), layout);
}

int PicturePixels::width() const { return rows_->width; }
int PicturePixels::height() const { return rows_->height; }
std::size_t PicturePixels::rowBytes() const { return rows_->rowBytes(); }
const std::uint8_t* PicturePixels::data() const { return rows_->pixels.data(); }

} // namespace shrinkwell
