#pragma once
// A decoded picture of the preview models as rows a screen draws without converting: 8-bit grey, RGB
// or RGBA. A picture already in such a form is shared as it is; any other is converted once (16-bit
// samples scaled down, grey with alpha drawn as plain grey).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace shrinkwell {

struct Bitmap;

class PicturePixels {
public:
    enum class Layout { grey, rgb, rgba };

    // None for no picture or an empty one.
    static std::optional<PicturePixels> of(const std::shared_ptr<const Bitmap>& picture);

    Layout layout() const { return layout_; }
    int width() const;
    int height() const;
    std::size_t rowBytes() const;
    // Valid while this value or a copy of it lives.
    const std::uint8_t* data() const;

private:
    PicturePixels(std::shared_ptr<const Bitmap> rows, Layout layout) : rows_(std::move(rows)), layout_(layout) {}

    std::shared_ptr<const Bitmap> rows_;
    Layout layout_;
};

} // namespace shrinkwell
