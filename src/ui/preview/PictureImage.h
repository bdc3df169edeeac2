#pragma once
// A decoded picture of the preview models as a QImage that shares its pixels: no copy, and the
// picture stays alive as long as the image does. Grey and 16-bit pictures are converted once.
#include <QImage>

#include <memory>

namespace shrinkwell {

struct Bitmap;

class PictureImage {
public:
    using Picture = std::shared_ptr<const Bitmap>;
    // The image of `picture`, made again only when another picture is given.
    const QImage& of(const Picture& picture);

    static QImage wrap(const Picture& picture);

private:
    Picture picture_;
    QImage image_;
};

} // namespace shrinkwell
