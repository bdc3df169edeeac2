#pragma once
// Pictures of image files at a requested size for the UI (thumbnails, the inspector, the preview's
// still): 8-bit RGBA in sRGB, in display orientation, alpha kept for the caller to composite.
// HEIC through libheif, JPEG/PNG/TIFF/GIF through libvips with shrink-on-load, camera raw through
// LibRaw's embedded preview. Decodes run on worker threads; each opens the file for itself.
#include "platform/image/Bitmap.h"

#include <filesystem>
#include <optional>
#include <stop_token>

namespace shrinkwell {

struct ImagePreview {
    enum class Quality {
        quick, // the small picture the file stores for the purpose (a HEIC thumbnail item), fitted
        final, // the picture itself, fitted
    };

    // The picture fitted into `maxSide` on its longest side (never enlarged; 0 keeps its size).
    // Nothing when the file cannot be read, or, for `quick`, stores no small picture. The stop
    // token is checked between steps and, where the decoder allows, between tiles: CancelledError.
    static std::optional<Bitmap> decode(const std::filesystem::path& file, int maxSide, Quality quality,
                                        std::stop_token token);
};

} // namespace shrinkwell
