// Turns decoded pictures upright by quarter turns, sample by sample.
#pragma once
#include "platform/vmaf/PictureScaler.h"

namespace shrinkwell::vmaf {

// The picture turned clockwise by `quarters` quarter turns (1, 2 or 3), with its properties;
// nullptr for a layout it cannot turn sample by sample (packed, palette, chroma subsampled
// unevenly across and down). Throws std::bad_alloc.
FramePtr turnPicture(const AVFrame& in, int quarters);

} // namespace shrinkwell::vmaf
