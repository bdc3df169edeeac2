#pragma once
// JPEG bytes of a decoded picture, for small derived images such as cached thumbnails.
#include "platform/image/Bitmap.h"

#include <optional>
#include <string>

namespace shrinkwell {

// 8-bit grey or RGB, alpha flattened onto white, at `quality` 1-100. Nothing when the picture is
// empty or the encoder fails.
std::optional<std::string> encodeJpeg(const Bitmap& image, int quality);

} // namespace shrinkwell
