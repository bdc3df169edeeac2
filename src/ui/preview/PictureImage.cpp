/*
 * Presents a picture's pixels as a QImage without copying them, and remembers the last one so that
 * repeated calls cost nothing.
 */
#include "ui/preview/PictureImage.h"

#include "appmodel/preview/PicturePixels.h"

namespace shrinkwell {

QImage PictureImage::wrap(const Picture& picture) {
    const auto pixels = PicturePixels::of(picture);
    // A picture that yields no pixels gives a null image.
    if (!pixels) return {};
    using Layout = PicturePixels::Layout;
    const QImage::Format format = pixels->layout() == Layout::rgba  ? QImage::Format_RGBA8888
                                  : pixels->layout() == Layout::rgb ? QImage::Format_RGB888
                                                                    : QImage::Format_Grayscale8;
    // The image holds the pixels alive and frees them with its last copy.
    auto* keep = new PicturePixels(*pixels);
    // The row length is passed because QImage would otherwise assume rows padded to 4 bytes: 5 RGB
    // pixels take 15 bytes, not 16.
    return QImage(keep->data(), keep->width(), keep->height(), qsizetype(keep->rowBytes()), format,
                  [](void* held) { delete static_cast<PicturePixels*>(held); }, keep);
}

const QImage& PictureImage::of(const Picture& picture) {
    // Compares the pointers, not the pixels.
    if (picture != picture_) {
        picture_ = picture;
        image_ = wrap(picture);
    }
    return image_;
}

} // namespace shrinkwell
