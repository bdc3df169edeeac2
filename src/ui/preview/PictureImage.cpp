#include "ui/preview/PictureImage.h"

namespace shrinkwell {

QImage PictureImage::wrap(const Picture& picture) {
    if (!picture || picture->width < 1 || picture->height < 1) return {};
    const Bitmap& b = *picture;
    if (b.bitsPerComponent == 8 && (b.channels == 4 || b.channels == 3)) {
        auto* keep = new Picture(picture);
        return QImage(b.pixels.data(), b.width, b.height, qsizetype(b.rowBytes()),
                      b.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
                      [](void* held) { delete static_cast<Picture*>(held); }, keep);
    }
    const Bitmap eight = eightBit(b);
    const QImage::Format format = eight.channels == 4   ? QImage::Format_RGBA8888
                                  : eight.channels == 3 ? QImage::Format_RGB888
                                                        : QImage::Format_Grayscale8;
    if (eight.channels == 2) {
        // Grey with alpha: drop the alpha into a plain grey picture.
        QImage grey(eight.width, eight.height, QImage::Format_Grayscale8);
        for (int y = 0; y < eight.height; ++y)
            for (int x = 0; x < eight.width; ++x)
                grey.scanLine(y)[x] = eight.pixels[std::size_t(y) * eight.rowBytes() + std::size_t(x) * 2];
        return grey;
    }
    return QImage(eight.pixels.data(), eight.width, eight.height, qsizetype(eight.rowBytes()), format).copy();
}

const QImage& PictureImage::of(const Picture& picture) {
    if (picture != picture_) {
        picture_ = picture;
        image_ = wrap(picture);
    }
    return image_;
}

} // namespace shrinkwell
